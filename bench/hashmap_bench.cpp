// Hash-map lookups against std::unordered_map: 32-bit keys and short byte
// strings, tables of the sizes the framework uses. Both sides look up the
// same sequence of present keys. The byte strings are the pref tables' own
// key type, GBuffer with its traits, against std::string: on both sides a
// key owns its bytes and the lookup passes a key of the table's key type (no
// temporary, no copy), compared length first. The C++ library here
// (libstdc++ of GCC 12 and later) searches tables of up to 20 string keys by
// comparing keys without hashing, and so does the framework's map for tables
// of up to 16 GBuffer keys; its tables of up to 16 integer keys look up
// through their index.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "framework/core/GHashMap.h"
#include "text/GBuffer.h"
#include "text/GHashTraits.h"

namespace {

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

// Both kinds of table through the same calls.
template <class K>
void Put(GHashMap<K, uint32_t>& map, const K& key, uint32_t value) {
  map.Set(key, value);
}
template <class K>
void Put(std::unordered_map<K, uint32_t>& map, const K& key, uint32_t value) {
  map[key] = value;
}
// Inline on both sides, as the lookups are where a program makes them: a
// call around each would be measured too.
template <class K>
GHASH_INLINE uint32_t ValueOf(GHashMap<K, uint32_t>& map, const K& key) {
  return *map.Find(key);
}
template <class K>
GHASH_INLINE uint32_t ValueOf(std::unordered_map<K, uint32_t>& map, const K& key) {
  return map.find(key)->second;
}

template <class Map, class K>
Map TableOf(const std::vector<K>& keys) {
  Map map;
  for (size_t i = 0; i < keys.size(); ++i) Put(map, keys[i], static_cast<uint32_t>(i));
  return map;
}

// `count` lookups of the keys in the order of `queries` (4096 of them).
template <class Map, class K>
uint32_t LookUp(Map& map, const std::vector<K>& keys, const std::vector<size_t>& queries, uint64_t count) {
  uint32_t sum = 0;
  size_t q = 0;
  for (uint64_t i = 0; i < count; ++i) {
    sum += ValueOf(map, keys[queries[q]]);
    q = (q + 1) & 4095;
  }
  return sum;
}

std::vector<GBuffer> BufferKeys(const std::vector<std::string>& keys) {
  std::vector<GBuffer> buffers;
  for (const std::string& k : keys) buffers.emplace_back(k.data(), static_cast<int32_t>(k.size()));
  return buffers;
}

template <class Map, class K>
void Lookups(benchmark::State& state, const std::vector<K>& keys) {
  Map map = TableOf<Map>(keys);
  const std::vector<size_t> queries = Queries(keys.size());
  uint32_t sum = 0;
  size_t q = 0;
  for (auto _ : state) {
    sum += ValueOf(map, keys[queries[q]]);
    q = (q + 1) & 4095;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_FrameworkIntKeys(benchmark::State& state) {
  Lookups<GHashMap<uint32_t, uint32_t>>(state, IntKeys(static_cast<size_t>(state.range(0))));
}
void BM_StdIntKeys(benchmark::State& state) {
  Lookups<std::unordered_map<uint32_t, uint32_t>>(state, IntKeys(static_cast<size_t>(state.range(0))));
}
void BM_FrameworkTextKeys(benchmark::State& state) {
  Lookups<GHashMap<GBuffer, uint32_t>>(state, BufferKeys(TextKeys(static_cast<size_t>(state.range(0)))));
}
void BM_StdTextKeys(benchmark::State& state) {
  Lookups<std::unordered_map<std::string, uint32_t>>(state, TextKeys(static_cast<size_t>(state.range(0))));
}

// Each lookup's key depends on the previous result: the latency of one
// lookup rather than the throughput of many independent ones.
template <class Map>
void ChainedLookups(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint32_t> keys = IntKeys(n);
  Map map;
  for (size_t i = 0; i < n; ++i) Put(map, keys[i], static_cast<uint32_t>((i * 7 + 1) % n));
  uint32_t at = 0;
  for (auto _ : state) at = ValueOf(map, keys[at]);
  benchmark::DoNotOptimize(at);
}
void BM_FrameworkIntKeysChained(benchmark::State& state) { ChainedLookups<GHashMap<uint32_t, uint32_t>>(state); }
void BM_StdIntKeysChained(benchmark::State& state) { ChainedLookups<std::unordered_map<uint32_t, uint32_t>>(state); }

// Ours against std::unordered_map, filled with the same keys (each side in
// its own key type) and looked up in the same order.
template <class OurKey, class StdKey>
void PairLookups(const std::string& figure, const std::vector<OurKey>& ourKeys, const std::vector<StdKey>& stdKeys,
                 const std::vector<size_t>& queries) {
  auto ours = TableOf<GHashMap<OurKey, uint32_t>>(ourKeys);
  auto reference = TableOf<std::unordered_map<StdKey, uint32_t>>(stdKeys);
  gfwbench::Paired(
      figure, [&](uint64_t count) { return uint64_t{LookUp(ours, ourKeys, queries, count)}; },
      [&](uint64_t count) { return uint64_t{LookUp(reference, stdKeys, queries, count)}; }, gfwbench::AtMost(1.0));
}

// Tables of 16 entries, both sides measured in alternation (see
// gfwbench::Paired): the lookups take a few nanoseconds, and two runs a few
// seconds apart often meet a machine of different speed.
void PairSmallTables() {
  const size_t n = 16;
  const std::vector<size_t> queries = Queries(n);
  const std::vector<uint32_t> intKeys = IntKeys(n);
  PairLookups("hash-map lookups vs std::unordered_map, uint32 keys, 16 entries", intKeys, intKeys, queries);
  const std::vector<std::string> textKeys = TextKeys(n);
  PairLookups("hash-map lookups vs std::unordered_map, short byte-string keys (GBuffer / std::string), 16 entries",
              BufferKeys(textKeys), textKeys, queries);
}

BENCHMARK(BM_FrameworkIntKeys)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrameworkIntKeysChained)->Arg(1000);
BENCHMARK(BM_StdIntKeysChained)->Arg(1000);
BENCHMARK(BM_StdIntKeys)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrameworkTextKeys)->Arg(1000);
BENCHMARK(BM_StdTextKeys)->Arg(1000);

const bool kPairs[] = {
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 1000 entries", "BM_FrameworkIntKeys/1000",
                    "BM_StdIntKeys/1000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 100000 entries",
                    "BM_FrameworkIntKeys/100000", "BM_StdIntKeys/100000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, uint32 keys, 1000 entries, dependent lookups",
                    "BM_FrameworkIntKeysChained/1000", "BM_StdIntKeysChained/1000"),
    gfwbench::Ratio("hash-map lookups vs std::unordered_map, short byte-string keys (GBuffer / std::string), 1000 entries",
                    "BM_FrameworkTextKeys/1000", "BM_StdTextKeys/1000"),
};

}  // namespace

int main(int argc, char** argv) {
  if (!gfwbench::InitializeForRatios(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&gfwbench::Reporter());
  benchmark::Shutdown();
  PairSmallTables();
  gfwbench::Report();
  return 0;
}
