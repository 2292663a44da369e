#include "ui/text/GQtText.h"

#include <QByteArray>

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
