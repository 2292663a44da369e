#include "host/GPluginShell.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GPathName.h"
#include "files/GSpecialFolders.h"
#include "export/GCPTSaveAsTool.h"
#include "framework/core/GSignal.h"
#include "framework/startup/GFrameworkCore.h"
#include "host/GAICSSaveAsAction.h"
#include "host/GHostSuites.h"
#include "host/GPluginModule.h"
#include "host/GPluginUI.h"
#include "host/GRulerUnits.h"
#include "host/GflFlavorData.h"
#include "ipc/GIPCModules.h"
#include "prefs/GPrefFileModule.h"
#include "prefs/GPrefs.h"
#include "text/GEncoding.h"

#ifndef GFW_BUNDLE_IDENTIFIER
#error "GFW_BUNDLE_IDENTIFIER (the reverse-domain bundle identifier) is set by the build"
#endif

const char kPluginLongName[] = "Quarvin Pontrel_VE2023_64";
const char kPluginShortName[] = "Pontrel_VE2023_64";
const char kPluginProductName[] = "Pontrel_VE2023_64";
const char kPluginBundleIdentifier[] = GFW_BUNDLE_IDENTIFIER;
const char kPluginProductCode[] = "ZPR";

const char kPluginStringsFolder[] = "Resources/Strings";
const char kPluginPrefsFolderName[] = "Pontrel_VE2023_64_Illustrator";
const char kPluginPrefFileName[] = "PontrelPlugins.pref";

const char kPluginMenuGroup[] = "Save For";
const char kPluginMenuItemName[] = "SaveAsVorantidePDF";
const char kPluginMenuLabel[] = "Export to Connector...";

