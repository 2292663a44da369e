// Pref files: the exact bytes written, encodings on disk, lenient reading of
// damaged files, the dirty rules of Save, and saving through a temporary
// file that leaves the old file whole when writing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cstdlib>

#include "errors/GException.h"
#include "platform/PWin32Api.h"
#include "platform/PWinTesting.h"
#include "prefs/GPrefDocument.h"
#include "prefs/GPrefFileModule.h"
#include "tests/support/ChildProcess.h"
#include "tests/unit/prefs/PrefsTestSupport.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"

namespace {

using prefstest::Child;
using prefstest::Entries;
using prefstest::Exists;
using prefstest::ReadBytes;
using prefstest::TempFolder;
using prefstest::UTF16BE;
using prefstest::UTF16LE;
using prefstest::WriteBytes;

using Tables = std::map<std::string, std::map<std::string, std::string>>;

GString U8(const std::string& text) { return GString::FromUTF8(text); }

std::string Text(const GString& value) { return value.ToUTF8(); }

std::string KeyText(const GBuffer& key) { return std::string(reinterpret_cast<const char*>(key.Data()), key.Length()); }

Tables Contents(const GPrefModule& module) {
  Tables contents;
  for (const auto& section : module.GetSectionTable()) {
    auto& keys = contents[KeyText(section.Key())];
    for (const auto& e : section.Value()) keys[KeyText(e.Key())] = Text(e.Value());
  }
  return contents;
}

// A module over a file with the given bytes.
std::unique_ptr<GPrefFileModule> LoadBytes(const GPathName& path, const std::string& bytes, GEncoding* encoding) {
  WriteBytes(path, bytes);
  return std::make_unique<GPrefFileModule>(path, encoding);
}

TEST(PrefFile, WorkedExampleBytes) {
  const GPathName path = Child(TempFolder("worked"), "Example.pref");
  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("General", "OutputFolder", U8("C:\\Out"));
  module.SetValue("General", "Note", U8("say \"hi\"\nbye"));
  module.Save();

  std::map<std::string, std::string> lines = {{"OutputFolder", "\"OutputFolder\" \"C:\\\\Out\"\r\n"},
                                              {"Note", "\"Note\" \"say \\\"hi\\\"\\nbye\"\r\n"}};
  GBufferList order;
  module.GetKeys("General", order);
  ASSERT_EQ(order.size(), 2u);
  std::string text = "#BEGINPREFS\r\n\r\n\"General\"\r\n#BEGINDICT\r\n";
  for (const GBuffer& key : order) text += lines[KeyText(key)];
  text += "#ENDDICT\r\n\r\n#ENDPREFS\r\n";
  EXPECT_EQ(ReadBytes(path), UTF16LE(text, true));
  EXPECT_FALSE(module.IsDirty());

  GPrefFileModule back(path, GetUnicodeEncoding());
  EXPECT_EQ(Contents(back), (Tables{{"General", {{"OutputFolder", "C:\\Out"}, {"Note", "say \"hi\"\r\nbye"}}}}));
}

TEST(PrefFile, SectionsWithoutKeysAreNotWritten) {
  const GPathName path = Child(TempFolder("empty"), "Empty.pref");
  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("Emptied", "K", "v");
  module.RemoveValue("Emptied", "K");
  module.Save();
  EXPECT_EQ(ReadBytes(path), UTF16LE("#BEGINPREFS\r\n\r\n#ENDPREFS\r\n", true));

  module.SetValue("A", "k", "1");
  module.SetValue("B", "k", "2");
  module.RemoveValue("A", "k");
  module.Save();
  EXPECT_EQ(ReadBytes(path),
            UTF16LE("#BEGINPREFS\r\n\r\n\"B\"\r\n#BEGINDICT\r\n\"k\" \"2\"\r\n#ENDDICT\r\n\r\n#ENDPREFS\r\n", true));
}

TEST(PrefFile, RoundTripsInEveryEncoding) {
  struct EncodingRow {
    const char* name;
    GEncoding* encoding;
    std::string nonASCII;
    std::string mark;  // what the file starts with
  };
  const EncodingRow encodings[] = {
      {"Unicode", GetUnicodeEncoding(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC", "\xFF\xFE#\0"},
      {"UTF-8", GetUTF8Encoding(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC", "#BEGINPREFS"},
      {"WinAnsi", GetWinAnsiEncoding(), "\xC3\xA9\xC3\xBC\xE2\x82\xAC\xC2\xA9", "#BEGINPREFS"},
  };
  const std::vector<std::pair<std::string, std::string>> values = {
      {"C:\\Out\\", "C:\\Out\\"},
      {"say \"hi\"", "say \"hi\""},
      {"'single'", "'single'"},
      {"tab\tx", "tab\tx"},
      {"cr\rlf\ncrlf\r\nlfcr\n\rlflf\n\nend", "cr\r\nlf\r\ncrlf\r\nlfcr\r\nlflf\r\n\r\nend"},
      {"\\n\\t\\q", "\\n\\t\\q"},
      {"", ""},
      {" #ENDPREFS ", " #ENDPREFS "},
  };
  for (const EncodingRow& enc : encodings) {
    const GPathName path = Child(TempFolder("roundtrip"), "RoundTrip.pref");
    Tables expected;
    GString document;  // as the writing module's table order gives it
    {
      GPrefFileModule module(path, enc.encoding);
      int i = 0;
      for (const char* section : {"General", "Sec \"q\" \\ x", "#BEGINDICT"}) {
        for (const auto& v : values) {
          const std::string key = "key " + std::to_string(i++) + " \"\\";
          module.SetValue(section, GBuffer(key.c_str()), U8(v.first + enc.nonASCII));
          expected[section][key] = v.second + enc.nonASCII;
        }
      }
      module.Save();
      WritePrefDocument(module.GetSectionTable(), document);
    }
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.substr(0, enc.mark.size()), enc.mark) << enc.name;
    GPrefFileModule back(path, enc.encoding);
    EXPECT_EQ(Contents(back), expected) << enc.name;
    EXPECT_FALSE(back.IsDirty()) << enc.name;

    // The same document in every encoding: the file is the text's bytes.
    GBuffer encoded = document.Convert(enc.encoding);
    std::string expectedBytes(reinterpret_cast<const char*>(encoded.Data()), encoded.Length());
    if (GIsUnicodeEncoding(enc.encoding)) expectedBytes = "\xFF\xFE" + expectedBytes;
    EXPECT_EQ(bytes, expectedBytes) << enc.name;
  }
}

TEST(PrefFile, EncodingsOnReading) {
  const std::string doc = "#BEGINPREFS\r\n\"S\"\r\n#BEGINDICT\r\n\"k\" \"\xC3\xA9\xE2\x82\xAC\"\r\n#ENDDICT\r\n#ENDPREFS\r\n";
  const std::string asciiDoc = "#BEGINPREFS\r\n\"S\"\r\n#BEGINDICT\r\n\"k\" \"plain\"\r\n#ENDDICT\r\n#ENDPREFS\r\n";
  const Tables full = {{"S", {{"k", "\xC3\xA9\xE2\x82\xAC"}}}};
  struct Row {
    const char* name;
    std::string bytes;
    GEncoding* encoding;
    Tables expected;
  };
  const Row rows[] = {
      {"Unicode, FF FE", UTF16LE(doc, true), GetUnicodeEncoding(), full},
      {"Unicode, FE FF switches to big-endian", UTF16BE(doc, true), GetUnicodeEncoding(), full},
      {"Unicode without mark is little-endian", UTF16LE(doc, false), GetUnicodeEncoding(), full},
      {"UTF-8 with EF BB BF", "\xEF\xBB\xBF" + doc, GetUTF8Encoding(), full},
      {"UTF-8 without mark", doc, GetUTF8Encoding(), full},
      {"detected FF FE", UTF16LE(doc, true), nullptr, full},
      {"detected FE FF", UTF16BE(doc, true), nullptr, full},
      {"detected EF BB BF", "\xEF\xBB\xBF" + doc, nullptr, full},
      {"no mark, no encoding: the platform encoding", asciiDoc, nullptr, {{"S", {{"k", "plain"}}}}},
      {"UTF-16 read as UTF-8 is no document", UTF16LE(doc, true), GetUTF8Encoding(), {}},
  };
  for (const Row& row : rows) {
    const GPathName path = Child(TempFolder("encodings"), "Read.pref");
    auto module = LoadBytes(path, row.bytes, row.encoding);
    EXPECT_EQ(Contents(*module), row.expected) << row.name;
  }
}

TEST(PrefFile, DamagedFilesLoadWhatTheRulesSay) {
  const std::string a = "\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDDICT\r\n";
  const std::string b = "\"B\"\r\n#BEGINDICT\r\n\"b\" \"2\"\r\n#ENDDICT\r\n";
  struct Row {
    const char* name;
    std::string text;
    Tables expected;
    bool whole;  // read to its end: a save may replace it
  };
  const Row rows[] = {
      {"empty file", "", {}, true},
      {"only #BEGINPREFS", "#BEGINPREFS", {}, true},
      {"no #BEGINPREFS", a + "#ENDPREFS\r\n", {}, false},
      {"#BEGINPREFS in lower case", "#beginprefs\r\n" + a, {}, false},
      {"text before #BEGINPREFS", "x #BEGINPREFS\r\n" + a, {}, false},
      {"white space before #BEGINPREFS", " \t\r\n#BEGINPREFS\r\n" + a, {{"A", {{"a", "1"}}}}, true},
      {"missing #ENDPREFS", "#BEGINPREFS\r\n" + a + "\r\n" + b, {{"A", {{"a", "1"}}}, {"B", {{"b", "2"}}}}, true},
      {"anything after #ENDPREFS", "#BEGINPREFS\r\n" + a + "#ENDPREFS\r\n" + b + "\"unterminated", {{"A", {{"a", "1"}}}}, true},
      {"the same section twice", "#BEGINPREFS\r\n" + a + "\"A\"\r\n#BEGINDICT\r\n\"z\" \"9\"\r\n#ENDDICT\r\n",
       {{"A", {{"z", "9"}}}}, true},
      {"a damaged section ends the file",
       "#BEGINPREFS\r\n" + a + "\"B\"\r\n#BEGINDICT\r\n\"b\"\r\n\"2\"\r\n#ENDDICT\r\n" + a, {{"A", {{"a", "1"}}}}, false},
      {"a section without #BEGINDICT", "#BEGINPREFS\r\n" + a + "\"B\"\r\n\"b\" \"2\"\r\n", {{"A", {{"a", "1"}}}}, false},
      {"a stray word between sections", "#BEGINPREFS\r\n" + a + "stray\r\n" + b, {{"A", {{"a", "1"}}}}, false},
      {"an unterminated value", "#BEGINPREFS\r\n" + a + "\"B\"\r\n#BEGINDICT\r\n\"b\" \"2\r\n#ENDDICT\r\n#ENDPREFS",
       {{"A", {{"a", "1"}}}}, false},
      {"a backslash as the last unit", "#BEGINPREFS\r\n" + a + "\"B\"\r\n#BEGINDICT\r\n\"b\" \"\\", {{"A", {{"a", "1"}}}}, false},
      {"an empty line between entries", "#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n\r\n\"c\" \"3\"\r\n#ENDDICT\r\n" + b,
       {}, false},
      {"an empty line before #ENDDICT", "#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n\r\n#ENDDICT\r\n" + b,
       {{"A", {{"a", "1"}}}, {"B", {{"b", "2"}}}}, true},
      {"a # line inside a section ends it: #ENDDICT is a stray word",
       "#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n# note\r\n#ENDDICT\r\n#ENDPREFS\r\n",
       {{"A", {{"a", "1"}}}}, false},
      {"a section named with escapes", "#BEGINPREFS\r\n\"x\\\"y\\\\z\\q\"\r\n#BEGINDICT\r\n\"k\" \"v\"\r\n#ENDDICT\r\n",
       {{"x\"y\\z\\q", {{"k", "v"}}}}, true},
      {"a zero unit in a value", "#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1" + std::string(1, '\0') + "\"\r\n#ENDDICT\r\n",
       {{"A", {{"a", std::string("1\0", 2)}}}}, true},
  };
  for (const Row& row : rows) {
    const GPathName path = Child(TempFolder("damaged"), "Damaged.pref");
    auto module = LoadBytes(path, UTF16LE(row.text, true), GetUnicodeEncoding());
    EXPECT_EQ(Contents(*module), row.expected) << row.name;
    EXPECT_FALSE(module->IsDirty()) << row.name;
    EXPECT_NO_THROW(module->Load()) << row.name << ": damaged text is no error";
    EXPECT_EQ(module->HasUnreadContent(), !row.whole) << row.name;

    // A file read only in part is never saved over: that would throw away
    // everything after the damage.
    const std::string before = ReadBytes(path);
    module->SetValue("New", "k", "v");
    if (row.whole) {
      EXPECT_NO_THROW(module->Save()) << row.name;
      GPrefFileModule back(path, GetUnicodeEncoding());
      EXPECT_EQ(Text(back.GetValue("New", "k")), "v") << row.name;
      continue;
    }
    try {
      module->Save();
      ADD_FAILURE() << row.name << ": saved over a damaged file";
    } catch (const GException& e) {
      EXPECT_EQ(e.GetErrorCode(), 40056u) << row.name;
      EXPECT_TRUE(e.HasContext()) << row.name << ": the error names the file";
    }
    EXPECT_EQ(ReadBytes(path), before) << row.name << ": the file is untouched";
    EXPECT_TRUE(module->IsDirty()) << row.name;
    // Another file may be written with what was read.
    const GPathName copy = Child(path.GetParent(), "Copy.pref");
    EXPECT_NO_THROW(module->SaveAs(copy)) << row.name;
  }
}

// Every prefix of a document and every single-unit corruption of it loads
// without failing, and whatever it gives is what the document holds.
TEST(PrefFile, CutAndCorruptedFilesNeverFail) {
  GPrefMemoryModule source;
  source.SetValue("General", "Path", U8("C:\\a \"b\"\r\nc\td\xC3\xA9"));
  source.SetValue("General", "Empty", GString());
  source.SetValue("Second \"one\"", "k", U8("\xF0\x9F\x98\x80"));
  const Tables original = Contents(source);
  const GBuffer full = EncodePrefDocument(source.GetSectionTable(), GetUnicodeEncoding());
  const std::string bytes(reinterpret_cast<const char*>(full.Data()), full.Length());

  auto isPartOfOriginal = [&original](const Tables& loaded) {
    for (const auto& section : loaded) {
      auto found = original.find(section.first);
      if (found == original.end()) return false;
      for (const auto& e : section.second) {
        auto value = found->second.find(e.first);
        if (value == found->second.end() || value->second != e.second) return false;
      }
    }
    return true;
  };

  const GPathName folder = TempFolder("cut");
  const GPathName path = Child(folder, "Cut.pref");
  GPrefFileModule module(path, GetUnicodeEncoding());
  for (size_t length = 0; length <= bytes.size(); ++length) {
    WriteBytes(path, bytes.substr(0, length));
    ASSERT_NO_THROW(module.Load()) << "prefix of " << length << " bytes";
    EXPECT_TRUE(isPartOfOriginal(Contents(module))) << "prefix of " << length << " bytes";
    if (length == bytes.size()) {
      EXPECT_EQ(Contents(module), original);
    }
  }
  // Units that steer the reader, and units that are not text.
  const char16_t replacements[] = {u'"', u'\\', u'#', u'\r', u' ', 0, 0xD800, 0xDC00, 0xFFFF};
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    for (char16_t unit : replacements) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(unit & 0xFF);
      changed[at + 1] = static_cast<char>(unit >> 8);
      WriteBytes(path, changed);
      ASSERT_NO_THROW(module.Load()) << "unit " << at / 2 << " replaced by " << static_cast<int>(unit);
    }
  }
}

TEST(PrefFile, MissingAndUnreadableFiles) {
  const GPathName folder = TempFolder("missing");
  const GPathName missing = Child(folder, "Missing.pref");
  GPrefFileModule module(missing, GetUnicodeEncoding());
  EXPECT_TRUE(module.GetSectionTable().IsEmpty());
  EXPECT_FALSE(module.IsDirty());
  module.Load();
  EXPECT_FALSE(Exists(missing)) << "loading creates nothing";

  // A file someone holds without sharing cannot be read: the constructor
  // swallows the error, Load reports it.
  const GPathName locked = Child(folder, "Locked.pref");
  WriteBytes(locked, UTF16LE("#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDDICT\r\n", true));
  {
    GString native;
    locked.GetLongNativePath(native);
    HANDLE exclusive = CreateFileW(PWinWide(native.UTF16()), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    GPrefFileModule unreadable(locked, GetUnicodeEncoding());
    EXPECT_TRUE(unreadable.GetSectionTable().IsEmpty());
    try {
      unreadable.Load();
      ADD_FAILURE() << "Load of a locked file did not fail";
    } catch (const PWin32SystemException& e) {
      EXPECT_EQ(e.GetWin32ErrorCode(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(exclusive);
    unreadable.Load();
    EXPECT_EQ(Contents(unreadable), (Tables{{"A", {{"a", "1"}}}}));
  }

  GPrefFileModule relative(GPathName("relative/file.pref"), GetUnicodeEncoding());
  EXPECT_TRUE(relative.GetSectionTable().IsEmpty());
  EXPECT_THROW(relative.Load(), GException);
  relative.SetValue("S", "k", "v");
  EXPECT_THROW(relative.Save(), GException);
  EXPECT_TRUE(relative.IsDirty()) << "a failed save keeps the changes unsaved";
}

TEST(PrefFile, SaveWritesOnlyWhenDirtyAndTheDestructorNeverSaves) {
  const GPathName folder = TempFolder("dirty");
  const GPathName path = Child(folder, "Dirty.pref");
  {
    GPrefFileModule module(path, GetUnicodeEncoding());
    module.SetValue("S", "k", "v");
  }
  EXPECT_FALSE(Exists(path)) << "the destructor does not save";

  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("S", "k", "v");
  module.Flush();
  ASSERT_TRUE(Exists(path));
  prefstest::Remove(path);
  module.Save();
  module.Flush();
  EXPECT_FALSE(Exists(path)) << "saving twice without changes writes the file once";

  module.SetValue("S", "k", "w");
  module.Save();
  EXPECT_TRUE(Exists(path));

  // Reload picks up the file as it is now and forgets unsaved changes.
  WriteBytes(path, UTF16LE("#BEGINPREFS\r\n\"T\"\r\n#BEGINDICT\r\n\"x\" \"y\"\r\n#ENDDICT\r\n", true));
  module.SetValue("S", "unsaved", "u");
  module.Reload();
  EXPECT_EQ(Contents(module), (Tables{{"T", {{"x", "y"}}}}));
  EXPECT_FALSE(module.IsDirty());
}

TEST(PrefFile, SaveAsWritesTheNewPathEvenWhenClean) {
  const GPathName folder = TempFolder("saveas");
  const GPathName first = Child(folder, "First.pref");
  const GPathName second = Child(folder, "sub/dir/Second.pref");
  GPrefFileModule module(first, GetUnicodeEncoding());
  module.SetValue("S", "k", "v");
  module.Save();
  ASSERT_FALSE(module.IsDirty());
  module.SaveAs(second);
  EXPECT_EQ(Text(module.GetPath().GetText()), Text(second.GetText()));
  EXPECT_FALSE(module.IsDirty());
  EXPECT_EQ(ReadBytes(second), ReadBytes(first)) << "missing folders are created";
  EXPECT_EQ(Entries(Child(folder, "sub/dir")), std::vector<std::string>{"Second.pref"});
}

TEST(PrefFile, SavingLeavesNoTemporaryFile) {
  const GPathName folder = TempFolder("notemp");
  const GPathName path = Child(folder, "Plain.pref");
  GPrefFileModule module(path, GetUnicodeEncoding());
  for (int round = 0; round < 3; ++round) {
    module.SetValue("S", "round", GString::FromInt(round));
    module.Save();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"Plain.pref"}) << "round " << round;
  }
  GPrefFileModule back(path, GetUnicodeEncoding());
  EXPECT_EQ(Contents(back), (Tables{{"S", {{"round", "2"}}}}));

  const GPathName temp = GetPrefFileTemporaryPath(path);
  EXPECT_TRUE(temp.GetParent() == path.GetParent()) << "the temporary file lies beside the pref file";
  EXPECT_FALSE(temp == path);
}

// When the system will not replace the file (here: someone holds it open
// without allowing it to be deleted), the file is rewritten in place.
TEST(PrefFile, RefusedReplacementFallsBackToWritingInPlace) {
  const GPathName folder = TempFolder("refused");
  const GPathName path = Child(folder, "Held.pref");
  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("S", "k", "old");
  module.Save();

  module.SetValue("S", "k", "new");
  {
    prefstest::HoldWithoutDeleteSharing holder(path);
    ASSERT_TRUE(holder.IsOpen());
    module.Save();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"Held.pref"}) << "the temporary file is gone";
  }
  EXPECT_FALSE(module.IsDirty());
  GPrefFileModule back(path, GetUnicodeEncoding());
  EXPECT_EQ(Contents(back), (Tables{{"S", {{"k", "new"}}}}));
}

#ifdef PWIN_TEST_HOOKS
// A write that fails half-way (a full disk, a dying device) must not cost
// the old file: the new document goes to a temporary file first.
TEST(PrefFile, FailedWriteLeavesTheOldFileWhole) {
  struct Row {
    const char* name;
    DWORD error;
  };
  for (const Row& row : {Row{"disk full", ERROR_DISK_FULL}, Row{"handle disk full", ERROR_HANDLE_DISK_FULL},
                         Row{"access denied while writing", ERROR_ACCESS_DENIED}}) {
    const GPathName folder = TempFolder("failedwrite");
    const GPathName path = Child(folder, "Registry.prefs");
    GPrefFileModule module(path, GetUnicodeEncoding());
    for (int i = 0; i < 50; ++i)
      module.SetValue("DivizarAzuvoviduRegistry", GBuffer(("Connector " + std::to_string(i)).c_str()), U8("entry"));
    module.Save();
    const std::string before = ReadBytes(path);

    module.SetValue("DivizarAzuvoviduRegistry", "Connector 0", U8("changed"));
    PWinTestFailNextWrites(1, row.error);
    try {
      module.Save();
      ADD_FAILURE() << row.name << ": the failure was not reported";
    } catch (const PWin32SystemException& e) {
      EXPECT_EQ(e.GetWin32ErrorCode(), row.error) << row.name;
    }
    PWinTestFailNextWrites(0, 0);
    EXPECT_EQ(ReadBytes(path), before) << row.name << ": the old file is intact";
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"Registry.prefs"}) << row.name << ": no temporary file";
    EXPECT_TRUE(module.IsDirty()) << row.name;

    module.Save();
    GPrefFileModule back(path, GetUnicodeEncoding());
    EXPECT_EQ(Text(back.GetValue("DivizarAzuvoviduRegistry", "Connector 0")), "changed") << row.name;
    EXPECT_EQ(back.GetSectionTable().Find("DivizarAzuvoviduRegistry")->Count(), 50u) << row.name;
  }
}
#endif

