// The Connector application stand-in's set-up side ("add", "list", "show",
// "remove"), run as a separate program. What it writes is checked twice:
// through the framework's own readers, as the plug-in reads it (the
// registry queries, the package reader), and through the bytes on disk
// with this file's own decoding (the registry's UTF-16 text and its dict
// blocks, the zip's central directory, Info-ZIP's unzip for the package).
//
// The children share this test program's private APPDATA and TEMP; the
// same AppData folder is their data folder setting and this process's
// roaming folder, so the framework in this process looks at the same
// registry, and on Windows nobody touches the profile's. Every test starts
// from an empty registry and cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "connector/registry/GConnectorQueries.h"
#include "connector/registry/GConnectorRegistry.h"
#include "export/ConnectorPackage.h"
#include "export/ConnectorPackageQueries.h"
#include "export/PackagePassword.h"
#include "files/GSpecialFolders.h"
#include "platform/PWinPaths.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefModule.h"
#include "tests/integration/ProcessRunner.h"
#include "tests/support/TestEnvironment.h"
#include "text/GString.h"

namespace fs = std::filesystem;
using integration::ProcessResult;
using integration::ReadFileBytes;
using integration::WriteFileBytes;

namespace {

const std::string kApp = GFW_CONNECTOR_APP;
const std::string kExampleJobOptions = std::string(GFW_EXAMPLES_DIR) + "/connectors/Demo.joboptions";
// An uppercase version 4 UUID: the third group starts with 4 and the fourth with 8, 9, A or B.
// Eight, four, four, four and twelve digits plus four hyphens make 36 characters, the length the
// first test cuts out of a path.
const std::regex kFolderName("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

// Both streams go into every failure message that uses this, because the reason a child failed
// stands in its own output and not in this process.
std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string U8(const std::u16string& text) {
  return GString::FromUTF16(text.c_str(), static_cast<int32_t>(text.size())).ToUTF8();
}
std::u16string U16(const std::string& utf8) { return GString::FromUTF8(utf8).ToStdU16(); }

// This test's paths: POSIX paths on Linux, forward slashes on Windows.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Takes the framework's path through its native Windows form to a host path with forward slashes,
// so that the result can be compared as text with the paths the fixture builds from `appData_`.
// FromHost goes the other way.
std::string HostOf(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return Slashed(U8(PWinNativeToPosixPath(native.ToStdU16())));
}

GPathName FromHost(const std::string& host) {
  GPathName path;
  path.SetFromNativePath(GString::FromUTF16(PWinPosixToNativePath(U16(host)).c_str()));
  return path;
}

// ---------------------------------------------------------------------------
// The registry's bytes, decoded here

// Units of a file that must start with the byte order mark FF FE.
std::u16string UTF16File(const std::string& bytes) {
  std::u16string text;
  // A file that is too short or has no mark gives empty text. Callers need no separate error: the
  // header comparison that follows fails on it.
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
    return text;
  // The low byte comes first, so 41 00 becomes 0x0041. The casts to uint8_t matter where char is
  // signed: without them a low byte such as E9 would be widened to a negative number and fill the
  // high byte with ones. An odd byte at the end is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  return text;
}

// Checks both directions, a line feed without a carriage return before it and a carriage return
// without a line feed after it. Empty text passes, so callers check the content as well.
bool OnlyCRLF(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
      return false;
    if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
      return false;
  }
  return true;
}

// One quoted string at `at` with the dict escapes undone; false when there
// is none.
bool QuotedAt(const std::u16string& text, size_t& at, std::u16string& out) {
  out.clear();
  // Without an opening quote `at` stays where it was and `out` is empty.
  if (at >= text.size() || text[at] != u'"')
    return false;
  for (++at; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (unit == u'"') {
      // On success `at` ends one past the closing quote, which is where ParseBlock expects the
      // space or the line end.
      ++at;
      return true;
    }
    // A backslash that is the very last unit has nothing to escape and is taken as text; the
    // string is then unterminated and the result is false.
    if (unit == u'\\' && at + 1 < text.size()) {
      const char16_t next = text[++at];
      // One escaped \n gives back two units, CR LF. A dict block kept as a value sits on a single
      // line of the file, and this turns it into the CR LF ended lines that ParseBlock demands
      // when it is run on the value. Unknown escapes keep their backslash.
      if (next == u'n')
        out += u"\r\n";
      else if (next == u't')
        out += u'\t';
      else if (next == u'"' || next == u'\\' || next == u'\'')
        out += next;
      else
        out += std::u16string{u'\\', next};
    } else {
      out += unit;
    }
  }
  return false;
}

// The lines `"key" "value"` between the line `#BEGINDICT` (after `start`)
// and `#ENDDICT`; every line CR LF ended. The raw lines go to `lines` by
// key when asked for.
bool ParseBlock(const std::u16string& text, size_t start, std::map<std::u16string, std::u16string>& values,
                std::map<std::u16string, std::u16string>* lines = nullptr, std::vector<std::u16string>* order = nullptr) {
  // `start` must not lie beyond the end of the text, or compare throws; the callers pass 0 or the
  // length of a header they have just matched. The 12 units are the ten of #BEGINDICT plus CR LF.
  if (text.compare(start, 12, u"#BEGINDICT\r\n") != 0)
    return false;
  size_t at = start + 12;
  // Each pass takes one whole line or returns, so the loop ends even on cut-off text, where one of
  // the comparisons fails. On false, `values` keeps the lines read up to that point.
  for (;;) {
    // Parsing stops at the first end line and does not look at what follows it; ReadRawRegistry
    // checks the rest itself.
    if (text.compare(at, 10, u"#ENDDICT\r\n") == 0)
      return true;
    const size_t lineStart = at;
    std::u16string key;
    std::u16string value;
    if (!QuotedAt(text, at, key) || text.compare(at, 1, u" ") != 0)
      return false;
    // Exactly one space may stand between key and value; a second one makes the next QuotedAt
    // fail.
    ++at;
    if (!QuotedAt(text, at, value) || text.compare(at, 2, u"\r\n") != 0)
      return false;
    at += 2;
    // A repeated key overwrites the earlier value here, while `order` receives it twice. A test
    // that compares the key list therefore notices a duplicate entry that the maps would hide.
    values[key] = value;
    // The raw line runs from the opening quote of the key through its CR LF with the escapes
    // untouched, so comparing two of them compares what the file holds and not just what it means.
    if (lines != nullptr)
      (*lines)[key] = text.substr(lineStart, at - lineStart);
    if (order != nullptr)
      order->push_back(key);
  }
}

// The registry file as bytes say it: every entry's raw line, its key order
// and the parsed dict block of each value.
struct RawRegistry {
  // Stays false until header, entries and tail have passed. `text` is filled even for an invalid
  // file so that a failing test can print it.
  bool valid = false;
  std::u16string text;
  // In file order and with duplicates, unlike the sorted maps below.
  std::vector<std::u16string> keys;
  std::map<std::u16string, std::u16string> lines;
  // The outer map goes by registry key, which need not be the Connector's name; the inner one
  // holds the fields such as "ActorName".
  std::map<std::u16string, std::map<std::u16string, std::u16string>> entries;
};

// Parses in two levels: the file's outer dict has one line per entry, and the unescaped value of
// each line is again a dict block, which goes through ParseBlock a second time.
RawRegistry ReadRawRegistry(const std::string& path) {
  RawRegistry raw;
  raw.text = UTF16File(ReadFileBytes(path));
  const std::u16string head = u"#BEGINPREFS\r\n\r\n\"DivizarAzuvoviduRegistry\"\r\n";
  if (raw.text.compare(0, head.size(), head) != 0 || !OnlyCRLF(raw.text))
    return raw;
  std::map<std::u16string, std::u16string> values;
  if (!ParseBlock(raw.text, head.size(), values, &raw.lines, &raw.keys))
    return raw;
  raw.valid = true;
  for (const auto& value : values) {
    std::map<std::u16string, std::u16string> entry;
    // A bad inner block marks the registry invalid but does not stop the loop, so the other
    // entries are still there to look at.
    if (!ParseBlock(value.second, 0, entry))
      raw.valid = false;
    // Nothing may follow the block inside the value.
    if (value.second.size() < 10 || value.second.compare(value.second.size() - 10, 10, u"#ENDDICT\r\n") != 0)
      raw.valid = false;
    raw.entries[value.first] = entry;
  }
  // The outer block's end line, a blank line and #ENDPREFS must be the last units of the file, so
  // text left over from a longer earlier file makes it invalid.
  const std::u16string tail = u"#ENDDICT\r\n\r\n#ENDPREFS\r\n";
  if (raw.text.size() < tail.size() || raw.text.compare(raw.text.size() - tail.size(), tail.size(), tail) != 0)
    raw.valid = false;
  return raw;
}

// ---------------------------------------------------------------------------
// The package's bytes

struct ZipEntry {
  std::string name;
  uint16_t flags = 0;
};

// Reads a little-endian number by starting at its highest byte: for 16 00 with size 2 it takes 00,
// then 0 << 8 | 0x16, which is 22. `size` may be at most 4, and at() throws if the field runs past
// the end.
uint32_t Little(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

// The central directory's names and general-purpose flags (an archive
// without comment).
std::vector<ZipEntry> CentralDirectory(const std::string& bytes) {
  std::vector<ZipEntry> entries;
  // The end record is 22 bytes long when the archive has no comment, so it is looked for at that
  // one place instead of being searched for backwards. Anything else gives an empty list.
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") != 0)
    return entries;
  const size_t end = bytes.size() - 22;
  // In the end record, offset 10 holds the number of entries and offset 16 the position of the
  // first directory header.
  const uint32_t count = Little(bytes, end + 10, 2);
  size_t at = Little(bytes, end + 16, 4);
  // A wrong signature or a header cut short ends the walk early. The list is then shorter than the
  // count says, which shows in the caller's check of its size.
  for (uint32_t i = 0; i < count && at + 46 <= bytes.size() && bytes.compare(at, 4, "PK\x01\x02") == 0; ++i) {
    ZipEntry entry;
    // Bit 0 of these flags says that the entry is encrypted.
    entry.flags = static_cast<uint16_t>(Little(bytes, at + 8, 2));
    const uint32_t nameLength = Little(bytes, at + 28, 2);
    entry.name = bytes.substr(at + 46, nameLength);
    entries.push_back(entry);
    // A directory header is 46 fixed bytes followed by name, extra field and comment, whose
    // lengths stand at offsets 28, 30 and 32. Leaving one out would put the next read in the
    // middle of a header.
    at += 46 + nameLength + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
  }
  return entries;
}

#ifndef _WIN32
// One entry's content through Info-ZIP's unzip, an independent reader (a
// program of the Linux machine; Windows has none at hand).
ProcessResult Unzip(const std::string& archive, const std::string& entry, const std::string& password) {
  // With -p unzip writes just the entry's content to standard output, so `out` of the result can
  // be compared with the file's bytes directly. -P hands over the password so that it does not
  // prompt.
  return integration::RunProgram("/usr/bin/unzip", {"-p", "-P", password, archive, entry}, {});
}

// Asks the framework for the password instead of repeating it here. It stands in the part without
// Windows because the Unzip checks are its only users.
std::string PackagePassword() { return Quarvin::PackagePassword().toLatin1().toStdString(); }
#endif

// ---------------------------------------------------------------------------

class ConnectorAppSetupTest : public testing::Test {
 protected:
  // Runs before each test. A fatal failure in here keeps the test body from running, so a missing
  // APPDATA or example file is reported once and not as a string of later errors.
  void SetUp() override {
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    appData_ = Slashed(appData);
    // Has to come before any framework call that looks for the registry. FromHost is needed
    // because the setting takes a GPathName, while APPDATA is a host path.
    SetSpecialFolder(kSpecialFolderAppData, FromHost(appData_));
    SetSpecialFolder(kSpecialFolderUserAppData, FromHost(appData_));
    // The error_code overload keeps remove_all from throwing. Folders that are not there, as
    // before the first test, are no error.
    std::error_code ignored;
    fs::remove_all(appData_ + "/Quarvin Prefs Folder", ignored);
    fs::remove_all(appData_ + "/Quarvin", ignored);
    sources_ = Slashed(gfwtest::MakeTempFolder("sources"));
    pdfSettings_ = Source("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
    // An empty example would otherwise surface much later, as "add" refusing an empty file.
    ASSERT_FALSE(ReadFileBytes(pdfSettings_).empty()) << kExampleJobOptions;
  }

  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = sources_ + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // Passes the data folder in the child's environment and hands back the exit code unjudged, since
  // many tests expect a failure. Add is the variant for calls that have to succeed.
  ProcessResult App(const std::vector<std::string>& arguments) {
    return integration::RunProgram(kApp, arguments, {{"GFW_CONNECTOR_APP_DATA", appData_}});
  }

  // "add" that must succeed.
  void Add(const std::vector<std::string>& arguments) {
    const ProcessResult result = App(arguments);
    // A fatal assertion leaves just this helper. The calling test is marked as failed but runs on,
    // so the first reported failure is the one to read.
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
  }

  // The path is spelled out here and not asked of the framework, so a registry written to another
  // place shows up as a missing file.
  std::string RegistryFile() const {
    return appData_ + "/Quarvin Prefs Folder/Printer Processor/QuarvinDivizarAzuvovidu.prefs";
  }
  // Holds "Settings" with one folder per package, and beside it one folder per application
  // version, such as 637640, with a subfolder for each Connector of that version.
  std::string CacheFolder() const { return appData_ + "/Quarvin/Connector/Cache"; }
  std::string SettingsFolder() const { return CacheFolder() + "/Settings"; }
  // The internal-form text of a path of this test (below the POSIX root on Linux).
#ifdef _WIN32
  static std::u16string Internal(const std::string& host) { return U16(host); }
#else
  // On Linux the host's root appears as drive Z, so /tmp/a is stored as Z:/tmp/a. On Windows the
  // two forms are the same text.
  static std::u16string Internal(const std::string& host) { return U16("Z:" + host); }
#endif

  // The folder names below the settings cache folder.
  std::vector<std::string> SettingsFolders() const {
    // A missing folder gives an empty list, not an exception. The names are sorted because
    // directory order is unspecified and tests compare the lists of two calls.
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(SettingsFolder(), ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string appData_;
  std::string sources_;
  std::string pdfSettings_;
};

// Follows one "add" through each view of its result: the registry's bytes, the framework's
// registry queries, the package reader, and the zip's own bytes. The folder name found in the
// first step ties the later ones together.
TEST_F(ConnectorAppSetupTest, AddWritesTheEntryThePackageAndTheCacheFolders) {
  Add({"add", "Demo Press", "--pdf-settings", pdfSettings_, "--preset", "Demo Press Quality", "--version", "637640",
       "--user-settings", "--bleed", "9", "--marks", "trim,registration", "--mark-offset", "6"});

  // The bytes: UTF-16 with byte order mark, CR LF, one dict block per entry.
  const RawRegistry raw = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(raw.valid) << U8(raw.text);
  ASSERT_EQ(raw.keys, std::vector<std::u16string>{u"Demo Press"}) << U8(raw.text);
  // A copy, because `raw` is const and operator[] needs a map it may change.
  std::map<std::u16string, std::u16string> entry = raw.entries.at(u"Demo Press");
  // The folder name differs from run to run, so it is cut out of the stored path: skip the
  // settings folder and one slash, then take 36 characters. Once its form is checked it serves to
  // build the expected paths.
  const std::string folder = U8(entry[u"ContextFilePath"]).substr(Internal(SettingsFolder()).size() + 1, 36);
  ASSERT_TRUE(std::regex_match(folder, kFolderName)) << U8(entry[u"ContextFilePath"]);
  const std::map<std::u16string, std::u16string> expected = {
      {u"ActorName", u"Demo Press"},
      {u"ApplicationPath", Internal(CacheFolder() + "/637640/" + folder)},
      {u"ContextFilePath", Internal(SettingsFolder() + "/" + folder + "/Context.zip")},
      {u"PDFSettings", u"Demo Press Quality"},
      {u"ConnectorName", u"Demo Press"},
      {u"ConnectorIconPath", u""},
      {u"IsVirtualPrinter", u"false"},
      {u"IsPlugin", u"true"},
      {u"IsActive", u"true"},
  };
  // Comparing whole maps also catches a field that should not be there, which checks of single
  // keys would miss.
  EXPECT_EQ(entry, expected);
  // The lock file's name is the registry's with "lock" put straight after it, ending in
  // ".prefslock".
  EXPECT_TRUE(integration::PathExists(RegistryFile() + "lock"));
  EXPECT_TRUE(fs::is_directory(CacheFolder() + "/637640/" + folder));
  EXPECT_EQ(SettingsFolders(), std::vector<std::string>{folder});

  // The framework's readers, as the plug-in asks.
  GStringList plugins;
  ASSERT_TRUE(ListPluginConnectors(plugins));
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].ToUTF8(), "Demo Press");
  GString preset;
  ASSERT_TRUE(GetConnectorPDFSettings(GString::FromUTF8("Demo Press"), preset));
  EXPECT_EQ(preset.ToUTF8(), "Demo Press Quality");
  GString settingsFolder;
  ASSERT_TRUE(GetConnectorSettingsFolder(GString::FromUTF8("Demo Press"), settingsFolder));
  // The query gives the bare folder name, not a path.
  EXPECT_EQ(settingsFolder.ToUTF8(), folder);
  ConnectorInfo record;
  ASSERT_TRUE(FindRegisteredConnector(GString::FromUTF8("Demo Press"), record));
  // The entry has no version field; 637640 stands there just as a folder in "ApplicationPath".
  EXPECT_EQ(GetApplicationVersion(record), 637640);
  EXPECT_EQ(HostOf(record.contextFilePath), SettingsFolder() + "/" + folder + "/Context.zip");

  // The package through the package reader: the same PDF settings bytes and
  // the project settings given.
  GPrefMemoryModule settings;
  GPathName extracted;
  int32_t version = 0;
  ASSERT_TRUE(LoadConnector(GString::FromUTF8("Demo Press"), settings, extracted, version));
  EXPECT_EQ(version, 637640);
  EXPECT_EQ(ReadFileBytes(HostOf(extracted)), ReadFileBytes(pdfSettings_));
  GString extractedName;
  extracted.GetName(extractedName);
  EXPECT_EQ(extractedName.ToUTF8(), "Demo.joboptions");
  const GBuffer section("PluginSettings");
  // One "--bleed 9" sets all four sides. The marks "trim,registration" switch on those two and
  // "PrinterMarks" with them, while "Bleed" is the bleed mark and stays false although a bleed
  // amount is set. No weight was given, so "MarkWeight025" is the default.
  const std::map<std::string, std::string> projectExpected = {
      {"UserSettings", "true"},      {"IncludeFilePackage", "false"},   {"BleedChoice", "BleedValueSet"},
      {"BleedTopValue", "9"},        {"BleedBottomValue", "9"},         {"BleedInsideValue", "9"},
      {"BleedOutsideValue", "9"},    {"MarkWeight", "MarkWeight025"},   {"MarkOffset", "6"},
      {"Trim", "true"},              {"Bleed", "false"},                {"PrinterRegistration", "true"},
      {"ColorBars", "false"},        {"PageInfo", "false"},             {"PrinterMarks", "true"},
      {"PrintSpreads", "false"},     {"BleedSlugArea", "false"},
  };
  GBufferList keys;
  settings.GetKeys(section, keys);
  // The count finds keys that were not expected, the loop below finds missing or different ones;
  // it takes both to say that the section is exactly this.
  EXPECT_EQ(keys.size(), projectExpected.size());
  for (const auto& pair : projectExpected)
    EXPECT_EQ(settings.GetValue(section, GBuffer(pair.first.c_str())).ToUTF8(), pair.second) << pair.first;
  GPathName firstPdf;
  // Goes by the package's path, without looking up a Connector name, and must give the same file
  // as LoadConnector.
  ASSERT_TRUE(Quarvin::ExtractPdfSettings(record.contextFilePath, firstPdf));
  EXPECT_EQ(ReadFileBytes(HostOf(firstPdf)), ReadFileBytes(pdfSettings_));

  // The package's bytes: both entries encrypted, readable by Info-ZIP with
  // the password only (where it is at hand).
  const std::string package = SettingsFolder() + "/" + folder + "/Context.zip";
  const std::vector<ZipEntry> zip = CentralDirectory(ReadFileBytes(package));
  // Has to be fatal, since the next lines index the two entries. Their order in the archive is
  // checked too.
  ASSERT_EQ(zip.size(), 2u);
  EXPECT_EQ(zip[0].name, "Project/Project.prefs");
  EXPECT_EQ(zip[1].name, "PrinterFiles/Demo.joboptions");
  for (const ZipEntry& file : zip) EXPECT_EQ(file.flags & 1, 1) << file.name << " is not encrypted";
#ifndef _WIN32
  const ProcessResult pdf = Unzip(package, "PrinterFiles/Demo.joboptions", PackagePassword());
  ASSERT_EQ(pdf.exitCode, 0) << Describe(pdf);
  EXPECT_EQ(pdf.out, ReadFileBytes(pdfSettings_));
  // The flag alone would not show that the content is encrypted; a wrong password has to fail as
  // well.
  EXPECT_NE(Unzip(package, "PrinterFiles/Demo.joboptions", "not the password").exitCode, 0);
  const ProcessResult project = Unzip(package, "Project/Project.prefs", PackagePassword());
  ASSERT_EQ(project.exitCode, 0) << Describe(project);
  const std::u16string projectText = UTF16File(project.out);
  // The project file has the same form as the registry: byte order mark, CR LF and #BEGINPREFS,
  // which with its line end makes 13 units.
  EXPECT_EQ(projectText.compare(0, 13, u"#BEGINPREFS\r\n"), 0) << U8(projectText);
  EXPECT_TRUE(OnlyCRLF(projectText));
  EXPECT_NE(projectText.find(u"\r\n\"PluginSettings\"\r\n#BEGINDICT\r\n"), std::u16string::npos) << U8(projectText);
  EXPECT_NE(projectText.find(u"\r\n\"BleedChoice\" \"BleedValueSet\"\r\n"), std::u16string::npos) << U8(projectText);
#endif
}

// Each row: the options after the name and the project settings they give
// (only the keys named; the others keep their defaults, checked in the
// first test).
TEST_F(ConnectorAppSetupTest, ProjectSettingsFollowTheOptions) {
  struct Row {
    const char* label;
    std::vector<std::string> options;
    std::map<std::string, std::string> settings;
  };
  // The four amounts of "--bleed" go to top, bottom, inside and outside in that order. "0.50" is
  // accepted for the weight 050, so the amount counts and not its spelling. "--setting" comes
  // after the defaults: it replaces "UserSettings" and keeps "TRUE" as typed, and the quotes in
  // "Note" must survive escaping.
  const std::vector<Row> rows = {
      {"defaults", {}, {{"UserSettings", "false"}, {"BleedChoice", "BleedNotSet"}, {"BleedTopValue", "0"},
                        {"PrinterMarks", "false"}, {"MarkWeight", "MarkWeight025"}, {"MarkOffset", "0"}}},
      {"document bleed", {"--bleed", "document"}, {{"BleedChoice", "BleedUseDocSettingsSet"}}},
      {"four bleeds", {"--bleed", "1,2.5,3.25,0.125"},
       {{"BleedChoice", "BleedValueSet"}, {"BleedTopValue", "1"}, {"BleedBottomValue", "2.5"},
        {"BleedInsideValue", "3.25"}, {"BleedOutsideValue", "0.125"}}},
      {"all marks", {"--marks", "all"},
       {{"Trim", "true"}, {"Bleed", "true"}, {"PrinterRegistration", "true"}, {"ColorBars", "true"},
        {"PageInfo", "true"}, {"PrinterMarks", "true"}}},
      {"one mark", {"--marks", "pageinfo"}, {{"PageInfo", "true"}, {"Trim", "false"}, {"PrinterMarks", "true"}}},
      {"no marks", {"--marks", "none"}, {{"PrinterMarks", "false"}, {"Trim", "false"}}},
      {"thin marks", {"--mark-weight", "0.125"}, {{"MarkWeight", "MarkWeight0125"}}},
      {"thick marks", {"--mark-weight", "0.50"}, {{"MarkWeight", "MarkWeight050"}}},
      {"offset", {"--mark-offset", "4.5"}, {{"MarkOffset", "4.5"}}},
      {"slug and spreads", {"--slug-area", "--print-spreads"}, {{"BleedSlugArea", "true"}, {"PrintSpreads", "true"}}},
      {"file package", {"--include-file-package"}, {{"IncludeFilePackage", "true"}}},
      {"extra settings", {"--setting", "Note=say \"hi\"", "--setting", "UserSettings=TRUE"},
       {{"Note", "say \"hi\""}, {"UserSettings", "TRUE"}}},
  };
  const GBuffer section("PluginSettings");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // Every row gets a name of its own, because the entries pile up in one registry and a known
    // name would be refused without "--replace".
    const std::string name = std::string("Row ") + std::to_string(i);
    std::vector<std::string> arguments = {"add", name, "--pdf-settings", pdfSettings_};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const ProcessResult result = App(arguments);
    ASSERT_EQ(result.exitCode, 0) << row.label << "\n" << Describe(result);
    // Made anew for each row, so no value of an earlier row can satisfy a check.
    GPrefMemoryModule settings;
    GPathName pdf;
    int32_t version = 0;
    ASSERT_TRUE(LoadConnector(GString::FromUTF8(name), settings, pdf, version)) << row.label;
    // No row gives "--version", so this is the default.
    EXPECT_EQ(version, 700000) << row.label;
    for (const auto& pair : row.settings)
      EXPECT_EQ(settings.GetValue(section, GBuffer(pair.first.c_str())).ToUTF8(), pair.second)
          << row.label << ": " << pair.first;
  }
}

TEST_F(ConnectorAppSetupTest, EntryFlagsNamesAndKeys) {
  Add({"add", "Hidden", "--pdf-settings", pdfSettings_, "--not-plugin", "--inactive", "--virtual-printer",
       "--connector-name", "Second Name", "--icon", pdfSettings_});
  // The bytes are UTF-8 for an e with acute accent and a long dash. A hex escape swallows any hex
  // digits that follow it, so the space after each character is what ends the escape.
  Add({"add", "Caf\xC3\xA9 \xE2\x80\x94 Druck", "--pdf-settings", pdfSettings_, "--version", "666"});

  const RawRegistry raw = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(raw.valid) << U8(raw.text);
  ASSERT_EQ(raw.entries.size(), 2u);
  const auto& hidden = raw.entries.at(u"Hidden");
  EXPECT_EQ(hidden.at(u"IsPlugin"), u"false");
  EXPECT_EQ(hidden.at(u"IsActive"), u"false");
  EXPECT_EQ(hidden.at(u"IsVirtualPrinter"), u"true");
  EXPECT_EQ(hidden.at(u"ConnectorName"), u"Second Name");
  // The icon is stored as a path in internal form. "add" takes the settings file for it, so the
  // test needs no real image.
  EXPECT_EQ(hidden.at(u"ConnectorIconPath"), Internal(pdfSettings_));
  EXPECT_EQ(hidden.at(u"PDFSettings"), u"");

  // A name the registry's ASCII keys cannot hold is keyed by its folder
  // name and found by its "ActorName".
  const std::u16string unicodeName = U16("Caf\xC3\xA9 \xE2\x80\x94 Druck");
  // The key cannot be known beforehand. With exactly two entries, asserted above, it is the one
  // that is not "Hidden".
  std::u16string unicodeKey;
  for (const auto& entry : raw.entries) {
    if (entry.first != u"Hidden")
      unicodeKey = entry.first;
  }
  EXPECT_TRUE(std::regex_match(U8(unicodeKey), kFolderName)) << U8(unicodeKey);
  EXPECT_EQ(raw.entries.at(unicodeKey).at(u"ActorName"), unicodeName);
  // The key and the package's folder are the same name, so the entry leads to its files.
  EXPECT_NE(raw.entries.at(unicodeKey).at(u"ContextFilePath").find(unicodeKey), std::u16string::npos);

  GStringList plugins;
  ASSERT_TRUE(ListPluginConnectors(plugins));
  // "Hidden" was added with "--not-plugin" and "--inactive" and must not be listed, though
  // FindRegisteredConnector further down still finds it.
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].ToStdU16(), unicodeName);
  GString preset;
  ASSERT_TRUE(GetConnectorPDFSettings(GString::FromUTF16(unicodeName.c_str()), preset));
  EXPECT_EQ(preset.ToStdU16(), unicodeName);  // no preset name: the Connector's own
  ConnectorInfo record;
  ASSERT_TRUE(FindRegisteredConnector(GString("Hidden"), record));
  EXPECT_FALSE(record.isPlugin);
  EXPECT_FALSE(record.isActive);
  EXPECT_TRUE(record.isVirtualPrinter);
  ASSERT_TRUE(FindRegisteredConnector(GString::FromUTF16(unicodeName.c_str()), record));
  EXPECT_EQ(GetApplicationVersion(record), 666);
}

