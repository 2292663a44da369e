#include "export/PackageWriter.h"

#include <string>

#include <QDateTime>
#include <zip.h>
#include <zlib.h>

#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "export/PackagePassword.h"
#include "export/QtText.h"
#include "ui/text/GQtText.h"
#include "export/ZipCrypto.h"
#include "export/ZipFileFunctions.h"
#include "files/GFileSystem.h"
#include "files/GStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GPrefDocument.h"
#include "prefs/GPrefModule.h"
#include "text/GEncoding.h"

namespace Quarvin {
namespace {

constexpr uLong kUnixHost = 3u << 8;       // "version made by": Unix, so the attributes are a mode
constexpr uLong kMadeByVersion = 20;       // zip 2.0
constexpr uLong kLanguageEncodingFlag = 0x800;  // the name is UTF-8
constexpr uLong kRegularFileType = 0100000;
constexpr uLong kDirectoryType = 0040000;
constexpr uLong kDirectoryAttribute = 0x10;
constexpr uLong kEncryptedFlag = 0x1;

void SetError(QString* error, const QString& text) {
  if (error != nullptr)
    *error = text;
}

tm_zip CurrentTime() {
  const QDateTime now = QDateTime::currentDateTime();
  tm_zip time;
  time.tm_sec = static_cast<uInt>(now.time().second());
  time.tm_min = static_cast<uInt>(now.time().minute());
  time.tm_hour = static_cast<uInt>(now.time().hour());
  time.tm_mday = static_cast<uInt>(now.date().day());
  time.tm_mon = static_cast<uInt>(now.date().month() - 1);
  time.tm_year = static_cast<uInt>(now.date().year());
  return time;
}

// Raw deflate of the whole content (no zlib header), as zip stores it.
bool Deflate(const QByteArray& content, QByteArray& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(static_cast<int>(deflateBound(&stream, static_cast<uLong>(content.size()))));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(static_cast<int>(stream.total_out));
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// The entry's data goes to minizip raw: compressed and enciphered here, so
// that the classic encryption does not depend on how the system's minizip
// was built (export/ZipCrypto.h).
bool AddEntry(zipFile zip, const PackageEntry& entry, const QByteArray& password, const tm_zip& time,
              QString& problem) {
  QByteArray name = entry.storedName;
  if (name.isEmpty()) {
    name = entry.name.toUtf8();
    if (entry.isFolder && !name.endsWith('/'))
      name.append('/');
  }
  if (name.isEmpty()) {
    problem = QStringLiteral("an entry has no name");
    return false;
  }
  const bool unixAttributes = entry.permissions != 0;
  const uLong permissions = entry.permissions > 0 ? static_cast<uLong>(entry.permissions) & 07777u
                                                  : (entry.isFolder ? 0755u : 0644u);
  zip_fileinfo info{};
  info.tmz_date = time;
  info.dosDate = 0;
  info.internal_fa = 0;
  info.external_fa = entry.isFolder ? kDirectoryAttribute : 0;
  if (unixAttributes)
    info.external_fa |= (permissions | (entry.isFolder ? kDirectoryType : kRegularFileType)) << 16;
  const bool encrypt = entry.encrypt && !entry.isFolder && !password.isEmpty();
  const bool compress = entry.compress && !entry.isFolder;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.content.constData()),
                          static_cast<uInt>(entry.content.size()));

  QByteArray data = entry.content;
  if (compress && !Deflate(entry.content, data)) {
    problem = QStringLiteral("can't compress %1").arg(QString::fromUtf8(name));
    return false;
  }
  if (encrypt) {
    ZipCryptoKeys keys(password);
    const QByteArray header = MakeZipCryptoHeader(keys, ZipCryptoCheckByte(static_cast<uint32_t>(crc), 0, 0));
    keys.Encipher(data.data(), data.size());
    data.prepend(header);
  }

  uLong flags = entry.storedName.isEmpty() ? kLanguageEncodingFlag : 0;
  if (encrypt)
    flags |= kEncryptedFlag;
  const int opened = zipOpenNewFileInZip4_64(
      zip, name.constData(), &info, nullptr, 0, entry.extraField.isEmpty() ? nullptr : entry.extraField.constData(),
      static_cast<uInt>(entry.extraField.size()), nullptr, compress ? Z_DEFLATED : 0,
      compress ? Z_DEFAULT_COMPRESSION : 0, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
      (unixAttributes ? kUnixHost : 0) | kMadeByVersion, flags, 0);
  if (opened != ZIP_OK) {
    problem = QStringLiteral("can't add %1").arg(QString::fromUtf8(name));
    return false;
  }
  if (!data.isEmpty() && zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size())) != ZIP_OK) {
    zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(entry.content.size()), crc);
    problem = QStringLiteral("can't write %1").arg(QString::fromUtf8(name));
    return false;
  }
  if (zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(entry.content.size()), crc) != ZIP_OK) {
    problem = QStringLiteral("can't finish %1").arg(QString::fromUtf8(name));
    return false;
  }
  return true;
}

