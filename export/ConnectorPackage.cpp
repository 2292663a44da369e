#include "export/ConnectorPackage.h"

#include <utility>

#include <QByteArray>
#include <QString>

#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "export/PackagePassword.h"
#include "export/QtText.h"
#include "ui/text/GQtText.h"
#include "export/ZipArchive.h"
#include "export/ZipLog.h"
#include "files/GSpecialFolders.h"
#include "prefs/GPrefModule.h"
#include "text/GEncoding.h"
#include "text/GString.h"

namespace Quarvin {
namespace {

const QString kProjectSettingsEntry = QStringLiteral("Project/Project.prefs");
const QString kPrinterFilesMarker = QStringLiteral("PrinterFiles/");
const QString kReadPackage = QStringLiteral("Quarvin::ReadPackage");

QString NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return ToQString(native);
}

// The folder the PDF settings file goes into, made on first use so that a
// package without one leaves nothing behind.
class ExtractionFolder {
 public:
  bool Get(QString& native) {
    if (path_.IsEmpty()) {
      try {
        GPathName folder;
        CreateUniqueFolder(GPathName(GPathName(kSpecialFolderTemporary), GPathName("XXXXX")), folder);
        path_ = folder;
      } catch (const GException& e) {
        ZipLog(kReadPackage,
               QStringLiteral("Can't create a temporary folder: ") + ToQString(ResolveText(e.GetFullMessage())));
        return false;
      }
    }
    native = NativeText(path_);
    return true;
  }

  // The extracted entry's file, as ExtractCurrentTo placed it.
  const GPathName& Path() const { return path_; }

  GPathName FileFor(const QString& entryName) const {
    QString relative = entryName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    GString text = path_.GetPath();
    text.AppendChar(u'/');
    text.Append(FromQString(relative, true));
    return GPathName(text);
  }

 private:
  GPathName path_;
};

// Text from bytes by their byte order mark: UTF-16 either way round, UTF-8,
// and without a mark the platform encoding, as pref files are read.
GString DecodeSettingsText(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const int32_t length = bytes.size();
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    return GString(data + 2, (length - 2) & ~1, GetUnicodeEncoding(), true);
  if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
    QByteArray swapped = bytes.mid(2, (length - 2) & ~1);
    char* units = swapped.data();
    for (int i = 0; i + 1 < swapped.size(); i += 2)
      std::swap(units[i], units[i + 1]);
    return GString(swapped.constData(), swapped.size(), GetUnicodeEncoding(), true);
  }
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return GString(data + 3, length - 3, GetUTF8Encoding(), true);
  return GString(data, length, GetPlatformEncoding(), true);
}

// The walk behind both operations; `settings` null: the PDF settings file
// alone, the first that extracts.
bool ReadPackageEntries(const GPathName& package, GPathName& pdfSettingsFile, GPrefModule* settings,
                        GPathName* extractionFolder) {
  pdfSettingsFile.Clear();
  ZipArchive archive(NativeText(package));
  if (archive.OpenArchive() <= 0)
    return false;
  const QString password = PackagePassword();

  ExtractionFolder folder;
  // Whatever way the walk ends, the caller learns of the folder.
  struct Report {
    const ExtractionFolder& folder;
    GPathName* out;
    ~Report() {
      if (out != nullptr)
        *out = folder.Path();
    }
  } report{folder, extractionFolder};
  bool settingsFound = false;
  QByteArray settingsBytes;
  bool pdfFound = false;
  QString pdfName;
  for (; !archive.AtEnd(); archive.Next()) {
    if (pdfFound && (settings == nullptr || settingsFound))
      break;
    const QString& name = archive.CurrentName();
    if (name == kProjectSettingsEntry) {
      if (settings == nullptr)
        continue;
      // A damaged entry gives the bytes read before the damage: not settings.
      bool complete = false;
      const QByteArray bytes = archive.ExtractCurrentToMemory(password, &complete);
      if (complete && !bytes.isEmpty()) {
        settingsBytes = bytes;
        settingsFound = true;
      }
    } else if (name.contains(kPrinterFilesMarker) && !archive.CurrentIsFolder()) {
      QString target;
      if (!folder.Get(target))
        break;
      if (archive.ExtractCurrentTo(target, password)) {
        pdfName = name;
        pdfFound = true;
      }
    }
  }

  if (pdfFound)
    pdfSettingsFile = folder.FileFor(pdfName);
  if (settings == nullptr)
    return pdfFound;
  if (settingsFound) {
    const GPrefMemoryModule project(DecodeSettingsText(settingsBytes));
    settings->CopyFrom(project);
  }
  return pdfFound && settingsFound;
}

bool ReadPackageSafely(const GPathName& package, GPathName& pdfSettingsFile, GPrefModule* settings,
                       GPathName* extractionFolder) {
  if (extractionFolder != nullptr)
    extractionFolder->Clear();
  try {
    return ReadPackageEntries(package, pdfSettingsFile, settings, extractionFolder);
  } catch (const GException& e) {
    ZipLog(kReadPackage, ToQString(ResolveText(e.GetFullMessage())));
    return false;
  }
}

}  // namespace

bool ReadPackage(const GPathName& package, GPathName& pdfSettingsFile, GPrefModule& settings,
                 GPathName* extractionFolder) {
  return ReadPackageSafely(package, pdfSettingsFile, &settings, extractionFolder);
}

bool ExtractPdfSettings(const GPathName& package, GPathName& pdfSettingsFile, GPathName* extractionFolder) {
  return ReadPackageSafely(package, pdfSettingsFile, nullptr, extractionFolder);
}

}  // namespace Quarvin
