#include "text/GBuiltinEncodings.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/GCharacterTables.h"
#include "text/GPlatformEncoding.h"
#include "text/GString.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char16_t LoadUnit(const uint8_t* data, int32_t index) {
  char16_t unit;
  std::memcpy(&unit, data + 2 * static_cast<size_t>(index), sizeof unit);
  return unit;
}

void StoreUnit(uint8_t* data, int32_t index, char16_t unit) {
  std::memcpy(data + 2 * static_cast<size_t>(index), &unit, sizeof unit);
}

#if !defined(__SSE2__)
uint64_t LoadWord(const uint8_t* data) {
  uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// True when a word of ASCII bytes holds a zero byte.
bool HasZeroByte(uint64_t word) { return ((word - kLowBits) & ~word & kHighBits) != 0; }
#endif

uint32_t Result(uint32_t problems) { return problems != 0 ? problems : static_cast<uint32_t>(kConversionExact); }

// Copies UTF-16 bytes, dropping a dangling odd byte.
uint32_t CopyUnits(const GBuffer& bytes, GBuffer& out) {
  const int32_t even = bytes.Length() & ~1;
  const uint32_t problems = bytes.Length() != even ? static_cast<uint32_t>(kConversionInvalid) : 0;
  if (&out != &bytes) {
    out = even == bytes.Length() ? bytes : bytes.Sub(0, even);
  } else if (problems != 0) {
    out.SetLength(even);
  }
  return Result(problems);
}

GPlatformEncoding* Platform() {
  GPlatformEncodingFactory* factory = GetPlatformEncodingFactory();
  return factory ? factory->GetSystemEncoding() : nullptr;
}

}  // namespace

bool GIsUnicodeEncoding(const GEncoding* encoding) {
  if (encoding == nullptr)
    return false;
  return encoding == GetUnicodeEncoding() || dynamic_cast<const GUnicodeEncoding*>(encoding) != nullptr;
}

bool GIsSameEncoding(const GEncoding* a, const GEncoding* b) {
  if (a == b)
    return true;
  return a != nullptr && b != nullptr && std::strcmp(a->GetName(), b->GetName()) == 0;
}

uint32_t GCombineConversionStatus(uint32_t first, uint32_t second) {
  const uint32_t combined = first | second;
  if ((combined & (kConversionLossy | kConversionInvalid)) != 0)
    return combined & ~static_cast<uint32_t>(kConversionExact);
  return combined != 0 ? combined : static_cast<uint32_t>(kConversionExact);
}

// ---------------------------------------------------------------------------
// ASCII

const char* GASCIIEncoding::GetName() const { return "ASCIIEncoding"; }

uint32_t GASCIIEncoding::ToUnicode(const GBuffer& bytes, GEncoding* /*unicode*/, GBuffer& out) {
  // The table of the encoding: codes below 0x80 are their own character,
  // the others have none.
  static const struct Table {
    char16_t units[256];
    Table() {
      for (int code = 0; code < 256; ++code)
        units[code] = code < 0x80 ? static_cast<char16_t>(code) : char16_t{0};
    }
  } table;

  const int32_t count = bytes.Length();
  const uint8_t* in = bytes.Data();
  GBuffer result;
  result.SetLength(2 * count);
  uint8_t* units = count > 0 ? result.WritableData() : nullptr;
  uint32_t problems = 0;
  for (int32_t i = 0; i < count; ++i) {
    char16_t unit = table.units[in[i]];
    if (in[i] == 0) {
      problems |= kConversionLossy;
    } else if (unit == 0) {
      unit = kReplacementCharacter;
      problems |= kConversionLossy;
    }
    StoreUnit(units, i, unit);
  }
  out = std::move(result);
  return Result(problems);
}

uint32_t GASCIIEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) {
  const int32_t count = utf16.Length() / 2;
  const uint8_t* in = utf16.Data();
  GBuffer result;
  result.SetLength(count);
  uint8_t* bytes = count > 0 ? result.WritableData() : nullptr;
  int32_t written = 0;
  uint32_t problems = utf16.Length() % 2 != 0 ? static_cast<uint32_t>(kConversionInvalid) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t unit = LoadUnit(in, i);
    if (unit < 0x80) {
      if (unit == 0)
        problems |= kConversionLossy;
      bytes[written++] = static_cast<uint8_t>(unit);
      continue;
    }
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(LoadUnit(in, i + 1)))
      ++i;  // one character, one replacement
    bytes[written++] = static_cast<uint8_t>(kReplacementCharacter);
    problems |= kConversionLossy;
  }
  result.SetLength(written);
  out = std::move(result);
  return Result(problems);
}

