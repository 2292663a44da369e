// The text stream decoder over any bytes, in every encoding a text file may
// have. Properties: the units do not depend on how the bytes arrive (chunks
// of any size); for UTF-16, UTF-8 and the single-byte tables they agree with the encoding's own conversion of the same bytes (UTF-8
// when it is valid); and the
// token primitives (words, quoted strings, rest of lines) consume the input
// to its end without going round in circles.
#include <vector>

#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "fuzz/FuzzSupport.h"
#include "text/GEncoding.h"
#include "text/GPlatformEncoding.h"

namespace {

using gfwfuzz::Check;

GEncoding* PickEncoding(uint8_t choice) {
  switch (choice % 7) {
    case 0: return GetUnicodeEncoding();
    case 1: return GetUTF8Encoding();
    case 2: return GetWinAnsiEncoding();
    case 3: return GetMacRomanEncoding();
    case 4: return GetPDFDocEncoding();
    case 5: return GetPlatformEncodingFactory()->GetJapaneseEncoding();
    default: return nullptr;
  }
}

bool ValidUTF8(const GBuffer& bytes) {
  GBuffer units;
  return GetUTF8Encoding()->ToUnicode(bytes, GetUnicodeEncoding(), units) == 1;
}

std::vector<int32_t> DecodeAll(const GBuffer& bytes, GEncoding* encoding, int32_t chunk) {
  GMemoryInStream memory(bytes);
  GBufferedInStreamDecorator buffered(&memory, chunk, false);
  GBin2TextStream in(&buffered, encoding);
  std::vector<int32_t> units;
  for (int32_t unit = in.NextUnit(); unit >= 0; unit = in.NextUnit())
    units.push_back(unit);
  return units;
}

// The encoding's conversion of the bytes after the mark the stream skips.
std::vector<int32_t> Converted(const GBuffer& bytes, GEncoding* encoding) {
  GBuffer text = bytes;
  if (encoding == GetUnicodeEncoding()) {
    if (text.Length() >= 2 && text.Data()[0] == 0xFF && text.Data()[1] == 0xFE)
      text = text.Sub(2, -1);
    else if (text.Length() >= 2 && text.Data()[0] == 0xFE && text.Data()[1] == 0xFF)
      return {};  // big-endian: swapped, checked by chunking only
  } else if (encoding == GetUTF8Encoding()) {
    if (text.Length() >= 3 && text.Data()[0] == 0xEF && text.Data()[1] == 0xBB && text.Data()[2] == 0xBF)
      text = text.Sub(3, -1);
  }
  GBuffer out;
  encoding->ToUnicode(text, GetUnicodeEncoding(), out);
  std::vector<int32_t> units;
  for (int32_t i = 0; i + 1 < out.Length(); i += 2)
    units.push_back(out.Data()[i] | out.Data()[i + 1] << 8);
  if (encoding == GetUnicodeEncoding() && (text.Length() & 1) != 0)
    units.push_back(0xFFFD);  // a last odd byte
  return units;
}

void Tokens(const GBuffer& bytes, GEncoding* encoding, uint8_t plan) {
  GMemoryInStream memory(bytes);
  GBufferedInStreamDecorator buffered(&memory, 1024, false);
  GBin2TextStream in(&buffered, encoding);
  // Each round consumes at least one unit or ends.
  for (int32_t round = 0; round <= bytes.Length() + 1; ++round) {
    if (in.AtEnd())
      return;
    GString text;
    switch ((plan >> (round % 4 * 2)) & 3) {
      case 0:
        if (!in.ReadWord(text))
          in.NextUnit();
        break;
      case 1:
        if (in.ReadQuoted(text) == GQuotedResult::kNone)
          in.NextUnit();
        break;
      case 2:
        in.ReadRestOfLine(text);
        break;
      default:
        in.SkipAll();
        in.NextUnit();
        break;
    }
  }
  Check(in.AtEnd(), "the tokens consumed the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 8192)
    return 0;
  gfwfuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  const int32_t chunk = 1 + input.Byte() % 64;
  const uint8_t plan = input.Byte();
  GEncoding* encoding = PickEncoding(choice);
  const GBuffer bytes = input.Rest();

  std::vector<int32_t> whole = DecodeAll(bytes, encoding, 1024);
  Check(DecodeAll(bytes, encoding, chunk) == whole, "units do not depend on the chunk size");
  const std::vector<int32_t> decoded = whole;
  // Valid UTF-8 only: how many replacement characters a malformed sequence
  // gives is the stream's own rule.
  // Code page 932 likewise: a lead byte before a byte below 0x40 is the
  // stream's own malformed sequence.
  const bool comparable = encoding != nullptr && (encoding != GetUTF8Encoding() || ValidUTF8(bytes)) &&
                          encoding != GetPlatformEncodingFactory()->GetJapaneseEncoding();
  if (comparable) {
    // A malformed sequence is one U+FFFD in the stream and one replacement
    // character "@" in the conversion.
    std::vector<int32_t> converted = Converted(bytes, encoding);
    for (std::vector<int32_t>* units : {&whole, &converted})
      for (int32_t& unit : *units)
        if (unit == 0xFFFD)
          unit = u'@';
    if (!(encoding == GetUnicodeEncoding() && converted.empty() && bytes.Length() >= 2))
      Check(whole == converted, std::string("the stream agrees with the conversion of ") + encoding->GetName());
  }
  (void)decoded;
  Tokens(bytes, encoding, plan);
  return 0;
}
