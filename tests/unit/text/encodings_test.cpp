#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/GBuiltinEncodings.h"
#include "text/GCharacterTables.h"
#include "text/GEncoding.h"
#include "text/GPlatformEncoding.h"
#include "text/GString.h"
#include "text/PWinPlatformEncoding.h"

namespace {

GBuffer Bytes(const std::string& bytes) { return GBuffer(bytes.data(), static_cast<int32_t>(bytes.size())); }
GBuffer Units(const std::u16string& text) { return GBuffer(text.data(), static_cast<int32_t>(2 * text.size())); }

std::string AsBytes(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::u16string AsUnits(const GBuffer& buffer) {
  std::u16string text(static_cast<size_t>(buffer.Length() / 2), u'\0');
  if (!text.empty())
    std::memcpy(&text[0], buffer.Data(), 2 * text.size());
  return text;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof part, "%02X ", c);
    out += part;
  }
  return out;
}

TEST(EncodingsTest, UTF8ToUTF16) {
  struct Case {
    std::string bytes;
    std::u16string units;
    uint32_t status;
  };
  const Case cases[] = {
      {"abc", u"abc", kConversionExact},
      {"\xC3\xA9", u"\u00E9", kConversionExact},
      {"\xE2\x82\xAC", u"\u20AC", kConversionExact},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", kConversionExact},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", kConversionExact},
      {"\xEF\xBB\xBFx", u"\uFEFFx", kConversionExact},  // a byte order mark is text here
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), kConversionLossy},
      {std::string("0123456789\0abcdef", 17), std::u16string(u"0123456789\0abcdef", 17), kConversionLossy},
      {"\xC3", u"", kConversionInvalid},
      {"ab\xC3", u"ab", kConversionInvalid},
      {"ab\xE2\x82", u"ab", kConversionInvalid},
      {"a\xC3(b", u"a", kConversionInvalid},
      {"a\x80", u"a", kConversionInvalid},
      {"a\xFFz", u"a", kConversionInvalid},
      {"\xF8\x88\x80\x80\x80", u"", kConversionInvalid},
      // Overlong forms, encoded surrogates and code points past U+10FFFF.
      {"x\xC0\xAF", u"x", kConversionInvalid},
      {"x\xE0\x80\xAF", u"x", kConversionInvalid},
      {"x\xF0\x80\x80\xAF", u"x", kConversionInvalid},
      {"x\xED\xA0\x80", u"x", kConversionInvalid},
      {"x\xF4\x90\x80\x80", u"x", kConversionInvalid},
      {"", u"", kConversionExact},
  };
  for (const Case& c : cases) {
    GBuffer out;
    const uint32_t status = GetUTF8Encoding()->ToUnicode(Bytes(c.bytes), GetUnicodeEncoding(), out);
    EXPECT_EQ(status, c.status) << Hex(c.bytes);
    EXPECT_EQ(AsUnits(out), c.units) << Hex(c.bytes);
  }
}

TEST(EncodingsTest, UTF8FastPathHandlesEveryAlignmentAndMix) {
  // Long runs of ASCII around multi-byte characters at every offset.
  for (int offset = 0; offset < 20; ++offset) {
    std::string bytes(static_cast<size_t>(offset), 'a');
    std::u16string expected(static_cast<size_t>(offset), u'a');
    bytes += "\xE6\x97\xA5";
    expected += u"\u65E5";
    bytes += std::string(static_cast<size_t>(17 - offset % 9), 'b');
    expected += std::u16string(static_cast<size_t>(17 - offset % 9), u'b');
    GBuffer out;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(bytes), GetUnicodeEncoding(), out), kConversionExact) << offset;
    EXPECT_EQ(AsUnits(out), expected) << offset;
  }
}