TEST_F(ConnectorAppSetupTest, RemoveTakesOneEntryAndItsFilesAndLeavesTheOthersByteIdentical) {
  Add({"add", "Alpha", "--pdf-settings", pdfSettings_});
  // Beta gets a version of its own so that its version folder becomes empty on removal. Alpha and
  // Gamma share the default one, which has to stay.
  Add({"add", "Beta", "--pdf-settings", pdfSettings_, "--version", "637639"});
  Add({"add", "Gamma", "--pdf-settings", pdfSettings_});
  // An entry the stand-in did not write: a key of its own, a value with
  // escapes, files outside the cache.
  RawRegistry before = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(before.valid) << U8(before.text);
  // This text already carries the escapes of the inner dict: the vendor a\b is written with two
  // backslashes. The loop below adds the escapes of the outer line on top.
  const std::u16string foreignBlock =
      u"#BEGINDICT\r\n\"ActorName\" \"Foreign \\\"quoted\\\"\"\r\n\"ContextFilePath\" \"Z:/nowhere/p.zip\"\r\n"
      u"\"IsPlugin\" \"true\"\r\n\"Vendor\" \"a\\\\b\"\r\n#ENDDICT\r\n";
  std::u16string escaped;
  for (char16_t unit : foreignBlock) {
    // Each backslash or quote gets one more backslash in front, so the vendor's two become four in
    // the file. CR is dropped and LF written as \n, since QuotedAt turns \n into CR LF again.
    // Reading undoes both levels and gives back a\b.
    if (unit == u'\\' || unit == u'"')
      escaped += u'\\';
    if (unit == u'\r')
      continue;
    escaped += unit == u'\n' ? std::u16string(u"\\n") : std::u16string(1, unit);
  }
  std::u16string text = before.text;
  // The search text finds the outer end line: inside the entries' values line ends are escaped, so
  // none of them has CR LF after #ENDDICT. The new line becomes the last entry.
  text.insert(text.find(u"#ENDDICT\r\n\r\n#ENDPREFS"), u"\"foreign\" \"" + escaped + u"\"\r\n");
  // Byte order mark first, then each unit with its low byte first, the reverse of UTF16File.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteFileBytes(RegistryFile(), bytes);
  // Read again so that `before` includes the added entry. This also proves the line made by hand
  // is well formed before the program is tested on it.
  before = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(before.valid) << U8(before.text);
  ASSERT_EQ(before.lines.size(), 4u);
  ConnectorInfo beta;
  // Has to be looked up before the removal, because afterwards no entry leads to the folder name.
  ASSERT_TRUE(FindRegisteredConnector(GString("Beta"), beta));
  GString betaFolder;
  ASSERT_TRUE(GetSettingsFolderName(beta, betaFolder));
  ASSERT_EQ(SettingsFolders().size(), 3u);

  const ProcessResult result = App({"remove", "Beta"});
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  EXPECT_TRUE(Contains(result.out, "removed Connector \"Beta\"")) << Describe(result);

  const RawRegistry after = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(after.valid) << U8(after.text);
  EXPECT_EQ(after.lines.count(u"Beta"), 0u);
  for (const char16_t* key : {u"Alpha", u"Gamma", u"foreign"}) {
    ASSERT_EQ(after.lines.count(key), 1u) << U8(key);
    // Raw lines are compared, not parsed fields, so a rewrite that merely changed the escaping of
    // another entry would fail.
    EXPECT_EQ(after.lines.at(key), before.lines.at(key)) << U8(key);
  }
  EXPECT_EQ(after.entries.at(u"foreign").at(u"Vendor"), u"a\\b");
  // Beta's package folder and application folder are gone, and its version
  // folder with them; the others' stay.
  const std::vector<std::string> left = SettingsFolders();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(std::count(left.begin(), left.end(), betaFolder.ToUTF8()), 0);
  EXPECT_FALSE(integration::PathExists(CacheFolder() + "/637639"));
  // One folder each for Alpha and Gamma.
  EXPECT_EQ(std::distance(fs::directory_iterator(CacheFolder() + "/700000"), fs::directory_iterator()), 2);
  EXPECT_FALSE(FindRegisteredConnector(GString("Beta"), beta));

  // The foreign entry's files are not the stand-in's to delete; its entry
  // goes all the same.
  const ProcessResult foreign = App({"remove", "Foreign \"quoted\""});
  ASSERT_EQ(foreign.exitCode, 0) << Describe(foreign);
  EXPECT_TRUE(Contains(foreign.out, "alone")) << Describe(foreign);
  EXPECT_EQ(ReadRawRegistry(RegistryFile()).lines.count(u"foreign"), 0u);
  EXPECT_EQ(SettingsFolders().size(), 2u);

  const ProcessResult again = App({"remove", "Beta"});
  // A name that is not registered gives 1. Code 2 is kept for a wrong command line, as the table
  // of bad arguments shows.
  EXPECT_EQ(again.exitCode, 1) << Describe(again);
  EXPECT_TRUE(Contains(again.err, "no Connector named \"Beta\"")) << Describe(again);
}

