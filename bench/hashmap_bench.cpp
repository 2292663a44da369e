// Hash-map lookups against std::unordered_map: 32-bit keys and short byte
// strings (pref sections and keys are such strings), tables of the sizes the
// framework uses. Both sides look up the same sequence of present keys.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "framework/core/GHashMap.h"

namespace {

// A byte-string key as the pref tables keep them (text/ has GBuffer for this).
struct ByteKey {
  std::string bytes;
};
struct ByteView {
  const char* data;
  size_t length;
};
struct ByteKeyTraits {
  static uint32_t Hash(const ByteKey& k) { return GMurmurHash2(k.bytes.data(), k.bytes.size()); }
  static uint32_t Hash(const ByteView& v) { return GMurmurHash2(v.data, v.length); }
  static bool Equal(const ByteKey& k, const ByteView& v) {
    return k.bytes.size() == v.length && std::memcmp(k.bytes.data(), v.data, v.length) == 0;
  }
  static bool Equal(const ByteKey& a, const ByteKey& b) { return a.bytes == b.bytes; }
};

std::vector<uint32_t> IntKeys(size_t n) {
  std::mt19937 random(7);
  std::vector<uint32_t> keys(n);
  for (uint32_t& k : keys) k = static_cast<uint32_t>(random());
  return keys;
}

std::vector<std::string> TextKeys(size_t n) {
  static const char* const words[] = {"General", "Unit",  "Smart", "File", "List",  "PDF",  "Settings",
                                      "Window",  "Last",  "Used",  "Page", "Range", "Bleed", "Marks"};
  std::mt19937 random(9);
  std::vector<std::string> keys;
  while (keys.size() < n) {
    std::string k = std::string(words[random() % 14]) + words[random() % 14] + std::to_string(keys.size());
    keys.push_back(k);
  }
  return keys;
}

std::vector<size_t> Queries(size_t n) {
  std::mt19937 random(11);
  std::vector<size_t> q(4096);
  for (size_t& i : q) i = random() % n;
  return q;
}

void BM_FrameworkIntKeys(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> keys = IntKeys(n);
  GHashMap<uint32_t, uint32_t> map;
  for (size_t i = 0; i < n; ++i) map.Set(keys[i], static_cast<uint32_t>(i));
  std::vector<size_t> queries = Queries(n);
  size_t q = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += *map.Find(keys[queries[q]]);
    q = (q + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_StdIntKeys(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> keys = IntKeys(n);
  std::unordered_map<uint32_t, uint32_t> map;
  for (size_t i = 0; i < n; ++i) map[keys[i]] = static_cast<uint32_t>(i);
  std::vector<size_t> queries = Queries(n);
  size_t q = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += map.find(keys[queries[q]])->second;
    q = (q + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_FrameworkTextKeys(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> keys = TextKeys(n);
  GHashMap<ByteKey, uint32_t, ByteKeyTraits> map;
  for (size_t i = 0; i < n; ++i) map.Set(ByteKey{keys[i]}, static_cast<uint32_t>(i));
  std::vector<size_t> queries = Queries(n);
  size_t q = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    const std::string& k = keys[queries[q]];
    sum += *map.Find(ByteView{k.data(), k.size()});
    q = (q + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_StdTextKeys(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> keys = TextKeys(n);
  std::unordered_map<std::string, uint32_t> map;
  for (size_t i = 0; i < n; ++i) map[keys[i]] = static_cast<uint32_t>(i);
  std::vector<size_t> queries = Queries(n);
  size_t q = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += map.find(keys[queries[q]])->second;
    q = (q + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}

// Each lookup's key depends on the previous result: the latency of one
// lookup rather than the throughput of many independent ones.
void BM_FrameworkIntKeysChained(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> keys = IntKeys(n);
  GHashMap<uint32_t, uint32_t> map;
  for (size_t i = 0; i < n; ++i) map.Set(keys[i], static_cast<uint32_t>((i * 7 + 1) % n));
  uint32_t at = 0;
  for (auto _ : state) at = *map.Find(keys[at]);
  benchmark::DoNotOptimize(at);
}

void BM_StdIntKeysChained(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint32_t> keys = IntKeys(n);
  std::unordered_map<uint32_t, uint32_t> map;
  for (size_t i = 0; i < n; ++i) map[keys[i]] = static_cast<uint32_t>((i * 7 + 1) % n);
  uint32_t at = 0;
  for (auto _ : state) at = map.find(keys[at])->second;
  benchmark::DoNotOptimize(at);
}

BENCHMARK(BM_FrameworkIntKeys)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrameworkIntKeysChained)->Arg(1000);
BENCHMARK(BM_StdIntKeysChained)->Arg(1000);
BENCHMARK(BM_StdIntKeys)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrameworkTextKeys)->Arg(16)->Arg(1000);
BENCHMARK(BM_StdTextKeys)->Arg(16)->Arg(1000);

const bool kPairs[] = {
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 16 entries", "BM_FrameworkIntKeys/16",
                    "BM_StdIntKeys/16", gfwbench::AtMost(1.0)),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 1000 entries", "BM_FrameworkIntKeys/1000",
                    "BM_StdIntKeys/1000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 100000 entries",
                    "BM_FrameworkIntKeys/100000", "BM_StdIntKeys/100000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 1000 entries, dependent lookups",
                    "BM_FrameworkIntKeysChained/1000", "BM_StdIntKeysChained/1000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, short byte-string keys, 16 entries",
                    "BM_FrameworkTextKeys/16", "BM_StdTextKeys/16", gfwbench::AtMost(1.0)),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, short byte-string keys, 1000 entries",
                    "BM_FrameworkTextKeys/1000", "BM_StdTextKeys/1000"),
};

}  // namespace

int main(int argc, char** argv) { return gfwbench::RunWithRatios(argc, argv); }
