#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "files/GSpecialFolders.h"
#include "platform/PWin32Api.h"
#include "prefs/GPrefFileModule.h"
#include "tests/unit/text/lng/LngTestSupport.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GPlatformEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GStringDump.h"
#include "text/lng/GStringFileReader.h"

using lngtest::Child;
using lngtest::ReadBytes;
using lngtest::WriteBytes;

namespace {

// A host application beside a switch file in a fresh folder: special folder
// -5 names the executable, as the host's process would.
class StringDumpTest : public lngtest::StringFilesTest {
 protected:
  void SetUp() override {
    lngtest::StringFilesTest::SetUp();
    hostFolder = lngtest::TempFolder("host");
    SetSpecialFolder(kSpecialFolderApplicationFile, Child(hostFolder, "Host.exe"));
    switchFile = Child(hostFolder, "QuarvinStringFiles.prefs");
  }

  // Writes the switch file with the output folder (empty: none).
  void WriteSwitchFile(const GString& outputFolder) {
    GPrefFileModule prefs(switchFile, GetUnicodeEncoding());
    prefs.SetValue(GBuffer::Literal("General"), GBuffer::Literal("OutputFolder"), outputFolder);
    prefs.SetValue(GBuffer::Literal("General"), GBuffer::Literal("Other"), GString("kept"));
    prefs.Save();
  }

  static std::string Native(const GPathName& path) {
    GString native;
    path.GetNativePath(native);
    return native.ToUTF8();
  }

