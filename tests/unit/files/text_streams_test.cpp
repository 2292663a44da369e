// The text adapters: encoding detection and byte orders of the reader,
// decoding of malformed and cut-off input, decoding across the reader's
// fetches, the token primitives, switching the encoding mid-stream, the
// writer's bytes, and round trips through files.
#include "files/GTextStreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "errors/GException.h"
#include "files/GStreams.h"
#include "tests/unit/files/FilesTestSupport.h"
#include "text/GBuiltinEncodings.h"
#include "text/GPlatformEncoding.h"

namespace {

std::string Text(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

// Units as hex, for failure messages.
std::string Hex(const std::u16string& units) {
  std::string out;
  char piece[8];
  for (char16_t unit : units) {
    std::snprintf(piece, sizeof piece, "%04X ", static_cast<unsigned>(unit));
    out += piece;
  }
  return out;
}

std::u16string Units(const GString& text) { return text.ToStdU16(); }

GEncoding* ShiftJIS() { return GetPlatformEncodingFactory()->GetJapaneseEncoding(); }

// A text reader over bytes in memory, through the 1024-byte buffer the
// framework's readers use (or another chunk size).
class Reader {
 public:
  Reader(const std::string& bytes, GEncoding* encoding, int32_t chunk = 1024)
      : bytes_(bytes.data(), static_cast<int32_t>(bytes.size())),
        memory_(bytes_),
        buffered_(&memory_, chunk, false),
        text_(&buffered_, encoding) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  GBin2TextStream& operator*() { return text_; }
  GBin2TextStream* operator->() { return &text_; }

  std::u16string Rest() {
    std::u16string units;
    for (int32_t unit = text_.NextUnit(); unit >= 0; unit = text_.NextUnit())
      units.push_back(static_cast<char16_t>(unit));
    return units;
  }

 private:
  GBuffer bytes_;
  GMemoryInStream memory_;
  GBufferedInStreamDecorator buffered_;
  GBin2TextStream text_;
};

std::u16string Decode(const std::string& bytes, GEncoding* encoding, int32_t chunk = 1024) {
  Reader reader(bytes, encoding, chunk);
  return reader.Rest();
}

std::u16string PlatformUnits(const std::string& bytes) {
  return GString(bytes.data(), static_cast<int32_t>(bytes.size()), GetPlatformEncoding(), false).ToStdU16();
}

class TextStreamsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
};

// ---------------------------------------------------------------------------
// Detection and byte orders

TEST_F(TextStreamsTest, EncodingDetectionAndByteOrderMarks) {
  struct Row {
    const char* name;
    std::string bytes;
    GEncoding* given;
    GEncoding* used;
    bool bigEndian;
    std::u16string text;
  };
  const std::string cafe1252 = "caf\xE9";
  const Row rows[] = {
      {"none, FF FE", std::string("\xFF\xFE" "A\0B\0", 6), nullptr, GetUnicodeEncoding(), false, u"AB"},
      {"none, FE FF", std::string("\xFE\xFF\0A\0B", 6), nullptr, GetUnicodeEncoding(), true, u"AB"},
      {"none, EF BB BF", "\xEF\xBB\xBF" "caf\xC3\xA9", nullptr, GetUTF8Encoding(), false, u"caf\u00E9"},
      {"none, no mark", cafe1252, nullptr, GetPlatformEncoding(), false, PlatformUnits(cafe1252)},
      {"none, empty", "", nullptr, GetPlatformEncoding(), false, u""},
      {"none, one byte FF", "\xFF", nullptr, GetPlatformEncoding(), false, PlatformUnits("\xFF")},
      {"none, EF BB alone", "\xEF\xBB", nullptr, GetPlatformEncoding(), false, PlatformUnits("\xEF\xBB")},
      {"Unicode, FF FE", std::string("\xFF\xFE" "A\0", 4), GetUnicodeEncoding(), GetUnicodeEncoding(), false, u"A"},
      {"Unicode, FE FF", std::string("\xFE\xFF\0A\x20\xAC", 6), GetUnicodeEncoding(), GetUnicodeEncoding(), true,
       u"A\u20AC"},
      {"Unicode, no mark", std::string("A\0\xAC\x20", 4), GetUnicodeEncoding(), GetUnicodeEncoding(), false,
       u"A\u20AC"},
      {"Unicode, EF BB BF is text", std::string("\xEF\xBB\xBF\0", 4), GetUnicodeEncoding(), GetUnicodeEncoding(),
       false, u"\uBBEF\u00BF"},
      {"UTF-8, EF BB BF", "\xEF\xBB\xBF" "x", GetUTF8Encoding(), GetUTF8Encoding(), false, u"x"},
      {"UTF-8, no mark", "\xE2\x82\xAC", GetUTF8Encoding(), GetUTF8Encoding(), false, u"\u20AC"},
      {"UTF-8, FF FE is malformed", "\xFF\xFE", GetUTF8Encoding(), GetUTF8Encoding(), false, u"\uFFFD\uFFFD"},
      {"WinAnsi, FF FE is text", "\xFF\xFE\x80", GetWinAnsiEncoding(), GetWinAnsiEncoding(), false,
       u"\u00FF\u00FE\u20AC"},
      {"Mac Roman", "\x80\xA5", GetMacRomanEncoding(), GetMacRomanEncoding(), false, u"\u00C4\u2022"},
      {"ASCII, high byte is the replacement", "a\xE9", GetASCIIEncoding(), GetASCIIEncoding(), false, u"a@"},
  };
  for (const Row& row : rows) {
    Reader reader(row.bytes, row.given);
    EXPECT_TRUE(GIsSameEncoding(reader->GetEncoding(), row.used))
        << row.name << ": " << reader->GetEncoding()->GetName();
    EXPECT_EQ(reader->IsBigEndian(), row.bigEndian) << row.name;
    const std::u16string text = reader.Rest();
    EXPECT_EQ(text, row.text) << row.name << ": " << Hex(text);
  }
}

TEST_F(TextStreamsTest, MalformedAndCutOffInput) {
  struct Row {
    const char* name;
    std::string bytes;
    GEncoding* encoding;
    std::u16string text;
  };
  const Row rows[] = {
      {"UTF-8 pair", "\xC3\xA9", GetUTF8Encoding(), u"\u00E9"},
      {"UTF-8 four bytes", "\xF0\x9F\x98\x80!", GetUTF8Encoding(), u"\U0001F600!"},
      {"UTF-8 cut lead at the end", "A\xC3", GetUTF8Encoding(), u"A\uFFFD"},
      {"UTF-8 cut three-byte sequence", "\xE2\x82", GetUTF8Encoding(), u"\uFFFD"},
      {"UTF-8 cut four-byte sequence", "\xF0\x9F\x98", GetUTF8Encoding(), u"\uFFFD"},
      {"UTF-8 sequence broken by ASCII", "\xE2\x82" "A", GetUTF8Encoding(), u"\uFFFDA"},
      {"UTF-8 lone continuation", "\x80x", GetUTF8Encoding(), u"\uFFFDx"},
      {"UTF-8 overlong slash", "\xC0\xAF", GetUTF8Encoding(), u"\uFFFD\uFFFD"},
      {"UTF-8 overlong three bytes", "\xE0\x80\xAF", GetUTF8Encoding(), u"\uFFFD\uFFFD\uFFFD"},
      {"UTF-8 encoded surrogate", "\xED\xA0\x80", GetUTF8Encoding(), u"\uFFFD\uFFFD\uFFFD"},
      {"UTF-8 above U+10FFFF", "\xF4\x90\x80\x80", GetUTF8Encoding(), u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"UTF-8 byte FF", "\xFF", GetUTF8Encoding(), u"\uFFFD"},
      {"UTF-8 zero byte", std::string("a\0b", 3), GetUTF8Encoding(), std::u16string(u"a\0b", 3)},
      {"UTF-16 odd last byte", std::string("\xFF\xFE" "A\0B", 5), nullptr, u"A\uFFFD"},
      {"UTF-16BE odd last byte", std::string("\xFE\xFF\0A\0", 5), nullptr, u"A\uFFFD"},
      {"UTF-16 lone surrogate passes", std::string("\xFF\xFE\x00\xD8" "A\0", 6), nullptr, u"\xD800" u"A"},
      {"Shift-JIS pair", "\x82\xA0\x83\x41", ShiftJIS(), u"\u3042\u30A2"},
      {"Shift-JIS single bytes", "a\xB1", ShiftJIS(), u"a\uFF71"},
      {"Shift-JIS cut lead at the end", "a\x82", ShiftJIS(), u"a\uFFFD"},
      {"Shift-JIS lead before a line end", "\x82\nb", ShiftJIS(), u"\uFFFD\nb"},
      {"Shift-JIS invalid pair", "\x81\x7F" "c", ShiftJIS(), u"\uFFFD" u"c"},
  };
  for (const Row& row : rows) {
    // Also with the smallest chunks, so that sequences meet fetch boundaries.
    for (int32_t chunk : {16, 1024}) {
      const std::u16string text = Decode(row.bytes, row.encoding, chunk);
      EXPECT_EQ(text, row.text) << row.name << ", chunk " << chunk << ": " << Hex(text);
    }
  }
}

TEST_F(TextStreamsTest, LongTextsDecodeAcrossFetches) {
  std::string utf8;
  std::string utf16be = "\xFE\xFF";
  std::string sjis;
  std::u16string expected;
  std::u16string expectedJapanese;
  for (int i = 0; i < 1500; ++i) {
    utf8 += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
    expected += u"a\u00E9\u20AC\U0001F600 ";
    sjis += "x\x82\xA0";
    expectedJapanese += u"x\u3042";
  }
  for (char16_t unit : expected) {
    utf16be.push_back(static_cast<char>(unit >> 8));
    utf16be.push_back(static_cast<char>(unit & 0xFF));
  }
  for (int32_t chunk : {16, 17, 100, 1024, 1 << 20}) {
    EXPECT_EQ(Decode(utf8, GetUTF8Encoding(), chunk), expected) << "UTF-8, chunk " << chunk;
    EXPECT_EQ(Decode(utf16be, nullptr, chunk), expected) << "UTF-16BE, chunk " << chunk;
    EXPECT_EQ(Decode(sjis, ShiftJIS(), chunk), expectedJapanese) << "Shift-JIS, chunk " << chunk;
  }
  // Straight over memory, without a decorator.
  GBuffer bytes(utf8.data(), static_cast<int32_t>(utf8.size()));
  GMemoryInStream memory(bytes);
  GBin2TextStream text(&memory, GetUTF8Encoding());
  std::u16string direct;
  for (int32_t unit = text.NextUnit(); unit >= 0; unit = text.NextUnit())
    direct.push_back(static_cast<char16_t>(unit));
  EXPECT_EQ(direct, expected);
}

// ---------------------------------------------------------------------------
// Token primitives

TEST_F(TextStreamsTest, WordsAndWhiteSpace) {
  Reader reader(" \t\r\n#BEGINDICT  \"key\"\t\"value\" tail\r\n\r\n  last", nullptr);
  GString word;
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "#BEGINDICT");
  EXPECT_EQ(reader->PeekUnit(), u' ') << "the unit ending a word is not consumed";
  reader->SkipBlank();
  EXPECT_EQ(reader->PeekUnit(), u'"');
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "\"key\"") << "a word takes quotes as they are";
  reader->SkipBlank();
  reader->SkipBlank();
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "\"value\"");
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "tail");
  reader->SkipBlank();
  EXPECT_EQ(reader->PeekUnit(), u'\r') << "skip-blank stops at a line end";
  reader->SkipAll();
  EXPECT_EQ(reader->PeekUnit(), u'l');
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "last");
  EXPECT_FALSE(reader->ReadWord(word)) << "end of input";
  EXPECT_TRUE(word.IsEmpty());
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->PeekUnit(), -1);
  EXPECT_EQ(reader->NextUnit(), -1);
  EXPECT_EQ(reader->NextUnit(), -1);
}

