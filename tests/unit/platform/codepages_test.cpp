// MultiByteToWideChar / WideCharToMultiByte conformance: the code pages the
// framework uses (ANSI 1252, OEM 437 and 850, Japanese 932, UTF-8), flags,
// size queries, short buffers and the default character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::HexBytes;
using platformtest::HexUnits;
using platformtest::kPoison;
using platformtest::NoteWineDifference;
using platformtest::UnderWine;

namespace {

// Converts with a size query first, as callers do; on failure returns false
// and the last error.
bool ToWide(UINT codePage, DWORD flags, const std::string& bytes, std::u16string& out, DWORD& error) {
  SetLastError(kPoison);
  // The length is passed explicitly, so no terminator is counted or written. Empty input would be
  // a length of 0, which the call refuses as an invalid parameter, so callers pass at least one
  // byte.
  const int needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // Saved at once, because later calls may change the last error.
  error = GetLastError();
  if (needed == 0)
    return false;
  EXPECT_EQ(error, kPoison) << "a size query that succeeds must not touch the last error";
  // One unit more than needed, filled with a marker. The conversion is told of `needed` units
  // only, so a changed marker means it wrote past its room.
  std::vector<WCHAR> buffer(static_cast<size_t>(needed) + 1, 0x7777);
  const int written = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                          buffer.data(), needed);
  EXPECT_EQ(written, needed);
  EXPECT_EQ(buffer[static_cast<size_t>(needed)], 0x7777) << "wrote past the given size";
  out.assign(PWinUtf16(buffer.data()), static_cast<size_t>(written));
  return true;
}

// The way back from UTF-16, with the same size query, marker and error handling as ToWide.
// `defaultChar` and `usedDefault` go to both calls, so on success the flag holds the answer of the
// real conversion. Both must be null for UTF-8.
bool ToBytes(UINT codePage, DWORD flags, const std::u16string& text, const char* defaultChar, BOOL* usedDefault,
             std::string& out, DWORD& error) {
  SetLastError(kPoison);
  const int needed = WideCharToMultiByte(codePage, flags, PWinWide(text.data()), static_cast<int>(text.size()),
                                         nullptr, 0, defaultChar, usedDefault);
  error = GetLastError();
  if (needed == 0)
    return false;
  std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\x77');
  const int written = WideCharToMultiByte(codePage, flags, PWinWide(text.data()), static_cast<int>(text.size()),
                                          buffer.data(), needed, defaultChar, usedDefault);
  EXPECT_EQ(written, needed);
  EXPECT_EQ(buffer[static_cast<size_t>(needed)], '\x77') << "wrote past the given size";
  out.assign(buffer.data(), static_cast<size_t>(written));
  return true;
}

// One row of the table below. An `error` of 0 means the conversion must succeed and give
// `expected`; otherwise it must fail with that error and `expected` is not looked at. `bytes` is
// built from a literal, so a zero byte inside it would cut it short.
struct ToWideCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::string bytes;
  std::u16string expected;  // when error is 0
  DWORD error;
  bool wineDiffers = false;  // Wine accepts what Windows documents as an error
};

class MultiByteToWideCharTest : public testing::TestWithParam<ToWideCase> {};

