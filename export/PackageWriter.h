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
  // When not empty, the stored name bytes instead of `name`, as they are
  // and without the flag (a name in the OEM code page, or any bytes a test
  // needs).
  QByteArray storedName;
  QByteArray content;
  bool isFolder = false;
  // Unix permission bits, recorded with the file type as a Unix zip tool
  // records them; -1 gives 0644 for a file and 0755 for a folder. 0 records
  // no Unix attributes at all, as a Windows tool writes an entry.
  int32_t permissions = -1;
  // The central directory's extra field, where the reader looks for a
  // private name block (PrivateNameBlock).
  QByteArray extraField;
  bool encrypt = true;   // files only; folders are never encrypted
  bool compress = true;  // deflate; otherwise stored
};

// A private name block (id D3 D7, big-endian 32-bit length, the UTF-8 byte
// order mark and the name in UTF-8) for an entry's extra field.
QByteArray PrivateNameBlock(const QString& name);

// Writes the archive at `nativePath`, with its missing folders made first;
// encrypted entries get `password` (its Latin-1 bytes). The archive is
// written beside the file ("<name>.<process id>.tmp") and then replaces it.
// False, with a text in `error` when given, when anything fails; the
// temporary file is then removed and an existing file stays as it was.
bool WritePackage(const QString& nativePath, const std::vector<PackageEntry>& entries, const QString& password,
                  QString* error = nullptr);

// The Connector package layout, encrypted with the package password:
// "Project/Project.prefs" (the settings as a UTF-16 pref document with byte
// order mark) and "PrinterFiles/<name>" with the PDF settings file's bytes.
bool WriteConnectorPackage(const GPathName& package, const GPrefModule& settings, const GPathName& pdfSettingsFile,
                           QString* error = nullptr);

}  // namespace Quarvin