TEST_F(TextStreamsTest, WordsSplitOnDecodedUnitsOnly) {
  // U+0A0D and U+2009 carry the bytes of CR LF and of tab-space in UTF-16;
  // only decoded units separate words.
  const std::string bytes("\xFF\xFE" "a\0\x0D\x0A" "b\0 \0\x09\x20\x0A\0", 14);
  Reader reader(bytes, nullptr);
  GString word;
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(Units(word), u"a\u0A0Db");
  EXPECT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(Units(word), u"\u2009");
  EXPECT_FALSE(reader->ReadWord(word));
}

TEST_F(TextStreamsTest, QuotedStringsAndTheirEscapes) {
  struct Row {
    const char* name;
    std::string input;
    GQuotedResult result;
    std::u16string text;
    int32_t next;  // the unit after the read, -1 at the end
  };
  const Row rows[] = {
      {"plain", "\"abc\" x", GQuotedResult::kComplete, u"abc", u' '},
      {"empty", "\"\"", GQuotedResult::kComplete, u"", -1},
      {"escaped double quote", "\"a\\\"b\"", GQuotedResult::kComplete, u"a\"b", -1},
      {"escaped single quote", "\"\\'\"", GQuotedResult::kComplete, u"'", -1},
      {"escaped backslash", "\"C:\\\\Out\"", GQuotedResult::kComplete, u"C:\\Out", -1},
      {"line end", "\"a\\nb\"", GQuotedResult::kComplete, u"a\r\nb", -1},
      {"tab", "\"a\\tb\"", GQuotedResult::kComplete, u"a\tb", -1},
      {"other escape stays", "\"\\q\\N\\\\x\"", GQuotedResult::kComplete, u"\\q\\N\\x", -1},
      {"raw line ends and tabs stay", "\"a\r\nb\tc\nd\"", GQuotedResult::kComplete, u"a\r\nb\tc\nd", -1},
      {"unterminated", "\"abc", GQuotedResult::kUnterminated, u"abc", -1},
      {"backslash as the very last unit", "\"abc\\", GQuotedResult::kUnterminated, u"abc\\", -1},
      {"escaped quote then end", "\"abc\\\"", GQuotedResult::kUnterminated, u"abc\"", -1},
      {"not a quote", "x\"y\"", GQuotedResult::kNone, u"", u'x'},
      {"no skipping first", " \"y\"", GQuotedResult::kNone, u"", u' '},
      {"at the end", "", GQuotedResult::kNone, u"", -1},
      {"stops at the first unescaped quote", "\"a\"b\"", GQuotedResult::kComplete, u"a", u'b'},
  };
  for (const Row& row : rows) {
    Reader reader(row.input, GetUTF8Encoding());
    GString text = GString::FromUTF8("stale");
    EXPECT_EQ(static_cast<int>(reader->ReadQuoted(text)), static_cast<int>(row.result)) << row.name;
    EXPECT_EQ(Units(text), row.text) << row.name << ": " << Hex(Units(text));
    EXPECT_EQ(reader->PeekUnit(), row.next) << row.name;
  }
}

