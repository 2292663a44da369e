#include "framework/messages/GUserMessage.h"

namespace {
GUserMessage* gHandler = nullptr;
bool gHandlerMissing = true;
}  // namespace

bool GUserMessage::ConfirmAlert(const GString&, const GString&) { return true; }
void GUserMessage::ShowInformation(const GString&, const GString&) {}
void GUserMessage::ShowError(const GString&, const GString&) {}
bool GUserMessage::ShowWarning(const GString&, const GString&) { return true; }
bool GUserMessage::AskQuestion(const GString&, const GString&) { return true; }

bool GUserMessage::ChooseFiles(const GFileChooserRequest&, std::vector<GPathName>& chosen) {
  chosen.clear();
  return true;
}

bool GUserMessage::ChooseFilesOfType(const GFileChooserRequest&, std::vector<GPathName>& chosen) {
  chosen.clear();
  return true;
}

bool GUserMessage::ChooseFileToOpen(const GFileChooserRequest&, GPathName&) { return true; }
bool GUserMessage::ChooseFileToOpenOfType(const GFileChooserRequest&, GPathName&) { return true; }
bool GUserMessage::ChooseFolder(const GFileChooserRequest&, GPathName&) { return false; }
bool GUserMessage::ChooseFileToSave(const GFileChooserRequest&, GPathName&) { return false; }

bool GUserMessage::ShowSuppressibleAlert(const GString&, const GString&, bool&, int) { return false; }

bool GUserMessage::AskPassword(const GString&, const GString&, GString& password) {
  password = GString();
  return false;
}

bool GUserMessage::CreatePassword(const GString&, const GString&, GString& password) {
  password = GString();
  return false;
}

GUserMessage::~GUserMessage() = default;

GUserMessage& GetUserMessage() {
  if (!gHandler) gHandler = new GUserMessage;  // the flag stays set: nothing was installed
  return *gHandler;
}

void SetUserMessage(GUserMessage* handler) {
  // Tolerate re-installing the current handler instead of deleting what is kept.
  if (handler != gHandler) delete gHandler;
  gHandler = handler;
  gHandlerMissing = handler == nullptr;
}

GUserMessage* ExchangeUserMessage(GUserMessage* handler) {
  GUserMessage* previous = gHandler;
  gHandler = handler;
  gHandlerMissing = handler == nullptr;
  return previous;
}

bool IsUserMessageHandlerMissing() { return gHandlerMissing; }
