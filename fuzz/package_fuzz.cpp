// Connector packages: damaged archives and hostile entry names. The input is
// the archive's bytes. Properties: the walk over the entries ends;
// extraction writes nothing
// outside the folder it was given (the run folder holds nothing else
// afterwards); an entry read into memory that extracts as a file has the
// same bytes on disk; and reading the package as a Connector package never
// fails worse than false.
#include <QByteArray>
#include <QString>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "export/ConnectorPackage.h"
#include "export/PackagePassword.h"
#include "export/ZipArchive.h"
#include "fuzz/FuzzSupport.h"
#include "prefs/GPrefModule.h"

namespace fs = std::filesystem;

namespace {

using gfwfuzz::Check;

QString Native(const fs::path& path) {
  QString text = QString::fromStdString("Z:" + path.string());
  text.replace('/', '\\');
  return text;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
    names.insert(it->path().lexically_relative(folder).generic_string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 16384)
    return 0;
  const fs::path sandbox = fs::path(gfwfuzz::Folder()) / "pkg";
  std::error_code ignored;
  fs::remove_all(sandbox, ignored);
  fs::create_directories(sandbox / "out");
  const fs::path package = sandbox / "package.zip";
  {
    std::ofstream out(package, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::set<std::string> before = Listing(fs::path(gfwfuzz::Folder()));

  const QString password = Quarvin::PackagePassword();
  {
    Quarvin::ZipArchive archive(Native(package));
    int32_t steps = 0;
    for (archive.OpenArchive(); !archive.AtEnd(); archive.Next()) {
      Check(++steps <= 65536, "the walk over the entries ends");
      const QString name = archive.CurrentName();
      bool ok = false;
      const QByteArray bytes = archive.ExtractCurrentToMemory(password, &ok);
      if (archive.ExtractCurrentTo(Native(sandbox / "out"), password, Quarvin::ZipArchive::kExtractWithoutPermissions) &&
          ok && !archive.CurrentIsFolder()) {
        QString relative = name;
        relative.replace('\\', '/');
        std::ifstream in(sandbox / "out" / relative.toStdString(), std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Check(written == bytes.toStdString() || !fs::is_regular_file(sandbox / "out" / relative.toStdString()),
              "the file on disk holds the entry's bytes: " + name.toStdString());
      }
    }
  }
  for (const std::string& entry : Listing(sandbox))
    Check(entry == "package.zip" || entry == "out" || entry.rfind("out/", 0) == 0,
          "extraction stays in its folder: " + entry);
  std::set<std::string> after = Listing(fs::path(gfwfuzz::Folder()));
  for (auto it = after.begin(); it != after.end();) {
    it = it->rfind("pkg/", 0) == 0 || it->rfind("Temp/", 0) == 0 ? after.erase(it) : std::next(it);
  }
  for (const std::string& entry : after)
    Check(before.count(entry) != 0 || entry.rfind("pkg", 0) == 0, "nothing written outside: " + entry);

  GPathName pdfSettings;
  GPrefMemoryModule settings;
  GPathName path;
  path.SetFromNativePath(GString::FromUTF16(reinterpret_cast<const char16_t*>(Native(package).utf16()),
                                            Native(package).size()));
  Quarvin::ReadPackage(path, pdfSettings, settings);
  return 0;
}
