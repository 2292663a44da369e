// The scripted export of the test build (host/PluginScripted.h). It walks the
// road the Connector dialog walks on OK: select, page range, the package
// flag, send.
#include "host/PluginScripted.h"

#include <exception>

#include "framework/messages/GUserMessage.h"
#include "host/GHostSuites.h"
#include "host/GPluginShell.h"
#include "host/PluginMain.h"

namespace {

// Hands every alert to the caller's sink while the export runs.
class AlertForwarder : public GUserMessage {
 public:
  AlertForwarder(GScriptedAlertSink sink, void* context) : sink_(sink), context_(context) {}
  void ShowError(const GString& title, const GString& text) override {
    ++alerts;
    if (sink_ != nullptr)
      sink_(context_, title.ToUTF8().c_str(), text.ToUTF8().c_str());
  }
  int alerts = 0;

 private:
  GScriptedAlertSink sink_;
  void* context_;
};

}  // namespace

extern "C" GFW_PLUGIN_EXPORT int32_t PluginRunScriptedExport(void* message, const GScriptedExportChoice* choice,
                                                             GScriptedAlertSink alerts, void* context) {
  if (message == nullptr || choice == nullptr || choice->connectorName == nullptr)
    return kScriptedExportNotRun;
  const HostMenuMessage& menu = *static_cast<const HostMenuMessage*>(message);
  SetHostBasicSuite(menu.d.basic);
  AlertForwarder forwarder(alerts, context);
  GUserMessage* previous = ExchangeUserMessage(&forwarder);
  bool ran = false;
  try {
    ran = RunMenuCommand(menu, [choice](const GString&, GCPTSaveAsTool& tool) {
      tool.SelectConnector(GString::FromUTF8(choice->connectorName));
      if (choice->pageRange != nullptr)
        tool.SetPageRange(GString::FromUTF8(choice->pageRange));
      if (choice->includePackage >= 0)
        tool.GetSettings()->SetIncludeFilePackage(choice->includePackage != 0);
      tool.SendProperties();
    });
  } catch (...) {
    // As the menu command: nothing unwinds into the host.
  }
  ExchangeUserMessage(previous);
  if (!ran)
    return kScriptedExportNotRun;
  return forwarder.alerts != 0 ? kScriptedExportAlerted : kScriptedExportDone;
}