TEST_F(ConnectorAppSetupTest, AKnownNameIsReplacedOnlyWhenAsked) {
  Add({"add", "Press", "--pdf-settings", pdfSettings_, "--preset", "Old"});
  const std::string registryBefore = ReadFileBytes(RegistryFile());
  const std::vector<std::string> foldersBefore = SettingsFolders();

  // Different bytes from the first file, so the last check can tell which package was read.
  const std::string other = Source("Other.joboptions", "<< /CompatibilityLevel 1.4 >> setdistillerparams\n");
  const ProcessResult refused = App({"add", "Press", "--pdf-settings", other});
  EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "\"Press\" is registered already")) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "--replace")) << Describe(refused);
  EXPECT_EQ(ReadFileBytes(RegistryFile()), registryBefore);
  // Folder names are made anew for each package, so an equal list means that the refused "add"
  // neither left one behind nor replaced the old one.
  EXPECT_EQ(SettingsFolders(), foldersBefore);

  const ProcessResult replaced = App({"add", "Press", "--pdf-settings", other, "--preset", "New", "--replace"});
  ASSERT_EQ(replaced.exitCode, 0) << Describe(replaced);
  const RawRegistry raw = ReadRawRegistry(RegistryFile());
  ASSERT_TRUE(raw.valid);
  ASSERT_EQ(raw.keys, std::vector<std::u16string>{u"Press"});
  EXPECT_EQ(raw.entries.at(u"Press").at(u"PDFSettings"), u"New");
  const std::vector<std::string> foldersAfter = SettingsFolders();
  ASSERT_EQ(foldersAfter.size(), 1u);
  EXPECT_NE(foldersAfter, foldersBefore);  // the old package went with the old entry
  GPathName pdf;
  ASSERT_TRUE(ReadConnectorContext(GString("Press"), pdf));
  EXPECT_EQ(ReadFileBytes(HostOf(pdf)), ReadFileBytes(other));
}

