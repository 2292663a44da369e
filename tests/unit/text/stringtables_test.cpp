#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GString.h"
#include "text/GStringTables.h"

namespace {

std::u16string Text(const GString& s) { return s.ToStdU16(); }
GBuffer Code(const char* code) { return GBuffer(code); }

// Every test starts from freshly started tables and a loader that records
// what it was asked for.
class StringTablesTest : public ::testing::Test {
 protected:
  static std::vector<std::string>& LoaderCalls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static int32_t RecordingLoader(const GBuffer& language) {
    LoaderCalls().emplace_back(reinterpret_cast<const char*>(language.Data()), static_cast<size_t>(language.Length()));
    return 0;
  }
  // Stands in for the string-file reader: "frFR" has a file with one text.
  static int32_t FrenchLoader(const GBuffer& language) {
    RecordingLoader(language);
    if (!(language == GBuffer::Literal("frFR")))
      return 0;
    SetStringInLanguage(language, 30060014, GString("Erreur d'export"), GetWinAnsiEncoding());
    return 1;
  }

  void SetUp() override {
    LoaderCalls().clear();
    SetStringFileLoader(&RecordingLoader);
    GStartStringTables();
  }
  void TearDown() override {
    GStopStringTables();
    SetStringFileLoader(nullptr);
  }
};

TEST_F(StringTablesTest, StartRegistersTheCoreTextsAndMakesEnglishCurrent) {
  EXPECT_EQ(GetCurrentLanguage(), Code("enUS"));
  EXPECT_EQ(GetString(921032), GString("English"));
  EXPECT_EQ(GetString(921033), GString("English"));
  GString out;
  EXPECT_TRUE(GetString(921032, out));
  EXPECT_EQ(out, GString("English"));
}

// The texts of every entry with the encoding it came in.
std::vector<std::string> Entries() {
  std::vector<std::string> seen;
  VisitStringTables(
      [](void* context, const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            std::string(reinterpret_cast<const char*>(language.Data()), static_cast<size_t>(language.Length())) +
            " " + std::to_string(id) + " " + text.ToUTF8() + " " + (encoding ? encoding->GetName() : "-"));
      },
      &seen);
  return seen;
}

TEST_F(StringTablesTest, EntriesKeepTheEncodingTheyCameIn) {
  const GStringTableRow rows[] = {{10, "\xE9t\xE9"}};
  RegisterStringTable("deDE", "MacRomanEncoding", rows, 1, false);
  RegisterStringTable("frFR", "NoSuchEncoding", rows, 1, false);
  const std::vector<std::string> expected = {
      "enUS 921032 English WinAnsiEncoding",
      "enUS 921033 English WinAnsiEncoding",
      "deDE 10 \xC3\x88t\xC3\x88 MacRomanEncoding",  // Mac Roman E9 is \u00C8
      "frFR 10 @t@ -",                                 // no encoding: read as ASCII
  };
  EXPECT_EQ(Entries(), expected);
}

