#include "export/ZipArchive.h"

#include <cstring>
#include <string>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>

#include "export/QtText.h"
#include "ui/text/GQtText.h"
#include "export/ZipEntryReader.h"
#include "export/ZipFileFunctions.h"
#include "export/ZipLog.h"
#include "files/GPathName.h"
#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"

namespace Quarvin {
namespace {

const QString kOpenArchive = QStringLiteral("Quarvin::ZipArchive::OpenArchive");
const QString kStartIterate = QStringLiteral("Quarvin::ZipArchive::StartIterate");
const QString kNext = QStringLiteral("Quarvin::ZipArchive::Next");
const QString kExtractCurrentTo = QStringLiteral("Quarvin::ZipArchive::ExtractCurrentTo");
const QString kExtractCurrentToMemory = QStringLiteral("Quarvin::ZipArchive::ExtractCurrentToMemory");

constexpr uint32_t kDirectoryAttribute = 0x10;
constexpr int kBlockSize = 4096;
constexpr uLong kLongestName = 65536;
constexpr uint64_t kSizeInZip64 = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 0x0001;

uint64_t LoadLE(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

// An entry in the zip64 form keeps 0xFFFFFFFF in the central directory's
// size fields and the true sizes in the zip64 block of its extra field
// (blocks of a little-endian 16-bit id and length, then the data). The
// block holds, in this order, only the fields marked so: uncompressed size,
// compressed size (8 bytes each). minizip leaves the marks in place.
void TakeZip64Sizes(const QByteArray& extra, unz_file_info64& info) {
  const bool uncompressed = info.uncompressed_size == kSizeInZip64;
  const bool compressed = info.compressed_size == kSizeInZip64;
  if (!uncompressed && !compressed)
    return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(extra.constData());
  const int size = extra.size();
  for (int position = 0; position + 4 <= size;) {
    const auto id = static_cast<uint16_t>(LoadLE(bytes + position, 2));
    const int length = static_cast<int>(LoadLE(bytes + position + 2, 2));
    const uint8_t* data = bytes + position + 4;
    if (length > size - position - 4)
      return;
    if (id == kZip64ExtraId) {
      int at = 0;
      if (uncompressed && at + 8 <= length) {
        info.uncompressed_size = LoadLE(data + at, 8);
        at += 8;
      }
      if (compressed && at + 8 <= length)
        info.compressed_size = LoadLE(data + at, 8);
      return;
    }
    position += 4 + length;
  }
}

// The UTF-16 for bytes in a code page; false when MB_ERR_INVALID_CHARS
// (given in `flags`) finds them invalid.
bool DecodeBytes(UINT codePage, DWORD flags, const QByteArray& bytes, QString& out) {
  out.clear();
  if (bytes.isEmpty())
    return true;
  const int units = MultiByteToWideChar(codePage, flags, bytes.constData(), bytes.size(), nullptr, 0);
  if (units <= 0)
    return false;
  std::u16string text(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(codePage, flags, bytes.constData(), bytes.size(), PWinWide(&text[0]), units) != units)
    return false;
  out = ToQt(text);
  return true;
}

// The private name block of the extra field, when there is one.
bool FindPrivateName(const QByteArray& extra, QString& name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(extra.constData());
  const uint64_t size = static_cast<uint64_t>(extra.size());
  uint64_t position = 0;
  while (position + 6 <= size) {
    const uint8_t* block = bytes + position;
    const uint64_t length = (static_cast<uint64_t>(block[2]) << 24) | (static_cast<uint64_t>(block[3]) << 16) |
                            (static_cast<uint64_t>(block[4]) << 8) | static_cast<uint64_t>(block[5]);
    if (length + 2 > size || position + 6 + length > size)
      return false;
    const uint8_t* data = block + 6;
    if (block[0] == 0xD3 && block[1] == 0xD7 && length >= 3 && data[0] == 0xEF && data[1] == 0xBB &&
        data[2] == 0xBF) {
      name = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<int>(length - 3));
      return true;
    }
    position += 6 + length;
  }
  return false;
}

bool IsAsciiLetter(QChar c) {
  const char16_t unit = c.unicode();
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

QFileDevice::Permissions PermissionsOfMode(uint32_t mode) {
  QFileDevice::Permissions permissions;
  const struct {
    uint32_t bit;
    QFileDevice::Permission permission;
  } table[] = {
      {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0100, QFileDevice::ExeOwner},
      {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup}, {0010, QFileDevice::ExeGroup},
      {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}, {0001, QFileDevice::ExeOther},
  };
  for (const auto& row : table)
    if ((mode & row.bit) != 0)
      permissions |= row.permission;
  return permissions;
}

// Where an entry goes: its location in internal form, the native text (for
// messages) and the path handed to Qt.
struct ExtractionTarget {
  GPathName path;
  QString native;
  QString local;
};

QString NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return ToQString(native);
}

QString LocalText(const QString& native) { return ToQt(PWinNativeToPosixPath(ToU16(native))); }

// `inner` is `outer` or lies below it, compared exactly (the system's own
// case rules may be stricter than the path type's).
bool StartsWithFolder(const QString& inner, const QString& outer) {
  if (outer.isEmpty() || !inner.startsWith(outer))
    return false;
  return inner.size() == outer.size() || IsSeparator(outer.back()) || IsSeparator(inner.at(outer.size()));
}

// A component of dots and blanks other than "." and "..": Windows drops
// trailing dots and blanks, so such a name has no faithful place on disk.
bool IsAmbiguousComponent(const QString& component) {
  if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
    return false;
  for (QChar c : component)
    if (c != QLatin1Char('.') && c != QLatin1Char(' '))
      return false;
  return true;
}

// Resolves `relative` (the cleaned entry name with "/" separators and no
// trailing "/") below `folder`. The name is outside input: false when it is
// absolute, carries a drive or long-path prefix, or leads out of the folder,
// judged on the name and again on the final, normalised target.
bool ResolveTarget(const QString& folder, const QString& relative, ExtractionTarget& out) {
  if (!relative.isEmpty() && IsSeparator(relative.front()))
    return false;  // absolute, UNC, or the long-path prefix
  if (relative.size() >= 2 && IsAsciiLetter(relative.at(0)) && relative.at(1) == QLatin1Char(':'))
    return false;  // a drive prefix (the cleaning keeps it)
  for (const QString& component : relative.split(QLatin1Char('/')))
    if (IsAmbiguousComponent(component))
      return false;

  GPathName base;
  base.SetFromNativePath(FromQString(folder, true));
  if (base.IsEmpty())
    return false;
  const GString& baseText = base.GetPath();
  GString text = baseText;
  if (!relative.isEmpty()) {
    if (baseText.At(baseText.Length() - 1) != u'/')
      text.AppendChar(u'/');
    text.Append(FromQString(relative, true));
  }
  out.path = GPathName(text);
  if (!out.path.IsSameOrInside(base) || !StartsWithFolder(ToQString(out.path.GetPath()), ToQString(baseText)))
    return false;

  out.native = NativeText(out.path);
  out.local = LocalText(out.native);
  const QString localBase = LocalText(NativeText(base));
  // The path the system sees must still lie in the folder the system sees.
  return out.local.isEmpty() || StartsWithFolder(out.local, localBase);
}

std::u16string OpenablePath(const QString& nativePath) {
  GPathName path;
  path.SetFromNativePath(FromQString(nativePath, true));
  if (path.IsEmpty() || path.IsRelative())
    return ToU16(nativePath);
  GString longPath;
  path.GetLongNativePath(longPath);
  return longPath.ToStdU16();
}

}  // namespace

ZipArchive::ZipArchive(const QString& archivePath, QObject* parent)
    : QObject(parent),
      archivePath_(QString(archivePath).replace(QLatin1Char('/'), QLatin1Char('\\'))),
      zip_(nullptr),
      index_(0),
      count_(0),
      info_(),
      lastError_(QStringLiteral("No last error, the user should not get this message.")) {}

ZipArchive::~ZipArchive() {
  if (zip_ != nullptr)
    unzClose(zip_);
}

int32_t ZipArchive::OpenArchive() {
  index_ = 0;
  count_ = 0;
  if (zip_ == nullptr) {
    const std::u16string path = OpenablePath(archivePath_);
    zlib_filefunc64_def functions;
    FillWin32FileFunctions(functions);
    zip_ = unzOpen2_64(path.c_str(), &functions);
    if (zip_ == nullptr) {
      ZipLog(kOpenArchive, QStringLiteral("Can't open zip archive: ") + archivePath_);
      return 0;
    }
  }
  StartIterate();
  return count_;
}

void ZipArchive::StartIterate() {
  index_ = 0;
  count_ = 0;
  name_.clear();
  std::memset(&info_, 0, sizeof info_);
  if (zip_ == nullptr)
    return;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(zip_, &global) != UNZ_OK) {
    ZipLog(kStartIterate, QStringLiteral("Error with zipfile in unzGetGlobalInfo"));
    return;
  }
  if (global.number_entry == 0)
    return;
  if (unzGoToFirstFile(zip_) != UNZ_OK) {
    // Without the first entry there is nothing to walk.
    ZipLog(kStartIterate, QStringLiteral("Error with zipfile in unzGoToFirstFile"));
    return;
  }
  count_ = global.number_entry > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(global.number_entry);
  ReadCurrentName();
}