TEST_F(ConnectorAppSetupTest, BadArgumentsExitNonZeroWithAMessageAndChangeNothing) {
  Add({"add", "Kept", "--pdf-settings", pdfSettings_});
  const std::string registryBefore = ReadFileBytes(RegistryFile());
  const std::string empty = Source("empty.joboptions", "");

  struct Row {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // Code 2 stands for a command line that cannot be understood, and code 1 for a proper one that
  // cannot be carried out, such as a missing file or an unknown name. "--bleed" takes one amount
  // or four, so "1,2" is refused; 99999999999 is beyond a 32-bit number.
  const std::vector<Row> rows = {
      {{}, 2, "usage: DivizarAzuvoviduWin.exe <command>"},
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"add"}, 2, "the Connector name is missing"},
      {{"add", "X"}, 2, "--pdf-settings FILE is missing"},
      {{"add", "X", "--pdf-settings"}, 2, "--pdf-settings needs a value"},
      {{"add", "X", "Y", "--pdf-settings", pdfSettings_}, 2, "one Connector name expected"},
      {{"add", "", "--pdf-settings", pdfSettings_}, 2, "the Connector name is empty"},
      {{"add", "Tab\tName", "--pdf-settings", pdfSettings_}, 2, "holds a control character"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--colour", "red"}, 2, "unknown option \"--colour\""},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--bleed", "wide"}, 2, "--bleed needs an amount"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--bleed", "1,2"}, 2, "--bleed needs none, document"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--marks", "trim,stars"}, 2, "unknown mark \"stars\""},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--mark-weight", "1"}, 2, "--mark-weight needs 0.125"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--mark-offset", "-2"}, 2, "--mark-offset needs an amount"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--version", "7a"}, 2, "--version needs a decimal number"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--version", "99999999999"}, 2, "is too large"},
      {{"add", "X", "--pdf-settings", pdfSettings_, "--setting", "=v"}, 2, "--setting needs KEY=VALUE"},
      {{"add", "X", "--pdf-settings", sources_ + "/missing.joboptions"}, 1, "does not exist"},
      {{"add", "X", "--pdf-settings", sources_}, 1, "is a folder"},
      {{"add", "X", "--pdf-settings", empty}, 1, "is empty"},
      {{"add", "Kept", "--pdf-settings", pdfSettings_}, 1, "is registered already"},
      {{"list", "extra"}, 2, "list takes no arguments"},
      {{"show"}, 2, "the Connector name is missing"},
      {{"show", "Nobody"}, 1, "no Connector named \"Nobody\" is registered"},
      {{"show", "Kept", "--everything"}, 2, "unknown option \"--everything\""},
      {{"remove"}, 2, "the Connector name is missing"},
      {{"remove", "Nobody"}, 1, "no Connector named \"Nobody\" is registered"},
  };
  for (const Row& row : rows) {
    std::string label;
    for (const std::string& argument : row.arguments) label += "[" + argument + "] ";
    const ProcessResult result = App(row.arguments);
    // Not fatal, so one wrong row does not hide the results of those after it.
    EXPECT_EQ(result.exitCode, row.exitCode) << label << "\n" << Describe(result);
    EXPECT_TRUE(Contains(result.err, row.message)) << label << "\n" << Describe(result);
    // The usage text belongs to command line mistakes; rows with code 1 need just their message.
    if (row.exitCode == 2) {
      EXPECT_TRUE(Contains(result.err, "usage:")) << label << "\n" << Describe(result);
    }
  }
  // Compared once after all rows: any of them that wrote to the registry or left a package behind
  // shows here.
  EXPECT_EQ(ReadFileBytes(RegistryFile()), registryBefore);
  EXPECT_EQ(SettingsFolders().size(), 1u);
  std::error_code ignored;
  EXPECT_EQ(std::distance(fs::directory_iterator(CacheFolder(), ignored), fs::directory_iterator()), 2)
      << "Settings and one version folder";
}

