#pragma once
// Helpers for the user interface's tests: a framework core with settings of
// group "General" for each test, and a way to act on a modal window from
// inside its own event loop, bounded so that no test waits for a click.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

class QWidget;

namespace uitest {

// Starts the framework core and registers preference module -3 holding the
// given "General" settings; the destructor stops the core again.
class ScopedSettings {
 public:
  explicit ScopedSettings(const std::vector<std::pair<const char*, const char*>>& general = {});
  ~ScopedSettings();
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
};

// A test with the Qt runtime started over fresh settings; what the test
// left open is closed and the runtime stopped afterwards.
class QtUITest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  ScopedSettings* settings_ = nullptr;
};

// Calls act with the active modal widget once one is shown (from a timer of
// the modal window's own event loop). When none appears within the time,
// records a test failure and closes every top-level window, so the caller's
// exec() returns. Call before the code that opens the window.
void WhenModalShown(std::function<void(QWidget*)> act, int timeoutMs = 5000);
// True once the last WhenModalShown found its window.
bool ModalWasShown();

// Closes and deletes every top-level widget that is left.
void CloseAllWindows();

// The folder (local path) of this test program's private run folder.
QString RunFolder();

}  // namespace uitest