TEST_F(TextStreamsTest, RestOfLine) {
  struct Row {
    const char* name;
    const char* input;
    const char* line;
    int32_t next;
  };
  const Row rows[] = {
      {"CR LF", "abc\r\nX", "abc", u'X'},
      {"lone CR", "abc\rX", "abc", u'X'},
      {"lone LF", "abc\nX", "abc", u'X'},
      {"LF CR is two line ends", "abc\n\rX", "abc", u'\r'},
      {"CR CR", "\r\rX", "", u'\r'},
      {"no line end", "abc", "abc", -1},
      {"empty line", "\r\nX", "", u'X'},
  };
  for (const Row& row : rows) {
    Reader skip(row.input, nullptr);
    skip->SkipRestOfLine();
    EXPECT_EQ(skip->PeekUnit(), row.next) << row.name;
    Reader read(row.input, nullptr);
    GString line;
    EXPECT_TRUE(read->ReadRestOfLine(line)) << row.name;
    EXPECT_EQ(line.ToUTF8(), row.line) << row.name;
    EXPECT_EQ(read->PeekUnit(), row.next) << row.name;
  }
  Reader empty("", nullptr);
  GString line;
  EXPECT_FALSE(empty->ReadRestOfLine(line));
  empty->SkipRestOfLine();
  EXPECT_TRUE(empty->AtEnd());
}

