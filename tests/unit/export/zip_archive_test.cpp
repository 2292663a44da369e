// Quarvin::ZipArchive: walking an archive, extracting entries into folders
// and memory, archives from an independent producer (Info-ZIP), damaged
// archives, and entry names that try to leave the extraction folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "ExportTestSupport.h"
#include "export/PackagePassword.h"
#include "export/PackageWriter.h"
#include "export/ZipArchive.h"

namespace {

using exporttest::Folder;
using exporttest::ZipLogCapture;
using Quarvin::PackageEntry;
using Quarvin::ZipArchive;

const QString kOpenArchive = QStringLiteral("Quarvin::ZipArchive::OpenArchive");
const QString kExtractCurrentTo = QStringLiteral("Quarvin::ZipArchive::ExtractCurrentTo");
const QString kExtractCurrentToMemory = QStringLiteral("Quarvin::ZipArchive::ExtractCurrentToMemory");

std::string Show(const QString& text) { return text.toStdString(); }

// Large contents compare without filling the failure output.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected)
    return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at " << at;
}

PackageEntry File(const QString& name, const QByteArray& content) {
  PackageEntry entry;
  entry.name = name;
  entry.content = content;
  return entry;
}

PackageEntry RawFile(const QByteArray& storedName, const QByteArray& content) {
  PackageEntry entry;
  entry.storedName = storedName;
  entry.content = content;
  return entry;
}

PackageEntry FolderEntry(const QString& name) {
  PackageEntry entry;
  entry.name = name;
  entry.isFolder = true;
  return entry;
}

// Writes an archive with the package writer; its host path.
std::string Write(const Folder& folder, const std::string& name, const std::vector<PackageEntry>& entries,
                  const QString& password = Quarvin::PackagePassword()) {
  const std::string host = folder.host + "/" + name;
  QString error;
  EXPECT_TRUE(Quarvin::WritePackage(exporttest::NativeOf(host), entries, password, &error)) << Show(error);
  return host;
}

std::vector<std::string> Names(ZipArchive& archive) {
  std::vector<std::string> names;
  for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
    names.push_back(Show(archive.CurrentName()));
  return names;
}

// Positions the archive on the entry with that name.
bool Seek(ZipArchive& archive, const QString& name) {
  for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
    if (archive.CurrentName() == name)
      return true;
  return false;
}

// Text that does not compress to nothing, so that damage lands in the data.
std::string MakeContent() {
  std::string text = "<<job options>>\n";
  uint32_t state = 12345;
  for (int i = 0; i < 9000; ++i) {
    state = state * 1103515245u + 12345u;
    text.push_back(static_cast<char>(' ' + (state >> 16) % 95));
  }
  return text + "\nend\n";
}

const std::string kContent = MakeContent();
const QByteArray kContentBytes = QByteArray::fromStdString(kContent);

// ---------------------------------------------------------------------------
// Walking

TEST(ZipArchiveWalk, ListsEntriesInOrderAndRestartsOnOpen) {
  const Folder folder = exporttest::TempFolder("walk");
  const std::string path = Write(folder, "walk.zip",
                                 {FolderEntry("Project"), File("Project/Project.prefs", "prefs"),
                                  File("PrinterFiles/Press.joboptions", kContentBytes)});
  ZipArchive archive(exporttest::NativeOf(path));
  EXPECT_EQ(Show(archive.LastError()), "No last error, the user should not get this message.");
  ASSERT_EQ(archive.OpenArchive(), 3);
  EXPECT_EQ(archive.CurrentIndex(), 0);
  EXPECT_EQ(Show(archive.CurrentName()), "Project/");
  EXPECT_TRUE(archive.CurrentIsFolder());
  ASSERT_TRUE(archive.Next());
  EXPECT_EQ(Show(archive.CurrentName()), "Project/Project.prefs");
  EXPECT_FALSE(archive.CurrentIsFolder());
  ASSERT_TRUE(archive.Next());
  EXPECT_EQ(Show(archive.CurrentName()), "PrinterFiles/Press.joboptions");
  EXPECT_FALSE(archive.AtEnd());
  EXPECT_FALSE(archive.Next());
  EXPECT_TRUE(archive.AtEnd());
  EXPECT_FALSE(archive.Next());

  // Opening again starts over on the already open archive.
  EXPECT_EQ(archive.OpenArchive(), 3);
  EXPECT_EQ(archive.CurrentIndex(), 0);
  EXPECT_EQ(Show(archive.CurrentName()), "Project/");
}

