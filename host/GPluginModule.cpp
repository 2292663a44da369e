#include "host/GPluginModule.h"

#include "export/GCPTPluginStrings.h"
#include "export/GCPTSmartPathName.h"
#include "framework/startup/GFrameworkCore.h"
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
  // The user-interface runtime (InitializeQtUI, which installs its own
  // user-message handler when none is installed) starts here, before the
  // plug-in module, once the ui library exists.
  GStartPluginModule();
  // Then the plug-in's user-message handler (GCSPUUserMessage) becomes the
  // process-wide one; it arrives with the user-message issue.
}

void GStopPluginServices() {
  if (!CountStop(gServicesCount))
    return;
  // The process-wide user-message handler is removed here first, once there
  // is one.
  GStopPluginModule();
  // TerminateQtUI follows here once the ui library exists.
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
  // The translator (CreateTranslator) is created here once the ui library
  // exists.
  RegisterPluginStrings();
}

void GStopPluginModule() {
  if (!CountStop(gModuleCount))
    return;
  // The translator is deleted here first once the ui library exists.
  GStopTemporaryFileModule();
  GStopIPCManagerModule();
  GStopFrameworkCore();
}

uint32_t GPluginModuleStartCount() { return gModuleCount; }