  GPathName hostFolder;
  GPathName switchFile;
};

std::string Stamp(std::time_t when) {
  char text[32];
  std::strftime(text, sizeof text, "UTC_%d%m%Y_%H%M", std::gmtime(&when));
  return text;
}

TEST_F(StringDumpTest, WithoutTheSwitchFileNothingHappens) {
  GPathName target;
  EXPECT_FALSE(DumpStringsFromRun(GString("Product"), &target));
  EXPECT_EQ(lngtest::FolderNames(hostFolder), std::vector<std::string>{});
}

TEST_F(StringDumpTest, EmptyOutputFolderIsThePrefFilesFolderAndIsWrittenBack) {
  WriteSwitchFile(GString());
  SetDumpNamePrefix(GString("ZPR"));
  const std::time_t before = std::time(nullptr);
  GPathName target;
  ASSERT_TRUE(DumpStringsFromRun(GString("Quarvin Pontrel_VE2023_64"), &target));
  const std::time_t after = std::time(nullptr);

  GPrefFileModule prefs(switchFile, GetUnicodeEncoding());
  EXPECT_EQ(prefs.GetValue(GBuffer::Literal("General"), GBuffer::Literal("OutputFolder")).ToUTF8(),
            Native(hostFolder));
  EXPECT_EQ(prefs.GetValue(GBuffer::Literal("General"), GBuffer::Literal("Other")).ToUTF8(), "kept");

  EXPECT_EQ(lngtest::FolderNames(Child(hostFolder, "StringFiles")).size(), 1u);
  EXPECT_TRUE(target.GetParent() == Child(hostFolder, "StringFiles")) << target.GetPath().ToUTF8();
  GString name;
  target.GetName(name);
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string stampBefore = "strings from run Quarvin Pontrel_VE2023_64 " + Stamp(before) + "_" + pid;
  const std::string stampAfter = "strings from run Quarvin Pontrel_VE2023_64 " + Stamp(after) + "_" + pid;
  EXPECT_TRUE(name.ToUTF8() == stampBefore || name.ToUTF8() == stampAfter) << name.ToUTF8();

  // The core's two rows: one WinAnsi file, numbered from 0.
  EXPECT_EQ(lngtest::FolderNames(target), std::vector<std::string>{"ZPR__StringFile_enUS_0.lng"});
  EXPECT_EQ(ReadBytes(Child(target, "ZPR__StringFile_enUS_0.lng")),
            "StringTable enUS WinAnsiEncoding\r\n"
            "\tString\t921032,\t\"English\"\r\n"
            "\tString\t921033,\t\"English\"\r\n"
            "EndStringTable\r\n");
}

TEST_F(StringDumpTest, GivenOutputFolderAndFilesPerEncodingRun) {
  const GPathName output = Child(lngtest::TempFolder("out"), "dumps");
  WriteSwitchFile(GString::FromUTF8(Native(output)));
  SetDumpNamePrefix(GString("ZPR"));
  GEncoding* shiftJIS = EncodingByName(GBuffer::Literal("ShiftJISEncoding"));
  SetStringInLanguage(GBuffer("frFR"), 7, GString::FromUTF8("\xC3\xA9t\xC3\xA9"), GetWinAnsiEncoding());
  SetStringInLanguage(GBuffer("frFR"), 3, GString("trois"), GetWinAnsiEncoding());
  SetStringInLanguage(GBuffer("frFR"), 5, GString::FromUTF8("\xE2\x82\xAC"), GetUTF8Encoding());
  SetStringInLanguage(GBuffer("frFR"), 1, GString("none"), nullptr);
  SetStringInLanguage(GBuffer("jaJA"), 2, GString::FromUTF16(u"\u65E5\u672C"), shiftJIS);

  GPathName target;
  ASSERT_TRUE(DumpStringsFromRun(GString("P"), &target));
  EXPECT_TRUE(target.GetParent() == Child(output, "StringFiles")) << target.GetPath().ToUTF8();
  const std::vector<std::string> expected = {
      "ZPR__StringFile_enUS_0.lng", "ZPR__StringFile_frFR_1.lng", "ZPR__StringFile_frFR_2.lng",
      "ZPR__StringFile_frFR_3.lng", "ZPR__StringFile_jaJA_4.lng",
  };
  ASSERT_EQ(lngtest::FolderNames(target), expected);
  EXPECT_EQ(ReadBytes(Child(target, expected[1])),
            "StringTable frFR WinAnsiEncoding\r\n\tString\t3,\t\"trois\"\r\n\tString\t7,\t\"\xE9t\xE9\"\r\n"
            "EndStringTable\r\n");
  EXPECT_EQ(ReadBytes(Child(target, expected[2])),
            "StringTable frFR UTF8Encoding\r\n\tString\t5,\t\"\xE2\x82\xAC\"\r\nEndStringTable\r\n");
  EXPECT_EQ(ReadBytes(Child(target, expected[3])),
            lngtest::UTF16LE(u"StringTable frFR Unknown\r\n\tString\t1,\t\"none\"\r\nEndStringTable\r\n"));
  EXPECT_EQ(ReadBytes(Child(target, expected[4])),
            lngtest::UTF16LE(u"StringTable jaJA ShiftJISEncoding\r\n\tString\t2,\t\"\u65E5\u672C\"\r\n"
                             u"EndStringTable\r\n"));
}

TEST(StringDumpQuotingTest, Escapes) {
  struct Case {
    const char16_t* text;
    const char16_t* quoted;
  };
  const Case cases[] = {
      {u"plain", u"\"plain\""},
      {u"", u"\"\""},
      {u"tab\there", u"\"tab\\there\""},
      {u"a\r\nb", u"\"a\\nb\""},
      {u"a\rb\nc", u"\"a\\nb\\nc\""},
      {u"a\n\rb", u"\"a\\n\\nb\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"C:\\dir\\n", u"\"C:\\\\dir\\\\n\""},
      {u"it's", u"\"it's\""},
      // A tab or line end before a mark that would combine with "t" or "n"
      // stays as it is, so that precomposing the text keeps the escapes.
      {u"a\r\n\u0303", u"\"a\r\n\u0303\""},
      {u"a\n\u0301b", u"\"a\r\n\u0301b\""},
      {u"\t\u030C", u"\"\t\u030C\""},
      {u"\t\u0301", u"\"\\t\u0301\""},  // t and acute make no character
      {u"\r\nb\u0303", u"\"\\nb\u0303\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteStringFileText(GString::FromUTF16(c.text)).ToStdU16(), std::u16string(c.quoted))
        << GString::FromUTF16(c.text).ToUTF8();
}

// Everything the dump writes reads back, through the reader, into the same
// tables: the same languages, identifiers, texts and encodings.
TEST_F(StringDumpTest, RoundTrip) {
  WriteSwitchFile(GString());
  GEncoding* shiftJIS = EncodingByName(GBuffer::Literal("ShiftJISEncoding"));
  const GStringTableRow english[] = {
      {100, "plain"}, {101, "tab\tquote\"backslash\\ and \\n"}, {102, "two\r\nlines\nand more"}, {103, ""}};
  RegisterStringTable("enUS", "WinAnsiEncoding", english, 4, false);
  const GStringTableRow mac[] = {{1, "\x8A\x9A"}};
  RegisterStringTable("deDE", "MacRomanEncoding", mac, 1, false);
  SetStringInLanguage(GBuffer("deDE"), 2, GString::FromUTF8("\xC3\xA9 W\xC3\xA4hrung \xE2\x82\xAC"),
                      GetWinAnsiEncoding());
  SetStringInLanguage(GBuffer("ruRU"), 1, GString::FromUTF16(u"\u041F\u0440\u0438\u0432\u0435\u0442\r\n\u2603"),
                      GetUnicodeEncoding());
  SetStringInLanguage(GBuffer("ruRU"), 2, GString::FromUTF16(u"\u00E9\u00E8"), GetUTF8Encoding());
  SetStringInLanguage(GBuffer("jaJA"), 1, GString::FromUTF16(u"\u65E5\u672C\u8A9E \\ \"x\""), shiftJIS);
  SetStringInLanguage(GBuffer("jaJA"), 2, GString::FromUTF16(u"\U0001F600 no encoding"), nullptr);
  SetStringInLanguage(GBuffer("Neutral"), 5, GString("neutral"), GetWinAnsiEncoding());
  const std::vector<std::string> before = lngtest::Snapshot();

  GPathName target;
  ASSERT_TRUE(DumpStringsFromRun(GString("P"), &target));

  // A fresh run reads the files.
  GStopStringTables();
  GStartStringTables();
  EXPECT_NE(lngtest::Snapshot(), before);
  for (const std::string& name : lngtest::FolderNames(target)) {
    GStringFileReader reader(Child(target, name));
    reader.Read();
  }
  EXPECT_EQ(lngtest::Snapshot(), before);
}

TEST_F(StringDumpTest, FailuresAreReportedNotThrown) {
  // An output folder that is a file: the folders cannot be made.
  const GPathName blocker = Child(lngtest::TempFolder("blocked"), "file");
  WriteBytes(blocker, "x");
  WriteSwitchFile(GString::FromUTF8(Native(blocker)));
  EXPECT_FALSE(DumpStringsFromRun(GString("P")));
  // A relative output folder.
  WriteSwitchFile(GString("relative"));
  EXPECT_FALSE(DumpStringsFromRun(GString("P")));
}

}  // namespace
