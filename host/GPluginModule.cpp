#include "host/GPluginModule.h"

#include "export/GCPTSmartPathName.h"
#include "framework/startup/GFrameworkCore.h"
#include "ipc/GIPCModules.h"
#include "text/GStringTables.h"

namespace {

uint32_t gServicesCount = 0;
uint32_t gModuleCount = 0;

const GStringTableRow kPluginStrings[] = {
    {30060000, "Can't acquire plug-in"},
    {30060001, "No current document"},
    {30060002, "Export as Vorantide PDF error"},
    {30060003, "Unable to automatically launch Connector. Launch the Connector manually and try again."},
    {30060004, "Unable to retrieve PDF setting: %1"},
    {30060005, "Plug-in Error: %1"},
    {30060006, "PDF Export command not found"},
    {30060007, "Unable to execute PDF Export command"},
    {30060008, "Unable to retrieve PDF Export preferences"},
    {30060009,
     "Unable to read job options. Reselect the job options setting under the Printer tab and recreate the "
     "Connector again."},
    {30060010, "Unable to retrieve system file data"},
    {30060011, "Font is Missing! Correct the following font and try again:"},
    {30060012, "Fonts are Missing! Correct the following fonts and try again:"},
    {30060013, "Can't retrieve all fonts used in the document."},
    {30060014, "Export to Connector error"},
    {30060015, "Create Package command not found"},
    {30060016, "Unable to execute Create Package command"},
    {30060017, "Create Package Report command not found"},
    {30060018, "Unable to execute Create Package Report command"},
    {30060019, "Unable to save current document. Save the document and try again."},
    {30060020, "Invalid document."},
    {30060021, "Unable to open document."},
    {30060022, "Book is either empty or invalid."},
    {30060023, "No current book."},
};
// The inner text of "Plug-in Error: %1" for a host's '!IMP'; no framework
// table has it, so the plug-in brings it along.
const GStringTableRow kHostErrorStrings[] = {
    {7201, "Not Implemented"},
};

static_assert(sizeof kPluginStrings / sizeof kPluginStrings[0] == kPluginStringCount, "24 plug-in strings");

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
  RegisterStringTable("enUS", "WinAnsiEncoding", kPluginStrings, kPluginStringCount, false);
  RegisterStringTable("enUS", "WinAnsiEncoding", kHostErrorStrings,
                      static_cast<int32_t>(sizeof kHostErrorStrings / sizeof kHostErrorStrings[0]), false);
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