TEST(EncodingsTest, UTF8BlocksMeetSequencesAndTheEndAtEveryPosition) {
  for (int n = 0; n < 40; ++n) {
    const std::string ascii(static_cast<size_t>(n), 'a');
    const std::u16string units(static_cast<size_t>(n), u'a');
    GBuffer out;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(ascii + "\xC3\xA9z"), GetUnicodeEncoding(), out), kConversionExact)
        << n;
    EXPECT_EQ(AsUnits(out), units + u"\u00E9z") << n;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(ascii + "\xC3"), GetUnicodeEncoding(), out), kConversionInvalid) << n;
    EXPECT_EQ(AsUnits(out), units) << n;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(ascii + "\xC3z"), GetUnicodeEncoding(), out), kConversionInvalid) << n;
    EXPECT_EQ(AsUnits(out), units) << n;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(ascii + "\xE6\x97"), GetUnicodeEncoding(), out), kConversionInvalid)
        << n;
    EXPECT_EQ(AsUnits(out), units) << n;
    // A zero byte in a block before its first non-ASCII byte, and after it.
    const std::string zeroFirst = ascii + std::string("\0", 1) + "\xC3\xA9";
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(zeroFirst), GetUnicodeEncoding(), out), kConversionLossy) << n;
    EXPECT_EQ(AsUnits(out), units + std::u16string(u"\0\u00E9", 2)) << n;
    const std::string zeroAfter = ascii + "\xC3\xA9" + std::string("\0", 1);
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(zeroAfter), GetUnicodeEncoding(), out), kConversionLossy) << n;
    // Accented letters in a row and in ASCII, then a three-byte character.
    const std::string mixed = ascii + "\xC3\xA4\xC3\xB6x\xC3\xBC\xE2\x82\xAC" + ascii;
    EXPECT_EQ(GetUTF8Encoding()->ToUnicode(Bytes(mixed), GetUnicodeEncoding(), out), kConversionExact) << n;
    EXPECT_EQ(AsUnits(out), units + u"\u00E4\u00F6x\u00FC\u20AC" + units) << n;
  }
}

TEST(EncodingsTest, UTF16ToUTF8) {
  struct Case {
    std::u16string units;
    std::string bytes;
    uint32_t status;
  };
  const Case cases[] = {
      {u"abc", "abc", kConversionExact},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", kConversionExact},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", kConversionExact},
      {u"a\xD83D" u"b", "a@b", kConversionLossy},
      {u"a\xDE00", "a@", kConversionLossy},
      {std::u16string(u"\0", 1), std::string("\0", 1), kConversionLossy},
  };
  for (const Case& c : cases) {
    GBuffer out;
    EXPECT_EQ(GetUTF8Encoding()->FromUnicode(Units(c.units), out), c.status) << Hex(c.bytes);
    EXPECT_EQ(AsBytes(out), c.bytes) << Hex(c.bytes);
  }
  GBuffer odd("a\0b", 3);
  GBuffer out;
  EXPECT_EQ(GetUTF8Encoding()->FromUnicode(odd, out), kConversionInvalid);
  EXPECT_EQ(AsBytes(out), "a");
}

TEST(EncodingsTest, ASCIIReplacesWhatItCannotHold) {
  GBuffer out;
  EXPECT_EQ(GetASCIIEncoding()->FromUnicode(Units(u"\u20AC"), out), kConversionLossy);
  EXPECT_EQ(AsBytes(out), "@");
  EXPECT_EQ(GetASCIIEncoding()->FromUnicode(Units(u"a\xD83D\xDE00z"), out), kConversionLossy);
  EXPECT_EQ(AsBytes(out), "a@z");
  EXPECT_EQ(GetASCIIEncoding()->FromUnicode(Units(u"plain"), out), kConversionExact);
  EXPECT_EQ(AsBytes(out), "plain");

  EXPECT_EQ(GetASCIIEncoding()->ToUnicode(Bytes("a\x80\xFF"), GetUnicodeEncoding(), out), kConversionLossy);
  EXPECT_EQ(AsUnits(out), u"a@@");
  EXPECT_EQ(GetASCIIEncoding()->ToUnicode(Bytes(std::string("\0", 1)), GetUnicodeEncoding(), out), kConversionLossy);
  EXPECT_EQ(AsUnits(out), std::u16string(u"\0", 1));
}

TEST(EncodingsTest, UnicodeCopiesAndDropsADanglingByte) {
  GBuffer out;
  EXPECT_EQ(GetUnicodeEncoding()->ToUnicode(Units(u"ab"), GetUnicodeEncoding(), out), kConversionExact);
  EXPECT_EQ(AsUnits(out), u"ab");
  GBuffer odd("a\0b", 3);
  EXPECT_EQ(GetUnicodeEncoding()->ToUnicode(odd, GetUnicodeEncoding(), out), kConversionInvalid);
  EXPECT_EQ(AsUnits(out), u"a");
  const char16_t text[] = u"xyz";
  EXPECT_EQ(GetUnicodeEncoding()->Length(text), 6);
  EXPECT_EQ(GetASCIIEncoding()->Length("xyz"), 3);
}

