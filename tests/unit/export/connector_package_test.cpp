// Reading Connector packages end to end: ReadPackage and ExtractPdfSettings
// on packages from the package writer and from Info-ZIP, the password
// setting, and the two registry questions that read a package.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "ExportTestSupport.h"
#include "connector/registry/GConnectorRegistry.h"
#include "export/ConnectorPackage.h"
#include "export/ConnectorPackageQueries.h"
#include "export/PackagePassword.h"
#include "export/PackageWriter.h"
#include "export/QtText.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "tests/support/FileTestSupport.h"

namespace {

using exporttest::Folder;
using exporttest::ZipLogCapture;
using Quarvin::PackageEntry;

std::string Show(const QString& text) { return text.toStdString(); }
std::string Show(const GString& text) { return text.ToUTF8(); }

const GBuffer kPluginSettings("PluginSettings");

// Tests expect an empty string here when the package gave no such setting, so a missing key and an
// empty value look the same.
std::string SettingOf(const GPrefModule& module, const char* key) {
  return module.GetValue(kPluginSettings, GBuffer(key)).ToUTF8();
}

// A pref document in UTF-8 with the project settings the tests look for.
std::string ProjectDocument(const std::string& note) {
  // The note's bytes go in unchanged and unescaped, so it must hold no quote or line break, and
  // its bytes decide the encoding of the document: "\xC3\xA9" makes it UTF-8, while a lone "\xE9"
  // makes it code page 1252.
  return "#BEGINPREFS\r\n\r\n\"PluginSettings\"\r\n#BEGINDICT\r\n\"UserSettings\" \"true\"\r\n"
         "\"BleedTopValue\" \"3.5\"\r\n\"Note\" \"" + note + "\"\r\n#ENDDICT\r\n\r\n#ENDPREFS\r\n";
}

// Puts the byte order mark first and then two bytes for each UTF-16 unit, so a character outside
// the basic plane comes out as its surrogate pair. For U+00E9 the little-endian form is E9 00 and
// the big-endian form 00 E9.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  const QString text = QString::fromStdString(utf8);
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (QChar c : text) {
    const char high = static_cast<char>(c.unicode() >> 8);
    const char low = static_cast<char>(c.unicode() & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

PackageEntry File(const QString& name, const QByteArray& content) {
  PackageEntry entry;
  entry.name = name;
  entry.content = content;
  return entry;
}

// The archive has the same name on each call, so a second call with the same folder replaces the
// first package. A failed write is recorded with EXPECT, and the path is still returned, so the
// calling test runs on.
GPathName WritePackage(const Folder& folder, const std::vector<PackageEntry>& entries,
                       const QString& password = Quarvin::PackagePassword()) {
  const std::string host = folder.host + "/package.zip";
  QString error;
  EXPECT_TRUE(Quarvin::WritePackage(exporttest::NativeOf(host), entries, password, &error)) << Show(error);
  return exporttest::PathOf(host);
}

// Checks that the file lies in a fresh extraction folder of the temporary
// folder: <temporary>/<five digits>/<entry name>.
void ExpectExtracted(const GPathName& file, const std::string& entryName, const std::string& content) {
  // An assertion in a helper leaves only the helper: the test that called it goes on after this
  // failure.
  ASSERT_FALSE(file.IsEmpty());
  EXPECT_EQ(exporttest::ReadFile(exporttest::HostOf(file)), content);
  GPathName folder = file;
  // Goes up one folder for each slash in the entry name, and the step after the loop goes up once
  // more. For "PrinterFiles/a.joboptions" the loop reaches PrinterFiles and the last step the
  // numbered folder. The ++at moves past the slash just found; without it the search would find
  // the same one for ever.
  for (size_t at = 0; (at = entryName.find('/', at)) != std::string::npos; ++at)
    folder = folder.GetParent();
  folder = folder.GetParent();
  EXPECT_EQ(folder.GetParent(), GPathName(kSpecialFolderTemporary)) << Show(folder.GetPath());
  GString name;
  folder.GetName(name);
  // Only the length of the name is compared, not that its characters are digits.
  EXPECT_EQ(name.Length(), 5) << Show(name);
  // Joining the numbered folder and the entry name again must give the same path. This catches a
  // file extracted under a changed name, which the content check alone would let pass.
  GPathName expected(folder, GPathName(GString::FromUTF8(entryName)));
  EXPECT_EQ(file, expected);
}

const QByteArray kJobOptions("<< /ColorConversionStrategy /LeaveColorUnchanged >>\n");

// ---------------------------------------------------------------------------
// ReadPackage and ExtractPdfSettings

TEST(ConnectorPackage, ReadsProjectSettingsInEveryEncodingFromInfoZip) {
  // The first three rows hold the same text with a mark that names its encoding. The last has no
  // mark and the single byte E9, which is not valid UTF-8 there, so the reader has to fall back to
  // the code page. SettingOf answers in UTF-8, so one expected value serves all four.
  const struct {
    const char* label;
    std::string bytes;
  } rows[] = {
      {"UTF-16LE with mark", Utf16(ProjectDocument("Caf\xC3\xA9"), false)},
      {"UTF-16BE with mark", Utf16(ProjectDocument("Caf\xC3\xA9"), true)},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + ProjectDocument("Caf\xC3\xA9")},
      {"code page 1252 without mark", ProjectDocument("Caf\xE9")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("encodings");
    exporttest::WriteFile(folder.host + "/src/Project/Project.prefs", row.bytes);
    exporttest::WriteFile(folder.host + "/src/PrinterFiles/Press.joboptions", kJobOptions.toStdString());
    // Running zip inside src makes the entry names start with "Project/" and "PrinterFiles/"
    // instead of "src/", and "../" keeps the archive out of the folders being packed. With "-r"
    // zip also stores entries for the folders themselves, which the reader has to pass over before
    // it meets the .joboptions file.
    exporttest::InfoZip(folder.host + "/src", "../package.zip", {"Project", "PrinterFiles"},
                        Quarvin::PackagePassword().toStdString(), {"-r"});
    GPrefMemoryModule settings;
    GPathName file;
    ASSERT_TRUE(Quarvin::ReadPackage(exporttest::PathOf(folder.host + "/package.zip"), file, settings));
    EXPECT_EQ(SettingOf(settings, "UserSettings"), "true");
    EXPECT_EQ(SettingOf(settings, "BleedTopValue"), "3.5");
    EXPECT_EQ(SettingOf(settings, "Note"), "Caf\xC3\xA9");
    ExpectExtracted(file, "PrinterFiles/Press.joboptions", kJobOptions.toStdString());
  }
}

TEST(ConnectorPackage, WriterAndReaderAgreeAndInfoZipAcceptsTheWritersPackages) {
  const Folder folder = exporttest::TempFolder("roundtrip");
  GPrefMemoryModule source;
  source.SetValue(kPluginSettings, GBuffer("UserSettings"), GString("true"));
  source.SetValue(kPluginSettings, GBuffer("MarkWeight"), GString("MarkWeight050"));
  // A non-ASCII letter, quotes and a line break are what the pref text format must escape or
  // encode, so this value comes back whole only if writer and reader agree on both.
  source.SetValue(kPluginSettings, GBuffer("Note"), GString::FromUTF8("\xCE\xA9 \"quoted\"\r\nnext"));
  exporttest::WriteFile(folder.host + "/Press Quality.joboptions", kJobOptions.toStdString());
  // None of the folders below the fresh one exist yet, so the writer has to create
  // cache/Settings/Press itself.
  const GPathName package = exporttest::PathOf(folder.host + "/cache/Settings/Press/package.zip");
  QString error;
  ASSERT_TRUE(Quarvin::WriteConnectorPackage(package, source,
                                             exporttest::PathOf(folder.host + "/Press Quality.joboptions"), &error))
      << Show(error);

  // Info-ZIP's unzip tests every entry with the password.
  EXPECT_EQ(exporttest::Run({"unzip", "-t", "-P", Quarvin::PackagePassword().toStdString(),
                             exporttest::HostOf(package)},
                            folder.host),
            0);
  // Run also gives a nonzero result, -1, when the program can't start. The check for 0 just above
  // is what shows that unzip runs at all and that this failure comes from the password.
  EXPECT_NE(exporttest::Run({"unzip", "-t", "-P", "wrong", exporttest::HostOf(package)}, folder.host), 0);

  GPrefMemoryModule settings;
  GPathName file;
  ASSERT_TRUE(Quarvin::ReadPackage(package, file, settings));
  EXPECT_EQ(SettingOf(settings, "UserSettings"), "true");
  EXPECT_EQ(SettingOf(settings, "MarkWeight"), "MarkWeight050");
  EXPECT_EQ(SettingOf(settings, "Note"), "\xCE\xA9 \"quoted\"\r\nnext");
  ExpectExtracted(file, "PrinterFiles/Press Quality.joboptions", kJobOptions.toStdString());

  GPathName only;
  ASSERT_TRUE(Quarvin::ExtractPdfSettings(package, only));
  ExpectExtracted(only, "PrinterFiles/Press Quality.joboptions", kJobOptions.toStdString());
  EXPECT_NE(only, file);  // a fresh folder per read
}

// ReadPackage needs both the settings and a PDF settings file and walks the entries until it has
// them, while ExtractPdfSettings stops at the first PDF settings file. Packages with two
// candidates make the difference visible, both in the path returned and in what is left on disk.
TEST(ConnectorPackage, PicksThePdfSettingsFileByEntryOrder) {
  const PackageEntry project = File("Project/Project.prefs", QByteArray::fromStdString(ProjectDocument("n")));
  const PackageEntry a = File("PrinterFiles/a.joboptions", "A");
  const PackageEntry b = File("PrinterFiles/b.joboptions", "B");
  // With {a, b, project} the walk extracts a, then b, and only then finds the settings, so b is
  // the file it answers. With {a, project, b} it has both after the second entry and never reaches
  // b.
  const struct {
    const char* label;
    std::vector<PackageEntry> entries;
    std::string readPackageFile;  // ReadPackage stops once it has both
  } rows[] = {
      {"settings first", {project, a, b}, "PrinterFiles/a.joboptions"},
      {"settings last: the later file replaces", {a, b, project}, "PrinterFiles/b.joboptions"},
      {"settings between", {a, project, b}, "PrinterFiles/a.joboptions"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("order");
    const GPathName package = WritePackage(folder, row.entries);
    GPrefMemoryModule settings;
    GPathName file;
    ASSERT_TRUE(Quarvin::ReadPackage(package, file, settings));
    ExpectExtracted(file, row.readPackageFile, row.readPackageFile == "PrinterFiles/a.joboptions" ? "A" : "B");
    // The extraction folder holds only what the walk reached.
    const std::string extracted = exporttest::HostOf(file.GetParent().GetParent());
    const bool both = row.readPackageFile == "PrinterFiles/b.joboptions";
    // Tree counts the PrinterFiles folder as well: the folder and a.joboptions make 2, and the row
    // where b replaces a leaves both files on disk, which makes 3.
    EXPECT_EQ(exporttest::Tree(extracted).size(), both ? 3u : 2u);

    GPathName first;
    ASSERT_TRUE(Quarvin::ExtractPdfSettings(package, first));
    ExpectExtracted(first, "PrinterFiles/a.joboptions", "A");
    // The order of the settings entry plays no part here: each row gives a.joboptions, and b is
    // never extracted, so the count stays at 2.
    EXPECT_EQ(exporttest::Tree(exporttest::HostOf(first.GetParent().GetParent())).size(), 2u);
  }
}

// A false answer from ReadPackage does not mean that nothing happened: whichever half was found is
// still delivered, the settings in the module or the file in its extraction folder. The two flags
// of each row say which half to expect.
TEST(ConnectorPackage, IncompletePackagesAnswerFalse) {
  const PackageEntry project = File("Project/Project.prefs", QByteArray::fromStdString(ProjectDocument("n")));
  const PackageEntry pdf = File("PrinterFiles/Press.joboptions", kJobOptions);
  PackageEntry printerFolder;
  printerFolder.name = "PrinterFiles";
  printerFolder.isFolder = true;
  PackageEntry nested = printerFolder;
  nested.name = "PrinterFiles/nested";
  // Settings of zero length count as missing, and the lower-case "project/" row shows that entry
  // names are matched with their case. The folder entries start with the right name but are no
  // files, so they must not be taken for PDF settings.
  const struct {
    const char* label;
    std::vector<PackageEntry> entries;
    bool settingsRead;
    bool pdfExtracted;
  } rows[] = {
      {"no project settings", {pdf}, false, true},
      {"empty project settings", {File("Project/Project.prefs", ""), pdf}, false, true},
      {"project settings under another name", {File("project/Project.prefs", "x"), pdf}, false, true},
      {"PrinterFiles folders only", {project, printerFolder, nested}, true, false},
      {"nothing useful", {File("readme.txt", "r")}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("incomplete");
    const GPathName package = WritePackage(folder, row.entries);
    GPrefMemoryModule settings;
    // A value in another section shows that reading adds to the module it is given and does not
    // clear it first.
    settings.SetValue(GBuffer("Other"), GBuffer("kept"), GString("yes"));
    // The path starts out set, so the rows without a PDF settings file prove that the call empties
    // it instead of leaving the old value for the caller to use.
    GPathName file = exporttest::PathOf("/stale");
    EXPECT_FALSE(Quarvin::ReadPackage(package, file, settings));
    EXPECT_EQ(settings.GetValue(GBuffer("Other"), GBuffer("kept")).ToUTF8(), "yes");
    EXPECT_EQ(SettingOf(settings, "UserSettings"), row.settingsRead ? "true" : "");
    if (row.pdfExtracted)
      ExpectExtracted(file, "PrinterFiles/Press.joboptions", kJobOptions.toStdString());
    else
      EXPECT_TRUE(file.IsEmpty()) << Show(file.GetPath());

    GPathName only = exporttest::PathOf("/stale");
    EXPECT_EQ(Quarvin::ExtractPdfSettings(package, only), row.pdfExtracted);
    EXPECT_EQ(only.IsEmpty(), !row.pdfExtracted);
  }
}

TEST(ConnectorPackage, PrinterFilesFolderOnlyFromInfoZipLeavesNothingBehind) {
  const Folder folder = exporttest::TempFolder("folderonly");
  exporttest::WriteFile(folder.host + "/src/Project/Project.prefs", ProjectDocument("n"));
  // WriteFile can make a folder only by putting a file in it, so mkdir is needed for one that
  // stays empty.
  ASSERT_EQ(exporttest::Run({"mkdir", "-p", "src/PrinterFiles/empty"}, folder.host), 0);
  exporttest::InfoZip(folder.host + "/src", "../package.zip", {"Project", "PrinterFiles"},
                      Quarvin::PackagePassword().toStdString(), {"-r"});
  const std::string temporary = exporttest::HostOf(GPathName(kSpecialFolderTemporary));
  // The listing is taken after the fixtures are made and before the first read, so the two reads
  // are the only steps of this test that can change it. The equal listing at the end means that no
  // numbered folder remains when there was no file to extract.
  const std::vector<std::string> before = exporttest::Tree(temporary);
  GPathName file;
  EXPECT_FALSE(Quarvin::ExtractPdfSettings(exporttest::PathOf(folder.host + "/package.zip"), file));
  EXPECT_TRUE(file.IsEmpty());
  GPrefMemoryModule settings;
  EXPECT_FALSE(Quarvin::ReadPackage(exporttest::PathOf(folder.host + "/package.zip"), file, settings));
  EXPECT_EQ(SettingOf(settings, "UserSettings"), "true");
  EXPECT_EQ(exporttest::Tree(temporary), before);
}

TEST(ConnectorPackage, DamagedPackagesAnswerFalse) {
  const Folder folder = exporttest::TempFolder("damaged");
  exporttest::WriteFile(folder.host + "/src/Project/Project.prefs", ProjectDocument("n"));
  exporttest::WriteFile(folder.host + "/src/PrinterFiles/Press.joboptions", kJobOptions.toStdString());
  exporttest::InfoZip(folder.host + "/src", "../wrong.zip", {"Project", "PrinterFiles"}, "another password",
                      {"-r"});
  const std::string good = exporttest::ReadFile(
      exporttest::HostOf(WritePackage(folder, {File("Project/Project.prefs", QByteArray::fromStdString(
                                                                                  ProjectDocument("n"))),
                                               File("PrinterFiles/Press.joboptions", kJobOptions)})));
  // A zip file keeps its central directory and end record at the end, so half of the file has lost
  // the part a reader starts from.
  exporttest::WriteFile(folder.host + "/truncated.zip", good.substr(0, good.size() / 2));
  // The first entry's checksum (Project.prefs) in the central directory and
  // the local header.
  std::string badChecksum = good;
  // The package has two entries, and find gives the first header of each kind, which belongs to
  // Project.prefs because it was written first.
  const size_t central = badChecksum.find("PK\x01\x02");
  const size_t local = badChecksum.find("PK\x03\x04");
  ASSERT_NE(central, std::string::npos);
  ASSERT_NE(local, std::string::npos);
  // The checksum sits 16 bytes into a central header and 14 into a local one, lowest byte first.
  // Flipping one bit of the lowest byte leaves the highest alone, which the classic encryption can
  // use to check the password, so the entry fails for its checksum and not as a wrong password.
  badChecksum[central + 16] = static_cast<char>(badChecksum[central + 16] ^ 1);
  // Bit 3 of the flags means that the checksum follows the data and the local field is not used,
  // so that field is changed only when the bit is clear.
  if ((static_cast<unsigned char>(badChecksum[local + 6]) & 8) == 0)
    badChecksum[local + 14] = static_cast<char>(badChecksum[local + 14] ^ 1);
  exporttest::WriteFile(folder.host + "/checksum.zip", badChecksum);

  // Only the checksum row still yields a PDF settings file: its damage is confined to the settings
  // entry, and the walk goes on to the next one. In the other rows no entry can be read at all.
  const struct {
    const char* label;
    const char* file;
    bool pdfExtracted;
  } rows[] = {
      {"wrong password", "wrong.zip", false},
      {"truncated", "truncated.zip", false},
      {"bad checksum of the settings", "checksum.zip", true},
      {"missing", "absent.zip", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const GPathName package = exporttest::PathOf(folder.host + "/" + row.file);
    ZipLogCapture log;
    GPrefMemoryModule settings;
    GPathName file;
    EXPECT_FALSE(Quarvin::ReadPackage(package, file, settings));
    // The settings must not be taken over in part: an entry that fails its checksum leaves the
    // module without a single section.
    EXPECT_TRUE(settings.GetSectionTable().IsEmpty());
    EXPECT_EQ(file.IsEmpty(), !row.pdfExtracted);
    // Every kind of damage has to leave a trace in the zip log, even a package that does not
    // exist, since the return value alone doesn't tell the cases apart.
    EXPECT_FALSE(log.Messages().empty());
    GPathName only;
    EXPECT_EQ(Quarvin::ExtractPdfSettings(package, only), row.pdfExtracted);
  }
}

TEST(ConnectorPackage, PrivateNameBlockNamesTheEntry) {
  const Folder folder = exporttest::TempFolder("nameblock");
  // The stored name is neither UTF-8 nor the name: the block wins.
  PackageEntry entry;
  // These bytes have neither the PrinterFiles folder nor the .joboptions ending, so the entry can
  // be found only if the name from the block is used for choosing it, and not just for naming the
  // extracted file.
  entry.storedName = "\x81\x82.bin";
  entry.extraField = Quarvin::PrivateNameBlock(QString::fromUtf16(u"PrinterFiles/\u03A9mega \u65E5\u672C.joboptions"));
  entry.content = kJobOptions;
  const GPathName package = WritePackage(folder, {entry});
  GPathName file;
  ASSERT_TRUE(Quarvin::ExtractPdfSettings(package, file));
  ExpectExtracted(file, "PrinterFiles/\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC.joboptions", kJobOptions.toStdString());
}

TEST(ConnectorPackage, UnsafeEntryIsRefusedAndTheNextOneUsed) {
  const Folder folder = exporttest::TempFolder("unsafe");
  PackageEntry evil;
  // The start and ending match a PDF settings file, so the entry is chosen and the refusal has to
  // come from the extraction. From <temporary>/<digits>/PrinterFiles the two ".." steps lead to
  // <temporary>, which is where the last check looks for evil.joboptions.
  evil.storedName = "PrinterFiles/../../evil.joboptions";
  evil.content = "evil";
  const GPathName package = WritePackage(folder, {evil, File("PrinterFiles/good.joboptions", kJobOptions)});
  ZipLogCapture log;
  GPathName file;
  ASSERT_TRUE(Quarvin::ExtractPdfSettings(package, file));
  ExpectExtracted(file, "PrinterFiles/good.joboptions", kJobOptions.toStdString());
  // Without this check the test would also pass if the entry had merely been overlooked.
  EXPECT_TRUE(log.HasMessageStartingWith("Quarvin::ZipArchive::ExtractCurrentTo", "Refused entry")) << log.Dump();
  const std::string temporary = exporttest::HostOf(GPathName(kSpecialFolderTemporary));
  EXPECT_FALSE(exporttest::Exists(temporary + "/evil.joboptions"));
}

TEST(PackageWriter, ReplacesAPackageOnlyWhenTheNewOneIsComplete) {
  const Folder folder = exporttest::TempFolder("replace");
  const GPathName package = WritePackage(folder, {File("PrinterFiles/old.joboptions", "old")});
  const std::string before = exporttest::ReadFile(exporttest::HostOf(package));

  // It comes after a good entry, so the write fails when the package already has valid content to
  // store.
  PackageEntry unnamed;  // cannot be written
  QString error;
  EXPECT_FALSE(Quarvin::WritePackage(exporttest::NativeOf(folder.host + "/package.zip"),
                                     {File("PrinterFiles/new.joboptions", "new"), unnamed},
                                     Quarvin::PackagePassword(), &error));
  EXPECT_TRUE(error.startsWith("Can't write zip archive ")) << Show(error);
  EXPECT_EQ(exporttest::ReadFile(exporttest::HostOf(package)), before);
  // The listing also shows that the failed write leaves no unfinished file beside the old package.
  EXPECT_EQ(exporttest::Tree(folder.host), (std::vector<std::string>{"package.zip"}));

  WritePackage(folder, {File("PrinterFiles/new.joboptions", "new")});
  GPathName file;
  ASSERT_TRUE(Quarvin::ExtractPdfSettings(package, file));
  ExpectExtracted(file, "PrinterFiles/new.joboptions", "new");
  EXPECT_EQ(exporttest::Tree(folder.host), (std::vector<std::string>{"package.zip"}));
}

// ---------------------------------------------------------------------------
// The password setting

TEST(PackagePassword, IsTwentyNineCharactersDecipheredFromHex) {
  // Only the length is compared, so a failure message does not print the password itself.
  EXPECT_EQ(Quarvin::PackagePassword().size(), 29);
  // Any text enciphered with the package cipher comes back.
  const std::string plain = "Another text, \xE9 included";
  GBuffer bytes(plain.data(), static_cast<int32_t>(plain.size()));
  // Enciphers the buffer in place; the loop below then writes each byte as two hex digits, the
  // high half first, so 0xE9 would become "E9".
  GEncipherBytes(bytes);
  std::string hex;
  const char digits[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < bytes.Length(); ++i) {
    hex += digits[bytes.Data()[i] >> 4];
    hex += digits[bytes.Data()[i] & 15];
  }
  // Latin-1 maps each byte to one character, so the byte E9 in the plain text must come back as a
  // single character.
  EXPECT_EQ(Quarvin::DecipherPassword(hex.c_str()), QString::fromLatin1(plain.data(), static_cast<int>(plain.size())));
}

// ---------------------------------------------------------------------------
// The registry questions that read a package

class PackageQueries : public ::testing::Test {
 protected:
  // This has to happen before the first registry access, so that the entries go to the private
  // folder. It runs once for the suite, so entries of one test are still there in the next, and
  // each test uses names of its own.
  static void SetUpTestSuite() { gfwtest::UsePrivateRoamingFolder(); }
  // Adds (or replaces) a registry entry under the name.
  static void Register(const std::string& name, const GPathName& package, const GString& applicationPath) {
    const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
    EditConnectorRegistry(*registry, [&](GPrefModule& module) {
      GPrefKeyTable entry;
      entry.Set(GBuffer(ConnectorKeys::kActorName), GString::FromUTF8(name));
      entry.Set(GBuffer(ConnectorKeys::kContextFilePath), package.GetText());
      entry.Set(GBuffer(ConnectorKeys::kApplicationPath), applicationPath);
      entry.Set(GBuffer(ConnectorKeys::kIsPlugin), GString("true"));
      // The key is made from the name, so registering a name again replaces its entry, and the
      // whole entry is stored as one text value.
      module.SetValue(GBuffer(kConnectorRegistrySection), GBuffer(("key-" + name).c_str()), WriteRegistryEntry(entry));
      return true;
    });
  }

  // The version is nothing but the name of the folder that holds the program:
  // <cache>/700001/Connector.exe is read as version 700001.
  static GString ApplicationPath(const char* version) {
    GString text = GetConnectorCacheFolder().GetText();
    text.Append(GString("/"));
    text.Append(GString(version));
    text.Append(GString("/Connector.exe"));
    return text;
  }
};

TEST_F(PackageQueries, LoadConnectorReadsThePackageAndTheVersion) {
  const Folder folder = exporttest::TempFolder("load");
  const GPathName package = WritePackage(
      folder, {File("Project/Project.prefs", QByteArray::fromStdString(ProjectDocument("n"))),
               File("PrinterFiles/Press.joboptions", kJobOptions)});
  Register("Load Press", package, ApplicationPath("700001"));
  Register("Load Missing", exporttest::PathOf(folder.host + "/absent.zip"), ApplicationPath("666"));

  GPrefMemoryModule settings;
  GPathName file;
  // Neither a version used here nor the 0 given for unknown names is -1, so each later check
  // proves that the call set the value.
  int32_t version = -1;
  ASSERT_TRUE(LoadConnector(GString("Load Press"), settings, file, version));
  EXPECT_EQ(version, 700001);
  EXPECT_EQ(SettingOf(settings, "UserSettings"), "true");
  ExpectExtracted(file, "PrinterFiles/Press.joboptions", kJobOptions.toStdString());

  // The version comes from the entry whatever the package read gives.
  version = -1;
  EXPECT_FALSE(LoadConnector(GString("Load Missing"), settings, file, version));
  EXPECT_EQ(version, 666);

  // With no entry there is no path to take a version from, and the result is set to 0 instead of
  // being left at -1.
  for (const char* name : {"Nobody", ""}) {
    SCOPED_TRACE(name);
    version = -1;
    EXPECT_FALSE(LoadConnector(GString(name), settings, file, version));
    EXPECT_EQ(version, 0);
  }
}

TEST_F(PackageQueries, ReadConnectorContextExtractsThePdfSettingsFile) {
  const Folder folder = exporttest::TempFolder("context");
  // The package has no project settings, which would make ReadPackage answer false; this question
  // needs only the PDF settings file. The empty application path in the entry does not matter to
  // it either.
  const GPathName package = WritePackage(folder, {File("PrinterFiles/Context.joboptions", kJobOptions)});
  Register("Context Press", package, GString());
  GPathName file;
  ASSERT_TRUE(ReadConnectorContext(GString("Context Press"), file));
  ExpectExtracted(file, "PrinterFiles/Context.joboptions", kJobOptions.toStdString());
  EXPECT_FALSE(ReadConnectorContext(GString("Nobody"), file));
  EXPECT_FALSE(ReadConnectorContext(GString(), file));
}

}  // namespace