const char kLeftoverVariable[] = "GFW_PREF_LEFTOVER_FILE";

// The child of LeftoversOfEndedSavesAreRemoved: a save caught part-way. It
// writes its temporary file for the pref file it is given, as a save does
// first, and then waits to be killed.
TEST(PrefFileChild, StopsInTheMiddleOfASave) {
  const char* file = std::getenv(kLeftoverVariable);
  if (file == nullptr) GTEST_SKIP() << "runs only as the child of PrefFile.LeftoversOfEndedSavesAreRemoved";
  const GPathName path(U8(file));
  WriteBytes(GetPrefFileTemporaryPath(path), UTF16LE("#BEGINPREFS\r\n\"half", true));
  for (int i = 0; i < 600; ++i) Sleep(100);
}

// A save killed part-way leaves "<name>.<process id>.tmp". The next save
// removes the leftovers of processes that are gone, leaves those of
// running processes (their saves are under way) and every other name.
TEST(PrefFile, LeftoversOfEndedSavesAreRemoved) {
  const GPathName folder = TempFolder("leftovers");
  const GPathName path = Child(folder, "Plain.pref");
  const std::vector<std::string> others = {"Plain.pref.tmp", "Plain.pref.12ab.tmp", "Plain.pref.99999999999.tmp",
                                           "Other.pref.1.tmp", "Plain.pref.1.tmpx", "Plain.pref.1"};
  for (const std::string& name : others) WriteBytes(Child(folder, name.c_str()), "x");

  gfwtest::ChildProcess saver;
  ASSERT_TRUE(saver.SpawnSelf("PrefFileChild.StopsInTheMiddleOfASave", {{kLeftoverVariable, Text(path.GetText())}}));
  std::string leftover;
  for (int i = 0; i < 200 && leftover.empty(); ++i) {
    for (const std::string& name : Entries(folder)) {
      if (name.size() > 15 && name.compare(0, 11, "Plain.pref.") == 0 &&
          std::find(others.begin(), others.end(), name) == others.end())
        leftover = name;
    }
    if (leftover.empty()) Sleep(50);
  }
  ASSERT_FALSE(leftover.empty()) << "the child wrote no temporary file";

  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("S", "k", "1");
  module.Save();
  EXPECT_TRUE(Exists(Child(folder, leftover.c_str()))) << "the temporary file of a running save was removed";

  saver.Kill();
  module.SetValue("S", "k", "2");
  module.Save();
  std::vector<std::string> expected = others;
  expected.push_back("Plain.pref");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(folder), expected) << "the leftover " << leftover << " of the killed save stays";
  GPrefFileModule back(path, GetUnicodeEncoding());
  EXPECT_EQ(Contents(back), (Tables{{"S", {{"k", "2"}}}}));
}

