#include "host/GPluginModule.h"

#include "export/GCPTPluginStrings.h"
#include "export/GCPTSmartPathName.h"
#include "framework/startup/GFrameworkCore.h"
#include "host/GPluginUI.h"
#include "ipc/GIPCModules.h"

namespace {

uint32_t gServicesCount = 0;
uint32_t gModuleCount = 0;

// A stop that would take the count below 0 is clamped; true when this stop
// is the last one and must tear down.
bool CountStop(uint32_t& count) {
  if (count == 0)
    return false;
  return --count == 0;
}

}  // namespace

void GStartPluginServices() {
  if (gServicesCount++ != 0)
    return;
  // The Qt runtime installs the framework's user-message handler when none
  // is installed; the plug-in's own handler then replaces it.
  GStartPluginUI();
  GStartPluginModule();
  GInstallPluginUserMessage();
}

void GStopPluginServices() {
  if (!CountStop(gServicesCount))
    return;
  GRemovePluginUserMessage();
  GStopPluginModule();
  GStopPluginUI();
}

uint32_t GPluginServicesStartCount() { return gServicesCount; }

void GStartPluginModule() {
  if (gModuleCount++ != 0)
    return;
  GStartFrameworkCore();
  // The job hand-off (the IPC manager), then the temporary-file module, which
  // deletes the temporary files an earlier run recorded.
  GStartIPCManagerModule();
  GStartTemporaryFileModule();
  GCreatePluginTranslator();
  RegisterPluginStrings();
}

void GStopPluginModule() {
  if (!CountStop(gModuleCount))
    return;
  GDeletePluginTranslator();
  GStopTemporaryFileModule();
  GStopIPCManagerModule();
  GStopFrameworkCore();
}

uint32_t GPluginModuleStartCount() { return gModuleCount; }
