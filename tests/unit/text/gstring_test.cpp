#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <string>

#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GString.h"

namespace {

GString U(const std::u16string& text) { return GString::FromUTF16(text.data(), static_cast<int32_t>(text.size())); }

std::u16string Text(const GString& s) { return s.ToStdU16(); }

std::string Printable(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(unit));
      out += hex;
    }
  }
  return out;
}

TEST(GStringTest, ACStringIsASCIIUntilACharacterOperationNeedsUnicode) {
  GString s("abc");
  EXPECT_EQ(s.Encoding(), GetASCIIEncoding());
  EXPECT_EQ(s.Buffer().Length(), 3);
  EXPECT_EQ(s.Find("c"), 2);
  EXPECT_TRUE(s.IsUnicode());
  EXPECT_EQ(s.Buffer().Length(), 6);
  EXPECT_EQ(s.Length(), 3);
}

TEST(GStringTest, EqualityAcrossEncodings) {
  EXPECT_EQ(GString("abc"), U(u"abc"));
  EXPECT_EQ(GString("abc").Hash(), U(u"abc").Hash());
  EXPECT_EQ(GString::FromUTF8("\xC3\xA9t\xC3\xA9"), U(u"\u00E9t\u00E9"));
  EXPECT_NE(GString("abc"), GString("abd"));
  EXPECT_NE(GString("abc"), U(u"ab"));
  EXPECT_EQ(GString(), GString(""));
  EXPECT_EQ(GString(), U(u""));
  EXPECT_TRUE(GString().IsEmpty());
  EXPECT_EQ(GString().Encoding(), nullptr);
}

TEST(GStringTest, UnicodeFormIsPrecomposed) {
  // e + combining acute from every way into UTF-16.
  EXPECT_EQ(Text(U(u"e\u0301")), u"\u00E9");
  EXPECT_EQ(Text(GString::FromUTF8("e\xCC\x81")), u"\u00E9");
  GString decomposed(u"A\u030A", 4, GetUnicodeEncoding(), true);
  EXPECT_EQ(Text(decomposed), u"\u00C5");
  EXPECT_EQ(GString::FromUTF8("e\xCC\x81"), U(u"\u00E9"));
  EXPECT_EQ(GString::FromUTF8("e\xCC\x81").Length(), 1);
}

TEST(GStringTest, BytesWithoutTheKeepFlagBecomeUTF16AtOnce) {
  GString converted("\xC3\xA9", 2, GetUTF8Encoding(), false);
  EXPECT_TRUE(converted.IsUnicode());
  EXPECT_EQ(Text(converted), u"\u00E9");
  GString kept("\xC3\xA9", 2, GetUTF8Encoding(), true);
  EXPECT_EQ(kept.Encoding(), GetUTF8Encoding());
  EXPECT_EQ(kept.Buffer().Length(), 2);
  EXPECT_EQ(kept, converted);
  // Bytes without an encoding are read as ASCII.
  GString plain("ab", 2, nullptr, true);
  EXPECT_EQ(plain.Encoding(), GetASCIIEncoding());
}

TEST(GStringTest, ConversionStatuses) {
  uint32_t status = 0;
  GBuffer ascii = U(u"a\u20ACb").Convert(GetASCIIEncoding(), &status);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ascii.Data()), 3), "a@b");
  EXPECT_EQ(status, kConversionLossy);

  GBuffer utf8 = U(u"\u20AC").Convert(GetUTF8Encoding(), &status);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(utf8.Data()), static_cast<size_t>(utf8.Length())),
            "\xE2\x82\xAC");
  EXPECT_EQ(status, kConversionExact);

  // Through UTF-16: invalid UTF-8 keeps what was converted and says so.
  GString broken("ab\xC3", 3, GetUTF8Encoding(), true);
  GBuffer out = broken.Convert(GetASCIIEncoding(), &status);
  EXPECT_EQ(out.Length(), 2);
  EXPECT_EQ(status, kConversionInvalid);

  EXPECT_TRUE(GString("x").Convert(nullptr, &status).IsEmpty());
  EXPECT_EQ(GString("x").ToUTF8(), "x");
  EXPECT_EQ(U(u"\u00E9").ToUTF8(), "\xC3\xA9");
  EXPECT_EQ(GString("abc").ToASCII(), GBuffer("abc"));
}