TEST(EncodingsTest, NamesOfTheBuiltInEncodings) {
  struct Case {
    GEncoding* encoding;
    const char* name;
  };
  const Case cases[] = {
      {GetASCIIEncoding(), "ASCIIEncoding"},       {GetUTF8Encoding(), "UTF-8Encoding"},
      {GetUnicodeEncoding(), "UnicodeEncoding"},   {GetMacRomanEncoding(), "MacRomanEncoding"},
      {GetPDFDocEncoding(), "PDFDocEncoding"},     {GetStandardEncoding(), "StandardEncoding"},
      {GetWinAnsiEncoding(), "WinAnsiEncoding"},   {GetMacExpertEncoding(), "MacExpertEncoding"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.encoding, nullptr) << c.name;
    EXPECT_STREQ(c.encoding->GetName(), c.name);
    EXPECT_TRUE(c.encoding->IsNamed(c.name)) << c.name;
    EXPECT_FALSE(c.encoding->IsNamed("Other")) << c.name;
    EXPECT_FALSE(c.encoding->IsNamed(nullptr)) << c.name;
  }
}

TEST(EncodingsTest, StartAndStopKeepInstancesAliveForTheStringsThatHoldThem) {
  GStartEncodings();
  GEncoding* ascii = GetASCIIEncoding();
  EXPECT_EQ(GetASCIIEncoding(), ascii);
  GString kept("still here");
  GStartEncodings();  // counted: the second start changes nothing
  GStopEncodings();
  EXPECT_EQ(GetASCIIEncoding(), ascii);
  GStopEncodings();
  // The string's reference keeps its encoding usable after the last stop.
  EXPECT_STREQ(kept.Encoding()->GetName(), "ASCIIEncoding");
  EXPECT_EQ(kept.ToUTF8(), "still here");
  EXPECT_EQ(kept, GString("still here"));
  // An accessor after the stop makes a fresh instance.
  EXPECT_STREQ(GetASCIIEncoding()->GetName(), "ASCIIEncoding");
  GStopEncodings();  // unmatched: ignored
}

TEST(EncodingsTest, MacRomanThroughTheAccessor) {
  GBuffer out;
  EXPECT_EQ(GetMacRomanEncoding()->ToUnicode(Bytes("\x80\xA5"), GetUnicodeEncoding(), out), kConversionExact);
  EXPECT_EQ(AsUnits(out), u"\u00C4\u2022");
}

