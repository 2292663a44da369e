#pragma once
// The framework's Qt user-message handler, installed by InitializeQtUI when
// no handler is installed. Information, error, warning and question are Qt
// message boxes centred on the screen under the mouse cursor; closing one
// never ends the shared Qt application. File choosers are Qt's standard
// dialogs; the suppressible alert has a "Don't show this message again"
// check box (string 1100); password entry and creation are small dialogs.
// Without a Qt application (after the runtime's last shut-down) every
// operation answers like the plain GUserMessage and shows nothing.
#include "framework/messages/GUserMessage.h"

class GQUIUserMessage : public GUserMessage {
 public:
  GQUIUserMessage() = default;
  bool ConfirmAlert(const GString& title, const GString& text) override;
  void ShowInformation(const GString& title, const GString& text) override;
  void ShowError(const GString& title, const GString& text) override;
  bool ShowWarning(const GString& title, const GString& text) override;
  bool AskQuestion(const GString& title, const GString& text) override;
  bool ChooseFileToOpen(const GFileChooserRequest& request, GPathName& chosen) override;
  bool ChooseFileToOpenOfType(const GFileChooserRequest& request, GPathName& chosen) override;
  bool ChooseFileToSave(const GFileChooserRequest& request, GPathName& chosen) override;
  bool ShowSuppressibleAlert(const GString& title, const GString& text, bool& dontShowAgain,
                             int options) override;
  bool AskPassword(const GString& title, const GString& text, GString& password) override;
  bool CreatePassword(const GString& title, const GString& text, GString& password) override;
  ~GQUIUserMessage() override;
};