TEST(ZipArchiveWalk, MissingArchiveIsLoggedAndHasNoEntries) {
  const Folder folder = exporttest::TempFolder("missing");
  const QString path = folder.native + "\\absent.zip";
  ZipLogCapture log;
  ZipArchive archive(path);
  EXPECT_EQ(archive.OpenArchive(), 0);
  EXPECT_TRUE(archive.AtEnd());
  EXPECT_FALSE(archive.Next());
  EXPECT_TRUE(log.Has(kOpenArchive, "Can't open zip archive: " + path)) << log.Dump();
  EXPECT_FALSE(archive.ExtractCurrentTo(folder.native, Quarvin::PackagePassword()));
  bool ok = true;
  EXPECT_TRUE(archive.ExtractCurrentToMemory(Quarvin::PackagePassword(), &ok).isEmpty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(exporttest::Tree(folder.host).empty());
}

TEST(ZipArchiveWalk, EmptyArchiveHasNoEntries) {
  const Folder folder = exporttest::TempFolder("empty");
  const std::string path = Write(folder, "empty.zip", {});
  ZipArchive archive(exporttest::NativeOf(path));
  EXPECT_EQ(archive.OpenArchive(), 0);
  EXPECT_TRUE(archive.AtEnd());
  EXPECT_FALSE(archive.Next());
  EXPECT_FALSE(archive.ExtractCurrentTo(folder.native + "\\out", QString()));
  EXPECT_TRUE(exporttest::Tree(folder.host + "/out").empty());
}

TEST(ZipArchiveWalk, OpensUnicodeAndLongPaths) {
  const Folder folder = exporttest::TempFolder("paths");
  // Well beyond MAX_PATH, in names that no code page holds.
  std::string deep = folder.host;
  for (int i = 0; i < 6; ++i)
    deep += "/" + std::string(48, static_cast<char>('a' + i));
  deep += "/\xCE\xA9\xE2\x82\xAC-\xE6\x97\xA5\xE6\x9C\xAC";  // Omega, euro sign, two CJK ideographs
  ASSERT_GT(exporttest::NativeOf(deep).size(), 300);
  Folder target{deep, exporttest::NativeOf(deep), exporttest::PathOf(deep)};
  const std::string path = Write(target, "Paket \xC3\xBC.zip", {File("PrinterFiles/a.joboptions", kContentBytes)});
  ASSERT_TRUE(exporttest::Exists(path));
  ZipArchive archive(exporttest::NativeOf(path));
  ASSERT_EQ(archive.OpenArchive(), 1);
  ASSERT_TRUE(archive.ExtractCurrentTo(target.native + "\\out", Quarvin::PackagePassword()))
      << Show(archive.LastError());
  EXPECT_TRUE(SameBytes(exporttest::ReadFile(deep + "/out/PrinterFiles/a.joboptions"), kContent));
}

// ---------------------------------------------------------------------------
// Extracting

TEST(ZipArchiveExtract, WritesFilesFoldersAndMemory) {
  const Folder folder = exporttest::TempFolder("extract");
  PackageEntry plain = File("plain.txt", "not encrypted");
  plain.encrypt = false;
  PackageEntry stored = File("stored/s.bin", QByteArray("\0\1\2\3", 4));
  stored.compress = false;
  const std::string path =
      Write(folder, "a.zip",
            {FolderEntry("Empty"), File("deep/er/f.txt", kContentBytes), stored, plain, File("zero.txt", "")});
  ZipArchive archive(exporttest::NativeOf(path));
  const QString out = folder.native + "\\out";
  for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
    EXPECT_TRUE(archive.ExtractCurrentTo(out, Quarvin::PackagePassword())) << Show(archive.LastError());
  EXPECT_EQ(exporttest::Tree(folder.host + "/out"),
            (std::vector<std::string>{"Empty/", "deep/", "deep/er/", "deep/er/f.txt", "plain.txt", "stored/",
                                      "stored/s.bin", "zero.txt"}));
  EXPECT_TRUE(SameBytes(exporttest::ReadFile(folder.host + "/out/deep/er/f.txt"), kContent));
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/stored/s.bin"), std::string("\0\1\2\3", 4));
  // An entry stored without encryption opens although a password is given.
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/plain.txt"), "not encrypted");
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/zero.txt"), "");

  ASSERT_TRUE(Seek(archive, "deep/er/f.txt"));
  bool ok = false;
  EXPECT_TRUE(SameBytes(archive.ExtractCurrentToMemory(Quarvin::PackagePassword(), &ok).toStdString(), kContent));
  EXPECT_TRUE(ok);
  ASSERT_TRUE(Seek(archive, "zero.txt"));
  EXPECT_TRUE(archive.ExtractCurrentToMemory(Quarvin::PackagePassword(), &ok).isEmpty());
  EXPECT_TRUE(ok);
}

TEST(ZipArchiveExtract, GivesTheEntriesPermissions) {
  const Folder folder = exporttest::TempFolder("permissions");
  PackageEntry script = File("bin/run.sh", "#!/bin/sh\n");
  script.permissions = 0711;
  PackageEntry locked = FolderEntry("locked");
  locked.permissions = 0750;
  PackageEntry windows = FolderEntry("windows");
  windows.permissions = 0;  // no Unix attributes recorded
  PackageEntry windowsFile = File("windows/w.txt", "w");
  windowsFile.permissions = 0;
  const std::string path = Write(folder, "p.zip", {script, locked, windows, windowsFile});

  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "with permissions" : "without permissions");
    const std::string out = folder.host + (keep ? "/keep" : "/plain");
    ZipArchive archive(exporttest::NativeOf(path));
    for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
      ASSERT_TRUE(archive.ExtractCurrentTo(exporttest::NativeOf(out), Quarvin::PackagePassword(),
                                           keep ? ZipArchive::kExtractDefault
                                                : ZipArchive::kExtractWithoutPermissions))
          << Show(archive.LastError());
    const unsigned created = exporttest::Mode(out + "/windows/w.txt");
    if (keep) {
      // Added to the file's own permissions; a folder gets exactly its own.
      EXPECT_EQ(exporttest::Mode(out + "/bin/run.sh") & 0711u, 0711u);
      EXPECT_EQ(exporttest::Mode(out + "/locked"), 0750u);
    } else {
      EXPECT_EQ(exporttest::Mode(out + "/bin/run.sh") & 0111u, 0u);
      EXPECT_EQ(exporttest::Mode(out + "/bin/run.sh"), created);
    }
    // Nothing recorded: the folder stays usable, the file as created.
    EXPECT_EQ(exporttest::Mode(out + "/windows") & 0700u, 0700u);
    EXPECT_EQ(exporttest::ReadFile(out + "/windows/w.txt"), "w");
  }
}