TEST(GStringTest, AppendingToALiteralViewLeavesTheLiteralUntouched) {
  static const char literal[] = "view";
  GString s = GString::Literal(literal);
  EXPECT_FALSE(s.Buffer().IsOwned());
  s.Append(GString("ed"));
  EXPECT_EQ(s, GString("viewed"));
  EXPECT_STREQ(literal, "view");
  GString t = GString::Literal(literal);
  t.AppendChar(u'!');
  EXPECT_EQ(Text(t), u"view!");
  EXPECT_STREQ(literal, "view");
}

TEST(GStringTest, AppendKeepsACommonEncodingAndOtherwiseGoesUTF16) {
  GString same("ab");
  same.Append(GString("cd"));
  EXPECT_EQ(same.Encoding(), GetASCIIEncoding());
  EXPECT_EQ(same, GString("abcd"));

  GString mixed("ab");
  mixed.Append(GString::FromUTF8("\xC3\xA9"));
  EXPECT_TRUE(mixed.IsUnicode());
  EXPECT_EQ(Text(mixed), u"ab\u00E9");

  GString empty;
  empty.Append(GString("x"));
  EXPECT_EQ(empty, GString("x"));

  GString self("ab");
  self.Append(self);
  EXPECT_EQ(self, GString("abab"));

  EXPECT_EQ(Text(GString("a") + U(u"\u00E9") + GString("b")), u"a\u00E9b");
}

TEST(GStringTest, CharacterOperations) {
  const GString s("hello world");
  EXPECT_EQ(Text(s.Mid(6)), u"world");
  EXPECT_EQ(Text(s.Mid(6, 3)), u"wor");
  EXPECT_EQ(Text(s.Mid(6, -1)), u"world");
  EXPECT_EQ(Text(s.Mid(20)), u"");
  EXPECT_EQ(Text(s.Mid(-2, 2)), u"he");
  EXPECT_EQ(s.Find("o"), 4);
  EXPECT_EQ(s.Find("o", 5), 7);
  EXPECT_EQ(s.Find("xyz"), -1);
  EXPECT_EQ(s.Find(""), 0);
  EXPECT_EQ(s.Find("", 5), 0);
  EXPECT_EQ(s.FindChar(u'l'), 2);
  EXPECT_EQ(s.FindChar(u'l', 4), 9);
  EXPECT_EQ(s.ReverseFindChar(u'l'), 9);
  EXPECT_EQ(s.ReverseFindChar(u'l', 8), 3);
  EXPECT_EQ(s.ReverseFindChar(u'z'), -1);
  EXPECT_EQ(s.At(4), u'o');
  EXPECT_EQ(s.At(11), 0);
  EXPECT_EQ(s.At(-1), 0);
  EXPECT_EQ(std::u16string(s.UTF16()), u"hello world");
  EXPECT_EQ(std::u16string(GString().UTF16()), u"");
}

TEST(GStringTest, FindDoesNotMatchAcrossUnitBoundaries) {
  // The bytes of U+4100 U+0042 contain 00 41 at an odd position.
  const GString s = U(u"\u4100\u0042A");
  EXPECT_EQ(s.Find("A"), 2);
  EXPECT_EQ(s.FindChar(u'A'), 2);
}

TEST(GStringTest, FindFromAPositionPastTheEnd) {
  struct Case {
    int32_t from;
    int32_t found;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {4, -1}, {6, -1}, {1 << 30, -1}, {INT32_MAX / 2 + 2, -1}, {INT32_MAX, -1}};
  const GString s("abcabc");
  for (const Case& c : cases) {
    EXPECT_EQ(s.Find(GString("abc"), c.from), c.found) << "from " << c.from;
    EXPECT_EQ(s.FindChar(u'a', c.from), c.found) << "from " << c.from;
  }
}

