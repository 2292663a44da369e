#pragma once
// Shared by the export workflow tests: the framework core started, the
// plug-in's preference module -3 in memory, an empty Connector registry and
// an empty preset folder for each test, alerts collected instead of shown,
// and (where the package writer is built) Connectors set up the way the
// Connector application does: a package with project settings and a PDF
// settings file, and a registry entry that points at it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/GPathName.h"
#include "framework/messages/GUserMessage.h"
#include "text/GString.h"

namespace workflowtest {

// Every alert shown while it is installed.
class AlertCapture : public GUserMessage {
 public:
  void ShowError(const GString& title, const GString& text) override {
    alerts.emplace_back(title.ToUTF8(), text.ToUTF8());
  }
  std::vector<std::pair<std::string, std::string>> alerts;
};

using Settings = std::map<std::string, std::string>;

class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // False in builds without the package writer (the test then skips).
  static bool CanWritePackages();
  // A plug-in Connector with the settings in "PluginSettings", the PDF
  // settings `pdfSettings` and the application version.
  void AddConnector(const std::string& name, const Settings& settings = {},
                    const std::string& pdfSettings = "<< /CompatibilityLevel 1.6 >> setdistillerparams\n",
                    int32_t version = 700000, bool plugin = true);
  void RemoveConnector(const std::string& name);
  // The Connector's package file.
  GPathName PackageOf(const std::string& name) const;

  // Files in the preset folder (names).
  std::vector<std::string> PresetFiles() const;
  // Entries of the temporary folder (names).
  std::vector<std::string> TemporaryEntries() const;

  AlertCapture* alerts = nullptr;  // owned by the user-message handler slot
  GPathName pdfSource;             // where the PDF settings files are written from
};

}  // namespace workflowtest
