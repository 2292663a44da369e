/*
 * Gives each workflow test a clean framework, registry, preset folder and temporary folder, and
 * fills them with connectors on request. A connector is made in two steps: its settings and PDF
 * settings go into a package, and then a registry entry points to that package. The package path
 * is computed from the connector's name, so the steps agree on it without shared state. SetUp must
 * run first, because it moves the roaming folder before anything is removed or written. The
 * listing methods let a test see what a workflow left behind.
 */
#include "tests/unit/export/workflow/WorkflowTestSupport.h"

#include <algorithm>
#include <memory>

#include "connector/registry/GConnectorRegistry.h"
#include "export/GCPTPdfPresets.h"
#include "export/GCPTPluginStrings.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
#include "files/GSpecialFolders.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "prefs/GPrefs.h"
#include "tests/support/FileTestSupport.h"
#ifndef _WIN32
#include "export/PackageWriter.h"
#endif

namespace workflowtest {
namespace {

// A missing folder gives an empty list, the same as an empty one. Hidden entries are included so
// leftovers can't go unnoticed, and sorting makes the result independent of the order on disk.
std::vector<std::string> NamesIn(const GPathName& folder) {
  std::vector<std::string> names;
  if (!GFileSystem::SafeFolderExists(folder))
    return names;
  for (GFileSystemIterator it(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kIncludeHidden, 0);
       !it.IsAtEnd(); it.Advance()) {
    GString name;
    it.Current().GetName(name);
    names.push_back(name.ToUTF8());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void WorkflowTest::SetUp() {
  // Each test removes the registry and the preset folder: the run's own.
  gfwtest::UsePrivateRoamingFolder();
  GStartFrameworkCore();
  RegisterPluginStrings();
  // User preferences live in memory and start empty, so no test sees what another one stored.
  GPrefs::Register(GPrefs::kUserModule, new GPrefMemoryModule(), true);
  alerts = new AlertCapture;
  SetUserMessage(alerts);
  // A fresh registry, preset folder and temporary folder for each test.
  GFileSystem::SafeRemoveFile(GetConnectorRegistryPath());
  GFileSystem::RemoveFolderTree(GetPdfPresetFolder(), GFileSystem::kFiles | GFileSystem::kFolders,
                                GFileSystem::kFolders);
  const GPathName temporary(static_cast<int32_t>(kSpecialFolderTemporary));
  GFileSystem::RemoveFolderContents(temporary, GFileSystem::kFiles | GFileSystem::kFolders, GFileSystem::kFolders);
  // Made after the temporary folder is cleared, so the clearing can't take it away again.
  pdfSource = gfwtest::TempFolder("pdf-settings");
}

void WorkflowTest::TearDown() {
  // Alerts are detached before the framework stops, and the test's pointer is dropped with them,
  // so it must not be used after this.
  SetUserMessage(nullptr);
  alerts = nullptr;
  GStopFrameworkCore();
}

bool WorkflowTest::CanWritePackages() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

// Hashing turns any name into digits that fit in a path. Within one run the same name gives the
// same path, so adding a connector again overwrites its package.
GPathName WorkflowTest::PackageOf(const std::string& name) const {
  GPathName package = GetConnectorSettingsCacheFolder();
  package.Append(GString::FromUTF8("package-of-" + std::to_string(std::hash<std::string>()(name)) + "/Context.zip"));
  return package;
}

void WorkflowTest::AddConnector(const std::string& name, const Settings& settings, const std::string& pdfSettings,
                                int32_t version, bool plugin) {
#ifdef _WIN32
  FAIL() << "no package writer in this build";
#else
  GPrefMemoryModule project;
  for (const auto& setting : settings)
    project.SetValue(GBuffer::Literal("PluginSettings"), GBuffer(setting.first.c_str()),
                     GString::FromUTF8(setting.second));
  GPathName file = pdfSource;
  file.Append(GString::FromUTF8(std::to_string(std::hash<std::string>()(name)) + ".joboptions"));
  gfwtest::WriteBytes(file, pdfSettings);
  QString error;
  // A failed write returns from here, so no registry entry is made for a package that isn't there.
  ASSERT_TRUE(Quarvin::WriteConnectorPackage(PackageOf(name), project, file, &error)) << error.toStdString();

  GPathName application = GetConnectorCacheFolder();
  // The version is stored only as this folder name, as in <cache>/12/Connector.exe for version 12.
  application.Append(GString::FromInt(version));
  application.Append(GString("Connector.exe"));
  GPrefKeyTable entry;
  entry.Set(GBuffer("ActorName"), GString::FromUTF8(name));
  entry.Set(GBuffer("ApplicationPath"), application.GetText());
  entry.Set(GBuffer("ContextFilePath"), PackageOf(name).GetText());
  entry.Set(GBuffer("IsPlugin"), GString(plugin ? "true" : "false"));
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  registry->SetValue(GBuffer(kConnectorRegistrySection), GBuffer(("key-" + name).c_str()),
                     WriteRegistryEntry(entry));
  registry->Flush();
#endif
}

// Only the registry entry goes; the package file stays on disk.
void WorkflowTest::RemoveConnector(const std::string& name) {
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  registry->RemoveValue(GBuffer(kConnectorRegistrySection), GBuffer(("key-" + name).c_str()));
  registry->Flush();
}

std::vector<std::string> WorkflowTest::PresetFiles() const { return NamesIn(GetPdfPresetFolder()); }

std::vector<std::string> WorkflowTest::TemporaryEntries() const {
  return NamesIn(GPathName(static_cast<int32_t>(kSpecialFolderTemporary)));
}

}  // namespace workflowtest
