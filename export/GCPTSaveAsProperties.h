#pragma once
// GCPTSaveAsProperties: one chosen Connector, the message of the save-as
// signals (106 export, 107 stop). Built from a Connector name, it holds the
// Connector's project settings (read from its package into a memory module,
// reached through a GCPTProjectSettings accessor), the PDF settings file
// extracted from the package, the page range the user asked for and the
// version of the Connector application that owns the Connector.
//
// The folder the PDF settings file was extracted into is a temporary path
// (GCPTSmartPathName) shared by the record and its copies: it goes when the
// last of them is destroyed.
#include <cstdint>
#include <memory>

#include "export/GCPTProjectSettings.h"
#include "files/GPathName.h"
#include "text/GString.h"

class GCPTSmartPathName;
class GPrefMemoryModule;

class GCPTSaveAsProperties {
 public:
  // An empty record: no name, empty settings, version 0.
  GCPTSaveAsProperties();
  // Reads the Connector (LoadConnector): its package into the settings and
  // the PDF settings file, its application version. An empty or unknown name,
  // or a package that cannot be read, leaves the settings empty and version 0
  // (the name is kept).
  explicit GCPTSaveAsProperties(const GString& connectorName);
  // A new settings module with a copy of the values and a new accessor.
  GCPTSaveAsProperties(const GCPTSaveAsProperties& other);
  GCPTSaveAsProperties& operator=(const GCPTSaveAsProperties& other);
  ~GCPTSaveAsProperties();

  const GString& GetConnectorName() const { return connectorName_; }
  const GPathName& GetPdfSettingsFile() const { return pdfSettingsFile_; }
  GCPTProjectSettings& GetSettings() { return *accessor_; }
  const GCPTProjectSettings& GetSettings() const { return *accessor_; }
  GPrefMemoryModule& GetSettingsModule() const { return *settings_; }

  bool GetUsePageRange() const { return usePageRange_; }
  const GString& GetPageRange() const { return pageRange_; }
  // Marks that a range is used.
  void SetPageRange(const GString& range);

  int32_t GetApplicationVersion() const { return applicationVersion_; }

 private:
  void CreateSettings();
  void Release();
  void CopyFrom(const GCPTSaveAsProperties& other);

  GString connectorName_;
  GPathName pdfSettingsFile_;
  bool ownsSettings_ = false;
  GPrefMemoryModule* settings_ = nullptr;
  bool ownsAccessor_ = false;
  GCPTProjectSettings* accessor_ = nullptr;
  bool usePageRange_ = false;
  GString pageRange_;
  int32_t applicationVersion_ = 0;
  std::shared_ptr<GCPTSmartPathName> extractionFolder_;
};
