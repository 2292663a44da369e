#pragma once
// The plug-in shell: what PluginMain does with each message of the host, and
// the process-wide state it keeps between messages (one copy per loaded
// library, touched only on the host's main thread).
//
//   "SP Interface" / "Startup"   start-up: 0, or 1 when the plug-in access or
//                                the menu registration fails (nothing shown)
//   "SP Interface" / "Shutdown"  shut-down: the code of acquiring the access
//                                suite
//   "AI Menu" / "AI Go"          the menu command, for the registered item: 0
//   anything else                nothing: 0
//
// Every module start is counted, so a second start-up without a shut-down
// only raises the counts (and replaces the product identity, the special
// folders 22 and 36 and preference module -3, takes a new access handle and
// registers the menu item again); the matching shut-downs bring the counts
// back and the last one stops the modules.
#include <cstdint>
#include <functional>

#include "export/GCPTSaveAsTool.h"
#include "host/HostInterface.h"
#include "prefs/units/GLengthUnits.h"
#include "text/GString.h"

class GAICSSaveAsAction;

// The product this build is (the identity of GflFlavorData).
extern const char kPluginLongName[];      // "Quarvin Pontrel_VE2023_64"
extern const char kPluginShortName[];     // "Pontrel_VE2023_64"
extern const char kPluginProductName[];   // "Pontrel_VE2023_64"
extern const char kPluginBundleIdentifier[];  // a build setting (GFW_BUNDLE_IDENTIFIER)
extern const char kPluginProductCode[];   // "ZPR"
constexpr int32_t kPluginMajorVersion = 23;
constexpr int32_t kPluginMinorVersion = 0;
constexpr int32_t kPluginReleaseStage = 4;
constexpr int32_t kPluginStageNumber = 0;
constexpr int32_t kPluginBuildNumber = 1462741;
constexpr int32_t kPluginExtraNumber = 2;

// Where the plug-in keeps its files.
extern const char kPluginStringsFolder[];      // "Resources/Strings", beside the host's executable
extern const char kPluginPrefsFolderName[];    // "Pontrel_VE2023_64_Illustrator", in special folder 35
extern const char kPluginPrefFileName[];       // "PontrelPlugins.pref", in special folder 36

// The menu item.
extern const char kPluginMenuGroup[];     // "Save For"
extern const char kPluginMenuItemName[];  // "SaveAsVorantidePDF"
extern const char kPluginMenuLabel[];     // "Export to Connector..."
constexpr int32_t kPluginMenuOptions = 0;
constexpr int32_t kPluginMenuUpdateAction = 1;
// The host condition that enables the item; the host alone knows its meaning.
constexpr int32_t kPluginMenuRequiredCondition = 64;
constexpr uint16_t kPluginMenuCommandKey = 'E';
constexpr int16_t kPluginMenuCommandModifiers = 6;

// What PluginMain does; never throws. An exception that escapes a start-up or
// shut-down step ends the call with 1; the menu command returns 0 whatever
// happens in it.
HostErr DispatchPluginMessage(const char* caller, const char* selector, void* message);

// The steps, for tests.
HostErr PluginStartup(const HostMessageData& message);
HostErr PluginShutdown(const HostMessageData& message);
HostErr PluginMenuCommand(const HostMenuMessage& message);
// Adds the menu item for the plug-in; 0 or the first error met.
HostErr RegisterPluginMenuItem(HostPluginRef plugin);
// The unit the menu command stores: the current document's ruler unit through
// the unit table, "pt" when there is no document suite or no answer.
GString QueryDocumentUnitName();

// The menu command's road with `dialog` in the Connector dialog's place: the
// unit is stored and signal 105 sent, the feature flags made, the export tool
// created on the action and handed to `dialog` (with the action's title),
// then destroyed. False when the message is not for the registered item or
// there is no save-as action (nothing beyond the unit is done then).
using GConnectorDialogRunner = std::function<void(const GString& title, GCPTSaveAsTool& tool)>;
bool RunMenuCommand(const HostMenuMessage& message, const GConnectorDialogRunner& dialog);
// The flags for this host: 0 to 4 false (slug area, print spreads, bleed
// mark, mark weight, "Include File Package"), 5 true (page range).
void MakeFeatureFlags(GCPTFeatureFlags& flags);

// The host's main window through the context suite (null when the suite
// cannot be acquired): the native parent of the plug-in's windows.
HostPlatformWindow GetHostMainWindow();

// Process-wide state.
HostAccessRef GetPluginAccess();
GAICSSaveAsAction* GetSaveAsAction();
HostMenuItemHandle GetPluginMenuItem();
