#pragma once
// Quarvin::ZipArchive reads a zip archive (a Connector package) through
// minizip: it walks the entries in archive order and writes the current one
// into a folder or into memory, with the classic zip password.
//
//   Quarvin::ZipArchive archive(path);
//   for (archive.OpenArchive(); !archive.AtEnd(); archive.Next())
//     if (archive.CurrentName() == "Project/Project.prefs") ...
//
// Entry names are decoded (a private UTF-8 name block in the extra field,
// else UTF-8, else the OEM code page) and cleaned for use as Windows names
// (see CleanEntryName). Names are outside input: ExtractCurrentTo refuses an
// entry that is absolute, carries a drive or long-path prefix, or leads out
// of the folder with "..", and writes nothing for it.
//
// Entries in the zip64 form (sizes in the extra field's zip64 block) are read
// with their true sizes. An entry larger than kLargestEntry is refused
// before anything is read: a Connector's project settings and PDF settings
// file take kilobytes, and inflating gigabytes on the host's user interface
// thread would hold it for minutes and take all its memory.
//
// Failures inside the archive go to the zip log (export/ZipLog.h) with the
// method's name; ExtractCurrentTo and ExtractCurrentToMemory also leave a
// text in LastError. Nothing here throws.
#include <cstdint>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <unzip.h>

namespace Quarvin {

class ZipArchive : public QObject {
  Q_OBJECT

 public:
  // The largest entry content read, in bytes (64 MiB).
  static constexpr uint64_t kLargestEntry = 64ull * 1024 * 1024;

  // Flags of ExtractCurrentTo.
  enum ExtractFlag : int32_t {
    kExtractDefault = 0,
    // Leave the written files and folders with the permissions they get on
    // creation instead of those recorded in the archive.
    kExtractWithoutPermissions = 1,
  };

  // Stores the path (a native path; "/" is turned into "\"); does not open.
  explicit ZipArchive(const QString& archivePath, QObject* parent = nullptr);
  // Closes the archive.
  ~ZipArchive() override;

  // Starts from the first entry, opening the archive when it is not open
  // yet (CreateFileW on the UTF-16 path); the number of entries, 0 when the
  // archive cannot be opened or its entries cannot be reached.
  int32_t OpenArchive();
  // Reads the entry count and goes to the first entry.
  void StartIterate();
  bool AtEnd() const { return index_ >= count_; }
  // Moves to the next entry; false at the end or when the next entry cannot
  // be reached (the walk then ends).
  bool Next();
  // The current entry's name, decoded and cleaned; empty at the end or when
  // the entry's information cannot be read.
  const QString& CurrentName() const { return name_; }
  // The current entry is a folder: its name ends with "/" (or "\") or its
  // attributes carry the directory bit.
  bool CurrentIsFolder() const;

  // Writes the current entry into `folder` (a native path) below its
  // relative name: a folder entry becomes a folder (with its missing
  // parents), a file entry a file (its folders are made first), each with
  // the permissions the entry records (owner, group, other read, write and
  // execute; added to a file's own). The password's Latin-1 bytes open an
  // encrypted entry. On failure the text is in LastError and a partly
  // written file is removed again (folders made on the way stay).
  bool ExtractCurrentTo(const QString& folder, const QString& password, int32_t flags = kExtractDefault);
  // The current entry's content. On failure the bytes read so far, the text
  // in LastError and `ok` (when given) false.
  QByteArray ExtractCurrentToMemory(const QString& password, bool* ok = nullptr);

  const QString& LastError() const { return lastError_; }
  const QString& ArchivePath() const { return archivePath_; }
  int32_t CurrentIndex() const { return index_; }
  int32_t EntryCount() const { return count_; }
  const unz_file_info64& CurrentInfo() const { return info_; }

  // The name an entry stands for: the UTF-8 text of a private name block of
  // the extra field (blocks of a 2-byte id, a big-endian 32-bit length and
  // the data; id D3 D7, data starting with the UTF-8 byte order mark), else
  // the stored bytes as UTF-8 when they are valid UTF-8, else in the OEM
  // code page.
  static QString DecodeEntryName(const QByteArray& storedName, const QByteArray& extraField);
  // A name fit for Windows: control characters, U+FFFC and U+FFFD, and
  // * " < > | become "_", trailing dots go, "?" and ":" become "_" except in
  // a leading long-path prefix (\\?\) and drive prefix (C:\ or C:/), then
  // normalisation form C.
  static QString CleanEntryName(const QString& name);

 private:
  void ReadCurrentName();
  void Report(const QString& method, const QString& message);
  bool CanReadCurrent(const QString& method, const QString& message);

  QString archivePath_;
  unzFile zip_;
  int32_t index_;
  int32_t count_;
  unz_file_info64 info_;
  QString name_;
  QString lastError_;
};

}  // namespace Quarvin