TEST(EncodingsTest, FromEncodingGoesThroughUTF16AndCombinesStatuses) {
  GBuffer out;
  // Mac Roman Ä to ASCII: representable in neither step's target.
  EXPECT_EQ(GetASCIIEncoding()->FromEncoding(Bytes("A\x80"), GetMacRomanEncoding(), out), kConversionLossy);
  EXPECT_EQ(AsBytes(out), "A@");
  // UTF-8 to Mac Roman: both steps exact.
  EXPECT_EQ(GetMacRomanEncoding()->FromEncoding(Bytes("\xC3\x84"), GetUTF8Encoding(), out), kConversionExact);
  EXPECT_EQ(AsBytes(out), "\x80");
  // A decomposed character is precomposed on the way, so the target finds it.
  EXPECT_EQ(GetMacRomanEncoding()->FromEncoding(Bytes("A\xCC\x88"), GetUTF8Encoding(), out), kConversionExact);
  EXPECT_EQ(AsBytes(out), "\x80");
  // Invalid input and a replacement together.
  EXPECT_EQ(GetASCIIEncoding()->FromEncoding(Bytes("\xC3\xA9\xC3"), GetUTF8Encoding(), out),
            kConversionLossy | kConversionInvalid);
  EXPECT_EQ(AsBytes(out), "@");
  // Same encoding: the bytes as they are.
  EXPECT_EQ(GetUTF8Encoding()->FromEncoding(Bytes("\xC3"), GetUTF8Encoding(), out), kConversionExact);
  EXPECT_EQ(AsBytes(out), "\xC3");
  EXPECT_EQ(GetUTF8Encoding()->FromEncoding(Bytes("x"), nullptr, out), kConversionExact);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(EncodingsTest, CombiningStatuses) {
  EXPECT_EQ(GCombineConversionStatus(kConversionExact, kConversionExact), kConversionExact);
  EXPECT_EQ(GCombineConversionStatus(kConversionExact, kConversionLossy), kConversionLossy);
  EXPECT_EQ(GCombineConversionStatus(kConversionInvalid, kConversionExact), kConversionInvalid);
  EXPECT_EQ(GCombineConversionStatus(kConversionInvalid, kConversionLossy), kConversionInvalid | kConversionLossy);
}

TEST(EncodingsTest, TableConversionsMapLatin1AndPassTheRest) {
  struct Case {
    const char* name;
    uint32_t (GEncoding::*map)(const GBuffer&, GBuffer&);
    std::u16string text;
    std::u16string expected;
    uint32_t status;
  };
  const Case cases[] = {
      {"lower", &GEncoding::MapToLowerLatin1, u"AZ\u00C0\u00DE\u00D7\u0100", u"az\u00E0\u00FE\u00D7\u0100",
       kConversionExact},
      {"upper", &GEncoding::MapToUpperLatin1, u"az\u00E0\u00FE\u00F7\u00DF\u00FF", u"AZ\u00C0\u00DE\u00F7\u00DF\u00FF",
       kConversionExact},
      {"strip", &GEncoding::MapStripDiacritics, u"\u00C5ngstr\u00F6m \u00C6\u00E7\u00FF", u"Angstrom \u00C6cy",
       kConversionExact},
      {"file name", &GEncoding::MapToFileNameSafe, u"a/b\\c:d*e?f\"g<h>i|j\tk.l", u"a_b_c_d_e_f_g_h_i_j_k.l",
       kConversionExact},
      {"printable", &GEncoding::MapToPrintableASCII, u"\u00C9t\u00E9 \u00A0\u00AB1\u00D72\u00BB", u"Ete  \"1x2\"",
       kConversionExact},
      {"printable lossy", &GEncoding::MapToPrintableASCII, u"a\tb\u00A7", u"a@b@", kConversionLossy},
  };
  for (const Case& c : cases) {
    GBuffer out;
    // Through the Unicode encoding directly and through another encoding's base slot.
    EXPECT_EQ((GetUnicodeEncoding()->*c.map)(Units(c.text), out), c.status) << c.name;
    EXPECT_EQ(AsUnits(out), c.expected) << c.name;
    const GString utf8 = GString::FromUTF16(c.text.data(), static_cast<int32_t>(c.text.size()));
    const GBuffer bytes = utf8.Convert(GetUTF8Encoding());
    EXPECT_EQ((GetUTF8Encoding()->*c.map)(bytes, out), c.status) << c.name << " from UTF-8";
    EXPECT_EQ(AsUnits(out), c.expected) << c.name << " from UTF-8";
  }
}

TEST(EncodingsTest, TableEncodingsHaveNoGlyphNamesInTheBase) {
  GBuffer out("stale");
  EXPECT_FALSE(GetUTF8Encoding()->GetGlyphName(GBuffer("A"), out));
  EXPECT_TRUE(out.IsEmpty());
  out = GBuffer("stale");
  GetASCIIEncoding()->GetCodeForGlyph(GBuffer("A"), out);
  EXPECT_TRUE(out.IsEmpty());
}

// The platform encoding is the system locale's ANSI code page: 1252 on the
// English systems the tests run on (and in the Linux layer, which answers as
// a US English Windows).
TEST(EncodingsTest, PlatformEncodingIsTheSystemCodePage) {
  EXPECT_EQ(PWinPlatformEncodingFactory::SystemCodePage(), 1252u);
  EXPECT_STREQ(GetPlatformEncoding()->GetName(), "WinPlatformEncoding_CodePage1252");
  EXPECT_EQ(GetPlatformEncoding(), GetPlatformEncoding());
  GPlatformEncodingFactory* factory = GetPlatformEncodingFactory();
  EXPECT_STREQ(factory->GetJapaneseEncoding()->GetName(), "WinPlatformEncoding_CodePage932");
  EXPECT_EQ(factory->GetEncodingForCodePage(932), factory->GetJapaneseEncoding());
  EXPECT_EQ(factory->GetEncodingForCodePage(1252), factory->GetSystemEncoding());
}

TEST(EncodingsTest, CodePageConversions) {
  struct Case {
    uint32_t codePage;
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {1252, "a\x80\xE9", u"a\u20AC\u00E9"},
      {932, "\x82\xA0\x93\xFA", u"\u3042\u65E5"},
      {932, "abc", u"abc"},
  };
  GPlatformEncodingFactory* factory = GetPlatformEncodingFactory();
  for (const Case& c : cases) {
    GEncoding* encoding = factory->GetEncodingForCodePage(c.codePage);
    GBuffer units;
    EXPECT_EQ(encoding->ToUnicode(Bytes(c.bytes), GetUnicodeEncoding(), units), kConversionExact) << Hex(c.bytes);
    EXPECT_EQ(AsUnits(units), c.units) << Hex(c.bytes);
    GBuffer bytes;
    EXPECT_EQ(encoding->FromUnicode(Units(c.units), bytes), kConversionExact) << Hex(c.bytes);
    EXPECT_EQ(AsBytes(bytes), c.bytes) << Hex(c.bytes);
  }
}

// A system whose ANSI page is UTF-8: MultiByteToWideChar takes no
// MB_PRECOMPOSED there, WideCharToMultiByte no default character.
TEST(EncodingsTest, Utf8CodePage) {
  GEncoding* encoding = GetPlatformEncodingFactory()->GetEncodingForCodePage(65001);
  EXPECT_STREQ(encoding->GetName(), "WinPlatformEncoding_CodePage65001");
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
    uint32_t status;
  };
  const Case cases[] = {
      {"accent and euro", "caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC", kConversionExact},
      {"outside the BMP", "\xF0\x9F\x98\x80", u"\U0001F600", kConversionExact},
      {"bad byte", "a\xFF" "b", u"a\uFFFD" u"b", kConversionInvalid},
      {"cut sequence", "a\xC3", u"a\uFFFD", kConversionInvalid},
  };
  for (const Case& c : cases) {
    GBuffer units;
    EXPECT_EQ(encoding->ToUnicode(Bytes(c.bytes), GetUnicodeEncoding(), units), c.status) << c.name;
    EXPECT_EQ(AsUnits(units), c.units) << c.name;
    if (c.status != kConversionExact)
      continue;
    GBuffer bytes;
    EXPECT_EQ(encoding->FromUnicode(Units(c.units), bytes), kConversionExact) << c.name;
    EXPECT_EQ(AsBytes(bytes), c.bytes) << c.name;
  }
}