TEST_F(ConnectorAppSetupTest, ARegistryThatIsNoPrefDocumentIsLeftAlone) {
  // Contains the registry's section name but neither the byte order mark nor #BEGINPREFS, so
  // finding the name alone must not be enough to accept the file.
  const std::string garbage = "not a registry\r\n\"DivizarAzuvoviduRegistry\" keep me\r\n";
  WriteFileBytes(RegistryFile(), garbage);
  const ProcessResult added = App({"add", "New", "--pdf-settings", pdfSettings_});
  EXPECT_EQ(added.exitCode, 1) << Describe(added);
  EXPECT_TRUE(Contains(added.err, "is damaged")) << Describe(added);
  const ProcessResult removed = App({"remove", "New"});
  EXPECT_EQ(removed.exitCode, 1) << Describe(removed);
  EXPECT_EQ(ReadFileBytes(RegistryFile()), garbage);
  EXPECT_TRUE(SettingsFolders().empty()) << "the package made on the way is removed again";
}

// A registry cut off part-way (a crash while another program wrote it)
// still reads up to the cut, but is never saved over: "add" and "remove"
// refuse and leave the bytes alone, "list" and "show" say it is damaged
// rather than that nothing is registered.
TEST_F(ConnectorAppSetupTest, ACutOffRegistryIsNeverSavedOver) {
  Add({"add", "One", "--pdf-settings", pdfSettings_});
  Add({"add", "Two", "--pdf-settings", pdfSettings_});
  Add({"add", "Three", "--pdf-settings", pdfSettings_});
  const std::string whole = ReadFileBytes(RegistryFile());
  // Takes three quarters of the size and rounds down to an even number so that no UTF-16 unit is
  // split: 1002 bytes give 751, then 750. With three entries of about equal length the cut falls
  // into the last one.
  const std::string cut = whole.substr(0, whole.size() * 3 / 4 / 2 * 2);
  WriteFileBytes(RegistryFile(), cut);

  const ProcessResult added = App({"add", "New", "--pdf-settings", pdfSettings_});
  EXPECT_EQ(added.exitCode, 1) << Describe(added);
  EXPECT_TRUE(Contains(added.err, "is damaged")) << Describe(added);
  // "One" stands before the cut and can still be read, but saving the registry without it would
  // lose what lay beyond the cut.
  const ProcessResult removed = App({"remove", "One"});
  EXPECT_EQ(removed.exitCode, 1) << Describe(removed);
  EXPECT_EQ(ReadFileBytes(RegistryFile()), cut) << "the damaged registry was rewritten";

  const ProcessResult list = App({"list"});
  EXPECT_EQ(list.exitCode, 1) << Describe(list);
  EXPECT_TRUE(Contains(list.err, "is damaged")) << Describe(list);
  EXPECT_FALSE(Contains(list.err, "no Connectors")) << Describe(list);
  // "Three" is the entry hit by the cut, so the answer has to be the damage and not an unknown
  // name.
  const ProcessResult show = App({"show", "Three"});
  EXPECT_EQ(show.exitCode, 1) << Describe(show);
  EXPECT_TRUE(Contains(show.err, "is damaged")) << Describe(show);
  EXPECT_EQ(ReadFileBytes(RegistryFile()), cut);
}