TEST_F(TextStreamsTest, PeekAndNextUnit) {
  Reader reader("\xF0\x9F\x98\x80z", GetUTF8Encoding());
  EXPECT_EQ(reader->PeekUnit(), 0xD83D);
  EXPECT_EQ(reader->PeekUnit(), 0xD83D);
  EXPECT_EQ(reader->NextUnit(), 0xD83D);
  EXPECT_EQ(reader->PeekUnit(), 0xDE00);
  EXPECT_EQ(reader->NextUnit(), 0xDE00);
  EXPECT_EQ(reader->NextUnit(), u'z');
  EXPECT_TRUE(reader->AtEnd());
}

// ---------------------------------------------------------------------------
// Switching the encoding and byte operations

TEST_F(TextStreamsTest, SwitchingTheEncodingMidStream) {
  // A string file: the header is read as the platform encoding, the lines
  // after it in the encoding the header names.
  const std::string file = "StringTable enUS UTF8Encoding   // a long comment to cross the fetch\r\n"
                           "\tString\t1,\t\"caf\xC3\xA9\"\r\n";
  for (int32_t chunk : {16, 1024}) {
    Reader reader(file, nullptr, chunk);
    GString word;
    ASSERT_TRUE(reader->ReadWord(word));
    EXPECT_EQ(word.ToUTF8(), "StringTable");
    ASSERT_TRUE(reader->ReadWord(word));
    ASSERT_TRUE(reader->ReadWord(word));
    EXPECT_EQ(word.ToUTF8(), "UTF8Encoding");
    reader->SkipRestOfLine();
    reader->SetEncoding(GetUTF8Encoding());
    EXPECT_TRUE(GIsSameEncoding(reader->GetEncoding(), GetUTF8Encoding()));
    ASSERT_TRUE(reader->ReadWord(word));
    EXPECT_EQ(word.ToUTF8(), "String");
    ASSERT_TRUE(reader->ReadWord(word));
    reader->SkipBlank();
    GString text;
    EXPECT_EQ(static_cast<int>(reader->ReadQuoted(text)), static_cast<int>(GQuotedResult::kComplete));
    EXPECT_EQ(Units(text), u"caf\u00E9") << "chunk " << chunk;
  }
  // Without the switch the same bytes read differently.
  Reader unswitched(file, nullptr);
  unswitched->SkipRestOfLine();
  EXPECT_EQ(unswitched.Rest(), PlatformUnits("\tString\t1,\t\"caf\xC3\xA9\"\r\n"));
}

