// Log settings: defaults, the switches and their boolean words, the pair a
// category starts from, the settings file's place and encodings; and the log
// that the switches turn on.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GLog.h"
#include "prefs/GLogSettings.h"
#include "tests/unit/prefs/PrefsTestSupport.h"
#include "text/GEncoding.h"

namespace {

using prefstest::Child;
using prefstest::Exists;
using prefstest::ReadBytes;
using prefstest::Remove;
using prefstest::TempFolder;
using prefstest::UTF16LE;
using prefstest::WriteBytes;

std::string Bytes(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::string PlatformBytes(const std::string& utf8) { return Bytes(GString::FromUTF8(utf8).Convert(GetPlatformEncoding())); }

// A settings document: sections of (key, value) lines, CR LF line ends.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::string Document(const std::vector<Section>& sections) {
  std::string text = "#BEGINPREFS\r\n";
  for (const Section& section : sections) {
    text += "\r\n\"" + section.name + "\"\r\n#BEGINDICT\r\n";
    for (const auto& key : section.keys) text += "\"" + key.first + "\" \"" + key.second + "\"\r\n";
    text += "#ENDDICT\r\n";
  }
  return text + "\r\n#ENDPREFS\r\n";
}

void LoadBytes(GLogSettings& settings, const std::string& bytes) {
  const GBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  GMemoryInStream in(buffer);  // reads the buffer without owning it
  settings.Load(in, nullptr);
}

uint32_t FlagsOf(const GLogSettings& settings, const char* category) { return settings.GetCategoryFlags(GBuffer(category)); }

TEST(LogSettings, Defaults) {
  GLogSettings settings;
  EXPECT_FALSE(settings.GetLog());
  EXPECT_FALSE(settings.GetLogAssert());
  EXPECT_FALSE(settings.GetLogDetail());
  EXPECT_FALSE(settings.GetAssertOnLog());
  EXPECT_FALSE(settings.GetAssertOnAssert());
  EXPECT_FALSE(settings.GetAssertOnDetail());
  EXPECT_FALSE(settings.GetAlwaysUseNewFile());
  EXPECT_TRUE(settings.GetLogLocation());
  EXPECT_TRUE(settings.GetLogTime());
  EXPECT_EQ(Bytes(settings.GetIndent()), " ");
  EXPECT_EQ(Bytes(settings.GetPrefix()), " *** ");
  EXPECT_TRUE(settings.GetCategories().IsEmpty());
  EXPECT_FALSE(settings.CanLogAnything());
  EXPECT_EQ(FlagsOf(settings, "IPCDE"), 0u);
}

TEST(LogSettings, WorkedExample) {
  GLogSettings settings;
  LoadBytes(settings, UTF16LE(Document({{"Defaults", {{"Log", "TRUE"}, {"Prefix", " >> "}}},
                                        {"IPCDE", {{"Assert", "1"}}}}),
                              true));
  EXPECT_TRUE(settings.GetLog());
  EXPECT_EQ(Bytes(settings.GetPrefix()), " >> ");
  EXPECT_EQ(settings.GetCategories().Count(), 1u) << "\"Defaults\" is no category";
  const uint32_t* flags = settings.GetCategories().Find("IPCDE");
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(*flags, GLogSettings::kAssertFlag) << "log from LogDetail (false), assert from its own key";
  EXPECT_TRUE(settings.CanLogAnything());
}

// Every boolean switch reads the same words; a word it does not know leaves
// the switch as it was (off, or on for LogLocation and LogTime).
TEST(LogSettings, BooleanWords) {
  struct Row {
    const char* value;
    bool fromOff;  // a switch that starts false
    bool fromOn;   // a switch that starts true
  };
  const Row rows[] = {
      {"TRUE", true, true},   {"true", true, true},   {"True", true, true},    {"1", true, true},
      {"FALSE", false, false}, {"false", false, false}, {"fAlSe", false, false}, {"0", false, false},
      {"yes", false, true},   {"no", false, true},    {"", false, true},       {" TRUE", false, true},
      {"10", false, true},
  };
  const char* offKeys[] = {"Log", "LogAssert", "LogDetail", "AssertOnLog", "AssertOnAssert", "AssertOnDetail",
                           "AlwaysUseNewFile"};
  const char* onKeys[] = {"LogLocation", "LogTime"};
  for (const Row& row : rows) {
    Section defaults{"Defaults", {}};
    for (const char* key : offKeys) defaults.keys.emplace_back(key, row.value);
    for (const char* key : onKeys) defaults.keys.emplace_back(key, row.value);
    GLogSettings s;
    LoadBytes(s, UTF16LE(Document({defaults}), true));
    const bool off[] = {s.GetLog(),          s.GetLogAssert(),     s.GetLogDetail(),       s.GetAssertOnLog(),
                        s.GetAssertOnAssert(), s.GetAssertOnDetail(), s.GetAlwaysUseNewFile()};
    for (size_t i = 0; i < sizeof off / sizeof off[0]; ++i)
      EXPECT_EQ(off[i], row.fromOff) << "value \"" << row.value << "\", key " << offKeys[i];
    EXPECT_EQ(s.GetLogLocation(), row.fromOn) << "value \"" << row.value << "\", key LogLocation";
    EXPECT_EQ(s.GetLogTime(), row.fromOn) << "value \"" << row.value << "\", key LogTime";
  }
}

TEST(LogSettings, IndentAndPrefix) {
  struct Row {
    const char* name;
    std::string indent;
    std::string prefix;
    std::string wantIndent;
    std::string wantPrefix;
  };
  const Row rows[] = {
      {"empty values keep the defaults", "", "", " ", " *** "},
      {"replaced", "\\t", "] ", "\t", "] "},
      {"in the platform encoding", "  ", " \xC3\xA9 ", "  ", PlatformBytes(" \xC3\xA9 ")},
  };
  for (const Row& row : rows) {
    GLogSettings settings;
    LoadBytes(settings, UTF16LE(Document({{"Defaults", {{"Indent", row.indent}, {"Prefix", row.prefix}}}}), true));
    EXPECT_EQ(Bytes(settings.GetIndent()), row.wantIndent) << row.name;
    EXPECT_EQ(Bytes(settings.GetPrefix()), row.wantPrefix) << row.name;
  }
}

// The global pairs are set apart: plain (log), ...AS (assert), ...DE (both).
TEST(LogSettings, CategoryStartsFromThePairItsEndingPicks) {
  GLogSettings settings;
  LoadBytes(settings, UTF16LE(Document({{"Defaults",
                                         {{"Log", "1"},
                                          {"AssertOnLog", "0"},
                                          {"LogAssert", "0"},
                                          {"AssertOnAssert", "1"},
                                          {"LogDetail", "1"},
                                          {"AssertOnDetail", "1"}}},
                                        {"IPC", {}},
                                        {"ZipAS", {}},
                                        {"AS", {}},
                                        {"DE", {}},
                                        {"A", {}},
                                        {"IPCDE", {}},
                                        {"ipcde", {}},
                                        {"XDE", {{"Log", "0"}}},
                                        {"YAS", {{"Log", "true"}, {"Assert", "FALSE"}}},
                                        {"ZZ", {{"Log", "maybe"}, {"Assert", "yes"}}}}),
                              true));
  const uint32_t L = GLogSettings::kLogFlag;
  const uint32_t A = GLogSettings::kAssertFlag;
  struct Row {
    const char* category;
    uint32_t flags;
  };
  const Row rows[] = {
      {"IPC", L},       {"ZipAS", A}, {"AS", A},  {"DE", L | A}, {"A", L},  {"IPCDE", L | A},
      {"ipcde", L},     {"XDE", A},   {"YAS", L}, {"ZZ", L},
      {"NotInFileDE", L | A},  // categories the file does not name follow the same rule
      {"NotInFileAS", A},      {"NotInFile", L},
  };
  for (const Row& row : rows) EXPECT_EQ(FlagsOf(settings, row.category), row.flags) << "category " << row.category;
  EXPECT_EQ(settings.GetCategories().Count(), 10u);
  EXPECT_TRUE(settings.IsLogging(GBuffer("IPC")));
  EXPECT_FALSE(settings.IsAsserting(GBuffer("IPC")));
  EXPECT_TRUE(settings.IsAsserting(GBuffer("ZipAS")));
}

TEST(LogSettings, OnlyACategoryCanTurnLoggingOn) {
  GLogSettings settings;
  LoadBytes(settings, UTF16LE(Document({{"ZipDE", {{"Log", "TRUE"}}}}), true));
  EXPECT_TRUE(settings.CanLogAnything());
  EXPECT_TRUE(settings.IsLogging(GBuffer("ZipDE")));
  EXPECT_FALSE(settings.IsLogging(GBuffer("OtherDE")));
}

TEST(LogSettings, EncodingIsDetectedFromTheMark) {
  const std::string text = Document({{"Defaults", {{"Log", "TRUE"}, {"Prefix", " \xC3\xA9 "}}}});
  struct Row {
    const char* name;
    std::string bytes;
    std::string prefix;
  };
  const Row rows[] = {
      {"UTF-16LE", UTF16LE(text, true), PlatformBytes(" \xC3\xA9 ")},
      {"UTF-16BE", prefstest::UTF16BE(text, true), PlatformBytes(" \xC3\xA9 ")},
      {"UTF-8", "\xEF\xBB\xBF" + text, PlatformBytes(" \xC3\xA9 ")},
      {"no mark", Document({{"Defaults", {{"Log", "TRUE"}, {"Prefix", " > "}}}}), " > "},
  };
  for (const Row& row : rows) {
    GLogSettings settings;
    LoadBytes(settings, row.bytes);
    EXPECT_TRUE(settings.GetLog()) << row.name;
    EXPECT_EQ(Bytes(settings.GetPrefix()), row.prefix) << row.name;
  }
}

TEST(LogSettings, SettingsFileInTheDebugFolder) {
  GPathName debug;
  GetDebugFolder(debug);
  GString base;
  GPathName(static_cast<int32_t>(kSpecialFolderFrameworkModule)).GetBaseName(base);
  ASSERT_FALSE(base.IsEmpty());
  const GPathName file = GLogSettings::GetSettingsFilePath();
  EXPECT_EQ(file.GetParent(), debug);
  GString name;
  file.GetName(name);
  EXPECT_EQ(name.ToUTF8(), base.ToUTF8() + ".tpr");
  GString logName;
  GetLogFilePath().GetName(logName);
  EXPECT_EQ(logName.ToUTF8(), base.ToUTF8() + ".log");
  EXPECT_EQ(GetLogFilePath().GetParent(), debug);
}

TEST(LogSettings, MissingFileLeavesTheDefaults) {
  GLogSettings settings;
  settings.Load(Child(TempFolder("nosettings"), "absent.tpr"));
  EXPECT_FALSE(settings.GetLog());
  EXPECT_EQ(Bytes(settings.GetPrefix()), " *** ");
}

// ---------------------------------------------------------------------------
// The log, through the settings file at its real place (in this run's
// private temporary folder).

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settingsFile_ = GLogSettings::GetSettingsFilePath();
    logFile_ = GetLogFilePath();
    GFileSystem::CreateFolder(settingsFile_.GetParent());
    Remove(settingsFile_);
    Remove(logFile_);
  }
  void TearDown() override {
    while (GetLogSettings() != nullptr) GStopLogSettings();
    Remove(settingsFile_);
    Remove(logFile_);
  }

  void WriteSettings(const std::vector<Section>& sections) { WriteBytes(settingsFile_, UTF16LE(Document(sections), true)); }

  std::string Log() const { return ReadBytes(logFile_); }

  GPathName settingsFile_;
  GPathName logFile_;
};

