/*
 * Checks the conversions of text and paths between the framework's types and Qt's. Line ends are
 * changed in one direction only: CR LF and a lone CR become LF on the way to Qt, while text from
 * Qt keeps its units. Paths go over in their internal form with forward slashes. File names meant
 * for Qt's file classes become local paths instead, which differ by platform.
 */
#include <gtest/gtest.h>

#include "text/GEncoding.h"
#include "ui/text/GQtText.h"

namespace {

TEST(QtText, LineEndsBecomeLineFeedsOnTheWayToQt) {
  struct Case {
    const char* name;
    const char16_t* framework;
    const char16_t* qt;
  };
  // Only CR followed by LF is a pair. In CR CR LF the first CR stands alone and the rest is a
  // pair, which makes two line feeds; LF CR is no pair and makes two as well.
  const Case cases[] = {
      {"CR LF", u"a\r\nb", u"a\nb"},
      {"lone CR", u"a\rb", u"a\nb"},
      {"LF stays", u"a\nb", u"a\nb"},
      {"CR CR LF", u"a\r\r\nb", u"a\n\nb"},
      {"LF CR", u"a\n\rb", u"a\n\nb"},
      {"non-ASCII and a surrogate pair", u"\u00e9t\u00e9 \U0001F600\r\n", u"\u00e9t\u00e9 \U0001F600\n"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToQString(GString::FromUTF16(c.framework)), QString::fromUtf16(c.qt)) << c.name;
    // The same text as 8-bit UTF-8 bytes.
    const std::string utf8 = GString::FromUTF16(c.framework).ToUTF8();
    // The length is in bytes, not characters: the accented letters take two bytes each and the
    // surrogate pair becomes four.
    EXPECT_EQ(ToQString(GBuffer(utf8.data(), static_cast<int32_t>(utf8.size()))), QString::fromUtf16(c.qt))
        << c.name << " (UTF-8)";
  }
}

TEST(QtText, FromQtKeepsTheUnitsInTheUnicodeEncoding) {
  const QString text = QString::fromUtf16(u"caf\u00e9\r\n\U0001F600");
  for (bool keep : {false, true}) {
    const GString back = FromQString(text, keep);
    EXPECT_EQ(back.Encoding(), GetUnicodeEncoding()) << keep;
    EXPECT_EQ(back.ToStdU16(), text.toStdU16String()) << "nothing is changed on the way back, keep " << keep;
  }
}

TEST(QtText, PathsTravelInTheirInternalForm) {
  EXPECT_EQ(ToQString(GPathName(GString::FromUTF16(u"C:/Users/Ann/r\u00e9sum\u00e9.pdf"))),
            QString::fromUtf16(u"C:/Users/Ann/r\u00e9sum\u00e9.pdf"));
  const GPathName back = FromQString(QStringLiteral("C:/a/./b/../c"));
  // "." is dropped and "b/.." cancels out, which leaves C:/a/c.
  EXPECT_EQ(back.GetPath().ToUTF8(), "C:/a/c") << "the path is normalised";
}

TEST(QtText, FilePathsForQtAreLocalPaths) {
  const QString local = ToQtFilePath(GPathName(GString::FromUTF16(u"Z:/tmp/r\u00e9sum\u00e9 1.pdf")));
#ifdef _WIN32
  EXPECT_EQ(local, QString::fromUtf16(u"Z:/tmp/r\u00e9sum\u00e9 1.pdf")) << "Qt's separators: QFile takes no \\";
  EXPECT_EQ(FromQtFilePath(QString::fromUtf16(u"Z:\\tmp\\x.pdf")).GetPath().ToStdU16(), u"Z:/tmp/x.pdf")
      << "a native path from elsewhere is taken too";
#else
  EXPECT_EQ(local, QString::fromUtf16(u"/tmp/r\u00e9sum\u00e9 1.pdf")) << "drive Z: is the POSIX root";
  EXPECT_TRUE(ToQtFilePath(GPathName("C:/Windows")).isEmpty()) << "no other drive exists here";
#endif
  // Runs on both platforms and shows that the round trip restores the drive letter, even where the
  // local form has none.
  EXPECT_EQ(FromQtFilePath(local).GetPath().ToStdU16(), u"Z:/tmp/r\u00e9sum\u00e9 1.pdf");
}

}  // namespace