QString NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return ToQString(native);
}

std::u16string OpenablePath(const GPathName& path) {
  GString longPath;
  path.GetLongNativePath(longPath);
  return longPath.ToStdU16();
}

}  // namespace

QByteArray PrivateNameBlock(const QString& name) {
  const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + name.toUtf8();
  const auto length = static_cast<uint32_t>(utf8.size());
  QByteArray block;
  block.append(static_cast<char>(0xD3));
  block.append(static_cast<char>(0xD7));
  for (int shift = 24; shift >= 0; shift -= 8)
    block.append(static_cast<char>((length >> shift) & 0xFF));
  block.append(utf8);
  return block;
}

bool WritePackage(const QString& nativePath, const std::vector<PackageEntry>& entries, const QString& password,
                  QString* error) {
  GPathName path;
  path.SetFromNativePath(FromQString(nativePath, true));
  if (path.IsEmpty() || path.IsRelative()) {
    SetError(error, QStringLiteral("Can't create zip archive %1: the path is not absolute.").arg(nativePath));
    return false;
  }
  try {
    GFileSystem::CreateFolder(path.GetParent());
  } catch (const GException& e) {
    SetError(error, QStringLiteral("Can't create zip archive %1: %2")
                        .arg(nativePath, ToQString(ResolveText(e.GetFullMessage()))));
    return false;
  }

  // The archive is written beside the package and then replaces it, so a
  // failure leaves the old package as it was.
  GPathName temporary = path;
  GString temporaryName;
  path.GetName(temporaryName);
  temporaryName.Append(GString("."));
  temporaryName.Append(GString::FromUInt(GetCurrentProcessId()));
  temporaryName.Append(GString(".tmp"));
  temporary.SetName(temporaryName);
  const std::u16string openable = OpenablePath(temporary);
  zlib_filefunc64_def functions;
  FillWin32FileFunctions(functions);
  zipFile zip = zipOpen2_64(openable.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) {
    SetError(error, QStringLiteral("Can't create zip archive %1.").arg(nativePath));
    return false;
  }
  const QByteArray latin1 = password.toLatin1();
  const tm_zip time = CurrentTime();
  QString problem;
  bool written = true;
  for (const PackageEntry& entry : entries) {
    if (!AddEntry(zip, entry, latin1, time, problem)) {
      written = false;
      break;
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK && written) {
    problem = QStringLiteral("can't finish the archive");
    written = false;
  }
  const std::u16string target = OpenablePath(path);
  if (written && !MoveFileExW(PWinWide(openable.c_str()), PWinWide(target.c_str()),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    problem = QStringLiteral("can't replace the file (system error %1)").arg(GetLastError());
    written = false;
  }
  if (!written) {
    DeleteFileW(PWinWide(openable.c_str()));
    SetError(error, QStringLiteral("Can't write zip archive %1: %2.").arg(nativePath, problem));
  }
  return written;
}

bool WriteConnectorPackage(const GPathName& package, const GPrefModule& settings, const GPathName& pdfSettingsFile,
                           QString* error) {
  PackageEntry project;
  project.name = QStringLiteral("Project/Project.prefs");
  const GBuffer document = EncodePrefDocument(settings.GetSectionTable(), GetUnicodeEncoding());
  project.content = QByteArray(reinterpret_cast<const char*>(document.Data()), document.Length());

  PackageEntry pdfSettings;
  GString fileName;
  pdfSettingsFile.GetName(fileName);
  pdfSettings.name = QStringLiteral("PrinterFiles/") + ToQString(fileName);
  try {
    GFileInStream in(pdfSettingsFile);
    GBuffer bytes;
    while (in.Read(bytes, 65536) > 0) {
    }
    pdfSettings.content = QByteArray(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
  } catch (const GException& e) {
    SetError(error, QStringLiteral("Can't read %1: %2")
                        .arg(NativeText(pdfSettingsFile), ToQString(ResolveText(e.GetFullMessage()))));
    return false;
  }
  return WritePackage(NativeText(package), {project, pdfSettings}, PackagePassword(), error);
}

}  // namespace Quarvin
