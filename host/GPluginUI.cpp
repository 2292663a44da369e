#include "host/GPluginUI.h"

#include "host/GPluginShell.h"
#include "ui/GCSPUUserMessage.h"
#include "ui/GQUIRuntime.h"
#include "ui/text/GQtText.h"

namespace {
GQUITranslator* gTranslator = nullptr;
}

void GStartPluginUI() { InitializeQtUI(); }
void GStopPluginUI() { TerminateQtUI(); }
void GInstallPluginUserMessage() { SetUserMessage(new GCSPUUserMessage); }
void GRemovePluginUserMessage() { SetUserMessage(nullptr); }

void GCreatePluginTranslator() {
  delete gTranslator;
  gTranslator = CreateTranslator();
}

void GDeletePluginTranslator() {
  delete gTranslator;
  gTranslator = nullptr;
}

void GInstallHostWindowAsNativeParent() { SetNativeParentProvider(GetHostMainWindow); }

GString GTranslateInQObjectContext(const char* sourceText) {
  return FromQString(TranslateInQObjectContext(sourceText), false);
}