TEST_F(StringTablesTest, UnknownIdentifiersGiveEmptyTexts) {
  EXPECT_TRUE(GetString(123456789).IsEmpty());
  GString out("stale");
  EXPECT_FALSE(GetString(123456789, out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(GetStringInLanguage(Code("deDE"), 921032).IsEmpty());
  EXPECT_FALSE(GetStringInLanguage(Code("deDE"), 921032, out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(StringTablesTest, RowsFollowOnAndNeverReplaceExistingTexts) {
  const GStringTableRow rows[] = {
      {2400, "first"},
      {0xFFFFFFFF, "second"},
      {0xFFFFFFFF, "third"},
      {921032, "not English"},
      {0xFFFFFFFF, "after the skipped row"},
  };
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 5, false);
  EXPECT_EQ(GetString(2400), GString("first"));
  EXPECT_EQ(GetString(2401), GString("second"));
  EXPECT_EQ(GetString(2402), GString("third"));
  EXPECT_EQ(GetString(921032), GString("English"));
  EXPECT_EQ(GetString(921033), GString("English"));  // the follow-on row found it taken

  const GStringTableRow again[] = {{2400, "replacement"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", again, 1, false);
  EXPECT_EQ(GetString(2400), GString("first"));

  // String files replace.
  SetStringInLanguage(Code("enUS"), 2400, GString("from a file"), GetUnicodeEncoding());
  EXPECT_EQ(GetString(2400), GString("from a file"));

  const GStringTableRow firstFollowing[] = {{0xFFFFFFFF, "one"}};
  RegisterStringTable("xxXX", "WinAnsiEncoding", firstFollowing, 1, false);
  EXPECT_EQ(GetStringInLanguage(Code("xxXX"), 1), GString("one"));
}

TEST_F(StringTablesTest, LineEndsBecomeCRLF) {
  struct Case {
    const char* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"a\rb", u"a\r\nb"},         {"a\nb", u"a\r\nb"},       {"a\r\nb", u"a\r\nb"},
      {"a\n\rb", u"a\r\n\r\nb"},   {"\n\n", u"\r\n\r\n"},     {"end\r", u"end\r\n"},
      {"no line end", u"no line end"}, {"\xE9\n\xE8", u"\u00E9\r\n\u00E8"},
  };
  uint32_t id = 5000;
  for (const Case& c : cases) {
    const GStringTableRow row = {id, c.text};
    RegisterStringTable("enUS", "WinAnsiEncoding", &row, 1, false);
    EXPECT_EQ(Text(GetString(id)), c.expected) << id;
    ++id;
  }
}

TEST_F(StringTablesTest, HexadecimalTexts) {
  const GStringTableRow rows[] = {
      {6000, "414243"},
      {6001, "410D42"},    // a lone CR in the decoded bytes
      {6002, "4142zz43"},  // decoding stops at the first bad pair
      {6003, "E9"},
  };
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 4, true);
  EXPECT_EQ(Text(GetString(6000)), u"ABC");
  EXPECT_EQ(Text(GetString(6001)), u"A\r\nB");
  EXPECT_EQ(Text(GetString(6002)), u"AB");
  EXPECT_EQ(Text(GetString(6003)), u"\u00E9");

  // UTF-16 tables can only come in hexadecimal; their line ends are units.
  const GStringTableRow unicode[] = {{6100, "41000A00DF00"}};
  RegisterStringTable("enUS", "UnicodeEncoding", unicode, 1, true);
  EXPECT_EQ(Text(GetString(6100)), u"A\r\n\u00DF");
}

TEST_F(StringTablesTest, LookupOrderIsNeutralCurrentEnglish) {
  const GStringTableRow english[] = {{100, "english 100"}, {101, "english 101"}, {102, "english 102"}};
  const GStringTableRow german[] = {{100, "deutsch 100"}, {101, "deutsch 101"}};
  const GStringTableRow neutral[] = {{100, "neutral 100"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", english, 3, false);
  RegisterStringTable("deDE", "WinAnsiEncoding", german, 2, false);
  RegisterStringTable("Neutral", "WinAnsiEncoding", neutral, 1, false);

  EXPECT_EQ(GetString(101), GString("english 101"));
  EXPECT_TRUE(SetCurrentLanguage(Code("deDE")));
  EXPECT_EQ(GetCurrentLanguage(), Code("deDE"));
  EXPECT_EQ(GetString(100), GString("neutral 100"));
  EXPECT_EQ(GetString(101), GString("deutsch 101"));
  EXPECT_EQ(GetString(102), GString("english 102"));
  EXPECT_EQ(GetStringInLanguage(Code("deDE"), 100), GString("deutsch 100"));
  EXPECT_TRUE(GetStringInLanguage(Code("deDE"), 102).IsEmpty());
  // A registered table is used as it is: its string files are not looked for.
  EXPECT_TRUE(LoaderCalls().empty());
}

TEST_F(StringTablesTest, ALanguageWithoutTableOrFilesFallsBackToEnglishAndIsSearchedOnce) {
  const GStringTableRow rows[] = {{30060014, "Export to Connector error"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 1, false);
  EXPECT_FALSE(SetCurrentLanguage(Code("frFR")));
  EXPECT_EQ(GetCurrentLanguage(), Code("enUS"));
  EXPECT_EQ(GetString(30060014), GString("Export to Connector error"));
  EXPECT_FALSE(SetCurrentLanguage(Code("frFR")));
  EXPECT_TRUE(GetStringInLanguage(Code("frFR"), 30060014).IsEmpty());
  EXPECT_EQ(LoaderCalls(), std::vector<std::string>{"frFR"});
}

TEST_F(StringTablesTest, StringFilesAreLoadedOnFirstUse) {
  SetStringFileLoader(&FrenchLoader);
  const GStringTableRow rows[] = {{30060014, "Export to Connector error"}, {30060015, "Create Package command not found"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 2, false);
  EXPECT_TRUE(SetCurrentLanguage(Code("frFR")));
  EXPECT_EQ(GetCurrentLanguage(), Code("frFR"));
  EXPECT_EQ(GetString(30060014), GString("Erreur d'export"));
  EXPECT_EQ(GetString(30060015), GString("Create Package command not found"));
  EXPECT_EQ(GetStringInLanguage(Code("frFR"), 30060014), GString("Erreur d'export"));
  EXPECT_EQ(LoaderCalls(), std::vector<std::string>{"frFR"});

  // Texts from files win over built-in rows registered later.
  const GStringTableRow french[] = {{30060014, "built in"}, {30060016, "nouveau"}};
  RegisterStringTable("frFR", "WinAnsiEncoding", french, 2, false);
  EXPECT_EQ(GetString(30060014), GString("Erreur d'export"));
  EXPECT_EQ(GetString(30060016), GString("nouveau"));
}

TEST_F(StringTablesTest, StopForgetsEverythingAndTheNextStartBeginsAgain) {
  const GStringTableRow rows[] = {{8000, "gone after stop"}};
  RegisterStringTable("deDE", "WinAnsiEncoding", rows, 1, false);
  SetCurrentLanguage(Code("deDE"));
  EXPECT_FALSE(SetCurrentLanguage(Code("itIT")));
  GStopStringTables();
  GStartStringTables();
  EXPECT_EQ(GetCurrentLanguage(), Code("enUS"));
  EXPECT_TRUE(GetStringInLanguage(Code("deDE"), 8000).IsEmpty());
  EXPECT_EQ(GetString(921032), GString("English"));
  // The searched list went too: "itIT" is looked for again.
  LoaderCalls().clear();
  EXPECT_FALSE(SetCurrentLanguage(Code("itIT")));
  EXPECT_EQ(LoaderCalls(), std::vector<std::string>{"itIT"});
}

TEST_F(StringTablesTest, ReferencesStayValidWhileTablesGrow) {
  const GString& english = GetString(921032);
  std::vector<GStringTableRow> rows;
  for (uint32_t id = 1; id <= 500; ++id)
    rows.push_back({id, "filler"});
  RegisterStringTable("enUS", "WinAnsiEncoding", rows.data(), static_cast<int32_t>(rows.size()), false);
  EXPECT_EQ(english, GString("English"));
}

TEST_F(StringTablesTest, VisitSeesEveryTableSortedByIdentifier) {
  const GStringTableRow english[] = {{30, "c"}, {10, "a"}, {20, "b"}};
  const GStringTableRow neutral[] = {{5, "n"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", english, 3, false);
  RegisterStringTable("Neutral", "UTF8Encoding", neutral, 1, false);
  std::vector<std::string> seen;
  VisitStringTables(
      [](void* context, const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding) {
        auto* list = static_cast<std::vector<std::string>*>(context);
        list->push_back(std::string(reinterpret_cast<const char*>(language.Data()),
                                    static_cast<size_t>(language.Length())) +
                        " " + std::to_string(id) + " " + text.ToUTF8() + " " + (encoding ? encoding->GetName() : "-"));
        // The visitor may change the tables; the walk goes on over what was there.
        SetStringInLanguage(GBuffer("esES"), id, text, encoding);
      },
      &seen);
  const std::vector<std::string> expected = {
      "enUS 10 a WinAnsiEncoding",      "enUS 20 b WinAnsiEncoding",      "enUS 30 c WinAnsiEncoding",
      "enUS 921032 English WinAnsiEncoding", "enUS 921033 English WinAnsiEncoding", "Neutral 5 n UTF-8Encoding",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(GetStringInLanguage(Code("esES"), 5), GString("n"));
}

TEST(StringTableEncodings, EncodingByName) {
  struct Case {
    const char* name;
    const char* encoding;  // null: none
  };
  const Case cases[] = {
      {"WinAnsiEncoding", "WinAnsiEncoding"},
      {"MacRomanEncoding", "MacRomanEncoding"},
      {"UnicodeEncoding", "UnicodeEncoding"},
      {"ShiftJISEncoding", "WinPlatformEncoding_CodePage932"},
      {"UTF8Encoding", "UTF-8Encoding"},
      {"UTF-8Encoding", nullptr},
      {"winansiencoding", nullptr},
      {"ASCIIEncoding", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    GEncoding* encoding = EncodingByName(GBuffer(c.name));
    if (c.encoding == nullptr) {
      EXPECT_EQ(encoding, nullptr) << c.name;
    } else {
      ASSERT_NE(encoding, nullptr) << c.name;
      EXPECT_STREQ(encoding->GetName(), c.encoding) << c.name;
    }
  }
  EXPECT_EQ(EncodingByName(GBuffer("UTF8Encoding")), GetUTF8Encoding());
}

TEST(StringTableLanguages, LanguageCodeForLangId) {
  struct Case {
    uint16_t langId;
    const char* code;
  };
  const Case cases[] = {
      {1, "arEG"},  {4, "zhCN"},  {5, "csCZ"},  {6, "daDK"},  {7, "deDE"},  {8, "elGR"},  {10, "esES"},
      {11, "fiFI"}, {12, "frFR"}, {13, "heIL"}, {14, "huHU"}, {16, "itIT"}, {17, "jaJA"}, {18, "koKR"},
      {19, "nlNL"}, {20, "nbNO"}, {21, "plPL"}, {22, "ptBR"}, {25, "ruRU"}, {29, "svSE"}, {31, "trTR"},
      {37, "etEE"}, {38, "lvLV"}, {39, "ltLT"}, {57, "hiIN"},
      // Sub-languages do not matter: only the low 10 bits count.
      {0x0407, "deDE"}, {0x0C07, "deDE"}, {0x0411, "jaJA"}, {0x0804, "zhCN"}, {0x0416, "ptBR"}, {0x0816, "ptBR"},
      // Everything else is English.
      {0, "enUS"}, {9, "enUS"}, {0x0409, "enUS"}, {2, "enUS"}, {58, "enUS"}, {0x3FF, "enUS"}, {0xFFFF, "enUS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LanguageCodeForLangId(c.langId), GBuffer(c.code)) << "0x" << std::hex << c.langId;
}

}  // namespace
