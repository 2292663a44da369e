// UTF-8 to UTF-16 through GUTF8Encoding against the system's iconv, for
// ASCII, Latin (accented letters between ASCII) and CJK text. Ours returns a
// fresh GBuffer per conversion, as every caller gets; iconv writes into a
// buffer made once and reuses one conversion descriptor, which favours it.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "text/GBuffer.h"
#include "text/GEncoding.h"

namespace {

enum class Script { kASCII, kLatin, kCJK };

// About `bytes` bytes of UTF-8 in the script: words drawn at random from a
// small vocabulary, so that the mix of sequence lengths has no period a
// branch predictor could learn.
std::string Sample(Script script, size_t bytes) {
  static const char* const kASCIIWords[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy",
                                            "dog", "0123", "and", "then", "some", "more", "text,", "again."};
  static const char* const kLatinWords[] = {
      "Der", "\xC3\xBC" "berm\xC3\xA4\xC3\x9Fige", "Gr\xC3\xB6\xC3\x9F" "e", "caf\xC3\xA9", "na\xC3\xAFve",
      "\xC3\xA5ngstr\xC3\xB6m", "und", "die", "Stra\xC3\x9F" "e", "fa\xC3\xA7" "ade", "M\xC3\xBCller",
      "\xC3\xA9t\xC3\xA9", "ni\xC3\xB1o", "r\xC3\xA9sum\xC3\xA9", "for", "la"};
  static const char* const kCJKWords[] = {
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE3\x81\xAE", "\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82",
      "\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x96\x87\xE6\x9C\xAC\xEF\xBC\x8C", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
      "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE3\x81\x8B\xE3\x81\xAA"};
  const char* const* words = kASCIIWords;
  size_t wordCount = sizeof kASCIIWords / sizeof kASCIIWords[0];
  const char* separator = " ";
  if (script == Script::kLatin) {
    words = kLatinWords;
    wordCount = sizeof kLatinWords / sizeof kLatinWords[0];
  } else if (script == Script::kCJK) {
    words = kCJKWords;
    wordCount = sizeof kCJKWords / sizeof kCJKWords[0];
    separator = "";
  }
  std::mt19937 random(12345);
  std::string text;
  while (text.size() < bytes) {
    text += words[random() % wordCount];
    text += separator;
  }
  return text;
}

template <Script S>
void BM_Ours(benchmark::State& state) {
  const std::string text = Sample(S, static_cast<size_t>(state.range(0)));
  const GBuffer bytes = GBuffer::View(text.data(), static_cast<int32_t>(text.size()));
  GEncoding* utf8 = GetUTF8Encoding();
  GEncoding* unicode = GetUnicodeEncoding();
  for (auto _ : state) {
    GBuffer out;
    const uint32_t status = utf8->ToUnicode(bytes, unicode, out);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

template <Script S>
void BM_Iconv(benchmark::State& state) {
  const std::string text = Sample(S, static_cast<size_t>(state.range(0)));
  iconv_t descriptor = iconv_open("UTF-16LE", "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char> out(2 * text.size() + 16);
  for (auto _ : state) {
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* target = out.data();
    size_t outLeft = out.size();
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    const size_t result = iconv(descriptor, &in, &inLeft, &target, &outLeft);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(descriptor);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK_TEMPLATE(BM_Ours, Script::kASCII)->Arg(64)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Iconv, Script::kASCII)->Arg(64)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Ours, Script::kLatin)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Iconv, Script::kLatin)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Ours, Script::kCJK)->Arg(16384);
BENCHMARK_TEMPLATE(BM_Iconv, Script::kCJK)->Arg(16384);

const bool kPairs[] = {
    gfwbench::Ratio("UTF-8 to UTF-16, ASCII, 64 bytes, vs iconv", "BM_Ours<Script::kASCII>/64",
                    "BM_Iconv<Script::kASCII>/64"),
    gfwbench::Ratio("UTF-8 to UTF-16, ASCII, 16 KiB, vs iconv", "BM_Ours<Script::kASCII>/16384",
                    "BM_Iconv<Script::kASCII>/16384"),
    gfwbench::Ratio("UTF-8 to UTF-16, Latin, 16 KiB, vs iconv", "BM_Ours<Script::kLatin>/16384",
                    "BM_Iconv<Script::kLatin>/16384"),
    gfwbench::Ratio("UTF-8 to UTF-16, CJK, 16 KiB, vs iconv", "BM_Ours<Script::kCJK>/16384",
                    "BM_Iconv<Script::kCJK>/16384"),
};

}  // namespace

int main(int argc, char** argv) { return gfwbench::RunWithRatios(argc, argv); }