TEST_F(LogTest, OffWithoutSettingsFile) {
  EXPECT_FALSE(GIsLogging("Anything")) << "before the start";
  GStartLogSettings();
  ASSERT_NE(GetLogSettings(), nullptr);
  EXPECT_FALSE(GIsLogging("Anything"));
  GLog("Anything", GString::Literal("text"));
  GStopLogSettings();
  EXPECT_EQ(GetLogSettings(), nullptr);
  EXPECT_FALSE(Exists(logFile_)) << "nothing logged, no file made";
}

TEST_F(LogTest, LinesWithTimeProcessCategoryPrefixAndIndent) {
  WriteSettings({{"Defaults", {{"Log", "TRUE"}, {"Prefix", " >> "}, {"Indent", "  "}}}, {"Quiet", {{"Log", "0"}}}});
  GStartLogSettings();
  EXPECT_TRUE(GIsLogging("Noisy"));
  EXPECT_FALSE(GIsLogging("Quiet"));
  EXPECT_FALSE(GIsLogging("HushDE")) << "LogDetail is off";
  GLog("Noisy", GString::FromUTF8("one\r\ntwo\nthree\rfour\n\rfive"));
  GLog("Quiet", GString::Literal("not this"));
  GLog("HushDE", GString::Literal("nor this"));
  GLog("Noisy", GString::FromUTF8("caf\xC3\xA9"));
  GStopLogSettings();
  GLog("Noisy", GString::Literal("after the stop"));

  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z ";
  const std::regex expected(stamp + pid + " Noisy >> one\r\n  two\r\n  three\r\n  four\r\n  five\r\n" + stamp + pid +
                            " Noisy >> " + PlatformBytes("caf\xC3\xA9") + "\r\n");
  const std::string log = Log();
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(LogTest, AppendsAcrossStartsUnlessANewFileIsWanted) {
  WriteSettings({{"Defaults", {{"LogTime", "FALSE"}}}, {"Mine", {{"Log", "1"}}}});
  const std::string pid = std::to_string(GetCurrentProcessId());
  for (int start = 0; start < 2; ++start) {
    GStartLogSettings();
    GLog("Mine", GString::FromInt(start));
    GStopLogSettings();
  }
  EXPECT_EQ(Log(), pid + " Mine *** 0\r\n" + pid + " Mine *** 1\r\n");

  WriteSettings({{"Defaults", {{"LogTime", "FALSE"}, {"AlwaysUseNewFile", "TRUE"}}}, {"Mine", {{"Log", "1"}}}});
  GStartLogSettings();
  GLog("Mine", GString::Literal("fresh"));
  GLog("Mine", GString::Literal("again"));
  GStopLogSettings();
  EXPECT_EQ(Log(), pid + " Mine *** fresh\r\n" + pid + " Mine *** again\r\n")
      << "a new file at the first line of a start, appended to after that";
}

TEST_F(LogTest, StartsAndStopsAreCounted) {
  WriteSettings({{"Defaults", {{"Log", "TRUE"}}}});
  GStartLogSettings();
  const GLogSettings* first = GetLogSettings();
  GStartLogSettings();
  EXPECT_EQ(GetLogSettings(), first) << "the second start does nothing";
  GStopLogSettings();
  EXPECT_TRUE(GIsLogging("Still")) << "the first of two stops does nothing";
  GStopLogSettings();
  EXPECT_FALSE(GIsLogging("Still"));
  GStopLogSettings();  // unmatched
  EXPECT_EQ(GetLogSettings(), nullptr);
}

TEST_F(LogTest, ThreadsNeverMixTheirLines) {
  WriteSettings({{"Defaults", {{"Log", "TRUE"}, {"LogTime", "0"}}}});
  GStartLogSettings();
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string text = "thread " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) GLog("Threads", GString::FromUTF8(text));
    });
  }
  for (std::thread& thread : threads) thread.join();
  GStopLogSettings();

  const std::string log = Log();
  const std::regex line(std::to_string(GetCurrentProcessId()) + " Threads \\*\\*\\* thread ([0-3]) ([a-d]{200})");
  int count = 0;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << start;
    const std::string text = log.substr(start, end - start);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    EXPECT_EQ(match[2].str(), std::string(200, static_cast<char>('a' + std::stoi(match[1].str())))) << text;
    ++count;
    start = end + 2;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// A settings file that exists but cannot be read: the error reaches the
// start, which still leaves settings (at their defaults) to stop.
TEST_F(LogTest, ReadErrorReachesTheStart) {
  WriteSettings({{"Defaults", {{"Log", "TRUE"}}}});
  GString native;
  settingsFile_.GetLongNativePath(native);
  HANDLE held = CreateFileW(PWinWide(native.UTF16()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_THROW(GStartLogSettings(), GException);
  CloseHandle(held);
  ASSERT_NE(GetLogSettings(), nullptr);
  EXPECT_FALSE(GetLogSettings()->GetLog());
  EXPECT_FALSE(GIsLogging("Any"));
  GStopLogSettings();
  EXPECT_EQ(GetLogSettings(), nullptr);
}

}  // namespace
