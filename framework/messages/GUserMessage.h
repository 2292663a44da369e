#pragma once
// The process-wide user-message handler: one operation per kind of message.
// Every operation has a harmless default, so code may call it whether or not
// a user interface is installed; the user-interface layers install their own
// implementations with SetUserMessage.
#include <vector>

#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"
#include "text/GString.h"

// What a file chooser is asked for. The plug-in never opens one; the fields
// are what the framework's Qt handler needs to show Qt's standard dialogs.
struct GFileChooserRequest {
  GString title;
  GPathName startFolder;        // empty: the user's home folder
  std::vector<GString> types;   // file name patterns ("*.pdf"); empty: any file
};

class GUserMessage : public GNonCopyable {
 public:
  GUserMessage() = default;
  virtual bool ConfirmAlert(const GString& title, const GString& text);        // cancelled
  virtual void ShowInformation(const GString& title, const GString& text);
  virtual void ShowError(const GString& title, const GString& text);
  virtual bool ShowWarning(const GString& title, const GString& text);         // cancelled
  virtual bool AskQuestion(const GString& title, const GString& text);         // not answered "Yes"
  virtual bool ChooseFiles(const GFileChooserRequest& request, std::vector<GPathName>& chosen);        // cancelled
  virtual bool ChooseFilesOfType(const GFileChooserRequest& request, std::vector<GPathName>& chosen);  // cancelled
  virtual bool ChooseFileToOpen(const GFileChooserRequest& request, GPathName& chosen);                // cancelled
  virtual bool ChooseFileToOpenOfType(const GFileChooserRequest& request, GPathName& chosen);          // cancelled
  virtual bool ChooseFolder(const GFileChooserRequest& request, GPathName& chosen);                    // chosen
  virtual bool ChooseFileToSave(const GFileChooserRequest& request, GPathName& chosen);                // chosen
  // Options are the alert's buttons (0: OK only, 1: OK and Cancel).
  virtual bool ShowSuppressibleAlert(const GString& title, const GString& text, bool& dontShowAgain,
                                     int options);                               // cancelled
  virtual bool AskPassword(const GString& title, const GString& text, GString& password);     // entered
  virtual bool CreatePassword(const GString& title, const GString& text, GString& password);  // entered
  virtual ~GUserMessage();
};

// The current handler; a plain GUserMessage is made when none is installed
// (and the handler still counts as missing).
GUserMessage& GetUserMessage();
// Deletes the current handler and takes ownership of the new one (or none).
void SetUserMessage(GUserMessage* handler);
// Installs the handler (or none) and hands back the current one without
// deleting it, for code that puts a handler in place for a while and then
// restores the earlier one.
GUserMessage* ExchangeUserMessage(GUserMessage* handler);
bool IsUserMessageHandlerMissing();
