#pragma once
// The plug-in's own modules, started by the shell in its start-up order:
//
// - The plug-in module: starts the framework core, the job hand-off (the IPC
//   manager module) and the temporary-file module, and registers the plug-in's 24 built-in strings
//   30060000 to 30060023 ("enUS", "WinAnsiEncoding").
// - The plug-in services: the plug-in module together with the user-interface
//   runtime and the process-wide user-message handler around it.
//
// Both are counted like every framework module: a start increments the count
// and works only when it was 0; a stop decrements it (never below 0) and
// tears down only when it was 1. The counts are plain integers, touched only
// on the host's main thread.
#include <cstdint>

void GStartPluginServices();
void GStopPluginServices();
uint32_t GPluginServicesStartCount();

void GStartPluginModule();
void GStopPluginModule();
uint32_t GPluginModuleStartCount();

// Identifiers of the plug-in strings the plug-in's code uses.
constexpr uint32_t kPluginStringCantAcquire = 30060000;      // "Can't acquire plug-in"
constexpr uint32_t kPluginStringNoDocument = 30060001;       // "No current document"
constexpr uint32_t kPluginStringCantLaunch = 30060003;       // "Unable to automatically launch Connector..."
constexpr uint32_t kPluginStringPdfSetting = 30060004;       // "Unable to retrieve PDF setting: %1"
constexpr uint32_t kPluginStringPluginError = 30060005;      // "Plug-in Error: %1"
constexpr uint32_t kPluginStringExportError = 30060014;      // "Export to Connector error"
constexpr uint32_t kPluginStringFirst = 30060000;
constexpr int32_t kPluginStringCount = 24;