TEST_P(MultiByteToWideCharTest, Converts) {
  const ToWideCase& c = GetParam();
  // The row ends here as passed, not as skipped; the printed note is the sign that nothing was
  // checked.
  if (c.wineDiffers && UnderWine())
    return NoteWineDifference(c.name);
  std::u16string out;
  DWORD error = 0;
  const bool ok = ToWide(c.codePage, c.flags, c.bytes, out, error);
  if (c.error == 0) {
    ASSERT_TRUE(ok) << c.name << ": failed with " << error;
    // Compared as hex so that a failure shows the code units even where they are controls or have
    // no glyph.
    EXPECT_EQ(HexUnits(out), HexUnits(c.expected)) << c.name;
  } else {
    EXPECT_FALSE(ok) << c.name << ": gave " << HexUnits(out);
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Makes unassigned or cut input an error instead of a replacement character. It suits the ANSI,
// OEM and Japanese rows; UTF-8 refuses MB_PRECOMPOSED, so its rows name their own flags.
const DWORD kStrict = MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;

// The CP_ACP and CP_OEMCP rows hold where the ANSI page is 1252 and the OEM page 437. Some
// literals are split, as in "\x85\x40" "a", because a hex escape takes in every hex digit that
// follows and would swallow the letter. Several inputs appear both strict and lenient: the pair 85
// 40 is an error with kStrict, but without the strict flag becomes the single unit U+30FB and the
// conversion goes on with the next byte.
INSTANTIATE_TEST_SUITE_P(
    CodePages, MultiByteToWideCharTest,
    testing::Values(
        ToWideCase{"1252 Latin", 1252, kStrict, "caf\xE9", u"caf\u00E9", 0},
        ToWideCase{"1252 euro and quotes", 1252, kStrict, "\x80\x93\x94", u"\u20AC\u201C\u201D", 0},
        // Windows gives the five bytes 1252 leaves free the C1 controls of the same number.
        ToWideCase{"1252 undefined bytes", 1252, kStrict, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D", 0},
        ToWideCase{"ANSI page is 1252", CP_ACP, kStrict, "\x80\xFF", u"\u20AC\u00FF", 0},
        ToWideCase{"437 upper half", 437, kStrict, "\x80\x9B\xB0\xFF", u"\u00C7\u00A2\u2591\u00A0", 0},
        ToWideCase{"OEM page is 437", CP_OEMCP, kStrict, "\x80\xE1", u"\u00C7\u00DF", 0},
        ToWideCase{"437 controls stay controls", 437, MB_PRECOMPOSED, "\x01\x7F", u"\u0001\u007F", 0},
        ToWideCase{"437 glyph characters", 437, MB_USEGLYPHCHARS, "\x01\x1F\x7F", u"\u263A\u25BC\u2302", 0},
        ToWideCase{"850 slashed o", 850, kStrict, "\x9B\x9D", u"\u00F8\u00D8", 0},
        ToWideCase{"932 hiragana and kanji", 932, kStrict, "\x82\xA0\x93\xFA\x96\x7B", u"\u3042\u65E5\u672C", 0},
        ToWideCase{"932 ASCII backslash and tilde", 932, kStrict, "\\~", u"\\~", 0},
        ToWideCase{"932 halfwidth katakana", 932, kStrict, "\xB1\xDF", u"\uFF71\uFF9F", 0},
        ToWideCase{"932 wave dash is fullwidth tilde", 932, kStrict, "\x81\x60", u"\uFF5E", 0},
        ToWideCase{"932 NEC row 13", 932, kStrict, "\x87\x40", u"\u2460", 0},
        ToWideCase{"932 lone lead byte", 932, kStrict, "a\x82", u"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"932 unassigned pair", 932, kStrict, "\x85\x40", u"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"932 unassigned pair lenient", 932, MB_PRECOMPOSED, "\x85\x40" "a", u"\u30FB" u"a", 0},
        ToWideCase{"UTF-8 two bytes", CP_UTF8, 0, "\xC3\xA9", u"\u00E9", 0},
        ToWideCase{"UTF-8 four bytes", CP_UTF8, MB_ERR_INVALID_CHARS, "\xF0\x9F\x98\x80", u"\U0001F600", 0},
        ToWideCase{"UTF-8 cut sequence", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", u"", ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"UTF-8 cut sequence lenient", CP_UTF8, 0, "a\xC3", u"a\uFFFD", 0},
        ToWideCase{"UTF-8 bad byte lenient", CP_UTF8, 0, "\xFF" "b", u"\uFFFD" u"b", 0},
        ToWideCase{"UTF-8 surrogate code point", CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", u"",
                   ERROR_NO_UNICODE_TRANSLATION},
        ToWideCase{"UTF-8 overlong", CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", u"", ERROR_NO_UNICODE_TRANSLATION},
        // UTF-8 takes no flag but MB_ERR_INVALID_CHARS; MB_PRECOMPOSED and
        // MB_COMPOSITE exclude each other.
        ToWideCase{"UTF-8 refuses MB_PRECOMPOSED", CP_UTF8, MB_PRECOMPOSED, "a", u"", ERROR_INVALID_FLAGS, true},
        ToWideCase{"precomposed and composite", 1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", u"", ERROR_INVALID_FLAGS,
                   true},
        ToWideCase{"composite decomposes", 1252, MB_COMPOSITE, "\xE9", u"e\u0301", 0},
        ToWideCase{"unknown code page", 12345, 0, "a", u"", ERROR_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<ToWideCase>& info) {
      // GoogleTest takes only letters, digits and underscores in these names and needs them to be
      // unique. "1252 Latin" becomes "1252_Latin", so two rows whose names differ just in
      // punctuation or spaces would clash.
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// One row for the opposite direction. `usedDefault` is compared for successful rows of pages other
// than UTF-8 only, since UTF-8 cannot report it; its value in the remaining rows has no effect.
struct ToBytesCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::u16string text;
  std::string expected;
  bool usedDefault;
  DWORD error;
  bool wineDiffers = false;  // Wine accepts what Windows documents as an error
};

class WideCharToMultiByteTest : public testing::TestWithParam<ToBytesCase> {};

TEST_P(WideCharToMultiByteTest, Converts) {
  const ToBytesCase& c = GetParam();
  if (c.wineDiffers && UnderWine())
    return NoteWineDifference(c.name);
  // UTF-8 must get null for both default-character arguments. The other pages get "@", which
  // cannot be mistaken for the system's own "?".
  const bool utf8 = c.codePage == CP_UTF8;
  // Neither TRUE nor FALSE, so a call that leaves the flag untouched fails the comparison below.
  BOOL usedDefault = 77;
  std::string out;
  DWORD error = 0;
  const bool ok = ToBytes(c.codePage, c.flags, c.text, utf8 ? nullptr : "@", utf8 ? nullptr : &usedDefault, out, error);
  if (c.error == 0) {
    ASSERT_TRUE(ok) << c.name << ": failed with " << error;
    EXPECT_EQ(HexBytes(out), HexBytes(c.expected)) << c.name;
    if (!utf8) {
      EXPECT_EQ(usedDefault, c.usedDefault ? TRUE : FALSE) << c.name;
    }
  } else {
    EXPECT_FALSE(ok) << c.name << ": gave " << HexBytes(out);
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// U+0100 shows the effect of best fit: without a flag it becomes "A" and does not count as a use
// of the default character, while WC_NO_BEST_FIT_CHARS turns it into "@" and sets the flag. A
// surrogate pair on a page without the character gives "@@", one per UTF-16 unit. Literals are
// split before a "b" because it is a hex digit and would join the escape in front of it.
INSTANTIATE_TEST_SUITE_P(
    CodePages, WideCharToMultiByteTest,
    testing::Values(
        ToBytesCase{"1252 Latin and euro", 1252, 0, u"caf\u00E9\u20AC", "caf\xE9\x80", false, 0},
        ToBytesCase{"1252 C1 controls round trip", 1252, 0, u"\u0081\u009D", "\x81\x9D", false, 0},
        ToBytesCase{"1252 default character", 1252, 0, u"a\u4E00b", "a@b", true, 0},
        ToBytesCase{"1252 best fit", 1252, 0, u"\u0100", "A", false, 0},
        ToBytesCase{"1252 no best fit", 1252, WC_NO_BEST_FIT_CHARS, u"\u0100", "@", true, 0},
        ToBytesCase{"1252 surrogate pair", 1252, WC_NO_BEST_FIT_CHARS, u"\U0001F600", "@@", true, 0},
        ToBytesCase{"437", CP_OEMCP, 0, u"\u00C7\u2591", "\x80\xB0", false, 0},
        ToBytesCase{"932 kana and kanji", 932, 0, u"\u3042\u65E5\uFF71", "\x82\xA0\x93\xFA\xB1", false, 0},
        ToBytesCase{"932 default character", 932, WC_NO_BEST_FIT_CHARS, u"\u00E9x", "@x", true, 0},
        // WC_ERR_INVALID_CHARS belongs to UTF-8 alone, which takes no other flag.
        ToBytesCase{"932 refuses WC_ERR_INVALID_CHARS", 932, WC_ERR_INVALID_CHARS, u"a", "", false,
                    ERROR_INVALID_FLAGS, true},
        ToBytesCase{"UTF-8 pair", CP_UTF8, 0, u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80", false, 0},
        ToBytesCase{"UTF-8 lone surrogate", CP_UTF8, 0, u"a\xD800" u"b", "a\xEF\xBF\xBD" "b", false, 0},
        ToBytesCase{"UTF-8 lone surrogate strict", CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xDC00", "", false,
                    ERROR_NO_UNICODE_TRANSLATION},
        ToBytesCase{"UTF-8 refuses best-fit flag", CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", "", false,
                    ERROR_INVALID_FLAGS, true}),
    [](const testing::TestParamInfo<ToBytesCase>& info) {
      // The same naming rule as in the table above: other characters become underscores, and the
      // results must stay distinct.
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(CodePageTest, MinusOneLengthCountsTheTerminator) {
  WCHAR wide[8];
  SetLastError(kPoison);
  // Three letters and the terminator make 4, both for the size query and for the real conversion.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(wide[3], 0);
  // One poison covers both calls, because neither may touch the last error when it succeeds.
  EXPECT_EQ(GetLastError(), kPoison);

  char bytes[8];
  // The accented letter takes two bytes in UTF-8, and the terminator makes it 3.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, GW("\u00E9"), -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, GW("\u00E9"), -1, bytes, 8, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(bytes), "\xC3\xA9");
}

TEST(CodePageTest, ExplicitLengthWritesNoTerminator) {
  // There is room for a fourth unit, so a terminator written by mistake would replace its marker.
  WCHAR wide[4] = {0x7777, 0x7777, 0x7777, 0x7777};
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 4), 3);
  EXPECT_EQ(wide[3], 0x7777);
}

TEST(CodePageTest, ShortBufferFailsWithInsufficientBuffer) {
  WCHAR wide[3];
  SetLastError(kPoison);
  // The three letters alone would fit; the terminator counted by -1 is what makes the call fail.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0) << "no room for the terminator";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char bytes[2];
  SetLastError(kPoison);
  // The character needs two bytes in 932. With room for one the call must fail rather than write
  // half of it.
  EXPECT_EQ(WideCharToMultiByte(932, 0, GW("\u3042"), 1, bytes, 1, nullptr, nullptr), 0)
      << "a double-byte character does not fit one byte";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePageTest, BadArgumentsFailWithInvalidParameter) {
  WCHAR wide[4];
  char bytes[4];
  // The call under test is an argument of `check`, so it has run before the body reads the last
  // error. The poison must be set anew before each use, or the error of the previous call could
  // satisfy the comparison.
  auto check = [](const char* name, int result) {
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << name;
  };
  SetLastError(kPoison);
  check("zero input length", MultiByteToWideChar(1252, 0, "a", 0, wide, 4));
  SetLastError(kPoison);
  check("null input", MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4));
  SetLastError(kPoison);
  // A room of 0 would be a size query; a negative room is an error even with a valid buffer.
  check("negative room", MultiByteToWideChar(1252, 0, "a", 1, wide, -1));
  SetLastError(kPoison);
  // A null buffer is accepted only together with a room of 0.
  check("room without buffer", MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4));
  SetLastError(kPoison);
  check("wide zero length", WideCharToMultiByte(1252, 0, GW("a"), 0, bytes, 4, nullptr, nullptr));
  SetLastError(kPoison);
  check("wide room without buffer", WideCharToMultiByte(1252, 0, GW("a"), 1, nullptr, 4, nullptr, nullptr));
  SetLastError(kPoison);
  check("wide negative room", WideCharToMultiByte(1252, 0, GW("a"), 1, bytes, -1, nullptr, nullptr));
  // UTF-8 has no default character: both pointers must be null.
  if (UnderWine()) {
    // This return ends the test under Wine, so checks that hold on both systems belong above it.
    NoteWineDifference("UTF-8 with default-character arguments");
    return;
  }
  BOOL used = FALSE;
  SetLastError(kPoison);
  // Each of the two pointers is passed alone, so that either one by itself must be enough for a
  // refusal.
  check("UTF-8 with used-default flag", WideCharToMultiByte(CP_UTF8, 0, GW("a"), 1, bytes, 4, nullptr, &used));
  SetLastError(kPoison);
  check("UTF-8 with default character", WideCharToMultiByte(CP_UTF8, 0, GW("a"), 1, bytes, 4, "?", nullptr));
}

TEST(CodePageTest, AnyNegativeSourceLengthMeansTerminated) {
  WCHAR wide[8];
  char bytes[8];
  SetLastError(kPoison);
  // The result is 4, the same as for -1: the source is read up to its terminator, which is
  // counted.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -7, wide, 8), 4);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, GW("abc"), -2002, bytes, 8, nullptr, nullptr), 4);
  EXPECT_EQ(GetLastError(), kPoison);
}

TEST(CodePageTest, SystemDefaultCharacterIsQuestionMark) {
  char bytes[4] = {};
  BOOL used = FALSE;
  // With no default character given and best fit switched off, the unmappable kanji must become
  // the system's own replacement.
  ASSERT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, GW("\u4E00"), 1, bytes, 4, nullptr, &used), 1);
  EXPECT_EQ(bytes[0], '?');
  EXPECT_TRUE(used);
  // lpUsedDefaultChar is also answered by a size query.
  used = TRUE;
  // `used` starts as TRUE here, so it can read FALSE afterwards only if the query itself wrote it.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, GW("ab"), 2, nullptr, 0, nullptr, &used), 2);
  EXPECT_FALSE(used);
}

// Every byte of the single-byte pages survives the way to UTF-16 and back.
TEST(CodePageTest, SingleBytePagesRoundTrip) {
  std::string all;
  // Starts at 1, so the zero byte is left out and 255 bytes are converted.
  for (int b = 1; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  for (UINT page : {1252u, 437u, 850u}) {
    std::u16string wide;
    DWORD error = 0;
    ASSERT_TRUE(ToWide(page, MB_ERR_INVALID_CHARS, all, wide, error)) << page << ": " << error;
    // A single-byte page must give exactly one unit per byte.
    ASSERT_EQ(wide.size(), all.size()) << page;
    std::string back;
    BOOL used = FALSE;
    // Best fit is off, so a unit that merely resembles a character of the page cannot pass as a
    // round trip; it would become the default character and set `used`.
    ASSERT_TRUE(ToBytes(page, WC_NO_BEST_FIT_CHARS, wide, nullptr, &used, back, error)) << page;
    EXPECT_EQ(back, all) << page;
    EXPECT_FALSE(used) << page;
  }
}

// The JIS X 0208 rows of 932 (symbols, kana, level 1 and 2 kanji) map one to
// one; the NEC and IBM extension rows hold duplicates and are left out.
TEST(CodePageTest, JapaneseJisRowsRoundTrip) {
  std::string codes;
  for (int lead = 0x81; lead <= 0xEA; ++lead) {
    // These leads are skipped whole, which takes in the NEC row at 0x87.
    if (lead >= 0x85 && lead <= 0x88)
      continue;
    // 0xA0 to 0xDF are not lead bytes in 932; the halfwidth katakana there are single bytes.
    // CodePageInformation checks the same two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC.
    if (lead > 0x9F && lead < 0xE0)
      continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      // 0x7F is not a trail byte in 932; it splits the trail range in two.
      if (trail == 0x7F)
        continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      WCHAR unit = 0;
      // The strict flag makes an unassigned pair fail and return 0, so only pairs that decode to a
      // single unit are collected. The loop thus finds the assigned codes by itself instead of
      // needing a list.
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, &unit, 1) == 1)
        codes.append(pair, 2);
    }
  }
  // Pairs that fail to decode are dropped silently above, so without this limit a broken table
  // could pass with few codes or none. Each code takes 2 bytes, hence the factor.
  ASSERT_GT(codes.size(), 2u * 6000) << "too few codes decoded";
  std::u16string wide;
  DWORD error = 0;
  ASSERT_TRUE(ToWide(932, MB_ERR_INVALID_CHARS, codes, wide, error)) << error;
  // Each pair must give one unit; the index i / 2 in the last loop depends on it.
  ASSERT_EQ(wide.size() * 2, codes.size());
  std::string back;
  BOOL used = FALSE;
  ASSERT_TRUE(ToBytes(932, WC_NO_BEST_FIT_CHARS, wide, nullptr, &used, back, error));
  EXPECT_FALSE(used);
  // Stops the test when the lengths differ, since `substr` throws for a start beyond the end of
  // the string.
  ASSERT_EQ(back.size(), codes.size());
  // Goes pair by pair so that a failure names the one character concerned: at i = 6 it compares
  // the fourth pair and shows unit 3.
  for (size_t i = 0; i < codes.size(); i += 2)
    EXPECT_EQ(HexBytes(back.substr(i, 2)), HexBytes(codes.substr(i, 2))) << "U+" << HexUnits(wide.substr(i / 2, 1));
}

TEST(CodePageTest, Utf8RoundTripsEveryPlane) {
  std::u16string text;
  // The first and last code points of the UTF-8 lengths, except that 1 stands in for 0, plus the
  // neighbours of the surrogate range, U+D7FF and U+E000, and U+FFFD, the replacement character
  // itself.
  for (char32_t c : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFD',
                     U'\U00010000', U'\U0010FFFF'}) {
    if (c >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two surrogates. U+10FFFF leaves 0xFFFFF, whose upper
      // and lower ten bits are both 0x3FF, giving DBFF and DFFF; U+10000 gives D800 and DC00.
      text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
  }
  std::string bytes;
  DWORD error = 0;
  ASSERT_TRUE(ToBytes(CP_UTF8, WC_ERR_INVALID_CHARS, text, nullptr, nullptr, bytes, error)) << error;
  // One term per code point in the order of the list above, 26 bytes in all. A surrogate pair
  // encoded as two separate units would take 6 bytes instead of 4.
  EXPECT_EQ(bytes.size(), 1u + 1 + 2 + 2 + 3 + 3 + 3 + 3 + 4 + 4);
  std::u16string back;
  ASSERT_TRUE(ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, back, error)) << error;
  EXPECT_EQ(HexUnits(back), HexUnits(text));
}

// The pages whose flags Windows restricts refuse every other flag with
// ERROR_INVALID_FLAGS, whether or not the system can convert them (the Linux
// layer converts only UTF-8 of these).
TEST(CodePageTest, RestrictedPagesRefuseOtherFlags) {
  // Wine converts UTF-8 whatever the flags, and has none of the GB18030,
  // ISO-2022 and ISCII pages (it refuses them as unknown pages).
  const char* const wineUtf8 = "UTF-8 takes every flag";
  const char* const wineMissing = "the page is not installed (ERROR_INVALID_PARAMETER)";
  // `wine` says why Wine cannot pass the row; null means that Wine must give the same answers and
  // the row runs there too.
  struct Case {
    UINT codePage;
    DWORD toWide;   // a flag MultiByteToWideChar refuses for the page
    DWORD toBytes;  // a flag WideCharToMultiByte refuses for the page
    const char* wine;
  };
  // Pages with two rows try a different flag in each direction. The rows for 65000, 42 and 57006
  // show that MB_ERR_INVALID_CHARS, which UTF-8 accepts, is refused there as well.
  const Case cases[] = {
      {65001, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineUtf8},
      {65001, MB_USEGLYPHCHARS, WC_COMPOSITECHECK, wineUtf8},
      {54936, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {54936, MB_COMPOSITE, WC_DEFAULTCHAR, wineMissing},
      {65000, MB_PRECOMPOSED, WC_ERR_INVALID_CHARS, nullptr},
      {65000, MB_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS, nullptr},
      {42, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, nullptr},
      {42, MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS, nullptr},
      {50220, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {50221, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {50222, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {50225, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {50227, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {50229, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {57002, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
      {57006, MB_ERR_INVALID_CHARS, WC_COMPOSITECHECK, wineMissing},
      {57011, MB_PRECOMPOSED, WC_NO_BEST_FIT_CHARS, wineMissing},
  };
  for (const Case& c : cases) {
    if (c.wine != nullptr && UnderWine()) {
      // The whole row is left out, in both directions, even if only one of them differs.
      NoteWineDifference(std::to_string(c.codePage) + ": " + c.wine);
      continue;
    }
    // The input is a plain letter and the buffers are ample, so the flag is what the call has to
    // object to.
    WCHAR wide[8];
    char bytes[8];
    SetLastError(kPoison);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.toWide, "a", 1, wide, 8), 0) << c.codePage << " flags " << c.toWide;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << c.codePage << " flags " << c.toWide;
    SetLastError(kPoison);
    EXPECT_EQ(WideCharToMultiByte(c.codePage, c.toBytes, GW("a"), 1, bytes, 8, nullptr, nullptr), 0)
        << c.codePage << " flags " << c.toBytes;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << c.codePage << " flags " << c.toBytes;
  }
  // The strict flag is UTF-8's own in both directions.
  WCHAR wide[8];
  char bytes[8];
  // The poison is set once for both calls: each must succeed, and success leaves the last error
  // alone.
  SetLastError(kPoison);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a", 1, wide, 8), 1);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, GW("a"), 1, bytes, 8, nullptr, nullptr), 1);
  EXPECT_EQ(GetLastError(), kPoison);
}

TEST(CodePageTest, CodePageInformation) {
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  // LeadByte holds pairs of first and last lead byte, so these four values are the ranges 0x81 to
  // 0x9F and 0xE0 to 0xFC.
  EXPECT_EQ(info.LeadByte[0], 0x81);
  EXPECT_EQ(info.LeadByte[1], 0x9F);
  EXPECT_EQ(info.LeadByte[2], 0xE0);
  EXPECT_EQ(info.LeadByte[3], 0xFC);
  // GetCPInfo resolves CP_ACP to the actual ANSI page, which is why it must succeed here although
  // IsValidCodePage refuses the same value below.
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  // CP_ACP stands for whichever ANSI page is set and is not the number of a page itself.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
  EXPECT_FALSE(IsValidCodePage(12345));
}

}  // namespace
