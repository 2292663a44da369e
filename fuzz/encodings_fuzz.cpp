// UTF-8, UTF-16 and the table encodings over any bytes and any text.
// Properties: UTF-8 bytes convert exactly when a plain validity model says
// they are valid UTF-8, and then come back byte for byte; any UTF-16 text
// that converts exactly into an encoding comes back unit for unit; every
// single-byte table decodes each byte to one unit; and a lossy conversion is
// reported as such.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/GEncoding.h"

namespace {

using gfwfuzz::Check;

constexpr uint32_t kExact = 1;

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool ValidUTF8(const uint8_t* p, int32_t n) {
  int32_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    int32_t extra = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, code = b & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n)
      return false;
    for (int32_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
      code = code << 6 | (p[i + k] & 0x3F);
    }
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

GEncoding* PickTable(uint8_t choice) {
  switch (choice % 6) {
    case 0: return GetWinAnsiEncoding();
    case 1: return GetMacRomanEncoding();
    case 2: return GetPDFDocEncoding();
    case 3: return GetStandardEncoding();
    case 4: return GetMacExpertEncoding();
    default: return GetASCIIEncoding();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 8192)
    return 0;
  gfwfuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  const GBuffer bytes = input.Rest();

  // UTF-8 against the model.
  GBuffer units;
  const uint32_t status = GetUTF8Encoding()->ToUnicode(bytes, GetUnicodeEncoding(), units);
  // A zero byte is valid UTF-8 but converts as lossy (a string stops there).
  const bool valid = ValidUTF8(bytes.Data(), bytes.Length()) && bytes.Find(0) < 0;
  Check(((status & ~kExact) == 0) == valid, std::string("UTF-8 status against the model: ") +
                                                 (valid ? "valid" : "invalid") + ", status " +
                                                 std::to_string(status));
  if (valid) {
    GBuffer back;
    Check(GetUTF8Encoding()->FromUnicode(units, back) == kExact && back == bytes, "valid UTF-8 comes back");
  }

  // The bytes as UTF-16 text into each encoding and back.
  const GBuffer text = bytes.Sub(0, bytes.Length() & ~1);
  GEncoding* table = PickTable(choice);
  for (GEncoding* encoding : {table, GetUTF8Encoding()}) {
    GBuffer encoded;
    const uint32_t to = encoding->FromUnicode(text, encoded);
    if (to == kExact) {
      GBuffer decoded;
      encoding->ToUnicode(encoded, GetUnicodeEncoding(), decoded);
      Check(decoded == text, std::string("exact text comes back from ") + encoding->GetName());
    }
  }

  // Single-byte tables: one unit per byte.
  GBuffer decoded;
  table->ToUnicode(bytes, GetUnicodeEncoding(), decoded);
  Check(decoded.Length() == 2 * bytes.Length(), std::string("one unit per byte in ") + table->GetName());
  return 0;
}
