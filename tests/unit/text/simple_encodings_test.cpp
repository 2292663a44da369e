// The five table encodings: their tables against the PDF standard's character
// sets, conversions both ways with their statuses, and glyph-name lookups.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/GBuffer.h"
#include "text/GEncoding.h"
#include "text/GSimpleEncoding.h"
#include "text/GString.h"

namespace {

enum Which { kMacRoman, kPDFDoc, kStandard, kWinAnsi, kMacExpert, kWhichCount };

const char* const kNames[kWhichCount] = {"MacRomanEncoding", "PDFDocEncoding", "StandardEncoding",
                                         "WinAnsiEncoding", "MacExpertEncoding"};

// One instance of each for the whole program; never released.
GSimpleEncoding& Encoding(Which which) {
  static GMacRomanEncoding macRoman;
  static GPDFDocEncoding pdfDoc;
  static GStandardEncoding standard;
  static GWinAnsiEncoding winAnsi;
  static GMacExpertEncoding macExpert;
  GSimpleEncoding* all[kWhichCount] = {&macRoman, &pdfDoc, &standard, &winAnsi, &macExpert};
  return *all[which];
}

GBuffer Bytes(std::initializer_list<uint8_t> bytes) {
  return GBuffer(bytes.begin(), static_cast<int32_t>(bytes.size()));
}

GBuffer Units(const std::u16string& units) {
  return GBuffer(units.data(), static_cast<int32_t>(units.size() * 2));
}

std::u16string UnitsOf(const GBuffer& buffer) {
  std::u16string units(static_cast<size_t>(buffer.Length() / 2), u'\0');
  if (!units.empty())
    std::memcpy(&units[0], buffer.Data(), units.size() * 2);
  return units;
}

std::string BytesOf(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Values from the PDF standard's character-set tables; codes chosen where a
// table taken from the wrong source (Mac OS Roman, code page 1252, Latin-1,
// a font vector filled with bullets) would differ. unit 0: undefined.
struct SpotCheck {
  Which which;
  uint8_t code;
  char16_t unit;
  const char* glyph;  // nullptr: no glyph name
};

const SpotCheck kSpotChecks[] = {
    {kMacRoman, 0x80, 0x00C4, "Adieresis"},
    {kMacRoman, 0xA5, 0x2022, "bullet"},
    {kMacRoman, 0xDB, 0x00A4, "currency"},  // Apple's Euro is not taken over
    {kMacRoman, 0xCA, 0x00A0, "space"},     // the non-breaking duplicate of space
    {kMacRoman, 0x27, 0x0027, "quotesingle"},
    {kMacRoman, 0x60, 0x0060, "grave"},
    {kMacRoman, 0xDA, 0x2044, "fraction"},
    {kMacRoman, 0xDE, 0xFB01, "fi"},
    {kMacRoman, 0xF5, 0x0131, "dotlessi"},
    {kMacRoman, 0xD9, 0x0178, "Ydieresis"},
    {kMacRoman, 0xFF, 0x02C7, "caron"},
    {kMacRoman, 0xAD, 0, nullptr},  // notequal: not in the Latin character set
    {kMacRoman, 0xB0, 0, nullptr},  // infinity
    {kMacRoman, 0xBD, 0, nullptr},  // Omega
    {kMacRoman, 0xF0, 0, nullptr},  // the Apple logo
    {kMacRoman, 0x7F, 0, nullptr},
    {kMacRoman, 0x0D, 0x000D, nullptr},  // line ends and tabs survive in every table
    {kMacRoman, 0x0C, 0, nullptr},
    {kWinAnsi, 0x0A, 0x000A, nullptr},
    {kStandard, 0x09, 0x0009, nullptr},

    {kPDFDoc, 0x18, 0x02D8, "breve"},
    {kPDFDoc, 0x1A, 0x02C6, "circumflex"},
    {kPDFDoc, 0x1F, 0x02DC, "tilde"},
    {kPDFDoc, 0x80, 0x2022, "bullet"},
    {kPDFDoc, 0x87, 0x2044, "fraction"},
    {kPDFDoc, 0x8A, 0x2212, "minus"},
    {kPDFDoc, 0x8F, 0x2018, "quoteleft"},
    {kPDFDoc, 0x93, 0xFB01, "fi"},
    {kPDFDoc, 0x9E, 0x017E, "zcaron"},
    {kPDFDoc, 0x9F, 0, nullptr},
    {kPDFDoc, 0xA0, 0x20AC, "Euro"},
    {kPDFDoc, 0xA4, 0x00A4, "currency"},
    {kPDFDoc, 0xAD, 0, nullptr},
    {kPDFDoc, 0xFF, 0x00FF, "ydieresis"},
    {kPDFDoc, 0x27, 0x0027, "quotesingle"},
    {kPDFDoc, 0x7F, 0, nullptr},
    {kPDFDoc, 0x09, 0x0009, nullptr},  // tab, line feed and carriage return have no glyph
    {kPDFDoc, 0x0A, 0x000A, nullptr},
    {kPDFDoc, 0x0D, 0x000D, nullptr},
    {kPDFDoc, 0x0C, 0, nullptr},

    {kStandard, 0x27, 0x2019, "quoteright"},
    {kStandard, 0x60, 0x2018, "quoteleft"},
    {kStandard, 0xA4, 0x2044, "fraction"},
    {kStandard, 0xA8, 0x00A4, "currency"},
    {kStandard, 0xA9, 0x0027, "quotesingle"},
    {kStandard, 0xAE, 0xFB01, "fi"},
    {kStandard, 0xB4, 0x00B7, "periodcentered"},
    {kStandard, 0xC1, 0x0060, "grave"},
    {kStandard, 0xD0, 0x2014, "emdash"},
    {kStandard, 0xE1, 0x00C6, "AE"},
    {kStandard, 0xF5, 0x0131, "dotlessi"},
    {kStandard, 0xFB, 0x00DF, "germandbls"},
    {kStandard, 0x80, 0, nullptr},
    {kStandard, 0xA0, 0, nullptr},
    {kStandard, 0xC0, 0, nullptr},
    {kStandard, 0xFF, 0, nullptr},

    {kWinAnsi, 0x80, 0x20AC, "Euro"},
    {kWinAnsi, 0x83, 0x0192, "florin"},
    {kWinAnsi, 0x88, 0x02C6, "circumflex"},
    {kWinAnsi, 0x8E, 0x017D, "Zcaron"},
    {kWinAnsi, 0x92, 0x2019, "quoteright"},
    {kWinAnsi, 0x95, 0x2022, "bullet"},
    {kWinAnsi, 0x9E, 0x017E, "zcaron"},
    {kWinAnsi, 0x9F, 0x0178, "Ydieresis"},
    {kWinAnsi, 0x27, 0x0027, "quotesingle"},
    {kWinAnsi, 0xA0, 0x00A0, "space"},   // non-breaking space
    {kWinAnsi, 0xAD, 0x00AD, "hyphen"},  // soft hyphen
    {kWinAnsi, 0xA4, 0x00A4, "currency"},
    {kWinAnsi, 0x7F, 0, nullptr},  // unused codes are not bullets
    {kWinAnsi, 0x81, 0, nullptr},
    {kWinAnsi, 0x8D, 0, nullptr},
    {kWinAnsi, 0x8F, 0, nullptr},
    {kWinAnsi, 0x90, 0, nullptr},
    {kWinAnsi, 0x9D, 0, nullptr},
    {kWinAnsi, 0x1F, 0, nullptr},

    {kMacExpert, 0x20, 0x0020, "space"},
    {kMacExpert, 0x21, 0xF721, "exclamsmall"},
    {kMacExpert, 0x2F, 0x2044, "fraction"},
    {kMacExpert, 0x30, 0xF730, "zerooldstyle"},
    {kMacExpert, 0x47, 0x00BC, "onequarter"},
    {kMacExpert, 0x56, 0xFB00, "ff"},
    {kMacExpert, 0x59, 0xFB03, "ffi"},
    {kMacExpert, 0x61, 0xF761, "Asmall"},
    {kMacExpert, 0x7B, 0x20A1, "colonmonetary"},
    {kMacExpert, 0xAE, 0xF6F5, "Caronsmall"},
    {kMacExpert, 0xD0, 0x2012, "figuredash"},
    {kMacExpert, 0xDA, 0x00B9, "onesuperior"},
    {kMacExpert, 0xF8, 0xF6E2, "commasuperior"},
    {kMacExpert, 0x40, 0, nullptr},
    {kMacExpert, 0x41, 0, nullptr},
    {kMacExpert, 0x7F, 0, nullptr},
};

TEST(SimpleEncodings, NamesAndIdentity) {
  for (int w = 0; w < kWhichCount; ++w) {
    GEncoding& encoding = Encoding(static_cast<Which>(w));
    SCOPED_TRACE(kNames[w]);
    EXPECT_STREQ(kNames[w], encoding.GetName());
    EXPECT_TRUE(encoding.IsNamed(kNames[w]));
    EXPECT_FALSE(encoding.IsNamed("SimpleEncoding"));
    EXPECT_STREQ("SimpleEncoding", Encoding(static_cast<Which>(w)).GSimpleEncoding::GetName());
    EXPECT_EQ(5, encoding.Length("ab\xC4\x80x"));
    EXPECT_EQ(0, encoding.Length(""));
  }
}

TEST(SimpleEncodings, SpotChecksAgainstThePdfTables) {
  for (const SpotCheck& row : kSpotChecks) {
    GEncoding& encoding = Encoding(row.which);
    const std::string label = std::string(kNames[row.which]) + " " + Hex(row.code);
    GBuffer units;
    const uint32_t status = encoding.ToUnicode(Bytes({row.code}), GetUnicodeEncoding(), units);
    if (row.unit != 0) {
      EXPECT_EQ(std::u16string(1, row.unit), UnitsOf(units)) << label;
      EXPECT_EQ(uint32_t{kConversionExact}, status) << label;
    } else {
      EXPECT_EQ(std::u16string(1, kReplacementCharacter), UnitsOf(units)) << label;
      EXPECT_EQ(uint32_t{kConversionLossy}, status) << label;
    }
    GBuffer glyph;
    EXPECT_EQ(row.glyph != nullptr, encoding.GetGlyphName(Bytes({row.code}), glyph)) << label;
    EXPECT_EQ(row.glyph ? row.glyph : "", BytesOf(glyph)) << label;
  }
}

TEST(SimpleEncodings, EveryDefinedCodeRoundTrips) {
  // Defined codes per table: printable ASCII plus the upper halves the PDF
  // tables fill (Mac Roman without its 15 non-Latin symbols, WinAnsi without
  // its 5 reserved codes, PDFDoc with its accents, controls and 0x80-0x9E).
  const int expectedDefined[kWhichCount] = {211, 232, 152, 221, 168};
  for (int w = 0; w < kWhichCount; ++w) {
    GSimpleEncoding& encoding = Encoding(static_cast<Which>(w));
    std::vector<bool> unitSeen(0x10000, false);
    int defined = 0;
    for (int code = 1; code < 256; ++code) {
      const std::string label = std::string(kNames[w]) + " " + Hex(static_cast<uint32_t>(code));
      const char16_t unit = encoding.UnitForCode(static_cast<uint8_t>(code));
      if (unit == 0)
        continue;
      ++defined;
      EXPECT_FALSE(unitSeen[unit]) << label << " repeats U+" << Hex(unit);
      unitSeen[unit] = true;
      GBuffer units;
      ASSERT_EQ(uint32_t{kConversionExact}, encoding.ToUnicode(Bytes({static_cast<uint8_t>(code)}), nullptr, units))
          << label;
      GBuffer back;
      EXPECT_EQ(uint32_t{kConversionExact}, encoding.FromUnicode(units, back)) << label;
      EXPECT_EQ(std::string(1, static_cast<char>(code)), BytesOf(back)) << label;
    }
    EXPECT_EQ(expectedDefined[w], defined) << kNames[w];
    // The reverse index never names a code for a unit the code does not have.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      const int32_t code = encoding.CodeForUnit(static_cast<char16_t>(unit));
      if (code >= 0)
        ASSERT_EQ(unit, static_cast<uint32_t>(encoding.UnitForCode(static_cast<uint8_t>(code)))) << kNames[w] << " U+" << Hex(unit);
      else
        ASSERT_FALSE(unitSeen[unit]) << kNames[w] << " U+" << Hex(unit) << " has a code";
    }
  }
}

TEST(SimpleEncodings, WholeTextConvertsBothWays) {
  // All bytes at once: the defined ones come back, the others became '@' on
  // the way in and are byte 0x40 on the way out.
  std::string all;
  for (int code = 1; code < 256; ++code)
    all.push_back(static_cast<char>(code));
  for (int w = 0; w < kWhichCount; ++w) {
    GSimpleEncoding& encoding = Encoding(static_cast<Which>(w));
    GBuffer units;
    EXPECT_EQ(uint32_t{kConversionLossy},
              encoding.ToUnicode(GBuffer(all.data(), static_cast<int32_t>(all.size())), nullptr, units))
        << kNames[w];
    ASSERT_EQ(static_cast<int32_t>(all.size() * 2), units.Length()) << kNames[w];
    GBuffer back;
    encoding.FromUnicode(units, back);
    ASSERT_EQ(static_cast<int32_t>(all.size()), back.Length()) << kNames[w];
    for (int code = 1; code < 256; ++code) {
      const bool defined = encoding.UnitForCode(static_cast<uint8_t>(code)) != 0;
      EXPECT_EQ(defined ? code : 0x40, back.Data()[code - 1]) << kNames[w] << " " << Hex(static_cast<uint32_t>(code));
    }
  }
}

TEST(SimpleEncodings, ToUnicodeStatuses) {
  GEncoding& macRoman = Encoding(kMacRoman);
  GBuffer units;
  EXPECT_EQ(uint32_t{kConversionExact}, macRoman.ToUnicode(GBuffer(), nullptr, units));
  EXPECT_EQ(0, units.Length());

  EXPECT_EQ(uint32_t{kConversionExact}, macRoman.ToUnicode(Bytes({'C', 'a', 'f', 0x8E}), nullptr, units));
  EXPECT_EQ(u"Caf\u00E9", UnitsOf(units));

  // A zero byte is copied but makes the result lossy.
  EXPECT_EQ(uint32_t{kConversionLossy}, macRoman.ToUnicode(Bytes({'a', 0, 'b'}), nullptr, units));
  EXPECT_EQ(std::u16string(u"a\0b", 3), UnitsOf(units));

  // An undefined code in the middle: replaced, the rest converted.
  EXPECT_EQ(uint32_t{kConversionLossy}, macRoman.ToUnicode(Bytes({'x', 0xF0, 0xA5}), nullptr, units));
  EXPECT_EQ(u"x@\u2022", UnitsOf(units));

  // The output replaces what the buffer held.
  GBuffer reused = Units(u"old text");
  EXPECT_EQ(uint32_t{kConversionExact}, macRoman.ToUnicode(Bytes({'n'}), nullptr, reused));
  EXPECT_EQ(u"n", UnitsOf(reused));
}

TEST(SimpleEncodings, FromUnicodeStatuses) {
  struct Row {
    const char* label;
    Which which;
    std::u16string input;
    std::string bytes;
    uint32_t status;
  };
  const Row rows[] = {
      {"empty", kWinAnsi, u"", "", kConversionExact},
      {"latin", kWinAnsi, u"\u00C9t\u00E9 \u20AC5", "\xC9t\xE9 \x80" "5", kConversionExact},
      {"no code", kWinAnsi, u"a\u4E00b", "a@b", kConversionLossy},
      {"Euro in Mac Roman", kMacRoman, u"\u00E9\u20AC", "\x8E@", kConversionLossy},
      {"nbsp in Mac Roman", kMacRoman, u"a\u00A0b", "a\xCA" "b", kConversionExact},
      {"quotes in Standard", kStandard, u"\u2018x\u2019'`", "`x'\xA9\xC1", kConversionExact},
      {"PDFDoc controls", kPDFDoc, u"a\tb\r\nc\u000C", "a\tb\r\nc@", kConversionLossy},
      {"zero unit", kPDFDoc, std::u16string(u"a\0b", 3), std::string("a\0b", 3), kConversionLossy},
      {"surrogate pair is one character", kWinAnsi, u"x\U0001F600y", "x@y", kConversionLossy},
      {"lone high surrogate", kWinAnsi, std::u16string(1, char16_t(0xD83D)) + u"y", "@y", kConversionLossy},
      {"lone low surrogate", kWinAnsi, std::u16string(1, char16_t(0xDE00)), "@", kConversionLossy},
      {"expert small caps", kMacExpert, u"\uF761\uF762\u2044", "ab/", kConversionExact},
      {"ASCII letters in Mac Expert", kMacExpert, u"A", "@", kConversionLossy},
      {"WinAnsi line ends and tabs", kWinAnsi, u"a\tb\r\nc", "a\tb\r\nc", kConversionExact},
  };
  for (const Row& row : rows) {
    GBuffer out = Bytes({'s', 't', 'a', 'l', 'e'});
    EXPECT_EQ(row.status, Encoding(row.which).FromUnicode(Units(row.input), out)) << row.label;
    EXPECT_EQ(row.bytes, BytesOf(out)) << row.label;
  }

  // A dangling half unit is invalid input; the whole units before it convert.
  GBuffer odd(u"ab", 3);
  GBuffer out;
  EXPECT_EQ(uint32_t{kConversionInvalid}, Encoding(kWinAnsi).FromUnicode(odd, out));
  EXPECT_EQ("a", BytesOf(out));
}

TEST(SimpleEncodings, FromUnicodeReadsUnalignedViews) {
  const char16_t text[] = u"\u00E9\u2022";
  uint8_t storage[8] = {};
  std::memcpy(storage + 1, text, 4);
  GBuffer out;
  EXPECT_EQ(uint32_t{kConversionExact}, Encoding(kMacRoman).FromUnicode(GBuffer::View(storage + 1, 4), out));
  EXPECT_EQ("\x8E\xA5", BytesOf(out));
}

TEST(SimpleEncodings, GlyphNamesLeadBackToTheirCodes) {
  for (int w = 0; w < kWhichCount; ++w) {
    GEncoding& encoding = Encoding(static_cast<Which>(w));
    for (int code = 0; code < 256; ++code) {
      const std::string label = std::string(kNames[w]) + " " + Hex(static_cast<uint32_t>(code));
      GBuffer name;
      if (!encoding.GetGlyphName(Bytes({static_cast<uint8_t>(code)}), name)) {
        EXPECT_EQ(0, name.Length()) << label;
        continue;
      }
      GBuffer found;
      encoding.GetCodeForGlyph(name, found);
      ASSERT_EQ(1, found.Length()) << label << " " << BytesOf(name);
      // A name given to two codes leads to the lower one; the higher one is
      // a duplicate of the same glyph.
      if (found.Data()[0] != code) {
        EXPECT_LT(found.Data()[0], code) << label;
        GBuffer other;
        encoding.GetGlyphName(found, other);
        EXPECT_EQ(BytesOf(name), BytesOf(other)) << label;
      }
    }
  }
}

TEST(SimpleEncodings, GlyphNameLookups) {
  struct Row {
    Which which;
    const char* name;
    int code;  // -1: unknown
  };
  const Row rows[] = {
      {kStandard, "quoteright", 0x27},
      {kStandard, "quoteleft", 0x60},
      {kStandard, "Euro", -1},  // not in StandardEncoding
      {kWinAnsi, "Euro", 0x80},
      {kWinAnsi, "space", 0x20},   // also at 0xA0
      {kWinAnsi, "hyphen", 0x2D},  // also at 0xAD
      {kWinAnsi, "bullet", 0x95},
      {kMacRoman, "space", 0x20},  // also at 0xCA
      {kMacRoman, "currency", 0xDB},
      {kMacRoman, "Euro", -1},
      {kMacRoman, "apple", -1},
      {kMacRoman, "notequal", -1},
      {kPDFDoc, "Euro", 0xA0},
      {kPDFDoc, "breve", 0x18},
      {kPDFDoc, "minus", 0x8A},
      {kMacExpert, "Asmall", 0x61},
      {kMacExpert, "commasuperior", 0xF8},
      {kMacExpert, "A", -1},
      {kWinAnsi, "A", 0x41},
      {kWinAnsi, "a", 0x61},  // names are case-sensitive
      {kWinAnsi, "Space", -1},
      {kWinAnsi, "spac", -1},  // a prefix of a name
      {kWinAnsi, "spaces", -1},
      {kWinAnsi, ".notdef", -1},
      {kWinAnsi, "", -1},
      {kWinAnsi, "zzzz", -1},  // past the last name
      {kWinAnsi, "AAAA", -1},  // before the first
  };
  for (const Row& row : rows) {
    const std::string label = std::string(kNames[row.which]) + " '" + row.name + "'";
    GBuffer out = Bytes({'x', 'y'});
    Encoding(row.which).GetCodeForGlyph(GBuffer(row.name), out);
    if (row.code < 0) {
      EXPECT_EQ(0, out.Length()) << label;
    } else {
      EXPECT_EQ(std::string(1, static_cast<char>(row.code)), BytesOf(out)) << label;
    }
  }

  // The name's length counts: a name followed by other bytes is another name.
  GBuffer out;
  Encoding(kWinAnsi).GetCodeForGlyph(GBuffer("space\0x", 7), out);
  EXPECT_EQ(0, out.Length());
  Encoding(kWinAnsi).GetCodeForGlyph(GBuffer::View("spacebar", 5), out);
  EXPECT_EQ(" ", BytesOf(out));
}

TEST(SimpleEncodings, GlyphNameNeedsExactlyOneByte) {
  GEncoding& winAnsi = Encoding(kWinAnsi);
  GBuffer out = Bytes({'x'});
  EXPECT_FALSE(winAnsi.GetGlyphName(GBuffer(), out));
  EXPECT_EQ(0, out.Length());
  EXPECT_FALSE(winAnsi.GetGlyphName(Bytes({'A', 'B'}), out));
  EXPECT_EQ(0, out.Length());
  EXPECT_FALSE(winAnsi.GetGlyphName(Bytes({0}), out));
  EXPECT_TRUE(winAnsi.GetGlyphName(Bytes({'A'}), out));
  EXPECT_EQ("A", BytesOf(out));
}

TEST(SimpleEncodings, BuiltInInstancesAreTheseClasses) {
  struct Row {
    GEncoding* encoding;
    const char* name;
  };
  const Row rows[] = {{GetMacRomanEncoding(), "MacRomanEncoding"},
                      {GetPDFDocEncoding(), "PDFDocEncoding"},
                      {GetStandardEncoding(), "StandardEncoding"},
                      {GetWinAnsiEncoding(), "WinAnsiEncoding"},
                      {GetMacExpertEncoding(), "MacExpertEncoding"}};
  for (const Row& row : rows) {
    ASSERT_NE(nullptr, row.encoding) << row.name;
    EXPECT_STREQ(row.name, row.encoding->GetName());
    EXPECT_NE(nullptr, dynamic_cast<GSimpleEncoding*>(row.encoding)) << row.name;
  }
}

TEST(SimpleEncodings, StringsConvertBetweenTableEncodings) {
  // Mac Roman text read into a string and written as WinAnsi (everything has
  // a code) and as Standard (which has no accented letters).
  const GBuffer macRoman = Bytes({'C', 'a', 'f', 0x8E, ' ', 0xA5, ' ', '1', '0', 0xA2});
  GString text(macRoman, GetMacRomanEncoding(), true);
  EXPECT_EQ(u"Caf\u00E9 \u2022 10\u00A2", text.ToStdU16());

  uint32_t status = 0;
  EXPECT_EQ("Caf\xE9 \x95 10\xA2", BytesOf(text.Convert(GetWinAnsiEncoding(), &status)));
  EXPECT_EQ(uint32_t{kConversionExact}, status);

  EXPECT_EQ("Caf@ \xB7 10\xA2", BytesOf(text.Convert(GetStandardEncoding(), &status)));
  EXPECT_EQ(uint32_t{kConversionLossy}, status);
}

}  // namespace
