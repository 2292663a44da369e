#pragma once
// The scripted export: a test build of the plug-in library
// (host_plugin_scripted) exports one more function beside PluginMain, which
// runs the menu command's road with a scripted choice in the Connector
// dialog's place: select the Connector, optionally restrict the page range
// and set "IncludeFilePackage", then send the export. The shipped library
// does not have it. The host stand-in calls it when it is there
// (host-sim's "export" command).
#include <cstdint>

#include "host/HostInterface.h"

extern "C" {

struct GScriptedExportChoice {
  const char* connectorName;  // UTF-8
  const char* pageRange;      // UTF-8; null: all pages
  int32_t includePackage;     // 1 or 0 written as "IncludeFilePackage"; -1 leaves the Connector's value
};

// Receives each alert the export shows (UTF-8).
typedef void (*GScriptedAlertSink)(void* context, const char* title, const char* text);

// The result of a scripted export.
enum GScriptedExportResult : int32_t {
  kScriptedExportDone = 0,      // the export ran and showed no alert
  kScriptedExportAlerted = 1,   // the export ran and showed an alert
  kScriptedExportNotRun = 2,    // the message is not for the plug-in's item, or the plug-in is not started
};

// `message` is a HostMenuMessage as for "AI Menu"/"AI Go".
typedef int32_t (*GScriptedExportEntry)(void* message, const GScriptedExportChoice* choice,
                                        GScriptedAlertSink alerts, void* context);
}

constexpr char kScriptedExportSymbol[] = "PluginRunScriptedExport";
