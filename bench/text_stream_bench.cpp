// Reading dict text through the stream chain the framework's readers use
// (memory, 1024-byte buffer, GBin2TextStream) against a hand-written
// reference that has the whole text decoded up front and scans a plain
// array. Both split the same lines into a quoted key and a quoted value with
// the dict escapes, so the ratio is the cost of decoding incrementally through
// the streams.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "bench/BenchRatio.h"
#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "text/GEncoding.h"
#include "text/GString.h"

namespace {

// About `bytes` of dict lines in UTF-8: "key" "value with \"escapes\"".
std::string DictText(size_t bytes) {
  static const char* const kWords[] = {"Output", "Folder", "C:\\\\Users\\\\ann", "caf\xC3\xA9", "\\\"quoted\\\"",
                                       "job", "1.pdf", "Stra\xC3\x9F" "e", "\\t", "Connector", "42", "\\n"};
  std::mt19937 random(7);
  std::string text = "#BEGINDICT\r\n";
  while (text.size() < bytes) {
    text += "\"";
    text += kWords[random() % 12];
    text += "\" \"";
    for (int i = 0; i < 6; ++i) {
      text += kWords[random() % 12];
      text += ' ';
    }
    text += "\"\r\n";
  }
  text += "#ENDDICT\r\n";
  return text;
}

std::string Encode(const std::string& utf8, GEncoding* encoding) {
  const GBuffer bytes = GString::FromUTF8(utf8).Convert(encoding);
  std::string out = encoding == GetUnicodeEncoding() ? std::string("\xFF\xFE") : std::string();
  out.append(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
  return out;
}

int64_t ReadWithStreams(const GBuffer& bytes, GEncoding* encoding) {
  GMemoryInStream memory(bytes);
  GBufferedInStreamDecorator buffered(&memory, 1024, false);
  GBin2TextStream text(&buffered, encoding);
  GString word;
  text.ReadWord(word);
  text.SkipAll();
  int64_t units = 0;
  GString key, value;
  for (;;) {
    text.SkipBlank();
    if (text.ReadQuoted(key) != GQuotedResult::kComplete)
      break;
    text.SkipBlank();
    text.ReadQuoted(value);
    text.SkipRestOfLine();
    units += key.Length() + value.Length();
  }
  return units;
}

// The same scan over units decoded beforehand, collecting into a reused
// string and making one GString per token, as the stream does.
int64_t ReadDecoded(const std::u16string& units) {
  const char16_t* p = units.data();
  const char16_t* end = p + units.size();
  std::u16string scratch;
  int64_t total = 0;
  auto quoted = [&](GString& out) {
    if (p == end || *p != u'"')
      return false;
    ++p;
    scratch.clear();
    while (p != end && *p != u'"') {
      char16_t c = *p++;
      if (c == u'\\' && p != end) {
        const char16_t e = *p++;
        if (e == u'n') {
          scratch += u"\r\n";
          continue;
        }
        c = e == u't' ? u'\t' : e;
      }
      scratch.push_back(c);
    }
    if (p == end)
      return false;
    ++p;
    out = GString::FromUTF16(scratch.data(), static_cast<int32_t>(scratch.size()));
    return true;
  };
  while (p != end && *p != u'\n')
    ++p;
  if (p != end)
    ++p;
  GString key, value;
  for (;;) {
    while (p != end && (*p == u' ' || *p == u'\t'))
      ++p;
    if (!quoted(key))
      break;
    while (p != end && (*p == u' ' || *p == u'\t'))
      ++p;
    quoted(value);
    while (p != end && *p != u'\r' && *p != u'\n')
      ++p;
    if (p != end && *p == u'\r')
      ++p;
    if (p != end && *p == u'\n')
      ++p;
    total += key.Length() + value.Length();
  }
  return total;
}

void BM_StreamsUTF16(benchmark::State& state) {
  const std::string bytes = Encode(DictText(static_cast<size_t>(state.range(0))), GetUnicodeEncoding());
  const GBuffer buffer = GBuffer::View(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadWithStreams(buffer, nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ReferenceUTF16(benchmark::State& state) {
  const std::string bytes = Encode(DictText(static_cast<size_t>(state.range(0))), GetUnicodeEncoding());
  for (auto _ : state) {
    // Decoding up front is part of the reference's work.
    std::u16string units(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    benchmark::DoNotOptimize(ReadDecoded(units));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_StreamsUTF8(benchmark::State& state) {
  const std::string bytes = DictText(static_cast<size_t>(state.range(0)));
  const GBuffer buffer = GBuffer::View(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadWithStreams(buffer, GetUTF8Encoding()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ReferenceUTF8(benchmark::State& state) {
  const std::string bytes = DictText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const std::u16string units = GString::FromUTF8(bytes).ToStdU16();
    benchmark::DoNotOptimize(ReadDecoded(units));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_StreamsUTF16)->Arg(1 << 20);
BENCHMARK(BM_ReferenceUTF16)->Arg(1 << 20);
BENCHMARK(BM_StreamsUTF8)->Arg(1 << 20);
BENCHMARK(BM_ReferenceUTF8)->Arg(1 << 20);

const bool kUTF16 = gfwbench::Ratio("dict text in UTF-16 through the streams vs decoded up front",
                                    "BM_StreamsUTF16/1048576", "BM_ReferenceUTF16/1048576");
const bool kUTF8 = gfwbench::Ratio("dict text in UTF-8 through the streams vs decoded up front",
                                   "BM_StreamsUTF8/1048576", "BM_ReferenceUTF8/1048576");

}  // namespace

int main(int argc, char** argv) { return gfwbench::RunWithRatios(argc, argv); }