// Replacing the file through a temporary file must not cost the file its
// attributes: a hidden pref file stays hidden, as with a write in place.
TEST(PrefFile, ASaveKeepsTheFilesAttributes) {
  const GPathName folder = TempFolder("attributes");
  const std::string document = UTF16LE("#BEGINPREFS\r\n#ENDPREFS\r\n", true);
  // Windows hides a file by its attribute. The Linux layer hides names with
  // a leading dot and refuses the bit for others: there the dotted name is
  // used (Wine would call it hidden whatever the attribute).
  GPathName path;
  GString native;
  for (const char* name : {"Hidden.pref", ".Hidden.pref"}) {
    path = Child(folder, name);
    WriteBytes(path, document);
    path.GetLongNativePath(native);
    const DWORD plain = GetFileAttributesW(PWinWide(native.UTF16()));
    ASSERT_NE(plain, INVALID_FILE_ATTRIBUTES) << name;
    if (SetFileAttributesW(PWinWide(native.UTF16()), (plain | FILE_ATTRIBUTE_HIDDEN) & ~FILE_ATTRIBUTE_NORMAL))
      break;
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << name;
  }
  const DWORD before = GetFileAttributesW(PWinWide(native.UTF16()));
  ASSERT_TRUE(before & FILE_ATTRIBUTE_HIDDEN);

  GPrefFileModule module(path, GetUnicodeEncoding());
  module.SetValue("S", "k", "2");
  module.Save();
  const DWORD after = GetFileAttributesW(PWinWide(native.UTF16()));
  EXPECT_EQ(after & ~FILE_ATTRIBUTE_ARCHIVE, before & ~FILE_ATTRIBUTE_ARCHIVE)
      << std::hex << "before 0x" << before << ", after 0x" << after;
  GPrefFileModule back(path, GetUnicodeEncoding());
  EXPECT_EQ(Contents(back), (Tables{{"S", {{"k", "2"}}}}));
}

