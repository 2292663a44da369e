#include "host/GPluginModule.h"

#include "framework/startup/GFrameworkCore.h"
#include "host/GPluginUI.h"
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
  // The job hand-off module and the temporary-file module (which deletes the
  // temporary files an earlier run recorded) start here, in that order, as
  // their libraries arrive.
  GCreatePluginTranslator();
  RegisterStringTable("enUS", "WinAnsiEncoding", kPluginStrings, kPluginStringCount, false);
}

void GStopPluginModule() {
  if (!CountStop(gModuleCount))
    return;
  GDeletePluginTranslator();
  // The temporary-file module (which sweeps the recorded temporary files
  // again) and the job hand-off module are stopped here, in that order, as
  // their libraries arrive.
  GStopFrameworkCore();
}

uint32_t GPluginModuleStartCount() { return gModuleCount; }