// While another process holds the registry's lock file exclusively, "add"
// waits and writes only after it was released.
TEST_F(ConnectorAppSetupTest, AddWaitsForTheRegistryLock) {
  Add({"add", "First", "--pdf-settings", pdfSettings_});
  const std::string before = ReadFileBytes(RegistryFile());
  // Held by pointer so that it can be released in the middle of the test. The lock path comes from
  // the framework, so this is the same file the child waits for.
  auto guard = std::make_unique<GLockFileGuard>(GLockFile::GetLockPathFor(GetConnectorRegistryPath()),
                                                GLockFile::kExclusive, false);
  ASSERT_TRUE(guard->IsLocked());
  // Written by the thread and read after join(), so it needs no lock of its own.
  ProcessResult result;
  std::thread child([&] { result = App({"add", "Second", "--pdf-settings", pdfSettings_}); });
  // Gives the child time to start, build its package and get as far as the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // Must not be a fatal assertion: leaving the test here would destroy a thread that is not
  // joined, which ends the whole program.
  EXPECT_EQ(ReadFileBytes(RegistryFile()), before) << "written while the lock was held";
  // The release has to come before join(). The other way round this thread would wait for a child
  // that is itself waiting for the lock.
  guard.reset();
  child.join();
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  const RawRegistry raw = ReadRawRegistry(RegistryFile());
  EXPECT_EQ(raw.lines.size(), 2u) << U8(raw.text);
}