bool ZipArchive::Next() {
  if (zip_ == nullptr || AtEnd())
    return false;
  ++index_;
  name_.clear();
  if (AtEnd())
    return false;
  if (unzGoToNextFile(zip_) != UNZ_OK) {
    ZipLog(kNext, QStringLiteral("Error with zipfile in unzGoToNextFile"));
    index_ = count_;
    return false;
  }
  ReadCurrentName();
  return true;
}

bool ZipArchive::CurrentIsFolder() const {
  if (AtEnd())
    return false;
  return name_.isEmpty() || IsSeparator(name_.back()) || (info_.external_fa & kDirectoryAttribute) != 0;
}

void ZipArchive::ReadCurrentName() {
  name_.clear();
  if (unzGetCurrentFileInfo64(zip_, &info_, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    std::memset(&info_, 0, sizeof info_);
    return;
  }
  if (info_.size_filename > kLongestName || info_.size_file_extra > kLongestName)
    return;
  QByteArray stored(static_cast<int>(info_.size_filename), '\0');
  QByteArray extra(static_cast<int>(info_.size_file_extra), '\0');
  if (unzGetCurrentFileInfo64(zip_, &info_, stored.data(), static_cast<uLong>(stored.size()), extra.data(),
                              static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
    return;
  TakeZip64Sizes(extra, info_);
  name_ = CleanEntryName(DecodeEntryName(stored, extra));
}

QString ZipArchive::DecodeEntryName(const QByteArray& storedName, const QByteArray& extraField) {
  QString name;
  if (FindPrivateName(extraField, name))
    return name;
  if (DecodeBytes(CP_UTF8, MB_ERR_INVALID_CHARS, storedName, name))
    return name;
  if (DecodeBytes(CP_OEMCP, 0, storedName, name))
    return name;
  return QString();
}

QString ZipArchive::CleanEntryName(const QString& name) {
  QString clean = name;
  for (QChar& c : clean) {
    const char16_t unit = c.unicode();
    if (unit <= 0x1F || unit == 0x7F || unit == 0xFFFD || unit == 0xFFFC)
      c = QLatin1Char('_');
  }
  while (clean.endsWith(QLatin1Char('.')))
    clean.chop(1);
  for (QChar& c : clean)
    if (c == QLatin1Char('*') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
        c == QLatin1Char('|'))
      c = QLatin1Char('_');

  // The prefixes whose "?" and ":" stay: \\?\ and, after it or alone, a
  // drive ("C:\" or "C:/").
  const int longPrefix = clean.startsWith(QLatin1String("\\\\?\\")) ? 4 : 0;
  int driveColon = -1;
  if (clean.size() >= longPrefix + 3 && IsAsciiLetter(clean.at(longPrefix)) &&
      clean.at(longPrefix + 1) == QLatin1Char(':') && IsSeparator(clean.at(longPrefix + 2)))
    driveColon = longPrefix + 1;
  QChar* units = clean.data();
  for (int i = 0; i < clean.size(); ++i) {
    if ((units[i] == QLatin1Char('?') && i >= longPrefix) || (units[i] == QLatin1Char(':') && i != driveColon))
      units[i] = QLatin1Char('_');
  }
  return clean.normalized(QString::NormalizationForm_C);
}

void ZipArchive::Report(const QString& method, const QString& message) {
  lastError_ = message;
  ZipLog(method, message);
}

bool ZipArchive::CanReadCurrent(const QString& method, const QString& message) {
  if (zip_ != nullptr && !AtEnd())
    return true;
  Report(method, message);
  return false;
}

bool ZipArchive::ExtractCurrentTo(const QString& folder, const QString& password, int32_t flags) {
  if (!CanReadCurrent(kExtractCurrentTo, QStringLiteral("Can't read file %1 from %2. %2 is probably corrupt.")
                                             .arg(name_, archivePath_)))
    return false;
  QString relative = name_;
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString fileName = relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
  while (relative.endsWith(QLatin1Char('/')))
    relative.chop(1);

  ExtractionTarget target;
  if (!ResolveTarget(folder, relative, target)) {
    Report(kExtractCurrentTo, QStringLiteral("Refused entry %1 of %2: its name leads outside the folder %3.")
                                  .arg(name_, archivePath_, folder));
    return false;
  }
  const bool keepPermissions = (flags & kExtractWithoutPermissions) == 0;
  const uint32_t mode = (info_.external_fa >> 16) & 0777;
  // An archive made without Unix attributes records no permissions at all;
  // applying "none" would lock the owner out.
  const bool applyPermissions = keepPermissions && mode != 0;

  if (fileName.isEmpty() || (info_.external_fa & kDirectoryAttribute) != 0) {
    if (!QDir().mkpath(target.local)) {
      Report(kExtractCurrentTo, QStringLiteral("Can't create folder %1.").arg(target.native));
      return false;
    }
    if (applyPermissions)
      QFile::setPermissions(target.local, PermissionsOfMode(mode));
    return true;
  }

  const GPathName parent = target.path.GetParent();
  const QString parentNative = NativeText(parent);
  if (!QDir().mkpath(LocalText(parentNative))) {
    Report(kExtractCurrentTo, QStringLiteral("Can't create folder %1.").arg(parentNative));
    return false;
  }

  if (info_.uncompressed_size > kLargestEntry) {
    Report(kExtractCurrentTo, QStringLiteral("Can't read from %1").arg(archivePath_));
    return false;
  }
  ZipEntryReader entry(zip_, info_);
  if (entry.Open(password.toLatin1()) != UNZ_OK) {
    Report(kExtractCurrentTo,
           QStringLiteral("Can't read file %1 from %2. %2 is probably corrupt.").arg(name_, archivePath_));
    return false;
  }
  QFile file(target.local);
  if (target.local.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Report(kExtractCurrentTo, QStringLiteral("Can't write in %1.").arg(target.native));
    entry.Close();
    return false;
  }

  bool failed = false;
  uint64_t total = 0;
  char block[kBlockSize];
  for (;;) {
    const int read = entry.Read(block, kBlockSize);
    if (read < 0) {
      Report(kExtractCurrentTo, QStringLiteral("Can't read from %1").arg(archivePath_));
      failed = true;
      break;
    }
    if (read == 0)
      break;
    if (file.write(block, read) != read) {
      Report(kExtractCurrentTo, QStringLiteral("Can't write to %1.").arg(target.native));
      failed = true;
      break;
    }
    total += static_cast<uint64_t>(read);
  }
  // A damaged stream can end early without an error; the checksum is then
  // never compared, so the length is.
  if (!failed && total != info_.uncompressed_size) {
    Report(kExtractCurrentTo, QStringLiteral("Can't read from %1").arg(archivePath_));
    failed = true;
  }
  file.close();
  if (!failed && file.error() != QFileDevice::NoError) {
    Report(kExtractCurrentTo, QStringLiteral("Can't write to %1.").arg(target.native));
    failed = true;
  }
  if (!failed && applyPermissions)
    file.setPermissions(file.permissions() | PermissionsOfMode(mode));

  if (!failed) {
    if (entry.Close() == UNZ_OK)
      return true;
    // A checksum mismatch: the content is wrong, so it does not stay.
    Report(kExtractCurrentTo, QStringLiteral("Can't close current file %1.").arg(name_));
    file.remove();
    return false;
  }
  file.remove();
  entry.Close();
  return false;
}

QByteArray ZipArchive::ExtractCurrentToMemory(const QString& password, bool* ok) {
  if (ok != nullptr)
    *ok = false;
  QByteArray content;
  if (!CanReadCurrent(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzOpenCurrentFilePassword")))
    return content;
  if (info_.uncompressed_size > kLargestEntry) {
    Report(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzReadCurrentFile"));
    return content;
  }
  ZipEntryReader entry(zip_, info_);
  if (entry.Open(password.toLatin1()) != UNZ_OK) {
    Report(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzOpenCurrentFilePassword"));
    return content;
  }
  QBuffer out(&content);
  out.open(QIODevice::WriteOnly);
  bool failed = false;
  char block[kBlockSize];
  for (;;) {
    const int read = entry.Read(block, kBlockSize);
    if (read < 0) {
      Report(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzReadCurrentFile"));
      failed = true;
      break;
    }
    if (read == 0)
      break;
    if (out.write(block, read) != read) {
      Report(kExtractCurrentToMemory, QStringLiteral("Error in writing extracted file"));
      failed = true;
      break;
    }
  }
  out.close();
  if (!failed && static_cast<uint64_t>(content.size()) != info_.uncompressed_size) {
    Report(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzReadCurrentFile"));
    failed = true;
  }
  if (entry.Close() != UNZ_OK && !failed) {
    Report(kExtractCurrentToMemory, QStringLiteral("Error with zipfile in unzCloseCurrentFile"));
    failed = true;
  }
  if (ok != nullptr)
    *ok = !failed;
  return content;
}

}  // namespace Quarvin