TEST(PrefMemoryModule, ReadsADocumentInTheStringsOwnEncoding) {
  const std::string doc =
      "#BEGINPREFS\r\n\r\n\"Project\"\r\n#BEGINDICT\r\n\"Name\" \"Caf\xC3\xA9\"\r\n\"Lines\" \"a\\nb\"\r\n#ENDDICT\r\n"
      "\r\n#ENDPREFS\r\n";
  const Tables expected = {{"Project", {{"Name", "Caf\xC3\xA9"}, {"Lines", "a\r\nb"}}}};
  const GString utf16 = U8(doc);
  const GString utf8(reinterpret_cast<const uint8_t*>(doc.data()), static_cast<int32_t>(doc.size()), GetUTF8Encoding(),
                     true);
  const GBuffer ansiBytes = utf16.Convert(GetWinAnsiEncoding());
  const GString ansi(ansiBytes, GetWinAnsiEncoding(), true);
  struct Row {
    const char* name;
    const GString* text;
  };
  for (const Row& row : {Row{"UTF-16", &utf16}, Row{"UTF-8", &utf8}, Row{"WinAnsi", &ansi}}) {
    GPrefMemoryModule module(*row.text);
    EXPECT_EQ(Contents(module), expected) << row.name;
    EXPECT_FALSE(module.IsDirty()) << row.name;
    module.SetValue("Project", "Name", "changed");
    module.Load();
    EXPECT_EQ(Text(module.GetValue("Project", "Name")), "Caf\xC3\xA9") << row.name << ": the text is the stored copy";
  }
  GPrefMemoryModule damaged(GString("#BEGINPREFS\r\n\"A\"\r\n#BEGINDICT\r\n\"a\" \"1\"\r\n#ENDDICT\r\nstray"));
  EXPECT_EQ(Contents(damaged), (Tables{{"A", {{"a", "1"}}}}));
  GPrefMemoryModule notADocument(GString("just text"));
  EXPECT_TRUE(notADocument.GetSectionTable().IsEmpty());
}

}  // namespace