// ---------------------------------------------------------------------------
// UTF-8

const char* GUTF8Encoding::GetName() const { return "UTF-8Encoding"; }

uint32_t GUTF8Encoding::ToUnicode(const GBuffer& bytes, GEncoding* /*unicode*/, GBuffer& out) {
  const int32_t count = bytes.Length();
  const uint8_t* in = bytes.Data();
  // Never more units than bytes. The block of an owned buffer is aligned for
  // 16-bit units.
  GBuffer result;
  result.ResizeUninitialized(2 * count);
  char16_t* units = count > 0 ? reinterpret_cast<char16_t*>(result.WritableData()) : nullptr;
  int32_t written = 0;
  uint32_t problems = 0;
  int32_t i = 0;
  while (i < count) {
    const uint8_t lead = in[i];
    if (lead < 0x80) {
      // Runs of ASCII, sixteen bytes at a time where the processor allows.
      // A block is widened whole (there is room: never more units than
      // bytes) and the count moves on to its first byte that is not ASCII.
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      while (i + 16 <= count) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + written), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + written + 8), _mm_unpackhi_epi8(chunk, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
        if (high == 0) {
          if (zeros != 0)
            problems |= kConversionLossy;
          i += 16;
          written += 16;
          continue;
        }
        const unsigned ascii = static_cast<unsigned>(__builtin_ctz(high));
        if ((zeros & ((1u << ascii) - 1)) != 0)
          problems |= kConversionLossy;
        i += static_cast<int32_t>(ascii);
        written += static_cast<int32_t>(ascii);
        // A single accented letter between ASCII is decoded here, so that
        // Latin text stays in this loop.
        const uint32_t b0 = in[i];
        if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < count && (in[i + 1] & 0xC0) == 0x80) {
          const uint32_t b1 = in[i + 1];
          units[written++] = static_cast<char16_t>(((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu));
          i += 2;
          continue;
        }
        break;
      }
#else
      while (i + 8 <= count) {
        const uint64_t word = LoadWord(in + i);
        if ((word & kHighBits) != 0)
          break;
        if (HasZeroByte(word))
          problems |= kConversionLossy;
        for (int k = 0; k < 8; ++k)
          units[written + k] = in[i + k];
        i += 8;
        written += 8;
      }
#endif
      while (i < count && in[i] < 0x80) {
        if (in[i] == 0)
          problems |= kConversionLossy;
        units[written++] = in[i++];
      }
      continue;
    }
    // Two- and three-byte sequences come in runs (accented letters, CJK);
    // each run is decoded in a loop of its own with one test per sequence.
    // Codes below the shortest form's range (overlong forms), surrogates
    // and, for four bytes, codes above U+10FFFF are malformed.
    if (lead >= 0xC2 && lead < 0xE0) {
      bool valid = true;
      while (i + 1 < count && in[i] >= 0xC2 && in[i] < 0xE0) {
        const uint32_t c1 = in[i + 1];
        if ((c1 & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        units[written++] = static_cast<char16_t>(((in[i] & 0x1Fu) << 6) | (c1 & 0x3Fu));
        i += 2;
      }
      if (valid && (i >= count || !(in[i] >= 0xC2 && in[i] < 0xE0)))
        continue;
      problems |= kConversionInvalid;  // a bad or missing continuation byte
      break;
    }
    if ((lead & 0xF0) == 0xE0) {
      bool valid = true;
      while (i + 2 < count && (in[i] & 0xF0) == 0xE0) {
        const uint32_t c1 = in[i + 1];
        const uint32_t c2 = in[i + 2];
        const uint32_t code = ((in[i] & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
        if ((((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) != 0 || code < 0x800 || (code & 0xF800) == 0xD800) {
          valid = false;
          break;
        }
        units[written++] = static_cast<char16_t>(code);
        i += 3;
      }
      if (valid && (i >= count || (in[i] & 0xF0) != 0xE0))
        continue;
      problems |= kConversionInvalid;
      break;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && i + 3 < count) {
      const uint32_t c1 = in[i + 1];
      const uint32_t c2 = in[i + 2];
      const uint32_t c3 = in[i + 3];
      const uint32_t code = ((lead & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((c2 & 0x3Fu) << 6) | (c3 & 0x3Fu);
      if ((((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80) | ((c3 & 0xC0) ^ 0x80)) == 0 && code >= 0x10000 &&
          code <= 0x10FFFF) {
        units[written++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        units[written++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        i += 4;
        continue;
      }
    }
    problems |= kConversionInvalid;  // another lead byte, or a sequence cut or broken
    break;
  }
  result.SetLength(2 * written);
  out = std::move(result);
  return Result(problems);
}

uint32_t GUTF8Encoding::FromUnicode(const GBuffer& utf16, GBuffer& out) {
  const int32_t count = utf16.Length() / 2;
  const uint8_t* in = utf16.Data();
  GBuffer result;
  // At most three bytes per unit (a pair of units gives four).
  result.SetLength(3 * count);
  uint8_t* bytes = count > 0 ? result.WritableData() : nullptr;
  int32_t written = 0;
  uint32_t problems = utf16.Length() % 2 != 0 ? static_cast<uint32_t>(kConversionInvalid) : 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t code = LoadUnit(in, i);
    if (code < 0x80) {
      if (code == 0)
        problems |= kConversionLossy;
      bytes[written++] = static_cast<uint8_t>(code);
      continue;
    }
    if (code < 0x800) {
      bytes[written++] = static_cast<uint8_t>(0xC0 | (code >> 6));
      bytes[written++] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      continue;
    }
    if (IsHighSurrogate(static_cast<char16_t>(code)) && i + 1 < count && IsLowSurrogate(LoadUnit(in, i + 1))) {
      code = 0x10000 + ((code - 0xD800) << 10) + (LoadUnit(in, i + 1) - 0xDC00u);
      ++i;
      bytes[written++] = static_cast<uint8_t>(0xF0 | (code >> 18));
      bytes[written++] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
      bytes[written++] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
      bytes[written++] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      continue;
    }
    if (IsHighSurrogate(static_cast<char16_t>(code)) || IsLowSurrogate(static_cast<char16_t>(code))) {
      bytes[written++] = static_cast<uint8_t>(kReplacementCharacter);  // a lone half has no UTF-8 form
      problems |= kConversionLossy;
      continue;
    }
    bytes[written++] = static_cast<uint8_t>(0xE0 | (code >> 12));
    bytes[written++] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    bytes[written++] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  }
  result.SetLength(written);
  out = std::move(result);
  return Result(problems);
}

// ---------------------------------------------------------------------------
// UTF-16

const char* GUnicodeEncoding::GetName() const { return "UnicodeEncoding"; }

uint32_t GUnicodeEncoding::ToUnicode(const GBuffer& bytes, GEncoding* /*unicode*/, GBuffer& out) {
  return CopyUnits(bytes, out);
}

uint32_t GUnicodeEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) { return CopyUnits(utf16, out); }

int32_t GUnicodeEncoding::Length(const void* cstring) const {
  if (cstring == nullptr)
    return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(cstring);
  int32_t units = 0;
  while (bytes[2 * static_cast<size_t>(units)] != 0 || bytes[2 * static_cast<size_t>(units) + 1] != 0)
    ++units;
  return 2 * units;
}

void GUnicodeEncoding::AfterAssign(GString& string) { Precompose(string.buffer_); }

void GUnicodeEncoding::Precompose(GBuffer& text) {
  // Below U+0300 there are neither combining marks nor characters that
  // precomposition could change.
  const int32_t count = text.Length() / 2;
  const uint8_t* data = text.Data();
  int32_t i = 0;
  while (i < count && LoadUnit(data, i) < 0x300)
    ++i;
  if (i == count)
    return;
  if (GPlatformEncoding* platform = Platform())
    platform->Fold(text, false);
}

void GUnicodeEncoding::FoldCompatibility(GBuffer& text) {
  if (text.Length() < 2)
    return;
  if (GPlatformEncoding* platform = Platform())
    platform->Fold(text, true);
}

uint32_t GUnicodeEncoding::MapToLowerLatin1(const GBuffer& text, GBuffer& out) {
  return GMapThroughCharacterTable(GCharacterTable::kLowerLatin1, text, out);
}

uint32_t GUnicodeEncoding::MapToUpperLatin1(const GBuffer& text, GBuffer& out) {
  return GMapThroughCharacterTable(GCharacterTable::kUpperLatin1, text, out);
}

uint32_t GUnicodeEncoding::MapStripDiacritics(const GBuffer& text, GBuffer& out) {
  return GMapThroughCharacterTable(GCharacterTable::kStripDiacritics, text, out);
}

uint32_t GUnicodeEncoding::MapToFileNameSafe(const GBuffer& text, GBuffer& out) {
  return GMapThroughCharacterTable(GCharacterTable::kFileNameSafe, text, out);
}

uint32_t GUnicodeEncoding::MapToPrintableASCII(const GBuffer& text, GBuffer& out) {
  return GMapThroughCharacterTable(GCharacterTable::kPrintableASCII, text, out);
}
