// The dict block: escaping on writing, unescaping and the block grammar on
// reading, round trips in several encodings, and dict lists.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "prefs/GDict.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"

namespace {

GString U8(const std::string& text) { return GString::FromUTF8(text); }

std::string Text(const GString& value) { return value.ToUTF8(); }

std::string KeyText(const GBuffer& key) { return std::string(reinterpret_cast<const char*>(key.Data()), key.Length()); }

std::map<std::string, std::string> Contents(const GPrefKeyTable& map) {
  std::map<std::string, std::string> contents;
  for (const auto& e : map) contents[KeyText(e.Key())] = Text(e.Value());
  return contents;
}

std::map<std::string, std::map<std::string, std::string>> Contents(const GPrefSectionTable& table) {
  std::map<std::string, std::map<std::string, std::string>> contents;
  for (const auto& e : table) contents[KeyText(e.Key())] = Contents(e.Value());
  return contents;
}

// UTF-16LE bytes of a UTF-8 text, without byte order mark.
GBuffer UTF16Bytes(const std::string& utf8) {
  GString text = U8(utf8);
  text.ToUnicode();
  return text.Buffer();
}

// Reads one dict block from UTF-8 source text (decoded as UTF-16, the way a
// pref file is).
template <class Map>
bool Parse(const std::string& source, Map& map) {
  const GBuffer bytes = UTF16Bytes(source);
  GMemoryInStream memory(bytes);
  GBin2TextStream in(&memory, GetUnicodeEncoding());
  return ReadDict(map, in);
}

// WriteDict through a text stream in `encoding`, then ReadDict back.
GBuffer WriteThroughStream(const GPrefKeyTable& map, GEncoding* encoding) {
  GMemoryOutStream bytes;
  {
    GText2BinStream out(&bytes, encoding);
    WriteDict(map, out);
  }
  return bytes.TakeBuffer();
}

bool ReadFromBytes(const GBuffer& bytes, GEncoding* encoding, GPrefKeyTable& map) {
  GMemoryInStream memory(bytes);
  GBufferedInStreamDecorator buffered(&memory, 1024, false);
  GBin2TextStream in(&buffered, encoding);
  return ReadDict(map, in);
}

std::string Block(const std::string& entries) { return "#BEGINDICT\r\n" + entries + "#ENDDICT\r\n"; }

TEST(Dict, EscapingFollowsTheTable) {
  struct Row {
    const char* name;
    std::string value;
    std::string written;
  };
  const Row rows[] = {
      {"backslash", "a\\b", "a\\\\b"},
      {"double quote", "say \"hi\"", "say \\\"hi\\\""},
      {"tab", "a\tb", "a\\tb"},
      {"CR", "a\rb", "a\\nb"},
      {"LF", "a\nb", "a\\nb"},
      {"CR LF counts once", "a\r\nb", "a\\nb"},
      {"LF CR counts once", "a\n\rb", "a\\nb"},
      {"CR CR is two line ends", "a\r\rb", "a\\n\\nb"},
      {"LF LF is two line ends", "a\n\nb", "a\\n\\nb"},
      {"CR LF LF", "a\r\n\nb", "a\\n\\nb"},
      {"CR LF CR LF", "a\r\n\r\nb", "a\\n\\nb"},
      {"LF CR LF: the pair first", "a\n\r\nb", "a\\n\\nb"},
      {"line end at the end", "a\r\n", "a\\n"},
      {"single quote stays", "it's", "it's"},
      {"backslash n stays two units", "\\n", "\\\\n"},
      {"non-ASCII stays", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    GPrefKeyTable map;
    map.Set(GBuffer("k"), U8(row.value));
    GString text;
    WriteDictToString(map, text);
    EXPECT_EQ(Text(text), Block("\"k\" \"" + row.written + "\"\r\n")) << row.name;
  }
}

TEST(Dict, KeysAreEscapedToo) {
  GPrefKeyTable map;
  map.Set(GBuffer("a\"b"), U8("x\\y"));
  GString text;
  WriteDictToString(map, text);
  EXPECT_EQ(Text(text), Block("\"a\\\"b\" \"x\\\\y\"\r\n"));
  GPrefKeyTable back;
  ASSERT_TRUE(Parse(Text(text), back));
  EXPECT_EQ(Contents(back), (std::map<std::string, std::string>{{"a\"b", "x\\y"}}));
}

TEST(Dict, UnescapingFollowsTheTable) {
  struct Row {
    const char* name;
    std::string quoted;  // between the value's quotes, as in the file
    std::string value;
  };
  const Row rows[] = {
      {"double quote", "\\\"", "\""},
      {"single quote", "\\'", "'"},
      {"backslash", "\\\\", "\\"},
      {"line end", "a\\nb", "a\r\nb"},
      {"tab", "\\t", "\t"},
      {"unknown letter", "\\q\\x", "\\q\\x"},
      {"backslash before a blank", "a\\ b", "a\\ b"},
      {"backslash before non-ASCII", "\\\xC3\xA9", "\\\xC3\xA9"},
      {"raw tab kept", "a\tb", "a\tb"},
      {"raw line end kept", "a\r\nb", "a\r\nb"},
      {"raw lone LF kept", "a\nb", "a\nb"},
      {"escaped backslash then n", "\\\\n", "\\n"},
  };
  for (const Row& row : rows) {
    GPrefKeyTable map;
    ASSERT_TRUE(Parse(Block("\"k\" \"" + row.quoted + "\"\r\n"), map)) << row.name;
    EXPECT_EQ(Contents(map), (std::map<std::string, std::string>{{"k", row.value}})) << row.name;
  }
}

TEST(Dict, WriteDictAndWriteDictToStringGiveTheSameText) {
  GPrefKeyTable map;
  for (int i = 0; i < 20; ++i)
    map.Set(GBuffer(("key" + std::to_string(i)).c_str()), U8("v\xC3\xA9\r\n\"" + std::to_string(i)));
  GString text;
  text.Append(GString("prefix:"));
  WriteDictToString(map, text);
  const GBuffer bytes = WriteThroughStream(map, GetUnicodeEncoding());
  ASSERT_GE(bytes.Length(), 2);
  EXPECT_EQ(bytes.Data()[0], 0xFF);
  EXPECT_EQ(bytes.Data()[1], 0xFE);
  EXPECT_EQ("prefix:" + Text(GString(bytes.Sub(2), GetUnicodeEncoding(), true)), Text(text))
      << "WriteDictToString appends";

  // Lines follow the table order.
  std::string expected = "prefix:#BEGINDICT\r\n";
  for (const auto& e : map) expected += "\"" + KeyText(e.Key()) + "\" \"" + Text(e.Value().Escape()) + "\"\r\n";
  expected += "#ENDDICT\r\n";
  EXPECT_EQ(Text(text), expected);
}

TEST(Dict, RoundTripsInEveryFileEncoding) {
  // Value as stored, value as read back: every line end comes back as CR LF.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"plain", "plain"},
      {"a\\b\\\\c", "a\\b\\\\c"},
      {"say \"hi\"", "say \"hi\""},
      {"it's", "it's"},
      {"tab\there", "tab\there"},
      {"cr\rlf\ncrlf\r\nlfcr\n\rend", "cr\r\nlf\r\ncrlf\r\nlfcr\r\nend"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"trailing backslash\\", "trailing backslash\\"},
      {"\\n literal", "\\n literal"},
      {"", ""},
      {"  blanks  ", "  blanks  "},
      {"#ENDDICT", "#ENDDICT"},
  };
  struct EncodingRow {
    const char* name;
    GEncoding* encoding;
    std::string nonASCII;  // characters the encoding has
  };
  const EncodingRow encodings[] = {
      {"Unicode", GetUnicodeEncoding(), "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"UTF-8", GetUTF8Encoding(), "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"WinAnsi", GetWinAnsiEncoding(), "\xC3\xA9\xC3\xBC\xE2\x82\xAC\xC3\x9F"},
      {"Mac Roman", GetMacRomanEncoding(), "\xC3\xA9\xC3\xBC\xC3\x9F\xE2\x80\xA0"},
  };
  for (const EncodingRow& enc : encodings) {
    GPrefKeyTable map;
    std::map<std::string, std::string> expected;
    int i = 0;
    for (const auto& v : values) {
      const std::string key = "k" + std::to_string(i++);
      map.Set(GBuffer(key.c_str()), U8(v.first + enc.nonASCII));
      expected[key] = v.second + enc.nonASCII;
    }
    const GBuffer bytes = WriteThroughStream(map, enc.encoding);
    GPrefKeyTable back;
    back.Set(GBuffer("stale"), GString("x"));
    ASSERT_TRUE(ReadFromBytes(bytes, enc.encoding, back)) << enc.name;
    EXPECT_EQ(Contents(back), expected) << enc.name;
  }
}

TEST(Dict, LineEndsAndTabsBeforeCombiningMarksRoundTrip) {
  // Text is precomposed whenever it is converted; the escape letters n and t
  // must not take up a mark that follows the line end or tab.
  struct Row {
    const char* name;
    std::string value;
    std::string read;  // line ends come back as CR LF
  };
  const Row rows[] = {
      {"CR LF, acute", "a\r\n\xCC\x81", "a\r\n\xCC\x81"},
      {"tab, acute", "a\t\xCC\x81", "a\t\xCC\x81"},
      {"LF, tilde", "\n\xCC\x83x", "\r\n\xCC\x83x"},
      {"LF CR, acute", "\n\r\xCC\x81", "\r\n\xCC\x81"},
      {"CR, acute", "\r\xCC\x81", "\r\n\xCC\x81"},
      {"tab, caron", "\t\xCC\x8C", "\t\xCC\x8C"},
      {"tab, dot above", "x\t\xCC\x87y", "x\t\xCC\x87y"},
      {"line end, dot below and acute", "\r\n\xCC\xA3\xCC\x81", "\r\n\xCC\xA3\xCC\x81"},
      {"two line ends, tilde", "\r\n\r\n\xCC\x83", "\r\n\r\n\xCC\x83"},
      {"line end before a plain letter", "a\r\nb", "a\r\nb"},
      {"backslash, acute", "\\\xCC\x81", "\\\xCC\x81"},
  };
  for (const Row& row : rows) {
    GPrefKeyTable map;
    map.Set(GBuffer("k"), U8(row.value));
    const std::map<std::string, std::string> expected{{"k", row.read}};

    // As a string (registry entries), read from its UTF-16 text.
    GString text;
    WriteDictToString(map, text);
    GPrefKeyTable back;
    ASSERT_TRUE(Parse(Text(text), back)) << row.name;
    EXPECT_EQ(Contents(back), expected) << row.name << ", from a string";

    // As UTF-8 bytes turned into a string again (job tickets).
    const GBuffer utf8 = text.Convert(GetUTF8Encoding());
    GPrefKeyTable fromUTF8;
    ASSERT_TRUE(Parse(Text(GString(utf8, GetUTF8Encoding(), false)), fromUTF8)) << row.name;
    EXPECT_EQ(Contents(fromUTF8), expected) << row.name << ", from UTF-8";

    // Through a stream in each encoding that has the marks.
    for (GEncoding* encoding : {GetUnicodeEncoding(), GetUTF8Encoding()}) {
      GPrefKeyTable fromStream;
      ASSERT_TRUE(ReadFromBytes(WriteThroughStream(map, encoding), encoding, fromStream)) << row.name;
      EXPECT_EQ(Contents(fromStream), expected) << row.name << ", through a stream";
    }
  }
}

TEST(Dict, TextKeysStayTextAndByteKeysBecomeASCII) {
  const std::string source = Block("\"n\xC3\xA9\" \"v\"\r\n");
  GDictTextMap text;
  ASSERT_TRUE(Parse(source, text));
  ASSERT_EQ(text.Count(), 1u);
  EXPECT_EQ(Text(text.begin()->Key()), "n\xC3\xA9");

  GPrefKeyTable bytes;
  ASSERT_TRUE(Parse(source, bytes));
  EXPECT_EQ(Contents(bytes), (std::map<std::string, std::string>{{"n@", "v"}}));

  GString written;
  WriteDictToString(text, written);
  EXPECT_EQ(Text(written), source);
}

TEST(Dict, ReaderGrammar) {
  using Entries = std::map<std::string, std::string>;
  struct Row {
    const char* name;
    std::string source;
    bool valid;
    Entries entries;
  };
  const Row rows[] = {
      {"as written", Block("\"UserName\" \"jdoe\"\r\n\"JobPath\" \"C:\\\\Temp\\\\job 1.pdf\"\r\n"), true,
       {{"UserName", "jdoe"}, {"JobPath", "C:\\Temp\\job 1.pdf"}}},
      {"no entries", "#BEGINDICT\r\n#ENDDICT\r\n", true, {}},
      {"no entries, no final line end", "#BEGINDICT\r\n#ENDDICT", true, {}},
      {"white space before the marker", " \t\r\n\r\n#BEGINDICT\r\n#ENDDICT\r\n", true, {}},
      {"lone LF and lone CR line ends", "#BEGINDICT\n\"a\" \"1\"\r\"b\" \"2\"\n#ENDDICT", true, {{"a", "1"}, {"b", "2"}}},
      {"blanks and tabs around the entry", "#BEGINDICT\r\n \t\"a\"\t \t\"1\"  \r\n#ENDDICT\r\n", true, {{"a", "1"}}},
      {"no blank between key and value", Block("\"a\"\"1\"\r\n"), true, {{"a", "1"}}},
      {"text after the value is ignored", Block("\"a\" \"1\" trailing \"x\" \"y\"\r\n"), true, {{"a", "1"}}},
      {"repeated key: the later value", Block("\"a\" \"1\"\r\n\"a\" \"2\"\r\n"), true, {{"a", "2"}}},
      {"end marker with text after it", "#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDDICT trailing\r\n", true, {{"a", "1"}}},
      {"a # line ends the block", "#BEGINDICT\r\n\"a\" \"1\"\r\n# note\r\n\"b\" \"2\"\r\n#ENDDICT\r\n", true,
       {{"a", "1"}}},
      {"another # word ends the block", "#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDPREFS\r\n", true, {{"a", "1"}}},
      {"a value spanning lines", Block("\"a\" \"one\r\ntwo\"\r\n"), true, {{"a", "one\r\ntwo"}}},
      {"empty key and value", Block("\"\" \"\"\r\n"), true, {{"", ""}}},
      {"empty input", "", false, {}},
      {"only blanks", " \r\n\t", false, {}},
      {"no begin marker", "\"a\" \"1\"\r\n#ENDDICT\r\n", false, {}},
      {"marker in lower case", "#begindict\r\n#ENDDICT\r\n", false, {}},
      {"longer marker", "#BEGINDICTS\r\n#ENDDICT\r\n", false, {}},
      {"value on the next line", Block("\"a\"\r\n\"1\"\r\n"), false, {}},
      {"key without value", Block("\"a\"\r\n"), false, {}},
      {"empty line between entries", "#BEGINDICT\r\n\"a\" \"1\"\r\n\r\n\"b\" \"2\"\r\n#ENDDICT\r\n", false,
       {{"a", "1"}}},
      {"missing end", "#BEGINDICT\r\n\"a\" \"1\"\r\n", false, {{"a", "1"}}},
      {"bare word in place of an entry", "#BEGINDICT\r\n\"a\" \"1\"\r\nb \"2\"\r\n#ENDDICT\r\n", false, {{"a", "1"}}},
      {"unquoted value", Block("\"a\" 1\r\n"), false, {}},
      {"unterminated key", "#BEGINDICT\r\n\"a", false, {}},
      {"unterminated value", "#BEGINDICT\r\n\"a\" \"1", false, {}},
      {"backslash as the last unit", "#BEGINDICT\r\n\"a\" \"1\\", false, {}},
      {"escaped closing quote", "#BEGINDICT\r\n\"a\" \"1\\\"\r\n#ENDDICT\r\n", false, {}},
  };
  for (const Row& row : rows) {
    GPrefKeyTable map;
    map.Set(GBuffer("stale"), GString("x"));
    EXPECT_EQ(Parse(row.source, map), row.valid) << row.name;
    EXPECT_EQ(Contents(map), row.entries) << row.name;
  }
}

TEST(Dict, ReadingStopsRightAfterTheBlock) {
  const std::string source = "#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDDICT\r\nnext line";
  const GBuffer bytes = UTF16Bytes(source);
  GMemoryInStream memory(bytes);
  GBin2TextStream in(&memory, GetUnicodeEncoding());
  GPrefKeyTable map;
  ASSERT_TRUE(ReadDict(map, in));
  GString rest;
  ASSERT_TRUE(in.ReadRestOfLine(rest));
  EXPECT_EQ(Text(rest), "next line");
}

// ---------------------------------------------------------------------------
// Dict lists

using Tables = std::map<std::string, std::map<std::string, std::string>>;

GDictListEnd ParseList(const std::string& source, GPrefSectionTable& table) {
  GDictBufferReader<GBuffer, GString> reader(table, GString("#BEGINPREFS"), GString("#ENDPREFS"));
  const GBuffer bytes = UTF16Bytes(source);
  GMemoryInStream memory(bytes);
  return ReadDictList(reader, memory, GetUnicodeEncoding());
}

const std::string kA = "\"A\"\r\n" + Block("\"a\" \"1\"\r\n");
const std::string kB = "\"B\"\r\n" + Block("\"b\" \"2\"\r\n");

TEST(DictList, Grammar) {
  struct Row {
    const char* name;
    std::string source;
    GDictListEnd ended;
    Tables tables;
  };
  constexpr GDictListEnd kProper = GDictListEnd::kProper;
  constexpr GDictListEnd kBroken = GDictListEnd::kBroken;
  const Row rows[] = {
      {"two dicts", "#BEGINPREFS\r\n\r\n" + kA + "\r\n" + kB + "\r\n#ENDPREFS\r\n", kProper,
       {{"A", {{"a", "1"}}}, {"B", {{"b", "2"}}}}},
      {"no dicts", "#BEGINPREFS\r\n#ENDPREFS\r\n", kProper, {}},
      {"no end marker", "#BEGINPREFS\r\n" + kA, kProper, {{"A", {{"a", "1"}}}}},
      {"only the begin marker", "#BEGINPREFS", kProper, {}},
      {"anything after the end marker", "#BEGINPREFS\r\n" + kA + "#ENDPREFS\r\n" + kB + "junk", kProper,
       {{"A", {{"a", "1"}}}}},
      {"the same name twice: the later dict", "#BEGINPREFS\r\n" + kA + "\"A\"\r\n" + Block("\"z\" \"9\"\r\n"), kProper,
       {{"A", {{"z", "9"}}}}},
      {"a damaged dict is dropped and ends the list",
       "#BEGINPREFS\r\n" + kA + "\"B\"\r\n#BEGINDICT\r\n\"b\"\r\n#ENDDICT\r\n" + "\"C\"\r\n" + Block(""), kBroken,
       {{"A", {{"a", "1"}}}}},
      {"a name without dict", "#BEGINPREFS\r\n" + kA + "\"B\"\r\n#ENDPREFS\r\n", kBroken, {{"A", {{"a", "1"}}}}},
      {"a # line in a dict: the rest is read as a name",
       "#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n# note\r\n\"b\" \"2\"\r\n#ENDDICT\r\n#ENDPREFS\r\n", kBroken,
       {{"A", {{"a", "1"}}}}},
      {"empty input", "", GDictListEnd::kBlank, {}},
      {"white space only", " \t\r\n\r\n", GDictListEnd::kBlank, {}},
      {"no begin marker", kA + "#ENDPREFS\r\n", kBroken, {}},
      {"wrong begin marker", "#BEGINDICT\r\n" + kA, kBroken, {}},
      {"a stray word between dicts", "#BEGINPREFS\r\n" + kA + "stray\r\n" + kB, kBroken, {{"A", {{"a", "1"}}}}},
      {"unterminated name", "#BEGINPREFS\r\n" + kA + "\"B", kBroken, {{"A", {{"a", "1"}}}}},
      {"cut off inside a value", "#BEGINPREFS\r\n" + kA + "\"B\"\r\n#BEGINDICT\r\n\"b\" \"2", kBroken,
       {{"A", {{"a", "1"}}}}},
      {"cut off after an entry", "#BEGINPREFS\r\n" + kA + "\"B\"\r\n#BEGINDICT\r\n\"b\" \"2\"\r\n", kBroken,
       {{"A", {{"a", "1"}}}}},
      {"a name in the marker's place", "#BEGINPREFS\r\n\"A\" " + Block("\"a\" \"1\"\r\n"), kProper,
       {{"A", {{"a", "1"}}}}},
  };
  for (const Row& row : rows) {
    GPrefSectionTable table;
    EXPECT_EQ(static_cast<int>(ParseList(row.source, table)), static_cast<int>(row.ended)) << row.name;
    EXPECT_EQ(Contents(table), row.tables) << row.name;
  }
}

// A reader whose slots differ from the standard ones: the list reader must
// go through them.
class LenientReader : public GDictBufferReader<GString, GString> {
 public:
  using GDictBufferReader::GDictBufferReader;
  void ConvertKey(const GString& text, GBuffer& key) const override {
    GString upper(text);
    upper.ToUpper();
    key = upper.ToASCII();
    ++converted;
  }
  bool IsBeginMarker(const GString& word) const override { return word == GString("<") || word == GString("<<"); }
  bool IsEndMarker(const GString& word) const override { return word == GString(">"); }
  mutable int converted = 0;
};

TEST(DictList, ReaderSlotsDecide) {
  GHashMap<GBuffer, GDictTextMap> table;
  LenientReader reader(table, GString("unused"), GString("unused"));
  const GBuffer bytes = UTF16Bytes("<<\r\n\"sec\"\r\n" + Block("\"K\xC3\xA9y\" \"v\"\r\n") + ">\r\n");
  GMemoryInStream memory(bytes);
  EXPECT_EQ(ReadDictList(reader, memory, GetUnicodeEncoding()), GDictListEnd::kProper);
  EXPECT_EQ(reader.converted, 1);
  ASSERT_EQ(table.Count(), 1u);
  const GDictTextMap* dict = table.Find("SEC");
  ASSERT_NE(dict, nullptr);
  ASSERT_EQ(dict->Count(), 1u);
  EXPECT_EQ(Text(dict->begin()->Key()), "K\xC3\xA9y") << "entry keys stay text";

  GHashMap<GBuffer, GDictTextMap> other;
  LenientReader strict(other, GString("<"), GString(">"));
  const GBuffer wrongEnd = UTF16Bytes("<\r\n\"a\"\r\n" + Block("") + "#ENDPREFS\r\n");
  GMemoryInStream memory2(wrongEnd);
  EXPECT_EQ(ReadDictList(strict, memory2, GetUnicodeEncoding()), GDictListEnd::kBroken) << "#ENDPREFS is not this reader's end";
  EXPECT_EQ(other.Count(), 1u);
}

TEST(DictList, StandardMarkersAreExactAndCaseSensitive) {
  GPrefSectionTable table;
  GDictBufferReader<GBuffer, GString> reader(table, GString("#BEGINPREFS"), GString("#ENDPREFS"));
  EXPECT_TRUE(reader.IsBeginMarker(GString("#BEGINPREFS")));
  EXPECT_FALSE(reader.IsBeginMarker(GString("#beginprefs")));
  EXPECT_FALSE(reader.IsBeginMarker(GString("#BEGINPREFS ")));
  EXPECT_TRUE(reader.IsEndMarker(U8("#ENDPREFS")));
  EXPECT_FALSE(reader.IsEndMarker(GString("#ENDPREF")));
  GBuffer key;
  reader.ConvertKey(U8("a\xC3\xA9"), key);
  EXPECT_EQ(KeyText(key), "a@");
}

TEST(DictList, DetectsTheEncodingWhenNoneIsGiven) {
  const std::string source = "#BEGINPREFS\r\n\"S\"\r\n" + Block("\"k\" \"\xC3\xA9\xE2\x82\xAC\"\r\n") + "#ENDPREFS\r\n";
  const Tables expected = {{"S", {{"k", "\xC3\xA9\xE2\x82\xAC"}}}};
  GBuffer le;
  le.AppendByte(0xFF);
  le.AppendByte(0xFE);
  le.Append(UTF16Bytes(source));
  GBuffer be;
  be.AppendByte(0xFE);
  be.AppendByte(0xFF);
  const GBuffer units = UTF16Bytes(source);
  for (int32_t i = 0; i + 1 < units.Length(); i += 2) {
    be.AppendByte(units.Data()[i + 1]);
    be.AppendByte(units.Data()[i]);
  }
  GBuffer utf8("\xEF\xBB\xBF");
  utf8.Append(GBuffer(source.c_str()));
  struct Row {
    const char* name;
    const GBuffer* bytes;
    GEncoding* encoding;
  };
  const Row rows[] = {
      {"FF FE, detected", &le, nullptr},       {"FE FF, detected", &be, nullptr},
      {"EF BB BF, detected", &utf8, nullptr},  {"FF FE, Unicode", &le, GetUnicodeEncoding()},
      {"FE FF, Unicode", &be, GetUnicodeEncoding()}, {"EF BB BF, UTF-8", &utf8, GetUTF8Encoding()},
  };
  for (const Row& row : rows) {
    GPrefSectionTable table;
    GDictBufferReader<GBuffer, GString> reader(table, GString("#BEGINPREFS"), GString("#ENDPREFS"));
    GMemoryInStream memory(*row.bytes);
    EXPECT_EQ(ReadDictList(reader, memory, row.encoding), GDictListEnd::kProper) << row.name;
    EXPECT_EQ(Contents(table), expected) << row.name;
  }
}

}  // namespace