TEST_F(TextStreamsTest, SwitchingAfterAPeekAndBetweenByteOrders) {
  // A peeked unit is decoded again in the new encoding.
  Reader reader(std::string("ab" "c\0d\0", 6), GetWinAnsiEncoding());
  EXPECT_EQ(reader->NextUnit(), u'a');
  EXPECT_EQ(reader->NextUnit(), u'b');
  EXPECT_EQ(reader->PeekUnit(), u'c');
  reader->SetEncoding(GetUnicodeEncoding());
  EXPECT_FALSE(reader->IsBigEndian());
  EXPECT_EQ(reader.Rest(), u"cd");

  // A big-endian file stays big-endian when its header names Unicode.
  Reader big(std::string("\xFE\xFF\0a\0\n\0b", 8), nullptr);
  EXPECT_EQ(big->NextUnit(), u'a');
  big->SkipRestOfLine();
  big->SetEncoding(GetUnicodeEncoding());
  EXPECT_TRUE(big->IsBigEndian());
  EXPECT_EQ(big->NextUnit(), u'b');

  // A null encoding changes nothing.
  Reader same("xy", GetWinAnsiEncoding());
  EXPECT_EQ(same->NextUnit(), u'x');
  same->SetEncoding(nullptr);
  EXPECT_TRUE(GIsSameEncoding(same->GetEncoding(), GetWinAnsiEncoding()));
  EXPECT_EQ(same->NextUnit(), u'y');
}