TEST(EncodingsTest, CodePageProblems) {
  GPlatformEncodingFactory* factory = GetPlatformEncodingFactory();
  GBuffer out;
  // A lead byte of 932 cut by the end: invalid, whatever the lenient pass gives.
  EXPECT_EQ(factory->GetJapaneseEncoding()->ToUnicode(Bytes("a\x82"), GetUnicodeEncoding(), out), kConversionInvalid);
  // A character 1252 has no code for: the default character, lossy.
  EXPECT_EQ(factory->GetSystemEncoding()->FromUnicode(Units(u"a\u65E5b"), out), kConversionLossy);
  EXPECT_EQ(AsBytes(out), "a@b");
  EXPECT_EQ(factory->GetSystemEncoding()->FromUnicode(GBuffer(), out), kConversionExact);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(factory->GetSystemEncoding()->ToUnicode(GBuffer(), GetUnicodeEncoding(), out), kConversionExact);
  EXPECT_TRUE(out.IsEmpty());
  // A code page the system does not have fails both ways.
  GEncoding* missing = factory->GetEncodingForCodePage(9999);
  EXPECT_STREQ(missing->GetName(), "WinPlatformEncoding_CodePage9999");
  EXPECT_EQ(missing->ToUnicode(Bytes("abc"), GetUnicodeEncoding(), out), kConversionInvalid);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(missing->FromUnicode(Units(u"abc"), out), kConversionInvalid);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(EncodingsTest, FoldingThroughThePlatformEncoding) {
  GPlatformEncoding* platform = GetPlatformEncodingFactory()->GetSystemEncoding();
  GBuffer text = Units(u"e\u0301 A\u030A");
  EXPECT_TRUE(platform->Fold(text, false));
  EXPECT_EQ(AsUnits(text), u"\u00E9 \u00C5");
  GBuffer wide = Units(u"\uFF21\uFF42");
  EXPECT_TRUE(platform->Fold(wide, true));
  EXPECT_EQ(AsUnits(wide), u"Ab");

  auto* unicode = static_cast<GUnicodeEncoding*>(GetUnicodeEncoding());
  GBuffer composed = Units(u"o\u0308");
  unicode->Precompose(composed);
  EXPECT_EQ(AsUnits(composed), u"\u00F6");
  GBuffer folded = Units(u"\uFF11");
  unicode->FoldCompatibility(folded);
  EXPECT_EQ(AsUnits(folded), u"1");
  // Text without combining marks is left alone, bytes and all.
  GBuffer plain = GBuffer::View(u"plain \u00E9", 14);
  unicode->Precompose(plain);
  EXPECT_FALSE(plain.IsOwned());
}

TEST(EncodingsTest, StringsInACodePageConvertLikeOthers) {
  GEncoding* cp932 = GetPlatformEncodingFactory()->GetJapaneseEncoding();
  GString japanese("\x93\xFA\x96\x7B", 4, cp932, true);
  EXPECT_EQ(japanese.Encoding(), cp932);
  EXPECT_EQ(japanese.ToStdU16(), u"\u65E5\u672C");
  EXPECT_EQ(japanese.ToUTF8(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

}  // namespace