TEST_F(ConnectorAppSetupTest, ListAndShowPrintTheEntries) {
  const ProcessResult none = App({"list"});
  // An empty registry is not an error: the code is 0, standard output stays empty and the remark
  // goes to standard error, so a script reading the list gets no stray line.
  EXPECT_EQ(none.exitCode, 0) << Describe(none);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(Contains(none.err, "no Connectors are registered")) << Describe(none);

  Add({"add", "One", "--pdf-settings", pdfSettings_, "--preset", "Preset One"});
  Add({"add", "Two", "--pdf-settings", pdfSettings_, "--not-plugin", "--version", "12"});
  const ProcessResult list = App({"list"});
  ASSERT_EQ(list.exitCode, 0) << Describe(list);
  std::vector<std::string> lines = integration::Lines(list.out);
  // Sorted because the order of the list is not part of what is checked here.
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 2u) << Describe(list);
  EXPECT_EQ(lines[0], "One\tentry \"One\"\tplug-in\tactive\tversion 700000\tpreset \"Preset One\"");
  // "Two" was added without a preset, so its own name is shown in that place.
  EXPECT_EQ(lines[1], "Two\tentry \"Two\"\tnot in plug-in\tactive\tversion 12\tpreset \"Two\"");

  const ProcessResult show = App({"show", "Two"});
  ASSERT_EQ(show.exitCode, 0) << Describe(show);
  EXPECT_TRUE(Contains(show.out, "  IsPlugin: false\n")) << Describe(show);
  EXPECT_TRUE(Contains(show.out, "  application version: 12\n")) << Describe(show);
  EXPECT_TRUE(Contains(show.out, "(present)")) << Describe(show);

  // --raw gives the value exactly as the registry holds it.
  const ProcessResult raw = App({"show", "Two", "--raw"});
  ASSERT_EQ(raw.exitCode, 0) << Describe(raw);
  std::map<std::u16string, std::u16string> parsed;
  // ParseBlock insists on CR LF, so this also checks that the line ends reach standard output
  // unchanged. The comparison after it sets the output against the entry decoded from the file's
  // bytes.
  EXPECT_TRUE(ParseBlock(U16(raw.out), 0, parsed)) << raw.out;
  EXPECT_EQ(parsed, ReadRawRegistry(RegistryFile()).entries.at(u"Two"));
}

}  // namespace
