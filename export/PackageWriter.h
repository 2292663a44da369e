#pragma once
// Writes Connector packages: zip archives whose entries are encrypted with
// the classic zip password, as the package reader expects them. The
// Connector application stand-in makes its packages with it, tests their
// variants (folder entries, names in a code page, private name blocks).
//
//   std::vector<Quarvin::PackageEntry> entries(1);
//   entries[0].name = "PrinterFiles/Press.joboptions";
//   entries[0].content = bytes;
//   Quarvin::WritePackage(path, entries, Quarvin::PackagePassword(), &error);
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "files/GPathName.h"

class GPrefModule;

namespace Quarvin {

struct PackageEntry {
  // Stored as UTF-8 with the zip language-encoding flag; a folder's name
  // gets its trailing "/" when it lacks one.
  QString name;
  // When not empty, the stored name bytes instead of `name`, without the
  // flag (a name in the OEM code page, or any bytes a test needs).
  QByteArray storedName;
  QByteArray content;
  bool isFolder = false;
  // Unix permission bits (the entry records them with its file type); 0
  // gives 0644 for a file and 0755 for a folder.
  uint32_t permissions = 0;
  // The central directory's extra field, where the reader looks for a
  // private name block (PrivateNameBlock).
  QByteArray extraField;
  bool encrypt = true;   // files only; folders are never encrypted
  bool compress = true;  // deflate; otherwise stored
};

// A private name block (id D3 D7, big-endian 32-bit length, the UTF-8 byte
// order mark and the name in UTF-8) for an entry's extra field.
QByteArray PrivateNameBlock(const QString& name);

// Writes the archive at `nativePath`, replacing the file, with its missing
// folders made first; encrypted entries get `password` (its Latin-1 bytes).
// False, with a text in `error` when given, when anything fails; the partly
// written file is then removed.
bool WritePackage(const QString& nativePath, const std::vector<PackageEntry>& entries, const QString& password,
                  QString* error = nullptr);

// The Connector package layout, encrypted with the package password:
// "Project/Project.prefs" (the settings as a UTF-16 pref document with byte
// order mark) and "PrinterFiles/<name>" with the PDF settings file's bytes.
bool WriteConnectorPackage(const GPathName& package, const GPrefModule& settings, const GPathName& pdfSettingsFile,
                           QString* error = nullptr);

}  // namespace Quarvin
