#include "export/GCPTSaveAsTool.h"

#include <string>

#include "connector/job/GPrinterJob.h"
#include "framework/messages/GUserMessage.h"
#include "text/GStringTables.h"

namespace {

constexpr uint32_t kStringCantLaunch = 30060003;  // "Unable to automatically launch Connector..."
constexpr uint32_t kStringExportError = 30060014;  // "Export to Connector error"

// Percent-encodes what a URL path may not hold as it is: everything but the
// unreserved characters, the sub-delimiters, ":", "@", "/" and the brackets
// (which Qt's fully encoded form keeps as well); text goes as UTF-8 bytes.
std::string EncodeUrlPath(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string("-._~!$&'()*+,;=:@/[]").find(static_cast<char>(c)) != std::string::npos;
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

bool HasFeature(const GCPTFeatureFlags& flags, int32_t key) {
  const bool* value = flags.Find(key);
  return value != nullptr && *value;
}

GString MakePackageJobText(const GPathName& packageFolder, int32_t applicationVersion) {
  GString text;
  packageFolder.GetNativePath(text);
  if (applicationVersion <= kPackageUrlVersion && applicationVersion != kPackageUrlLegacyVersion)
    return text;
  std::string url = "file:";
  const std::string path = EncodeUrlPath(text.ToUTF8());
  // An absolute path gets the empty authority, as a file URL has it.
  if (!path.empty() && path[0] == '/')
    url += "//";
  url += path;
  url += "?isinddpkg=true";
  return GString::FromUTF8(url);
}

GCPTSaveAsTool::GCPTSaveAsTool(GCPTSaveAsAction& action, const GCPTFeatureFlags& features)
    : action_(&action), features_(&features) {
  action_->Attach(this, 0);
}

GCPTSaveAsTool::~GCPTSaveAsTool() {
  action_->Detach(this);
  if (ownsProperties_)
    delete properties_;
}

void GCPTSaveAsTool::SelectConnector(const GString& name) {
  GCPTSaveAsProperties* selected = new GCPTSaveAsProperties(name);
  if (ownsProperties_)
    delete properties_;
  properties_ = selected;
  ownsProperties_ = true;
}

GCPTProjectSettings* GCPTSaveAsTool::GetSettings() {
  return properties_ != nullptr ? &properties_->GetSettings() : nullptr;
}

void GCPTSaveAsTool::SetPageRange(const GString& range) {
  if (properties_ != nullptr)
    properties_->SetPageRange(range);
}

void GCPTSaveAsTool::SendProperties() {
  if (properties_ == nullptr)
    return;
  Send(GetSignal<GCPTSaveAsProperties>(kSaveAsExportSignal), *properties_);
}

bool GCPTSaveAsTool::HandOff(const GPathName& path) {
  if (SubmitJob(properties_->GetConnectorName(), path))
    return true;
  GetUserMessage().ShowError(GetString(kStringExportError), GetString(kStringCantLaunch));
  return false;
}

void GCPTSaveAsTool::Update(GSubjectT<>* subject, int32_t code) {
  if (subject != static_cast<GSubjectT<>*>(action_))
    return;
  if (code == kSaveAsSucceeded) {
    if (properties_ == nullptr || !HandOff(action_->GetExportedPdf()))
      return;
    if (!properties_->GetSettings().GetIncludeFilePackage())
      return;
    // A host that writes no file package leaves the folder empty: there is
    // nothing to hand off then.
    const GPathName& folder = action_->GetPackageFolder();
    if (folder.IsEmpty())
      return;
    const int32_t version = properties_->GetApplicationVersion();
    if (version <= kPackageUrlVersion && version != kPackageUrlLegacyVersion) {
      HandOff(folder);
      return;
    }
    // The URL holds no "/" for a drive path, so the ticket's native form
    // (which turns "/" into "") leaves it as it is.
    GPathName url;
    url.SetRawPath(MakePackageJobText(folder, version));
    HandOff(url);
  } else if (code == kSaveAsFailed) {
    GetUserMessage().ShowError(GetString(kStringExportError), action_->GetErrorText());
  }
}
