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

// Asks `ready` every intervalMs, from a timer of whichever event loop runs
// (a modal window's own, also the system's for its own dialogs); once it
// answers true, stops and calls `act`. When it has not within timeoutMs,
// stops and calls `timedOut` instead. Returns at once.
void WhenReady(std::function<bool()> ready, std::function<void()> act, int timeoutMs,
               std::function<void()> timedOut, int intervalMs = 10);

// Calls act with the active modal widget once one is shown (from a timer of
// the modal window's own event loop). When none appears within the time,
// records a test failure and closes every top-level window, so the caller's
// exec() returns. Call before the code that opens the window.
void WhenModalShown(std::function<void(QWidget*)> act, int timeoutMs = 5000);
// True once the last WhenModalShown found its window.
bool ModalWasShown();

// Closes and deletes every top-level widget that is left.
void CloseAllWindows();

// gfwtest::BuildTreePath as Qt's text.
QString BuildTreePath(const char* path);

// Saves pictures of a shown window for a person to look at, into
// GFW_SCREENSHOT_DIR (else the run folder): name.png, the window as Qt draws
// it, and name-screen.png, the window's frame as the screen shows it (on
// Windows with the title bar and border the system draws). Checks that both
// show something.
void SaveScreenshots(QWidget* window, const QString& name);

// Lets the event loop run while one of the window's animations runs (a style
// fading a control into its new state), at most timeoutMs.
void WaitForAnimations(QWidget* window, int timeoutMs = 3000);

// This test program's private run folder as Qt names it ("/" separators).
QString RunFolder();

}  // namespace uitest