TEST(ZipArchiveExtract, DirectoryAttributeMakesAFolderWithoutTrailingSlash) {
  const Folder folder = exporttest::TempFolder("dirbit");
  PackageEntry entry;
  entry.storedName = "marked";
  entry.isFolder = true;
  const std::string path = Write(folder, "d.zip", {entry});
  ZipArchive archive(exporttest::NativeOf(path));
  ASSERT_EQ(archive.OpenArchive(), 1);
  EXPECT_EQ(Show(archive.CurrentName()), "marked");
  EXPECT_TRUE(archive.CurrentIsFolder());
  ASSERT_TRUE(archive.ExtractCurrentTo(folder.native + "\\out", QString())) << Show(archive.LastError());
  EXPECT_EQ(exporttest::Tree(folder.host + "/out"), (std::vector<std::string>{"marked/"}));
}

TEST(ZipArchiveExtract, ReportsFoldersAndFilesThatCannotBeMade) {
  const Folder folder = exporttest::TempFolder("blocked");
  const std::string path =
      Write(folder, "b.zip", {File("blocker/x.txt", "x"), FolderEntry("blocker/sub"), File("clash", "c")});
  exporttest::WriteFile(folder.host + "/out/blocker", "a file where a folder must go");
  exporttest::WriteFile(folder.host + "/out/clash/inside", "a folder where the file must go");
  const QString out = folder.native + "\\out";
  ZipArchive archive(exporttest::NativeOf(path));
  ASSERT_TRUE(Seek(archive, "blocker/x.txt"));
  EXPECT_FALSE(archive.ExtractCurrentTo(out, Quarvin::PackagePassword()));
  EXPECT_EQ(Show(archive.LastError()), Show("Can't create folder " + out + "\\blocker."));
  ASSERT_TRUE(archive.Next());
  EXPECT_FALSE(archive.ExtractCurrentTo(out, Quarvin::PackagePassword()));
  EXPECT_EQ(Show(archive.LastError()), Show("Can't create folder " + out + "\\blocker\\sub."));
  ASSERT_TRUE(archive.Next());
  EXPECT_FALSE(archive.ExtractCurrentTo(out, Quarvin::PackagePassword()));
  EXPECT_EQ(Show(archive.LastError()), Show("Can't write in " + out + "\\clash."));
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/blocker"), "a file where a folder must go");
}

