#include "text/GSimpleEncoding.h"

#include <cstring>
#include <utility>

#include "framework/core/GBlockAllocator.h"
#include "text/generated/GEncodingTables.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Views may point at bytes of any alignment, so units are copied, not cast.
char16_t UnitAt(const uint8_t* data, int32_t index) {
  char16_t unit;
  std::memcpy(&unit, data + 2 * static_cast<size_t>(index), sizeof unit);
  return unit;
}

// Orders a counted name against a zero-terminated glyph name like strcmp.
int CompareName(const uint8_t* name, int32_t length, const char* glyph) {
  const size_t glyphLength = std::strlen(glyph);
  const size_t common = static_cast<size_t>(length) < glyphLength ? static_cast<size_t>(length) : glyphLength;
  const int order = common > 0 ? std::memcmp(name, glyph, common) : 0;
  if (order != 0)
    return order;
  if (static_cast<size_t>(length) == glyphLength)
    return 0;
  return static_cast<size_t>(length) < glyphLength ? -1 : 1;
}

}  // namespace

GSimpleEncoding::GSimpleEncoding(const GEncodingTableData& table) : table_(table) {
  for (int16_t& code : latin1Codes_)
    code = -1;
  for (int code = 0; code < 256; ++code) {
    const char16_t unit = table_.unicode[code];
    if (unit != 0 && unit < 0x100)
      latin1Codes_[unit] = static_cast<int16_t>(code);
  }
}

const char* GSimpleEncoding::GetName() const { return "SimpleEncoding"; }

int32_t GSimpleEncoding::Length(const void* cstring) const {
  return cstring ? static_cast<int32_t>(std::strlen(static_cast<const char*>(cstring))) : 0;
}

char16_t GSimpleEncoding::UnitForCode(uint8_t code) const { return table_.unicode[code]; }

int32_t GSimpleEncoding::CodeForUnit(char16_t unit) const {
  if (unit < 0x100)
    return latin1Codes_[unit];
  int32_t low = 0;
  int32_t high = table_.unicodeIndexCount - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint8_t code = table_.unicodeIndex[middle];
    const char16_t found = table_.unicode[code];
    if (found == unit)
      return code;
    if (found < unit)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

uint32_t GSimpleEncoding::ToUnicode(const GBuffer& bytes, GEncoding* /*unicode*/, GBuffer& out) {
  const int32_t count = bytes.Length();
  const uint8_t* in = bytes.Data();
  GBuffer result;
  if (count > 0) {
    // Sized once, exactly: the text doubles and never grows afterwards.
    if (int64_t{count} * 2 + 2 > int64_t{0x7FFFFFFF})
      GRaiseOutOfMemory();
    result.Reserve(2 * count + 2);
    result.SetLength(2 * count);
  }
  uint8_t* units = count > 0 ? result.WritableData() : nullptr;
  uint32_t status = kConversionExact;
  for (int32_t i = 0; i < count; ++i) {
    char16_t unit = table_.unicode[in[i]];
    if (in[i] == 0) {
      status = kConversionLossy;  // unit stays 0: the zero is copied
    } else if (unit == 0) {
      unit = kReplacementCharacter;
      status = kConversionLossy;
    }
    std::memcpy(units + 2 * static_cast<size_t>(i), &unit, sizeof unit);
  }
  out = std::move(result);
  return status;
}

uint32_t GSimpleEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) {
  const int32_t count = utf16.Length() / 2;
  const uint8_t* in = utf16.Data();
  GBuffer result;
  if (count > 0) {
    result.Reserve(count + 2);
    result.SetLength(count);
  }
  uint8_t* bytes = count > 0 ? result.WritableData() : nullptr;
  int32_t written = 0;
  uint32_t problems = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t unit = UnitAt(in, i);
    if (unit == 0) {
      bytes[written++] = 0;
      problems |= kConversionLossy;
      continue;
    }
    const int32_t code = CodeForUnit(unit);
    if (code >= 0) {
      bytes[written++] = static_cast<uint8_t>(code);
      continue;
    }
    // No table holds a character outside the BMP; a whole pair is one
    // character and gets one replacement.
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(UnitAt(in, i + 1)))
      ++i;
    bytes[written++] = static_cast<uint8_t>(kReplacementCharacter);
    problems |= kConversionLossy;
  }
  if (utf16.Length() % 2 != 0)
    problems |= kConversionInvalid;
  result.SetLength(written);
  out = std::move(result);
  return problems != 0 ? problems : static_cast<uint32_t>(kConversionExact);
}

bool GSimpleEncoding::GetGlyphName(const GBuffer& oneByte, GBuffer& out) {
  out.Clear();
  if (oneByte.Length() != 1)
    return false;
  const char* name = table_.glyphName[oneByte.Data()[0]];
  if (name == nullptr)
    return false;
  out = GBuffer::Literal(name);  // the names are static: a view needs no copy
  return true;
}

void GSimpleEncoding::GetCodeForGlyph(const GBuffer& name, GBuffer& out) {
  out.Clear();
  int32_t low = 0;
  int32_t high = table_.glyphIndexCount - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint8_t code = table_.glyphIndex[middle];
    const int order = CompareName(name.Data(), name.Length(), table_.glyphName[code]);
    if (order == 0) {
      out.AppendByte(code);
      return;
    }
    if (order > 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
}

GMacRomanEncoding::GMacRomanEncoding() : GSimpleEncoding(GEncodingTables::kMacRoman) {}
const char* GMacRomanEncoding::GetName() const { return "MacRomanEncoding"; }

GPDFDocEncoding::GPDFDocEncoding() : GSimpleEncoding(GEncodingTables::kPDFDoc) {}
const char* GPDFDocEncoding::GetName() const { return "PDFDocEncoding"; }

GStandardEncoding::GStandardEncoding() : GSimpleEncoding(GEncodingTables::kStandard) {}
const char* GStandardEncoding::GetName() const { return "StandardEncoding"; }

GWinAnsiEncoding::GWinAnsiEncoding() : GSimpleEncoding(GEncodingTables::kWinAnsi) {}
const char* GWinAnsiEncoding::GetName() const { return "WinAnsiEncoding"; }

GMacExpertEncoding::GMacExpertEncoding() : GSimpleEncoding(GEncodingTables::kMacExpert) {}
const char* GMacExpertEncoding::GetName() const { return "MacExpertEncoding"; }
