#include "host/GAICSSaveAsAction.h"

#include <cmath>
#include <string>

#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "host/AIWrappers.h"
#include "host/GHostSuites.h"
#include "host/GPluginModule.h"

namespace {

namespace keys = ProjectSettingsKeys;

const char kSaveEvent[] = "adobe_saveDocumentAs";
const char kPdfFormat[] = "PDF File Format";

// Inner strings of "Plug-in Error: %1" from the framework's error table.
constexpr uint32_t kStringNotImplemented = 7201;
constexpr uint32_t kStringOutOfMemory = 2451;
constexpr uint32_t kStringInvalidParameter = 40017;
constexpr uint32_t kStringUnknownError = 40052;

// A stored decimal number as the host's 32-bit integer: truncated towards
// zero, and held to the integer's range.
int32_t TruncatedInteger(double value) {
  if (std::isnan(value))
    return 0;
  const double truncated = std::trunc(value);
  if (truncated >= 2147483647.0)
    return INT32_MAX;
  if (truncated <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(truncated);
}

template <class Suite>
void AcquireIfMissing(const Suite*& suite, const char* name, int32_t version) {
  if (suite == nullptr && AcquireHostSuite(name, version, &suite) != kHostNoError)
    suite = nullptr;
}

template <class Suite>
void ReleaseIfHeld(const Suite*& suite, const char* name, int32_t version) {
  if (suite != nullptr) {
    ReleaseHostSuite(name, version);
    suite = nullptr;
  }
}

// The document's name without what follows its last ".": "Poster.final.ai"
// gives "Poster.final".
std::string StrippedDocumentName(const std::string& nativePath) {
  const size_t separator = nativePath.find_last_of("\\/");
  std::string name = separator == std::string::npos ? nativePath : nativePath.substr(separator + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name.erase(dot);
  return name;
}

// A complete PDF is never empty; the host's answer alone does not show that
// it wrote one.
bool HoldsData(const GPathName& path) {
  try {
    GFile file;
    file.Open(path, GCommonFileImp::kRead | GCommonFileImp::kShareReadWrite | GCommonFileImp::kShareWrite);
    return file.GetSize() > 0;
  } catch (const GException&) {
    return false;
  }
}

GString NativeText(const GPathName& path) {
  GString text;
  path.GetNativePath(text);
  return text;
}

}  // namespace

GAICSSaveAsAction::GAICSSaveAsAction() {
  AcquireIfMissing(actions_, kHostActionManagerSuite, kHostActionManagerSuiteVersion);
  AcquireIfMissing(folders_, kHostFoldersSuite, kHostFoldersSuiteVersion);
  AcquireIfMissing(filePaths_, kHostFilePathSuite, kHostFilePathSuiteVersion);
  AcquireIfMissing(documents_, kHostDocumentSuite, kHostDocumentSuiteVersion);
  try {
    UpdatePresetTable(presets_);
  } catch (const GException&) {
    // The registry cannot be read now; every export brings the table up to
    // date again and reports what stops it.
  }
}

GAICSSaveAsAction::~GAICSSaveAsAction() {
  ReleaseIfHeld(documents_, kHostDocumentSuite, kHostDocumentSuiteVersion);
  ReleaseIfHeld(filePaths_, kHostFilePathSuite, kHostFilePathSuiteVersion);
  ReleaseIfHeld(folders_, kHostFoldersSuite, kHostFoldersSuiteVersion);
  ReleaseIfHeld(actions_, kHostActionManagerSuite, kHostActionManagerSuiteVersion);
  ClearPresetTable(presets_);
}

bool GAICSSaveAsAction::HoldsSuites() const {
  return actions_ != nullptr && folders_ != nullptr && filePaths_ != nullptr && documents_ != nullptr;
}

void GAICSSaveAsAction::ReportHostError(HostErr code) {
  uint32_t inner = kStringUnknownError;
  switch (code) {
    case kHostNoError:
      SetErrorText(GString());
      return;
    case kHostErrUserStopped:
    case kHostErrUserStoppedLower:
      SetErrorText(GString());
      SetCancelled(true);
      return;
    case kHostErrPresetNotFound:
      if (const GCPTPresetEntry* entry = LookUpPreset(presets_, GetConnectorName())) {
        if (!entry->errorText.IsEmpty()) {
          SetErrorText(entry->errorText);
        } else {
          // The preset was installed, yet the host did not find it: the
          // alert still says what is missing instead of staying empty.
          SetErrorText(ResolveText(GLocalizedText(kPluginStringPdfSetting).AddTextArgument(GetConnectorName())));
        }
        return;
      }
      break;
    case kHostErrNoDocument:
      inner = kPluginStringNoDocument;
      break;
    case kHostErrCantAcquire:
      inner = kPluginStringCantAcquire;
      break;
    case kHostErrNotImplemented:
      inner = kStringNotImplemented;
      break;
    case kHostErrOutOfMemory:
      inner = kStringOutOfMemory;
      break;
    case kHostErrBadParameter:
      inner = kStringInvalidParameter;
      break;
    default:
      break;
  }
  SetErrorText(ResolveText(GLocalizedText(kPluginStringPluginError).AddStringIDArgument(inner)));
}

bool GAICSSaveAsAction::SetGeneralParameters(const GCPTSaveAsProperties& properties) {
  if (actions_ == nullptr || block_ == nullptr)
    return false;
  const GCPTProjectSettings& settings = properties.GetSettings();
  HostErr error = kHostNoError;
  auto integer = [&](const char (&key)[5], double value) {
    if (error == kHostNoError)
      error = actions_->SetInteger(block_, HostFourCC(key), TruncatedInteger(value));
  };
  auto boolean = [&](const char (&key)[5], bool value) {
    if (error == kHostNoError)
      error = actions_->SetBoolean(block_, HostFourCC(key), value ? 1 : 0);
  };
  auto text = [&](const char (&key)[5], const std::string& value) {
    if (error == kHostNoError)
      error = actions_->SetString(block_, HostFourCC(key), value.c_str());
  };

  text("frmt", kPdfFormat);
  boolean("gprm", false);
  const int32_t bleed = settings.GetBleedChoice();
  if (bleed == kBleedValueSet) {
    integer("btop", settings.GetBleedTopValue());
    integer("bbtm", settings.GetBleedBottomValue());
    integer("blft", settings.GetBleedInsideValue());
    integer("brht", settings.GetBleedOutsideValue());
  } else if (bleed == kBleedUseDocSettings) {
    boolean("bdoc", true);
  }
  if (settings.GetTrim())
    boolean("ptrm", true);
  if (settings.GetPrinterRegistration())
    boolean("preg", true);
  if (settings.GetColorBars())
    boolean("pclb", true);
  if (settings.GetPageInfo())
    boolean("ppgi", true);
  if (settings.GetMarkOffset() > 0)
    integer("post", settings.GetMarkOffset());
  if (properties.GetUsePageRange()) {
    boolean("smab", true);
    boolean("sall", false);
    text("sran", properties.GetPageRange().ToUTF8());
  }
  ReportHostError(error == kHostNoError ? kHostNoError : 1);
  return error == kHostNoError;
}

bool GAICSSaveAsAction::SetTarget(const GPathName& targetFolder, GPathName& pdf) {
  if (actions_ == nullptr || block_ == nullptr || folders_ == nullptr || filePaths_ == nullptr ||
      documents_ == nullptr) {
    // A suite the host refused at start-up: the alert says so rather than
    // staying empty.
    ReportHostError(kHostErrCantAcquire);
    return false;
  }
  GHostSuite<HostUnicodeStringSuite> unicode(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
  ReportHostError(unicode.Error());
  if (unicode.Error() != kHostNoError)
    return false;

  HostFilePathRef documentPath = nullptr;
  const HostErr error = documents_->GetDocumentFilePath(&documentPath);
  ReportHostError(error);
  if (error != kHostNoError)
    return false;
  const ai::FilePath document(*filePaths_, documentPath);
  const std::string documentText = document.GetFullPath(*unicode.Get()).as_UTF8();

  if (!GFileSystem::FolderExists(targetFolder))
    GFileSystem::CreateFolder(targetFolder);
  const GString fileName = GString::FromUTF8(StrippedDocumentName(documentText) + ".pdf");
  GPathName file = targetFolder;
  file.Append(GPathName(fileName));
  if (GFileSystem::SafeFileExists(file) || GFileSystem::SafeFolderExists(file)) {
    // The earlier PDF stays; the new one goes into a fresh folder beside it.
    GPathName unique;
    CreateUniqueFolder(GPathName(targetFolder, GPathName("XXXXX")), unique);
    file = unique;
    file.Append(GPathName(fileName));
  }

  const ai::UnicodeString nativeText(*unicode.Get(), NativeText(file).ToUTF8());
  const ai::FilePath hostPath(*filePaths_, nativeText);
  ReportHostError(kHostNoError);
  const ai::UnicodeString hostText = hostPath.GetFullPath(*unicode.Get());
  const HostErr set = actions_->SetUnicodeString(block_, HostFourCC("name"), hostText.Get());
  ReportHostError(set);
  if (set != kHostNoError)
    return false;
  SetExportedPdf(file);
  pdf = file;
  return true;
}

bool GAICSSaveAsAction::ExportDocument(const GCPTSaveAsProperties& properties, const GPathName& targetFolder) {
  try {
    UpdatePresetTable(presets_);
  } catch (const GException& e) {
    SetErrorText(ResolveText(e.GetFullMessage()));
    return false;
  }
  const GCPTPresetEntry* entry = LookUpPreset(presets_, properties.GetConnectorName());
  if (entry == nullptr || actions_ == nullptr) {
    ReportHostError(kHostErrNotInitialised);
    return false;
  }
  if (!entry->IsInstalled()) {
    // Without a complete preset file the host cannot export with the
    // Connector's settings; the installation's own error says why.
    ReportHostError(kHostErrPresetNotFound);
    return false;
  }

  block_ = nullptr;
  const HostErr created = actions_->NewParamBlock(&block_);
  if (created != kHostNoError) {
    ReportHostError(created);
    block_ = nullptr;
    return false;
  }
  if (block_ == nullptr) {
    ReportHostError(kHostNoError);
    return false;
  }

  bool result = false;
  GPathName pdf;
  bool played = false;
  try {
    result = SetGeneralParameters(properties) && SetTarget(targetFolder, pdf);
    if (result) {
      const GBuffer ascii = GetHostPresetName(*entry).ToASCII();
      const std::string presetName(reinterpret_cast<const char*>(ascii.Data()), static_cast<size_t>(ascii.Length()));
      HostErr error = actions_->SetInteger(block_, HostFourCC("optn"), 0);
      if (error == kHostNoError)
        error = actions_->SetString(block_, HostFourCC("opnm"), presetName.c_str());
      ReportHostError(error);
      result = error == kHostNoError;
    }
    if (result) {
      played = true;
      const HostErr error = actions_->PlayActionEvent(kSaveEvent, kHostActionDialogsOff, block_);
      ReportHostError(error);
      result = error == kHostNoError;
    }
  } catch (const ai::Error& error) {
    ReportHostError(error.GetCode());
    result = false;
  } catch (const GException& e) {
    // The target folder could not be made (not writable, no room, no free
    // unique name).
    SetErrorText(ResolveText(e.GetFullMessage()));
    result = false;
  }
  actions_->DisposeParamBlock(block_);
  block_ = nullptr;

  if (played && !result) {
    // Whatever the host left of a PDF it did not finish must not be taken
    // for one later.
    GFileSystem::SafeRemoveFile(pdf);
  } else if (result && !HoldsData(pdf)) {
    // The host answered success but wrote no PDF: nothing to hand off.
    ReportHostError(kHostErrNotInitialised);
    result = false;
  }
  return result;
}
