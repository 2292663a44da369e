#pragma once
// The plug-in's user-message handler, installed by the plug-in's start-up
// over the framework's and removed by its shut-down: information, error and
// warning as Qt's standard message boxes over GetDefaultParentWidget. The
// other operations keep the harmless defaults. Without a Qt application it
// shows nothing.
#include "framework/messages/GUserMessage.h"

class GCSPUUserMessage : public GUserMessage {
 public:
  GCSPUUserMessage() = default;
  void ShowInformation(const GString& title, const GString& text) override;
  void ShowError(const GString& title, const GString& text) override;
  // True unless OK was pressed.
  bool ShowWarning(const GString& title, const GString& text) override;
  ~GCSPUUserMessage() override;
};
