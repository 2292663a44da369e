/*
 * Carries the user's export choice together with a private in-memory copy of the Connector's
 * settings. Each object owns its module and accessor, while copies share the extraction folder,
 * which is released with the last of them.
 */
#include "export/GCPTSaveAsProperties.h"

#include "errors/GException.h"
#include "export/ConnectorPackageQueries.h"
#include "export/GCPTSmartPathName.h"
#include "prefs/GPrefModule.h"

GCPTSaveAsProperties::GCPTSaveAsProperties() { CreateSettings(); }

GCPTSaveAsProperties::GCPTSaveAsProperties(const GString& connectorName) : connectorName_(connectorName) {
  CreateSettings();
  if (connectorName_.IsEmpty())
    return;
  // Declared outside the try block, so a folder set before an exception is still taken over below.
  GPathName folder;
  try {
    LoadConnector(connectorName_, *settings_, pdfSettingsFile_, applicationVersion_, &folder);
  } catch (const GException&) {
    // The registry could not be read or locked: the Connector reads as
    // unknown, and the export says so.
    applicationVersion_ = 0;
  }
  if (!folder.IsEmpty())
    extractionFolder_ = std::make_shared<GCPTSmartPathName>(folder);
}

GCPTSaveAsProperties::GCPTSaveAsProperties(const GCPTSaveAsProperties& other) {
  CreateSettings();
  CopyFrom(other);
}

GCPTSaveAsProperties& GCPTSaveAsProperties::operator=(const GCPTSaveAsProperties& other) {
  if (this != &other) {
    // The copy is complete before anything is released, so an exception while making it leaves
    // this object unchanged.
    GCPTSaveAsProperties copy(other);
    Release();
    CreateSettings();
    CopyFrom(copy);
  }
  return *this;
}

GCPTSaveAsProperties::~GCPTSaveAsProperties() { Release(); }

void GCPTSaveAsProperties::SetPageRange(const GString& range) {
  usePageRange_ = true;
  pageRange_ = range;
}

void GCPTSaveAsProperties::CreateSettings() {
  settings_ = new GPrefMemoryModule();
  ownsSettings_ = true;
  accessor_ = new GCPTProjectSettings(*settings_);
  ownsAccessor_ = true;
}

// The accessor points into the module and therefore goes first.
void GCPTSaveAsProperties::Release() {
  if (ownsAccessor_)
    delete accessor_;
  accessor_ = nullptr;
  ownsAccessor_ = false;
  if (ownsSettings_)
    delete settings_;
  settings_ = nullptr;
  ownsSettings_ = false;
}

void GCPTSaveAsProperties::CopyFrom(const GCPTSaveAsProperties& other) {
  // Copies the contents, not the pointer, so accessor_ stays bound to this object's own module.
  // CreateSettings must have run before.
  settings_->CopyFrom(*other.settings_);
  connectorName_ = other.connectorName_;
  pdfSettingsFile_ = other.pdfSettingsFile_;
  usePageRange_ = other.usePageRange_;
  pageRange_ = other.pageRange_;
  applicationVersion_ = other.applicationVersion_;
  extractionFolder_ = other.extractionFolder_;
}