TEST(GStringTest, ReplaceEveryOccurrenceFromAPosition) {
  struct Case {
    const char* text;
    int32_t from;
    const char* oldText;
    const char* newText;
    bool replaced;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"a.b.c", 0, ".", "::", true, u"a::b::c"},
      {"a.b.c", 2, ".", "::", true, u"a.b::c"},
      {"aaa", 0, "a", "aa", true, u"aaaaaa"},  // scanning goes on after the inserted text
      {"abab", 0, "ab", "", true, u""},
      {"abc", 0, "x", "y", false, u"abc"},
      {"abc", 0, "", "y", false, u"abc"},
      {"abc", 5, "a", "y", false, u"abc"},
      // Positions from 2^30 on lie past any text; doubling them into byte
      // positions must not wrap round to the start.
      {"abc", 1 << 30, "a", "y", false, u"abc"},
      {"abc", INT32_MAX, "a", "y", false, u"abc"},
      {"abc", INT32_MAX / 2 + 2, "a", "y", false, u"abc"},
  };
  for (const Case& c : cases) {
    GString s(c.text);
    EXPECT_EQ(s.Replace(c.from, GString(c.oldText), GString(c.newText)), c.replaced) << c.text << " " << c.oldText;
    EXPECT_EQ(Text(s), c.expected) << c.text << " " << c.oldText;
  }
  GString self("ab");
  EXPECT_TRUE(self.Replace(0, self, GString("x")));
  EXPECT_EQ(self, GString("x"));
}

TEST(GStringTest, InPlaceEdits) {
  GString s("a-b-c");
  EXPECT_TRUE(s.ReplaceChar(0, u'-', u'+'));
  EXPECT_EQ(Text(s), u"a+b+c");
  EXPECT_FALSE(s.ReplaceChar(0, u'-', u'+'));
  EXPECT_TRUE(s.ReplaceChar(2, u'+', u'/'));
  EXPECT_EQ(Text(s), u"a+b/c");
  EXPECT_FALSE(s.ReplaceChar(0, u'a', u'a'));

  s.Remove(1, 3);
  EXPECT_EQ(Text(s), u"ac");
  s.Remove(1, 100);
  EXPECT_EQ(Text(s), u"a");
  s.Insert(0, GString("xy"));
  EXPECT_EQ(Text(s), u"xya");
  s.Insert(99, GString("!"));
  EXPECT_EQ(Text(s), u"xya!");
  s.InsertChar(1, u'-');
  EXPECT_EQ(Text(s), u"x-ya!");
  s.InsertChar(5, u'.');
  EXPECT_EQ(Text(s), u"x-ya!.");
  s.InsertChar(7, u'?');  // past the end: ignored
  EXPECT_EQ(Text(s), u"x-ya!.");
}

TEST(GStringTest, CaseConversionOfASCII) {
  GString s("Hello, World 42");
  s.ToUpper();
  EXPECT_EQ(Text(s), u"HELLO, WORLD 42");
  s.ToLower();
  EXPECT_EQ(Text(s), u"hello, world 42");
  // Surrogate halves are left alone.
  GString pair = U(u"A\xD83D\xDE00");
  pair.ToLower();
  EXPECT_EQ(Text(pair), u"a\xD83D\xDE00");
}

TEST(GStringTest, Split) {
  struct Case {
    const char* text;
    const char* separator;
    bool keepEmpty;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"a//b", "/", false, {u"a", u"b"}},
      {"a//b", "/", true, {u"a", u"", u"b"}},
      {"/a/", "/", false, {u"a"}},
      {"/a/", "/", true, {u"", u"a", u""}},
      {"a, b, c", ", ", false, {u"a", u"b", u"c"}},
      {"abc", "/", false, {u"abc"}},
      {"", "/", false, {}},
      {"", "/", true, {u""}},
      {"abc", "", false, {u"abc"}},
  };
  for (const Case& c : cases) {
    GStringList list{GString("stale")};
    GString(c.text).Split(GString(c.separator), list, c.keepEmpty);
    ASSERT_EQ(list.size(), c.expected.size()) << '"' << c.text << "\" keepEmpty " << c.keepEmpty;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(Text(list[i]), c.expected[i]) << '"' << c.text << "\" item " << i;
      EXPECT_TRUE(list[i].IsUnicode()) << '"' << c.text << "\" item " << i;
    }
  }
}

