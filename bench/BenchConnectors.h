#pragma once
// Plug-in Connectors for the benchmarks, set up as the Connector application
// does: a package per Connector (the project settings and the PDF settings
// file) in a folder of its own below the settings cache folder, and a
// registry entry pointing at it.
#include <functional>
#include <memory>
#include <string>

#include "connector/registry/GConnectorRegistry.h"
#include "export/PackageWriter.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"

namespace gfwbench {

// Entries "Connector0" ... with ActorName name(i) and, when preset is given,
// PDFSettings preset(i). False when a package cannot be written.
inline bool RegisterConnectors(int count, const GPrefModule& project, const GPathName& pdfSettings,
                               const std::function<std::string(int)>& name,
                               const std::function<std::string(int)>& preset = nullptr) {
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GPathName application = GetConnectorCacheFolder();
  application.Append(GString("700123/DivizarAzuvoviduWin.exe"));
  for (int i = 0; i < count; ++i) {
    GPathName package = GetConnectorSettingsCacheFolder();
    package.Append(GString::FromUTF8("folder-" + std::to_string(i) + "/Context.zip"));
    if (!Quarvin::WriteConnectorPackage(package, project, pdfSettings))
      return false;
    GPrefKeyTable entry;
    entry.Set(GBuffer("ActorName"), GString::FromUTF8(name(i)));
    if (preset)
      entry.Set(GBuffer("PDFSettings"), GString::FromUTF8(preset(i)));
    entry.Set(GBuffer("ApplicationPath"), application.GetText());
    entry.Set(GBuffer("ContextFilePath"), package.GetText());
    entry.Set(GBuffer("IsPlugin"), GString("true"));
    registry->SetValue(GBuffer(kConnectorRegistrySection), GBuffer(("Connector" + std::to_string(i)).c_str()),
                       WriteRegistryEntry(entry));
  }
  registry->Flush();
  return true;
}

}  // namespace gfwbench
