#include "text/GCharacterTables.h"

#include <cstring>
#include <utility>

#include "text/GEncoding.h"

namespace {

// Base letters of the Latin-1 letters 0xC0-0xFF; 0 where the letter has no
// single base letter (Æ, Þ, ß, æ, þ) and for × and ÷.
constexpr char kLatin1BaseLetters[64 + 1] =
    "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUY\0\0"
    "aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0y";

struct Tables {
  char16_t entries[5][256];

  Tables() {
    for (int table = 0; table < 5; ++table)
      for (int code = 0; code < 256; ++code)
        entries[table][code] = static_cast<char16_t>(code);

    char16_t* lower = entries[static_cast<int>(GCharacterTable::kLowerLatin1)];
    char16_t* upper = entries[static_cast<int>(GCharacterTable::kUpperLatin1)];
    for (int code = 'A'; code <= 'Z'; ++code) {
      lower[code] = static_cast<char16_t>(code + 0x20);
      upper[code + 0x20] = static_cast<char16_t>(code);
    }
    for (int code = 0xC0; code <= 0xDE; ++code) {
      if (code == 0xD7)  // ×, its partner ÷ is no letter either
        continue;
      lower[code] = static_cast<char16_t>(code + 0x20);
      upper[code + 0x20] = static_cast<char16_t>(code);
    }

    char16_t* strip = entries[static_cast<int>(GCharacterTable::kStripDiacritics)];
    for (int code = 0xC0; code <= 0xFF; ++code) {
      const char base = kLatin1BaseLetters[code - 0xC0];
      if (base != 0)
        strip[code] = static_cast<char16_t>(base);
    }

    char16_t* safe = entries[static_cast<int>(GCharacterTable::kFileNameSafe)];
    for (int code = 0; code < 0x20; ++code)
      safe[code] = u'_';
    safe[0x7F] = u'_';
    for (const char reserved : {'\\', '/', ':', '*', '?', '"', '<', '>', '|'})
      safe[static_cast<unsigned char>(reserved)] = u'_';

    char16_t* printable = entries[static_cast<int>(GCharacterTable::kPrintableASCII)];
    for (int code = 0; code < 256; ++code) {
      if (code >= 0x20 && code <= 0x7E)
        continue;
      printable[code] = kReplacementCharacter;
      if (code >= 0xC0 && kLatin1BaseLetters[code - 0xC0] != 0)
        printable[code] = static_cast<char16_t>(kLatin1BaseLetters[code - 0xC0]);
    }
    printable[0xA0] = u' ';   // no-break space
    printable[0xAD] = u'-';   // soft hyphen
    printable[0xAB] = u'"';   // «
    printable[0xBB] = u'"';   // »
    printable[0xB7] = u'.';   // middle dot
    printable[0xD7] = u'x';   // ×
    printable[0xF7] = u'/';   // ÷
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const char16_t* GCharacterTableEntries(GCharacterTable table) {
  return TheTables().entries[static_cast<int>(table)];
}

uint32_t GMapThroughCharacterTable(GCharacterTable table, const GBuffer& utf16, GBuffer& out) {
  const char16_t* entries = GCharacterTableEntries(table);
  const int32_t count = utf16.Length() / 2;
  const uint8_t* in = utf16.Data();
  GBuffer result;
  result.SetLength(2 * count);
  uint8_t* units = count > 0 ? result.WritableData() : nullptr;
  uint32_t status = utf16.Length() % 2 != 0 ? static_cast<uint32_t>(kConversionInvalid) : 0;
  for (int32_t i = 0; i < count; ++i) {
    char16_t unit;
    std::memcpy(&unit, in + 2 * static_cast<size_t>(i), sizeof unit);
    if (unit < 0x100) {
      const char16_t mapped = entries[unit];
      if (mapped == kReplacementCharacter && unit != kReplacementCharacter)
        status |= kConversionLossy;
      unit = mapped;
    }
    std::memcpy(units + 2 * static_cast<size_t>(i), &unit, sizeof unit);
  }
  out = std::move(result);
  return status != 0 ? status : static_cast<uint32_t>(kConversionExact);
}
