#include "ui/text/GQtText.h"

#include <QByteArray>
#include <QDir>

#include "platform/PWinPaths.h"
#include "text/GEncoding.h"

namespace {

QString WithLineFeeds(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

QString ToQString(const GString& text) {
  return WithLineFeeds(QString::fromUtf16(text.UTF16(), text.Length()));
}

QString ToQString(const GPathName& path) { return ToQString(path.GetText()); }

QString ToQString(const GBuffer& utf8) {
  QByteArray bytes(reinterpret_cast<const char*>(utf8.Data()), utf8.Length());
  bytes.replace("\r\n", "\n");
  bytes.replace('\r', '\n');
  return QString::fromUtf8(bytes);
}

GString FromQString(const QString& text, bool keepBytes) {
  return GString(text.utf16(), static_cast<int32_t>(text.size() * 2), GetUnicodeEncoding(), keepBytes);
}

GPathName FromQString(const QString& text) { return GPathName(FromQString(text, false)); }

// Qt's file classes expect "/" between the names on every system (QFile
// does not support a backslash); on Windows the native path's separators are turned
// into Qt's and back (elsewhere both calls leave the text as it is).
QString ToQtFilePath(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  const std::u16string local = PWinNativeToPosixPath(native.ToStdU16());
  return QDir::fromNativeSeparators(QString::fromUtf16(local.data(), static_cast<int>(local.size())));
}

GPathName FromQtFilePath(const QString& localPath) {
  const std::u16string native = PWinPosixToNativePath(QDir::toNativeSeparators(localPath).toStdU16String());
  GPathName path;
  path.SetFromNativePath(GString::FromUTF16(native.c_str(), static_cast<int32_t>(native.size())));
  return path;
}