TEST(GStringTest, Join) {
  GString out("old");
  GString::Join({GString("a"), U(u"\u00E9"), GString("c")}, GString(", "), out);
  EXPECT_EQ(Text(out), u"a, \u00E9, c");
  GString::Join({}, GString(", "), out);
  EXPECT_TRUE(out.IsEmpty());
  GString::Join({GString("only")}, GString(", "), out);
  EXPECT_EQ(out, GString("only"));
}

TEST(GStringTest, Format) {
  struct Case {
    const char* text;
    GStringList arguments;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"%1 of %2 (%3)", {GString("one"), GString("two")}, u"one of two (%3)"},
      {"%s-%s", {GString("a"), GString("b")}, u"a-b"},
      {"100%", {GString("x")}, u"100%"},
      {"%2%1", {GString("a"), GString("b")}, u"ba"},
      {"%1 %s %s", {GString("a"), GString("b")}, u"a a b"},
      {"%s %s %s", {GString("a")}, u"a %s %s"},
      {"%0 %x %%", {GString("a")}, u"%0 %x %%"},
      {"%1", {GString("%2"), GString("z")}, u"%2"},  // arguments are not scanned again
      {"Copying %1 to %2", {U(u"\u00E9.txt"), GString("C:\\b")}, u"Copying \u00E9.txt to C:\\b"},
      {"%9", {}, u"%9"},
  };
  for (const Case& c : cases) {
    const GString result = GString(c.text).Format(c.arguments);
    EXPECT_EQ(Text(result), c.expected) << c.text;
    EXPECT_TRUE(result.IsUnicode()) << c.text;
  }
  EXPECT_EQ(Text(GString("%1+%2").Format("x", GString("y"))), u"x+y");
}

TEST(GStringTest, EscapeAndQuote) {
  struct Case {
    const char16_t* text;
    const char16_t* escaped;
  };
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"a\"b", u"a\\\"b"},
      {u"x\\y", u"x\\\\y"},
      {u"tab\there", u"tab\\there"},
      {u"1\r\n2", u"1\\n2"},
      {u"1\n\r2", u"1\\n2"},
      {u"1\r2\n3", u"1\\n2\\n3"},
      {u"1\n\n2", u"1\\n\\n2"},
      {u"1\r\n\r\n2", u"1\\n\\n2"},
      {u"\u00E9", u"\u00E9"},
  };
  for (const Case& c : cases) {
    const GString s = U(c.text);
    EXPECT_EQ(Text(s.Escape()), c.escaped) << Printable(c.text);
    EXPECT_EQ(Text(s.QuoteAndEscape()), u"\"" + std::u16string(c.escaped) + u"\"") << Printable(c.text);
  }
  EXPECT_EQ(Text(GString().QuoteAndEscape()), u"\"\"");
}

TEST(GStringTest, ClearDropsTheEncoding) {
  GString s("abc");
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Encoding(), nullptr);
  EXPECT_EQ(s.Length(), 0);
}

TEST(GStringTest, CopiesShareEncodingsAndStayIndependent) {
  GString a("abc");
  GString b(a);
  b.AppendChar(u'd');
  EXPECT_EQ(a, GString("abc"));
  EXPECT_EQ(b, GString("abcd"));
  GString c;
  c = std::move(b);
  EXPECT_EQ(c, GString("abcd"));
  c = c;
  EXPECT_EQ(c, GString("abcd"));
}

}  // namespace