namespace {

HostAccessRef gAccess = nullptr;
HostMenuItemHandle gMenuItem = nullptr;
GAICSSaveAsAction* gSaveAsAction = nullptr;

// What start-up (and a shut-down that throws) answers when it fails.
constexpr HostErr kFailed = 1;

bool Equal(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

void InstallPluginIdentity() {
  GflFlavorData* identity = nullptr;
  try {
    identity = new GflFlavorData(GString(kPluginLongName), GString(kPluginShortName), GString(kPluginProductName),
                                 GString(kPluginBundleIdentifier), GString(kPluginProductCode), kPluginMajorVersion,
                                 kPluginMinorVersion, kPluginReleaseStage, kPluginStageNumber, kPluginBuildNumber,
                                 GString(), kPluginExtraNumber);
  } catch (const std::bad_alloc&) {
    // Start-up goes on without an identity.
    identity = nullptr;
  }
  InstallFlavorData(identity);
}

// Special folder 22: the string files beside the host's executable (the
// framework's module handle is never set, so code -6 names the host).
void RegisterStringsFolder() {
  GPathName folder = GPathName(static_cast<int32_t>(kSpecialFolderFrameworkModule)).GetParent();
  folder.Append(GString(kPluginStringsFolder));
  SetSpecialFolder(kSpecialFolderStrings, folder);
}

// Special folder 36: the plug-in's folder in the maker's preferences folder,
// made with its missing parents on the first start-up.
void RegisterPrefsFolder() {
  GPathName folder(static_cast<int32_t>(kSpecialFolderUserPrefs));
  folder.Append(GString(kPluginPrefsFolderName));
  if (!GFileSystem::FolderExists(folder))
    GFileSystem::CreateFolder(folder);
  SetSpecialFolder(kSpecialFolderPluginPrefs, folder);
}

// Preference module -3 on "PontrelPlugins.pref" in UTF-16, owned by the
// registry (which deletes an earlier -3 it owned). The earlier module is
// saved first, so that a second start-up keeps what was set since the first
// one and the new module reads it back.
void OpenPluginPrefs() {
  if (GPrefModule* earlier = GPrefs::GetModule(GPrefs::kUserModule)) {
    try {
      earlier->Flush();
    } catch (const GException&) {
      // The new module then reads what the file still holds.
    }
  }
  GPathName file(static_cast<int32_t>(kSpecialFolderPluginPrefs));
  file.Append(GString(kPluginPrefFileName));
  GPrefs::Register(GPrefs::kUserModule, new GPrefFileModule(file, GetUnicodeEncoding()), true);
}

}  // namespace

HostErr PluginStartup(const HostMessageData& message) {
  GStartFrameworkCore();
  InstallPluginIdentity();
  RegisterStringsFolder();
  RegisterPrefsFolder();
  OpenPluginPrefs();
  GStartIPCModule();
  GStartPluginServices();
  if (gSaveAsAction == nullptr)
    gSaveAsAction = new GAICSSaveAsAction();

  {
    GHostSuite<HostAccessSuite> access(kHostAccessSuite, kHostAccessSuiteVersion);
    if (access.Error() != kHostNoError)
      return kFailed;
    if (access->AcquirePlugin(message.plugin, &gAccess) != kHostNoError)
      return kFailed;
  }
  if (RegisterPluginMenuItem(message.plugin) != kHostNoError)
    return kFailed;
  GInstallHostWindowAsNativeParent();
  return kHostNoError;
}

HostErr RegisterPluginMenuItem(HostPluginRef plugin) {
  // Released in the reverse order of acquisition when the scope ends: menu,
  // Unicode string, blocks, whatever happened.
  GHostSuite<HostBlocksSuite> blocks(kHostBlocksSuite, kHostBlocksSuiteVersion);
  if (blocks.Error() != kHostNoError)
    return blocks.Error();
  GHostSuite<HostUnicodeStringSuite> unicode(kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion);
  if (unicode.Error() != kHostNoError)
    return unicode.Error();
  GHostSuite<HostMenuSuite> menu(kHostMenuSuite, kHostMenuSuiteVersion);
  if (menu.Error() != kHostNoError)
    return menu.Error();

  // The action's label, translated when the action was made.
  const std::string label =
      (gSaveAsAction != nullptr ? gSaveAsAction->GetMenuLabel() : GString(kPluginMenuLabel)).ToUTF8();
  HostUnicodeStringRef text = nullptr;
  HostErr error = unicode->Initialize(&text, label.data(), static_cast<int32_t>(label.size()), kHostEncodingUTF8);
  if (error != kHostNoError)
    return error;
  const HostAddMenuItemRecord record = {kPluginMenuGroup, text};
  error = menu->AddMenuItem(plugin, kPluginMenuItemName, &record, kPluginMenuOptions, &gMenuItem);
  if (error == kHostNoError)
    error = menu->UpdateMenuItemAutomatically(gMenuItem, kPluginMenuUpdateAction, 0, 0, 0, 0,
                                              kPluginMenuRequiredCondition, 0);
  if (error == kHostNoError)
    error = menu->SetItemCommandKey(gMenuItem, kPluginMenuCommandKey, kPluginMenuCommandModifiers);
  // The host copied the text into its item.
  unicode->Dispose(text);
  return error;
}

HostErr PluginShutdown(const HostMessageData& message) {
  HostErr result;
  {
    GHostSuite<HostAccessSuite> access(kHostAccessSuite, kHostAccessSuiteVersion);
    result = access.Error();
    if (result == kHostNoError && gAccess != nullptr) {
      access->ReleasePlugin(gAccess);
      gAccess = nullptr;
    }
  }
  delete gSaveAsAction;
  gSaveAsAction = nullptr;
  GStopPluginServices();
  GStopIPCModule();
  GStopFrameworkCore();
  return result;
}

GString QueryDocumentUnitName() {
  int32_t unit = 0;
  GHostSuite<HostDocumentSuite> document(kHostDocumentSuite, kHostDocumentSuiteVersion);
  if (document.Error() == kHostNoError) {
    int16_t ruler = 0;
    if (document->GetDocumentRulerUnits(&ruler) == kHostNoError)
      unit = UnitIndexForRulerCode(ruler);
    document.Release();
  }
  return GetUnitName(unit);
}

void MakeFeatureFlags(GCPTFeatureFlags& flags) {
  flags.Clear();
  flags.Set(kFeatureSlugArea, false);
  flags.Set(kFeaturePrintSpreads, false);
  flags.Set(kFeatureBleedMark, false);
  flags.Set(kFeatureMarkWeight, false);
  flags.Set(kFeatureIncludeFilePackage, false);
  flags.Set(kFeaturePageRange, true);
}

bool RunMenuCommand(const HostMenuMessage& message, const GConnectorDialogRunner& dialog) {
  if (gMenuItem == nullptr || message.menuItem != gMenuItem)
    return false;
  GPrefs::Set(GPrefs::kUserModule, GBuffer::Literal("General"), GBuffer::Literal("UnitV3"), QueryDocumentUnitName());
  Send(GetSignal<GEmptyMessage>(kUnitChangedSignal), GEmptyMessage());
  // A shut-down of an earlier of two start-ups deleted the action.
  if (gSaveAsAction == nullptr)
    return false;
  GCPTFeatureFlags features;
  MakeFeatureFlags(features);
  {
    GCPTSaveAsTool tool(*gSaveAsAction, features);
    dialog(gSaveAsAction->GetTitle(), tool);
  }
  return true;
}

HostErr PluginMenuCommand(const HostMenuMessage& message) {
  RunMenuCommand(message, GRunConnectorDialog);
  return kHostNoError;
}

GAICSSaveAsAction* GetSaveAsAction() { return gSaveAsAction; }

HostPlatformWindow GetHostMainWindow() {
  HostPlatformWindow window = nullptr;
  GHostSuite<HostContextSuite> context(kHostContextSuite, kHostContextSuiteVersion);
  if (context.Error() == kHostNoError && context->GetPlatformAppWindow(&window) != kHostNoError)
    window = nullptr;
  return window;
}

HostAccessRef GetPluginAccess() { return gAccess; }
HostMenuItemHandle GetPluginMenuItem() { return gMenuItem; }

HostErr DispatchPluginMessage(const char* caller, const char* selector, void* message) {
  const HostMessageData* data = static_cast<const HostMessageData*>(message);
  SetHostBasicSuite(data != nullptr ? data->basic : nullptr);
  static const HostMessageData kNoMessage = {nullptr, nullptr, nullptr};
  const HostMessageData& record = data != nullptr ? *data : kNoMessage;

  if (Equal(caller, kHostCallerInterface)) {
    const bool startup = Equal(selector, kHostSelectorStartup);
    if (!startup && !Equal(selector, kHostSelectorShutdown))
      return kHostNoError;
    // Nothing may unwind into the host.
    try {
      return startup ? PluginStartup(record) : PluginShutdown(record);
    } catch (...) {
      return kFailed;
    }
  }
  if (Equal(caller, kHostCallerMenu) && Equal(selector, kHostSelectorMenuGo) && data != nullptr) {
    try {
      PluginMenuCommand(*static_cast<const HostMenuMessage*>(message));
    } catch (...) {
      // The menu command reports its own failures to the user.
    }
  }
  return kHostNoError;
}
