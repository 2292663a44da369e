#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/text/lng/LngTestSupport.h"
#include "text/GStringTables.h"
#include "text/lng/GStringFileReader.h"

using lngtest::Parse;
using Events = std::vector<std::string>;

namespace {

TEST(StringFileReaderTest, EntriesAndIdentifiers) {
  const Events events = Parse(
      "StringTable frFR WinAnsiEncoding anything else here\r\n"
      "\tString\tNext,\t\"one\"\r\n"
      "\tString\t500,\t\"five hundred\"\r\n"
      "\tString\tNext,\t\"five hundred and one\"\r\n"
      "\tString\t30060014,\t\"erreur\"\r\n"
      "\tString 42abc \"digits from the start\"\r\n"
      "\tString x, \"no digits\"\r\n"
      "EndStringTable\r\n");
  const Events expected = {
      "table frFR WinAnsiEncoding",
      "frFR 1 one",
      "frFR 500 five hundred",
      "frFR 501 five hundred and one",
      "frFR 30060014 erreur",
      "frFR 42 digits from the start",
      "frFR 0 no digits",
  };
  EXPECT_EQ(events, expected);
}

TEST(StringFileReaderTest, PiecesJoinAcrossLinesAndEscapesUnfold) {
  const Events events = Parse(
      "StringTable enUS WinAnsiEncoding\n"
      "String 1, \"first \" the rest of this line is ignored\n"
      "     \"second\\n\"\n"
      "\t\"third\"\n"
      "String 2, \"q\\\" a\\' b\\\\ t\\t x\\y end\\\"\"\n"
      "String 3, \"a\"\n"
      "\n"
      "\"not a continuation: the empty line ends the text\"\n");
  const Events expected = {
      "table enUS WinAnsiEncoding",
      "enUS 1 first second\r\nthird",
      "enUS 2 q\" a' b\\ t\t x\\y end\"",
      "enUS 3 a",
  };
  EXPECT_EQ(events, expected);
}

TEST(StringFileReaderTest, CommentsAreSkipped) {
  const Events events = Parse(
      "StringTable enUS WinAnsiEncoding\n"
      "// a comment line with String 9, \"x\"\n"
      "String 1, \"one\" // after a piece\n"
      "/* a comment\n"
      "   String 8, \"commented out\" */String 2, \"read again after the comment\"\n"
      "/*/ still inside */\n"
      "/**/String 3, \"three\"\n"
      "//\n"
      "String 4, \"four\"\n"
      "EndStringTable\n"
      "StringTable deDE WinAnsiEncoding\n"
      "String 1, \"eins\"\n"
      "/* never closed, String 2, \"zwei\"\n");
  const Events expected = {
      "table enUS WinAnsiEncoding", "enUS 1 one",           "enUS 2 read again after the comment",
      "enUS 3 three",               "enUS 4 four",          "table deDE WinAnsiEncoding",
      "deDE 1 eins",
  };
  EXPECT_EQ(events, expected);
}

// The block layout of a Windows-only and a non-Windows part, as translators'
// files have it. On Windows the reader itself defines WIN; elsewhere a reader
// that defines WIN instead of its own symbol reads the same text.
TEST(StringFileReaderTest, WindowsBlocks) {
  const std::string text =
      "StringTable enUS WinAnsiEncoding\n"
      "#ifdef WIN\n"
      "String 1, \"windows\"\n"
      "#endif\n"
      "#ifndef WIN\n"
      "String 2, \"not windows\"\n"
      "#ifdef OTHER\n"
      "String 3, \"nested\"\n"
      "#endif\n"
      "#ifdef WIN\n"
      "String 4, \"nested windows inside a skipped block\"\n"
      "#endif\n"
      "String 5, \"still skipped\"\n"
      "#endif\n"
      "String 6, \"after\"\n"
      "#ifdef WIN // text after the symbol is ignored\n"
      "#ifndef OTHER\n"
      "String 7, \"nested and read\"\n"
      "#endif\n"
      "#endif\n"
      "EndStringTable\n";
  const Events expected = {"table enUS WinAnsiEncoding", "enUS 1 windows", "enUS 6 after", "enUS 7 nested and read"};
#ifdef _WIN32
  EXPECT_EQ(Parse(text), expected);
#else
  EXPECT_EQ(Parse(text, {"WIN"}, false), expected);
#endif
}

TEST(StringFileReaderTest, OnlyThePlatformSymbolIsDefined) {
  const GPathName file = lngtest::Child(lngtest::TempFolder("symbols"), "CSP_x.lng");
  lngtest::WriteBytes(file, "");
  GStringFileReader reader(file);
  reader.Read();
  ASSERT_EQ(reader.GetDefinedSymbols().size(), 1u);
  EXPECT_EQ(lngtest::Code(reader.GetDefinedSymbols()[0]), lngtest::PlatformSymbol());

  const std::string symbol = lngtest::PlatformSymbol();
  const Events events = Parse(
      "StringTable enUS WinAnsiEncoding\n"
      "#ifdef " + symbol + "\nString 1, \"this platform\"\n#endif\n"
      "#ifndef " + symbol + "\nString 2, \"another platform\"\n#endif\n"
      "#ifdef WIN\nString 3, \"windows\"\n#endif\n"
      "#ifdef EA_OS_LINUX\nString 4, \"linux\"\n#endif\n"
      "#ifdef EA_OS_MACOSX\nString 5, \"mac\"\n#endif\n");
  Events expected = {"table enUS WinAnsiEncoding", "enUS 1 this platform"};
#if defined(_WIN32)
  expected.push_back("enUS 3 windows");
#elif defined(__APPLE__)
  expected.push_back("enUS 5 mac");
#else
  expected.push_back("enUS 4 linux");
#endif
  EXPECT_EQ(events, expected);
}

TEST(StringFileReaderTest, TableWithoutEndKeepsItsEntries) {
  const Events events = Parse(
      "StringTable enUS WinAnsiEncoding\n"
      "String 1, \"one\"\n"
      "String 2, \"two\"");
  EXPECT_EQ(events, (Events{"table enUS WinAnsiEncoding", "enUS 1 one", "enUS 2 two"}));
}

TEST(StringFileReaderTest, LanguagesTablesAndTopLevel) {
  const Events events = Parse(
      "ignored words before String 1, \"x\" the first table\n"
      "StringTable English WinAnsiEncoding\nString 1, \"en\"\nEndStringTable\n"
      "between tables, String 2, \"ignored\"\n"
      "StringTable French UTF8Encoding\nString 1, \"fr\"\nEndStringTable\n"
      "StringTable German MacRomanEncoding\nString 1, \"de\"\nEndStringTable\n"
      "StringTable Spanish WinAnsiEncoding\nString 1, \"es\"\nEndStringTable\n"
      "StringTable \"Neutral\" NoSuchEncoding\nString 1, \"neutral\"\nEndStringTable\n"
      "StringTable jaJA ShiftJISEncoding\nString 1, \"ja\"\nEndStringTable\n"
      "StringTable Neutral WinAnsiEncoding\nEndStringTable\n"
      "StringTable english WinAnsiEncoding\nEndStringTable\n"
      "stringtable xxXX WinAnsiEncoding\nString 1, \"not a header\"\n");
  const Events expected = {
      "table enUS WinAnsiEncoding",  "enUS 1 en",    "table frFR UTF8Encoding", "frFR 1 fr",
      "table deDE MacRomanEncoding", "deDE 1 de",    "table esES WinAnsiEncoding", "esES 1 es",
      "table Neutral -",             "Neutral 1 neutral", "table jaJA ShiftJISEncoding", "jaJA 1 ja",
      "table Neutral WinAnsiEncoding", "table english WinAnsiEncoding",
  };
  EXPECT_EQ(events, expected);
}

// Files from translators' tools: whatever they hold, reading ends, keeps
// what came before the fault and goes on with the next table.
TEST(StringFileReaderTest, MalformedInputs) {
  const std::string header = "StringTable enUS WinAnsiEncoding\n";
  const std::string next = "StringTable deDE WinAnsiEncoding\nString 1, \"next table\"\n";
  const Events nextEvents = {"table deDE WinAnsiEncoding", "deDE 1 next table"};
  struct Case {
    const char* name;
    std::string text;
    Events expected;
  };
  auto with = [](Events first, const Events& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const Events table = {"table enUS WinAnsiEncoding"};
  const Case cases[] = {
      {"empty file", "", {}},
      {"only white space", " \t\r\n\r\n ", {}},
      {"header word alone", "StringTable", {}},
      {"header without encoding", "StringTable frFR", {"table frFR -"}},
      {"header line then nothing", header, table},
      {"String at the end", header + "String", table},
      {"identifier at the end", header + "String Next,", table},
      {"identifier then a line end", header + "String 7,\n\"on the next line\"\n" + next, with(table, nextEvents)},
      {"text not quoted", header + "String 7, text\nString 8, \"lost\"\n" + next, with(table, nextEvents)},
      {"unterminated piece at the end", header + "String 7, \"cut off", with(table, {"enUS 7 cut off"})},
      {"backslash at the very end", header + "String 7, \"cut\\", with(table, {"enUS 7 cut\\"})},
      {"empty text", header + "String 7, \"\"\nEndStringTable\n" + next, with(with(table, {"enUS 7 "}), nextEvents)},
      {"EndStringTable ends", header + "EndStringTable String 7, \"x\"\n" + next, with(table, nextEvents)},
      {"unknown directive", header + "#else\nString 7, \"x\"\n" + next, with(table, nextEvents)},
      {"hash alone", header + "#\nString 7, \"x\"\n" + next, with(table, nextEvents)},
      {"one character token", header + "x String 7, \"x\"\n" + next, with(table, nextEvents)},
      {"a lone #endif is ignored", header + "#endif junk\nString 7, \"x\"\n", with(table, {"enUS 7 x"})},
      {"#ifdef at the end", header + "#ifdef", table},
      {"#ifndef of an undefined symbol without #endif", header + "#ifndef NOTDEFINED\nString 7, \"x\"\n",
       with(table, {"enUS 7 x"})},
      {"skipped block never closed", header + "#ifdef NOTDEFINED\nString 7, \"x\"\n" + next, table},
      {"comment never closed", header + "String 6, \"y\"\n/* String 7, \"x\"\n" + next,
       with(table, {"enUS 6 y"})},
      {"a new header inside a table is consumed", header + "String 1, \"a\"\n" + next, with(table, {"enUS 1 a"})},
      {"zero bytes", header + std::string("String 7, \"a\0b\"\n", 16) + "String 8, \"c\"\n",
       with(table, {std::string("enUS 7 a\0b", 10), "enUS 8 c"})},
      {"binary garbage", std::string("\xFF\x00\x01\x80\x9F\"\\", 7) + "\n" + next, nextEvents},
      {"long identifier wraps", header + "String 99999999999, \"x\"\n", with(table, {"enUS 1215752191 x"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

// Every prefix of a good file: reading ends normally, and every entry whose
// line lies wholly inside the prefix is read with its full text.
TEST(StringFileReaderTest, TruncatedFilesKeepTheirCompleteEntries) {
  const std::string header = "StringTable enUS WinAnsiEncoding\n";
  const std::vector<std::string> lines = {
      "String 1, \"one\" // note\n",
      "/* c */ String Next, \"two \\\"quoted\\\"\"\n",
      "#ifdef NOTDEFINED\nString 3, \"skipped\"\n#endif\n",
      "String 4, \"four \"\n  \"continued\\n\"\n",
      "String 5, \"five\"\n",
  };
  const Events full = {"enUS 1 one", "enUS 2 two \"quoted\"", "enUS 4 four continued\r\n", "enUS 5 five"};
  std::string text = header;
  std::vector<size_t> lineEnds;  // where each line with an entry ends
  for (const std::string& line : lines) {
    text += line;
    lineEnds.push_back(text.size());
  }
  text += "EndStringTable\n";
  const std::vector<int> entryOfLine = {0, 1, -1, 2, 3};
  for (size_t length = 0; length <= text.size(); ++length) {
    const Events events = Parse(text.substr(0, length));
    for (size_t line = 0; line < lines.size(); ++line) {
      // A piece's line end is part of it only when another piece might
      // follow; a complete line is one whose successor has begun.
      if (entryOfLine[line] < 0 || lineEnds[line] >= length)
        continue;
      const std::string& entry = full[static_cast<size_t>(entryOfLine[line])];
      EXPECT_NE(std::find(events.begin(), events.end(), entry), events.end())
          << "prefix of " << length << " bytes lacks " << entry;
    }
  }
}

TEST(StringFileReaderTest, EncodingsOfStringFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    Events expected;
  };
  const std::u16string utf16Text =
      u"StringTable ruRU UnicodeEncoding\r\nString 1, \"\u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C\"\r\n";
  const Case cases[] = {
      {"UTF-16 little-endian with mark", lngtest::UTF16LE(utf16Text),
       {"table ruRU UnicodeEncoding", "ruRU 1 \u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C"}},
      {"UTF-16 big-endian with mark", lngtest::UTF16BE(utf16Text),
       {"table ruRU UnicodeEncoding", "ruRU 1 \u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C"}},
      {"UTF-8 from the line after the header",
       "StringTable frFR UTF8Encoding\nString 1, \"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\"\n",
       {"table frFR UTF8Encoding", "frFR 1 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}},
      {"UTF-8 with mark", "\xEF\xBB\xBFStringTable frFR UTF8Encoding\nString 1, \"\xC3\xA9\"\n",
       {"table frFR UTF8Encoding", "frFR 1 \xC3\xA9"}},
      {"malformed UTF-8", "StringTable frFR UTF8Encoding\nString 1, \"a\xC3(b\"\n",
       {"table frFR UTF8Encoding", "frFR 1 a\xEF\xBF\xBD(b"}},
      {"WinAnsi", "StringTable frFR WinAnsiEncoding\nString 1, \"\xE9t\xE9 \x80\"\n",
       {"table frFR WinAnsiEncoding", "frFR 1 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}},
      {"Mac Roman", "StringTable deDE MacRomanEncoding\nString 1, \"\x8A\x9A\"\n",
       {"table deDE MacRomanEncoding", "deDE 1 \xC3\xA4\xC3\xB6"}},
      {"Shift-JIS", "StringTable jaJA ShiftJISEncoding\nString 1, \"\x93\xFA\x96\x7B\"\n",
       {"table jaJA ShiftJISEncoding", "jaJA 1 \xE6\x97\xA5\xE6\x9C\xAC"}},
      {"the encoding changes with each table",
       "StringTable frFR UTF8Encoding\nString 1, \"\xC3\xA9\"\nEndStringTable\n"
       "StringTable deDE WinAnsiEncoding\nString 1, \"\xE9\"\nEndStringTable\n",
       {"table frFR UTF8Encoding", "frFR 1 \xC3\xA9", "table deDE WinAnsiEncoding", "deDE 1 \xC3\xA9"}},
      {"a marked file keeps its decoding",
       lngtest::UTF16LE(u"StringTable jaJA ShiftJISEncoding\r\nString 1, \"\u65E5\u672C\"\r\n"),
       {"table jaJA ShiftJISEncoding", "jaJA 1 \xE6\x97\xA5\xE6\x9C\xAC"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.bytes), c.expected) << c.name;
}

// GStringFileReader stores into the registry: files replace texts, also
// built-in ones, and a table header alone makes the language present.
class StringFileReaderRegistryTest : public lngtest::StringFilesTest {};

TEST_F(StringFileReaderRegistryTest, EntriesReplaceSameIdentifiers) {
  const GStringTableRow rows[] = {{10, "built in"}, {11, "kept"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 2, false);
  const GPathName file = lngtest::Child(lngtest::TempFolder("registry"), "CSP_enUS.lng");
  lngtest::WriteBytes(file,
                      "StringTable enUS UTF8Encoding\n"
                      "String 10, \"from the file\"\nString 12, \"first\"\nString 12, \"second\"\n"
                      "EndStringTable\n"
                      "StringTable frFR WinAnsiEncoding\nEndStringTable\n");
  GStringFileReader reader(file);
  reader.Read();
  const std::vector<std::string> expected = {
      "enUS 10 UTF8Encoding from the file", "enUS 11 WinAnsiEncoding kept", "enUS 12 UTF8Encoding second",
      "enUS 921032 WinAnsiEncoding English", "enUS 921033 WinAnsiEncoding English",
  };
  EXPECT_EQ(lngtest::Snapshot(), expected);
  EXPECT_TRUE(SetCurrentLanguage(GBuffer("frFR")));
}

TEST_F(StringFileReaderRegistryTest, MissingFileThrows) {
  GStringFileReader reader(lngtest::Child(lngtest::TempFolder("missing"), "CSP_none.lng"));
  EXPECT_ANY_THROW(reader.Read());
}

}  // namespace
