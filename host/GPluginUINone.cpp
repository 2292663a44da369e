// The plug-in's user interface in a build without Qt: nothing to start, and
// texts stay English.
#include "host/GPluginUI.h"

#include "framework/messages/GUserMessage.h"

void GStartPluginUI() {}
void GStopPluginUI() {}
void GInstallPluginUserMessage() {}
void GRemovePluginUserMessage() { SetUserMessage(nullptr); }
void GCreatePluginTranslator() {}
void GDeletePluginTranslator() {}
void GInstallHostWindowAsNativeParent() {}

GString GTranslatePluginText(const char*, const char* sourceText) { return GString::FromUTF8(sourceText); }

void GRunConnectorDialog(const GString&, GCPTSaveAsTool&) {}
