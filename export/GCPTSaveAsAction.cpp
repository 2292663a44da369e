/*
 * Runs a PDF export when signal 106 arrives and tells the observers how it ended. Receive copies
 * the properties, takes the Connector name from them and calls Run. Run checks that the
 * Connector's package can be read, lets the derived class export the document into the folder from
 * GetTargetFolder and then, if the settings ask for it, the file package. A GException inside Run
 * becomes the error text and a false result.
 */
#include "export/GCPTSaveAsAction.h"

#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "export/ConnectorPackageQueries.h"
#include "export/GCPTSmartPathName.h"
#include "files/GSpecialFolders.h"

const char kSaveAsMenuLabel[] = "Export to Connector...";
const char kSaveAsTitle[] = "Export to Connector";

namespace {

GCPTTextTranslator gTranslator = nullptr;

// "Unable to retrieve PDF setting: %1"
constexpr uint32_t kStringPdfSetting = 30060004;

constexpr int32_t kMaxFolderNameLength = 120;

bool IsRefusedByWindows(char16_t c) {
  return c < 0x20 || c == 0x7F || c == 0xFFFD || c == 0xFFFC || c == u'/' || c == u'\\' || c == u':' ||
         c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

bool IsDeviceName(const std::u16string& name) {
  // The part before the first dot counts ("nul.txt" is the device too).
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  // The names compared below have three characters (CON) or four (COM1), so other lengths cannot
  // match. "com1 .txt" is reduced to "com1" and does.
  if (stem.size() != 3 && stem.size() != 4)
    return false;
  std::string upper;
  for (char16_t c : stem) {
    // The cast to char below holds only for ASCII, and none of the device names compared here has
    // other characters.
    if (c > 0x7F)
      return false;
    upper += static_cast<char>(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
    return true;
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

// Returns the previous translator so that the caller can put it back. Actions translate their
// texts in the constructor, so a change does not reach actions already made.
GCPTTextTranslator SetActionTextTranslator(GCPTTextTranslator translator) {
  const GCPTTextTranslator previous = gTranslator;
  gTranslator = translator;
  return previous;
}

GString TranslateActionText(const char* text) {
  return gTranslator != nullptr ? gTranslator("QObject", text) : GString(text);
}

// The order matters: characters are replaced, then the length is cut, and trailing dots and blanks
// go afterwards because the cut can expose new ones. "a:b. " becomes "a_b", ".." is emptied and
// becomes "_", and "con.txt" becomes "_con.txt".
GString MakeSafeFolderName(const GString& text) {
  std::u16string name = text.ToStdU16();
  for (char16_t& c : name)
    if (IsRefusedByWindows(c))
      c = u'_';
  if (name.size() > static_cast<size_t>(kMaxFolderNameLength)) {
    size_t cut = kMaxFolderNameLength;
    // Never between the two halves of a surrogate pair.
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF)
      --cut;
    name.resize(cut);
  }
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
  if (name.empty())
    name.assign(1, u'_');
  else if (IsDeviceName(name))
    name.insert(name.begin(), u'_');
  return GString::FromUTF16(name.data(), static_cast<int32_t>(name.size()));
}

GCPTAbstractAction::GCPTAbstractAction() : enabled_(true) {}

GCPTAbstractAction::~GCPTAbstractAction() = default;

GCPTSaveAsAction::GCPTSaveAsAction() {
  menuLabel_ = TranslateActionText(kSaveAsMenuLabel);
  title_ = TranslateActionText(kSaveAsTitle);
  Subscribe(kSaveAsExportSignal);
  Subscribe(kSaveAsStopSignal);
}

GCPTSaveAsAction::~GCPTSaveAsAction() {
  Unsubscribe(kSaveAsStopSignal);
  Unsubscribe(kSaveAsExportSignal);
  if (ownsProperties_)
    delete properties_;
}

void GCPTSaveAsAction::SetExportedPdf(const GPathName& path) {
  if (exportedPdf_.GetPath() != path.GetPath())
    exportedPdf_ = path;
}

void GCPTSaveAsAction::ReplaceProperties(const GCPTSaveAsProperties& properties) {
  // Copied before the old object is deleted, so a copy that throws leaves properties_ as it was.
  GCPTSaveAsProperties* copy = new GCPTSaveAsProperties(properties);
  if (ownsProperties_)
    delete properties_;
  properties_ = copy;
  ownsProperties_ = true;
}

void GCPTSaveAsAction::Receive(uint32_t signalId, const GCPTSaveAsProperties& properties) {
  if (!enabled_)
    return;
  ReplaceProperties(properties);
  connectorName_ = properties.GetConnectorName();
  if (signalId == kSaveAsStopSignal) {
    cancelled_ = true;
    return;
  }
  if (signalId != kSaveAsExportSignal || connectorName_.IsEmpty())
    return;
  const bool done = Run();
  // A finished export is reported as succeeded even if the cancelled flag is set. For a stopped
  // one the flag is cleared after Notify, so observers still see IsCancelled() as true.
  if (!done && cancelled_) {
    Notify(kSaveAsStopped);
    cancelled_ = false;
  } else {
    Notify(done ? kSaveAsSucceeded : kSaveAsFailed);
  }
}

GPathName GCPTSaveAsAction::GetTargetFolder(const GString& connectorName) {
  GPathName folder(static_cast<int32_t>(kSpecialFolderTemporary));
  GString user;
  // Without a user name the Connector's folder sits directly in the temporary folder.
  if (GetCurrentUserName(user) && !user.IsEmpty())
    folder.Append(GPathName(MakeSafeFolderName(user)));
  folder.Append(GPathName(MakeSafeFolderName(connectorName)));
  return folder;
}

bool GCPTSaveAsAction::Run() {
  // A stop that came before this run must not make its failure look like a cancelled export.
  cancelled_ = false;
  if (!enabled_)
    return false;
  if (connectorName_.IsEmpty())
    return true;
  try {
    const GPathName targetFolder = GetTargetFolder(connectorName_);

    GPathName pdfSettingsFile;
    GPathName extracted;
    const bool readable = ReadConnectorContext(connectorName_, pdfSettingsFile, &extracted);
    // Only a check: the extracted copy is not used further.
    const GCPTSmartPathName extractionFolder(extracted);
    if (!readable) {
      errorText_ = ResolveText(GLocalizedText(kStringPdfSetting).AddTextArgument(connectorName_));
      return false;
    }

    // Receive sets connectorName_ only after properties_, so a name that is not empty means the
    // pointer can be used here.
    if (!ExportDocument(*properties_, targetFolder))
      return false;
    if (properties_->GetSettings().GetIncludeFilePackage()) {
      // The package goes beside the recorded PDF, whose folder may differ from targetFolder.
      const GPathName folder = exportedPdf_.IsEmpty() ? targetFolder : exportedPdf_.GetParent();
      return ExportPackage(folder);
    }
    return true;
  } catch (const GException& e) {
    // The registry could not be read or locked, or the temporary folder is
    // unknown: the user learns why.
    errorText_ = ResolveText(e.GetFullMessage());
    return false;
  }
}