TEST_F(TextStreamsTest, ByteOperationsMeetTheNextUnit) {
  Reader reader("\xEF\xBB\xBF" "abc defg hij", nullptr, 16);
  GString word;
  ASSERT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "abc");
  GBuffer raw;
  EXPECT_EQ(reader->Read(raw, 2), 2);
  EXPECT_EQ(Text(raw), " d");
  ASSERT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "efg");
  EXPECT_EQ(reader->PushBack(3), 3);
  ASSERT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "efg");

  reader->Mark();
  ASSERT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "hij");
  EXPECT_FALSE(reader->ReadWord(word));
  EXPECT_TRUE(reader->ResetToMark());
  ASSERT_TRUE(reader->ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "hij");

  // Skip works on bytes too; Rewind does nothing; there is no clone.
  Reader skipping("0123456789", nullptr);
  EXPECT_EQ(skipping->NextUnit(), u'0');
  EXPECT_EQ(skipping->Skip(3), 3);
  skipping->Rewind();
  EXPECT_EQ(skipping->NextUnit(), u'4');
  EXPECT_FALSE(skipping->Clone());
}

TEST_F(TextStreamsTest, MarkBetweenTheHalvesOfASurrogatePair) {
  Reader reader("\xF0\x9F\x98\x80xy", GetUTF8Encoding());
  EXPECT_EQ(reader->NextUnit(), 0xD83D);
  reader->Mark();
  EXPECT_EQ(reader->NextUnit(), 0xDE00);
  EXPECT_EQ(reader->NextUnit(), u'x');
  EXPECT_TRUE(reader->ResetToMark());
  EXPECT_EQ(reader.Rest(), u"\xDE00xy");
}

TEST_F(TextStreamsTest, OwnedInnerStreams) {
  // The whole chain goes with the text stream (the leak checker watches).
  auto bytes = std::make_shared<const GBuffer>("owned chain", 11);
  GBin2TextStream text(new GBufferedInStreamDecorator(new GMemoryInStream(bytes), 1024, true), nullptr, true);
  GString word;
  ASSERT_TRUE(text.ReadWord(word));
  EXPECT_EQ(word.ToUTF8(), "owned");
}

// ---------------------------------------------------------------------------
// GText2BinStream

TEST_F(TextStreamsTest, WriterBytes) {
  struct Row {
    const char* name;
    GEncoding* encoding;
    std::string bytes;
  };
  const Row rows[] = {
      {"Unicode", GetUnicodeEncoding(),
       std::string("\xFF\xFE" "a\0\xAC\x20\r\0\n\0\"\0\\\0\\\0\"\0", 18)},
      {"null is Unicode", nullptr, std::string("\xFF\xFE" "a\0\xAC\x20\r\0\n\0\"\0\\\0\\\0\"\0", 18)},
      {"UTF-8", GetUTF8Encoding(), "a\xE2\x82\xAC\r\n\"\\\\\""},
      {"WinAnsi", GetWinAnsiEncoding(), "a\x80\r\n\"\\\\\""},
      {"ASCII replaces what it lacks", GetASCIIEncoding(), "a@\r\n\"\\\\\""},
  };
  for (const Row& row : rows) {
    GMemoryOutStream out;
    {
      GText2BinStream text(&out, row.encoding);
      text.WriteText(GString::FromUTF8("a\xE2\x82\xAC"));
      text.NewLine();
      text.WriteQuoted(GString::FromUTF8("\\"));
      text.WriteText(GString());
      EXPECT_EQ(text.Seek(5), 0) << row.name;
      text.Rewind();
    }
    EXPECT_EQ(Text(out.GetBuffer()), row.bytes) << row.name;
  }
}

TEST_F(TextStreamsTest, WriterEscapesAsTheDictFormat) {
  GMemoryOutStream out;
  GText2BinStream text(&out, GetUTF8Encoding());
  text.WriteQuoted(GString::FromUTF8("a\"b\\c\td\r\ne\nf\rg\n\rh"));
  EXPECT_EQ(Text(out.GetBuffer()), "\"a\\\"b\\\\c\\td\\ne\\nf\\ng\\nh\"");
  text.Write(GBuffer("raw", 3));
  EXPECT_EQ(Text(out.GetBuffer()).substr(out.GetBuffer().Length() - 3), "raw");
}

