#include "framework/messages/GUserMessage.h"

#include <gtest/gtest.h>

namespace {

struct CountingMessage : GUserMessage {
  explicit CountingMessage(int* destroyed) : destroyed(destroyed) {}
  ~CountingMessage() override { ++*destroyed; }
  void ShowError(const GString&, const GString& text) override { lastError = text; }
  int* destroyed;
  GString lastError;
};

class UserMessageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetUserMessage(nullptr); }
};

TEST_F(UserMessageTest, DefaultsAnswerAsIfNobodyConfirmed) {
  SetUserMessage(nullptr);
  GUserMessage& m = GetUserMessage();
  EXPECT_TRUE(IsUserMessageHandlerMissing()) << "a made-up default does not count as installed";
  const GString t("t"), x("x");
  EXPECT_TRUE(m.ConfirmAlert(t, x));
  EXPECT_TRUE(m.ShowWarning(t, x));
  EXPECT_TRUE(m.AskQuestion(t, x));
  m.ShowInformation(t, x);
  m.ShowError(t, x);

  std::vector<GPathName> files{GPathName("/a/b")};
  EXPECT_TRUE(m.ChooseFiles({}, files));
  EXPECT_TRUE(files.empty());
  files.push_back(GPathName("/a/b"));
  EXPECT_TRUE(m.ChooseFilesOfType({}, files));
  EXPECT_TRUE(files.empty());
  GPathName one;
  EXPECT_TRUE(m.ChooseFileToOpen({}, one));
  EXPECT_TRUE(m.ChooseFileToOpenOfType({}, one));
  EXPECT_FALSE(m.ChooseFolder({}, one));
  EXPECT_FALSE(m.ChooseFileToSave({}, one));

  bool dontShow = false;
  EXPECT_FALSE(m.ShowSuppressibleAlert(t, x, dontShow, 0));
  EXPECT_FALSE(dontShow);
  GString password("secret");
  EXPECT_FALSE(m.AskPassword(t, x, password));
  EXPECT_TRUE(password.IsEmpty());
  password = GString("secret");
  EXPECT_FALSE(m.CreatePassword(t, x, password));
  EXPECT_TRUE(password.IsEmpty());
}

TEST_F(UserMessageTest, SetDeletesThePreviousHandlerAndTracksTheFlag) {
  int destroyedA = 0, destroyedB = 0;
  auto* a = new CountingMessage(&destroyedA);
  SetUserMessage(a);
  EXPECT_FALSE(IsUserMessageHandlerMissing());
  EXPECT_EQ(&GetUserMessage(), a);
  GetUserMessage().ShowError(GString("t"), GString("shown"));
  EXPECT_TRUE(a->lastError == GString("shown"));

  SetUserMessage(new CountingMessage(&destroyedB));
  EXPECT_EQ(destroyedA, 1);
  EXPECT_EQ(destroyedB, 0);

  SetUserMessage(nullptr);
  EXPECT_EQ(destroyedB, 1);
  EXPECT_TRUE(IsUserMessageHandlerMissing());
  GetUserMessage().ShowError(GString("t"), GString("nobody sees this"));  // plain default, no crash
  EXPECT_TRUE(IsUserMessageHandlerMissing());
}

}  // namespace