// ---------------------------------------------------------------------------
// Archives made by Info-ZIP

struct InfoZipRow {
  const char* label;
  std::vector<std::string> options;
};

TEST(ZipArchiveInfoZip, ReadsFoldersCodePageNamesAndContent) {
  // "-fz" writes the zip64 form: the central directory's sizes are
  // 0xFFFFFFFF and the true ones sit in the extra field.
  const InfoZipRow rows[] = {{"deflated", {"-r"}},
                             {"stored", {"-r", "-0"}},
                             {"deflated, zip64 form", {"-r", "-fz"}},
                             {"stored, zip64 form", {"-r", "-0", "-fz"}}};
  for (const InfoZipRow& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("infozip");
    const std::string source = folder.host + "/src";
    exporttest::WriteFile(source + "/Project/Project.prefs", "#BEGINPREFS\r\n#ENDPREFS\r\n");
    exporttest::WriteFile(source + "/PrinterFiles/Press.joboptions", kContent);
    exporttest::WriteFile(source + "/PrinterFiles/sub/.keep", "");
    exporttest::WriteFile(source + "/\x81" "ber\x94.txt", "oem");          // code page 437: "über" + "ö"
    exporttest::WriteFile(source + "/Gr\xC3\xBC\xC3\x9F" "e.txt", "utf8");  // UTF-8 "Grüße"
    const std::string password = Quarvin::PackagePassword().toStdString();
    exporttest::InfoZip(source, "../p.zip",
                        {"Project", "PrinterFiles", "\x81" "ber\x94.txt", "Gr\xC3\xBC\xC3\x9F" "e.txt"}, password,
                        row.options);

    ZipArchive archive(exporttest::NativeOf(folder.host + "/p.zip"));
    const std::vector<std::string> names = Names(archive);
    const std::set<std::string> expected = {"Project/", "Project/Project.prefs", "PrinterFiles/",
                                            "PrinterFiles/Press.joboptions", "PrinterFiles/sub/",
                                            "PrinterFiles/sub/.keep", "\xC3\xBC" "ber\xC3\xB6.txt",
                                            "Gr\xC3\xBC\xC3\x9F" "e.txt"};
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());

    for (archive.OpenArchive(); !archive.AtEnd(); archive.Next()) {
      EXPECT_EQ(archive.CurrentIsFolder(), archive.CurrentName().endsWith('/')) << Show(archive.CurrentName());
      EXPECT_TRUE(archive.ExtractCurrentTo(folder.native + "\\out", QString::fromStdString(password)))
          << Show(archive.CurrentName()) << ": " << Show(archive.LastError());
    }
    EXPECT_TRUE(SameBytes(exporttest::ReadFile(folder.host + "/out/PrinterFiles/Press.joboptions"), kContent));
    EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/\xC3\xBC" "ber\xC3\xB6.txt"), "oem");
    EXPECT_EQ(exporttest::ReadFile(folder.host + "/out/Gr\xC3\xBC\xC3\x9F" "e.txt"), "utf8");
    EXPECT_EQ(exporttest::Tree(folder.host + "/out").size(), expected.size());
  }
}

// ---------------------------------------------------------------------------
// Damaged archives

// Offset of the last occurrence of a four-byte signature.
int LastSignature(const std::string& bytes, const char* signature) {
  return static_cast<int>(bytes.rfind(std::string(signature, 4)));
}