TEST_F(TextStreamsTest, WriterCloseReachesTheFile) {
  const GPathName path = filestest::Child(filestest::TempFolder("writer"), "closed.txt");
  GFileOutStream file(path, true);
  GText2BinStream text(&file, GetUTF8Encoding());
  text.WriteText(GString::FromUTF8("done"));
  text.Close();
  EXPECT_EQ(filestest::ReadFile(path), "done");
  EXPECT_THROW(text.WriteText(GString::FromUTF8("late")), GSimpleException);
}

// ---------------------------------------------------------------------------
// Round trips through files

TEST_F(TextStreamsTest, RoundTripsThroughFiles) {
  struct Row {
    const char* name;
    GEncoding* writeWith;
    GEncoding* readWith;
    const char* word;   // UTF-8
    const char* value;  // UTF-8
  };
  const char* wide = "x \"q\" \\ \t caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\nnext";
  const char* latin = "x \"q\" \\ \t caf\xC3\xA9 \xE2\x82\xAC \xC5\x93\r\nnext";
  const Row rows[] = {
      {"Unicode", GetUnicodeEncoding(), GetUnicodeEncoding(), "W\xC3\xB6rd", wide},
      {"Unicode, detected", GetUnicodeEncoding(), nullptr, "W\xC3\xB6rd", wide},
      {"UTF-8", GetUTF8Encoding(), GetUTF8Encoding(), "W\xC3\xB6rd", wide},
      {"WinAnsi", GetWinAnsiEncoding(), GetWinAnsiEncoding(), "W\xC3\xB6rd", latin},
      {"platform, detected", GetPlatformEncoding(), nullptr, "Word", "plain \"text\" \\ end"},
  };
  const GPathName folder = filestest::TempFolder("roundtrip");
  int i = 0;
  for (const Row& row : rows) {
    const GPathName path = filestest::Child(folder, ("r" + std::to_string(i++) + ".txt").c_str());
    const GString word = GString::FromUTF8(row.word);
    const GString value = GString::FromUTF8(row.value);
    {
      GFileOutStream file(path, true);
      GText2BinStream text(&file, row.writeWith);
      text.WriteText(word);
      text.NewLine();
      text.WriteQuoted(value);
      text.WriteText(GString::FromUTF8(" \"second\""));
      text.NewLine();
    }
    GFileInStream file(path);
    GBufferedInStreamDecorator buffered(&file, 1024, false);
    GBin2TextStream text(&buffered, row.readWith);
    GString readWord;
    ASSERT_TRUE(text.ReadWord(readWord)) << row.name;
    EXPECT_EQ(readWord.ToUTF8(), row.word) << row.name;
    text.SkipRestOfLine();
    GString readValue;
    EXPECT_EQ(static_cast<int>(text.ReadQuoted(readValue)), static_cast<int>(GQuotedResult::kComplete)) << row.name;
    EXPECT_EQ(readValue.ToUTF8(), row.value) << row.name;
    text.SkipBlank();
    EXPECT_EQ(static_cast<int>(text.ReadQuoted(readValue)), static_cast<int>(GQuotedResult::kComplete)) << row.name;
    EXPECT_EQ(readValue.ToUTF8(), "second") << row.name;
    text.SkipRestOfLine();
    EXPECT_TRUE(text.AtEnd()) << row.name;
  }
}

TEST_F(TextStreamsTest, LineBreaksComeBackAsCRLF) {
  for (const char* value : {"a\nb", "a\rb", "a\r\nb", "a\n\rb"}) {
    GMemoryOutStream out;
    {
      GText2BinStream text(&out, GetUnicodeEncoding());
      text.WriteQuoted(GString::FromUTF8(value));
    }
    GMemoryInStream in(out.GetBuffer());
    GBin2TextStream text(&in, nullptr);
    GString read;
    EXPECT_EQ(static_cast<int>(text.ReadQuoted(read)), static_cast<int>(GQuotedResult::kComplete));
    EXPECT_EQ(read.ToUTF8(), "a\r\nb") << "value with " << (value[1] == '\n' ? "LF..." : "CR...");
  }
}

}  // namespace
