/*
 * Connects the shell to the Qt user interface: runtime, message handler, translated texts, native
 * parent window and export dialog. Most functions forward one call; only the translator is kept
 * here between calls, created and deleted with the plug-in module.
 */
#include "host/GPluginUI.h"

#include <QCoreApplication>

#include "export/GCPTSaveAsAction.h"
#include "host/GPluginShell.h"
#include "ui/GCSPUUserMessage.h"
#include "ui/GQUIRuntime.h"
#include "ui/dialog/GCSPUSaveAsVorantidePDFDialog.h"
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
  SetActionTextTranslator(GTranslatePluginText);
}

void GDeletePluginTranslator() {
  // Action texts are unhooked before the translator goes, and the null pointer lets a later
  // GCreatePluginTranslator delete it harmlessly.
  SetActionTextTranslator(nullptr);
  delete gTranslator;
  gTranslator = nullptr;
}

void GInstallHostWindowAsNativeParent() { SetNativeParentProvider(GetHostMainWindow); }

GString GTranslatePluginText(const char* context, const char* sourceText) {
  return FromQString(QCoreApplication::translate(context, sourceText), false);
}

void GRunConnectorDialog(const GString& title, GCPTSaveAsTool& tool) {
  GCSPUSaveAsVorantidePDFDialog dialog(title, &tool);
  dialog.exec();
}
