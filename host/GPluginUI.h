#pragma once
// The plug-in's user interface as the shell starts and stops it: the Qt
// runtime, the plug-in's user-message handler, its translator and the host
// window as the native parent of its windows. A build configured without
// Qt has no user interface: these do nothing and texts stay English.
#include "text/GString.h"

class GCPTSaveAsTool;

// Part of the plug-in services' start and stop (GPluginModule.h).
void GStartPluginUI();             // the Qt runtime (counted)
void GStopPluginUI();
void GInstallPluginUserMessage();  // the plug-in's handler becomes the process-wide one
void GRemovePluginUserMessage();   // no handler: messages show nothing
// Part of the plug-in module's start and stop: the translator (language,
// string files, Qt translation); while it lives, the actions' texts are
// translated through it (SetActionTextTranslator).
void GCreatePluginTranslator();
void GDeletePluginTranslator();
// The last step of start-up: the host's main window (through the context
// suite) becomes the native parent of the plug-in's windows.
void GInstallHostWindowAsNativeParent();

// A text of the plug-in's code translated in a Qt translation context
// ("QObject" for the actions' texts).
GString GTranslatePluginText(const char* context, const char* sourceText);

// The menu command's dialog: the Connector dialog with the title, run
// modally over the host window on the tool, and deleted again. Without a
// user interface nothing can be chosen, so nothing is exported.
void GRunConnectorDialog(const GString& title, GCPTSaveAsTool& tool);