void FlipCrc(std::string& bytes) {
  const int central = LastSignature(bytes, "PK\x01\x02");
  ASSERT_GE(central, 0);
  bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x5A);
  // The local header repeats the checksum unless a data descriptor follows
  // the data; minizip compares the two before reading.
  const int local = LastSignature(bytes, "PK\x03\x04");
  ASSERT_GE(local, 0);
  const int flags = static_cast<unsigned char>(bytes[local + 6]);
  if ((flags & 8) == 0)
    bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 0x5A);
}

void BreakLocalHeader(std::string& bytes) {
  const int local = LastSignature(bytes, "PK\x03\x04");
  ASSERT_GE(local, 0);
  bytes[local + 2] = 'X';
}

void GarbleData(std::string& bytes) {
  const int local = LastSignature(bytes, "PK\x03\x04");
  ASSERT_GE(local, 0);
  auto word = [&](int at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  const int data = local + 30 + word(local + 26) + word(local + 28);  // after the name and the extra field
  for (int i = data + 20; i < data + 60; ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0xA7);
}

struct DamageRow {
  const char* label;
  bool infoZip;     // made by Info-ZIP, else by the package writer
  bool compress;
  bool encrypt;
  const char* password;  // for writing; null: the package password
  void (*damage)(std::string& bytes);
  std::set<std::string> fileTexts;    // %1 entry name, %2 archive path
  std::set<std::string> memoryTexts;
  std::vector<std::string> infoZipOptions = {};  // beyond "-0" for a stored entry
};

// Little-endian 32-bit field at `at`.
void SetWord(std::string& bytes, int at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The entry claims 3 GB of content (central directory and local header):
// more than any Connector package holds; refused before anything is read.
void ClaimHugeSize(std::string& bytes) {
  const int central = LastSignature(bytes, "PK\x01\x02");
  ASSERT_GE(central, 0);
  SetWord(bytes, central + 24, 0xC0000000u);
  const int local = LastSignature(bytes, "PK\x03\x04");
  ASSERT_GE(local, 0);
  SetWord(bytes, local + 22, 0xC0000000u);
}

// The same through the zip64 block of an entry in the zip64 form: its first
// 8 bytes are the uncompressed size.
void ClaimHugeZip64Size(std::string& bytes) {
  const int central = LastSignature(bytes, "PK\x01\x02");
  ASSERT_GE(central, 0);
  auto word = [&](int at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  int extra = central + 46 + word(central + 28);
  const int end = extra + word(central + 30);
  for (; extra + 4 <= end; extra += 4 + word(extra + 2)) {
    if (word(extra) == 1) {
      SetWord(bytes, extra + 4, 0);
      SetWord(bytes, extra + 8, 2);  // 8 GiB
      return;
    }
  }
  FAIL() << "no zip64 block";
}

std::string Expand(const std::string& text, const QString& name, const QString& archive) {
  QString expanded = QString::fromStdString(text);
  expanded.replace("%1", name);
  expanded.replace("%2", archive);
  return Show(expanded);
}

TEST(ZipArchiveDamage, GivesFalseAndTheTextAndLeavesNoFile) {
  const std::set<std::string> readOrClose = {"Can't read from %2", "Can't close current file %1."};
  const std::set<std::string> memoryReadOrClose = {"Error with zipfile in unzReadCurrentFile",
                                                   "Error with zipfile in unzCloseCurrentFile"};
  // The header's check byte turns a wrong password away at once, except for
  // the one password in 256 that passes it by chance; then the data fails.
  const std::set<std::string> wrongPassword = {"Can't read file %1 from %2. %2 is probably corrupt.",
                                               "Can't read from %2", "Can't close current file %1."};
  const std::set<std::string> memoryWrongPassword = {"Error with zipfile in unzOpenCurrentFilePassword",
                                                     "Error with zipfile in unzReadCurrentFile",
                                                     "Error with zipfile in unzCloseCurrentFile"};
  const DamageRow rows[] = {
      {"wrong password, deflated (Info-ZIP)", true, true, true, "not the password", nullptr, wrongPassword,
       memoryWrongPassword},
      {"wrong password, stored (Info-ZIP)", true, false, true, "not the password", nullptr, wrongPassword,
       memoryWrongPassword},
      {"wrong password, deflated (writer)", false, true, true, "not the password", nullptr, wrongPassword,
       memoryWrongPassword},
      {"bad checksum, deflated (Info-ZIP)", true, true, true, nullptr, FlipCrc, {"Can't close current file %1."},
       {"Error with zipfile in unzCloseCurrentFile"}},
      {"bad checksum, stored (writer)", false, false, true, nullptr, FlipCrc, {"Can't close current file %1."},
       {"Error with zipfile in unzCloseCurrentFile"}},
      {"bad checksum, not encrypted (writer)", false, true, false, nullptr, FlipCrc,
       {"Can't close current file %1."}, {"Error with zipfile in unzCloseCurrentFile"}},
      {"garbled data, deflated, not encrypted", false, true, false, nullptr, GarbleData, readOrClose,
       memoryReadOrClose},
      {"garbled data, deflated, encrypted", false, true, true, nullptr, GarbleData, readOrClose, memoryReadOrClose},
      {"broken local header", false, true, true, nullptr, BreakLocalHeader,
       {"Can't read file %1 from %2. %2 is probably corrupt."}, {"Error with zipfile in unzOpenCurrentFilePassword"}},
      {"bad checksum, zip64 form (Info-ZIP)", true, true, true, nullptr, FlipCrc, {"Can't close current file %1."},
       {"Error with zipfile in unzCloseCurrentFile"}, {"-fz"}},
      {"huge entry (writer)", false, true, true, nullptr, ClaimHugeSize, {"Can't read from %2"},
       {"Error with zipfile in unzReadCurrentFile"}},
      {"huge entry, zip64 form (Info-ZIP)", true, true, true, nullptr, ClaimHugeZip64Size, {"Can't read from %2"},
       {"Error with zipfile in unzReadCurrentFile"}, {"-fz"}},
  };
  const QString password = Quarvin::PackagePassword();
  for (const DamageRow& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("damage");
    const std::string path = folder.host + "/d.zip";
    const std::string writePassword = row.password != nullptr ? row.password : password.toStdString();
    if (row.infoZip) {
      exporttest::WriteFile(folder.host + "/src/Press.joboptions", kContent);
      std::vector<std::string> options = row.infoZipOptions;
      if (!row.compress)
        options.push_back("-0");
      exporttest::InfoZip(folder.host + "/src", "../d.zip", {"Press.joboptions"}, writePassword, options);
    } else {
      PackageEntry entry = File("Press.joboptions", kContentBytes);
      entry.compress = row.compress;
      entry.encrypt = row.encrypt;
      Write(folder, "d.zip", {entry}, QString::fromStdString(writePassword));
    }
    if (row.damage != nullptr) {
      std::string bytes = exporttest::ReadFile(path);
      row.damage(bytes);
      exporttest::WriteFile(path, bytes);
    }

    const QString native = exporttest::NativeOf(path);
    ZipLogCapture log;
    ZipArchive archive(native);
    ASSERT_EQ(archive.OpenArchive(), 1);
    const QString name = archive.CurrentName();
    EXPECT_FALSE(archive.ExtractCurrentTo(folder.native + "\\out", password));
    std::set<std::string> fileTexts;
    for (const std::string& text : row.fileTexts)
      fileTexts.insert(Expand(text, name, native));
    EXPECT_EQ(fileTexts.count(Show(archive.LastError())), 1u) << Show(archive.LastError());
    EXPECT_FALSE(exporttest::Exists(folder.host + "/out/Press.joboptions"));

    bool ok = true;
    const QByteArray bytes = archive.ExtractCurrentToMemory(password, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(row.memoryTexts.count(Show(archive.LastError())), 1u) << Show(archive.LastError());
    EXPECT_TRUE(log.Has(kExtractCurrentToMemory, archive.LastError())) << log.Dump();
    EXPECT_LE(bytes.size(), kContentBytes.size());

    // The archive stays usable: the walk restarts.
    EXPECT_EQ(archive.OpenArchive(), 1);
  }
}

TEST(ZipArchiveDamage, TruncatedArchiveDoesNotOpen) {
  const Folder folder = exporttest::TempFolder("truncated");
  const std::string whole = exporttest::ReadFile(
      Write(folder, "whole.zip", {File("PrinterFiles/a.joboptions", kContentBytes), File("b.txt", "b")}));
  const struct {
    const char* label;
    size_t keep;
  } rows[] = {
      {"half", whole.size() / 2},
      {"without the end record", whole.size() - 12},
      {"one byte", 1},
      {"nothing", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = folder.host + "/cut.zip";
    exporttest::WriteFile(path, whole.substr(0, row.keep));
    ZipLogCapture log;
    ZipArchive archive(exporttest::NativeOf(path));
    EXPECT_EQ(archive.OpenArchive(), 0);
    EXPECT_TRUE(archive.AtEnd());
    EXPECT_TRUE(log.Has(kOpenArchive, "Can't open zip archive: " + exporttest::NativeOf(path))) << log.Dump();
  }
}

// ---------------------------------------------------------------------------
// Names that lead out of the extraction folder

TEST(ZipArchiveSafety, RefusesNamesLeadingOutOfTheFolderAndGoesOn) {
  // %H: the POSIX path of a folder "outside" beside the extraction folder,
  // %N: its native path.
  const struct {
    const char* label;
    const char* name;
  } rows[] = {
      {"parent", "../outside/evil.txt"},
      {"parent with backslashes", "..\\outside\\evil.txt"},
      {"parent after a folder", "a/../../outside/evil.txt"},
      {"parent folder entry", "../outside/evil/"},
      {"absolute POSIX path", "%H/evil.txt"},
      {"drive prefix to a real place", "%N/evil.txt"},
      {"drive prefix with backslashes", "%N\\evil.txt"},
      {"long-path prefix", "\\\\?\\%N\\evil.txt"},
      {"network path", "\\\\server\\share\\evil.txt"},
      {"other case of the folder", "../EXTRACT/evil.txt"},
      {"component of dots", "sub/.../evil.txt"},
      {"component of dots and blanks", ". ./evil.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Folder folder = exporttest::TempFolder("unsafe");
    const std::string outside = folder.host + "/outside";
    QString name = QString::fromUtf8(row.name);
    name.replace("%H", QString::fromStdString(outside));
    // The drive rows use "/" unless they ask for "\".
    QString native = exporttest::NativeOf(outside);
    if (!name.contains("%N\\"))
      native.replace('\\', '/');
    name.replace("%N", native);
    const std::string path = Write(folder, "evil.zip", {RawFile(name.toUtf8(), "evil"), File("good.txt", "good")});
    ZipLogCapture log;
    ZipArchive archive(exporttest::NativeOf(path));
    const QString extract = folder.native + "\\extract";
    ASSERT_EQ(archive.OpenArchive(), 2);
    EXPECT_FALSE(archive.ExtractCurrentTo(extract, Quarvin::PackagePassword())) << Show(archive.CurrentName());
    const QString expected = QStringLiteral("Refused entry %1 of %2: its name leads outside the folder %3.")
                                 .arg(archive.CurrentName(), exporttest::NativeOf(path), extract);
    EXPECT_EQ(Show(archive.LastError()), Show(expected));
    EXPECT_TRUE(log.Has(kExtractCurrentTo, expected)) << log.Dump();
    // The next entry is extracted as usual.
    ASSERT_TRUE(archive.Next());
    EXPECT_TRUE(archive.ExtractCurrentTo(extract, Quarvin::PackagePassword())) << Show(archive.LastError());
    EXPECT_EQ(exporttest::Tree(folder.host), (std::vector<std::string>{"evil.zip", "extract/", "extract/good.txt"}));
  }
}

TEST(ZipArchiveSafety, ParentStepsThatStayInsideAreExtracted) {
  const Folder folder = exporttest::TempFolder("inside");
  const std::string path = Write(folder, "ok.zip", {RawFile("a/../inside.txt", "in"), RawFile("./b/./c.txt", "c")});
  ZipArchive archive(exporttest::NativeOf(path));
  for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
    EXPECT_TRUE(archive.ExtractCurrentTo(folder.native + "\\x", Quarvin::PackagePassword()))
        << Show(archive.LastError());
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/x/inside.txt"), "in");
  EXPECT_EQ(exporttest::ReadFile(folder.host + "/x/b/c.txt"), "c");
}

}  // namespace
