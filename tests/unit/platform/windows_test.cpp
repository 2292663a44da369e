// Enabled state, activation and focus over the table of host windows. The
// table exists only where there is no Windows: on Windows the same calls are
// the system's, with windows the tests would have to create for real.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <vector>

#include "platform/PWinWindowTable.h"
#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::kPoison;

namespace {

class WindowTableTest : public testing::Test {
 protected:
  HWND Add(const char* title) {
    HWND window = PWinAddWindow(title);
    windows_.push_back(window);
    return window;
  }
  void TearDown() override {
    for (HWND window : windows_) PWinRemoveWindow(window);
  }

  // A handle that was in the table once and is not any more.
  HWND Removed() {
    HWND window = PWinAddWindow("gone");
    EXPECT_TRUE(PWinRemoveWindow(window));
    return window;
  }

 private:
  std::vector<HWND> windows_;
};

TEST_F(WindowTableTest, NewWindowIsEnabledAndNeitherActiveNorFocused) {
  HWND main = Add("Main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(PWinWindowTitle(main), "Main");
  SetLastError(kPoison);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(GetLastError(), kPoison) << "successful calls leave the last error alone";
  EXPECT_NE(GetActiveWindow(), main);
  EXPECT_NE(GetFocus(), main);
  EXPECT_NE(Add("Other"), main) << "every window has its own handle";
}

TEST_F(WindowTableTest, EnableWindowReportsWhetherTheWindowWasDisabled) {
  HWND main = Add("Main");
  EXPECT_FALSE(EnableWindow(main, FALSE)) << "was enabled";
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_TRUE(EnableWindow(main, FALSE)) << "was disabled already";
  EXPECT_TRUE(EnableWindow(main, TRUE)) << "was disabled";
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(EnableWindow(main, TRUE)) << "was enabled";
}

TEST_F(WindowTableTest, ActivationGivesTheFocusAndReturnsThePreviousWindow) {
  HWND first = Add("First");
  HWND second = Add("Second");
  SetActiveWindow(first);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);

  EXPECT_EQ(SetActiveWindow(second), first);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetFocus(), second);

  EXPECT_EQ(SetFocus(first), second) << "the previous focus window";
  EXPECT_EQ(GetActiveWindow(), first) << "the focus window's top-level window becomes active";

  SetLastError(kPoison);
  EXPECT_EQ(SetFocus(nullptr), first);
  EXPECT_EQ(GetLastError(), kPoison);
  EXPECT_EQ(GetFocus(), nullptr) << "keystrokes now go nowhere";
  EXPECT_EQ(GetActiveWindow(), first) << "taking the focus away leaves the activation";
}

TEST_F(WindowTableTest, DisablingTheFocusWindowTakesTheFocusAway) {
  HWND main = Add("Main");
  SetActiveWindow(main);
  EnableWindow(main, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), main);
  EnableWindow(main, TRUE);
  EXPECT_EQ(GetFocus(), nullptr) << "enabling does not give the focus back";
}

TEST_F(WindowTableTest, RemovingTheActiveWindowLeavesNoActiveWindow) {
  HWND main = PWinAddWindow("Main");
  SetActiveWindow(main);
  EXPECT_TRUE(PWinRemoveWindow(main));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(PWinRemoveWindow(main)) << "a handle is removed once";
  EXPECT_EQ(PWinWindowTitle(main), "");
}

TEST_F(WindowTableTest, HandlesOutsideTheTableFailWithInvalidWindowHandle) {
  struct Case {
    const char* name;
    HWND window;
  };
  const Case cases[] = {{"null", nullptr}, {"removed", Removed()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsWindow(c.window));

    SetLastError(kPoison);
    EXPECT_FALSE(EnableWindow(c.window, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    SetLastError(kPoison);
    EXPECT_FALSE(IsWindowEnabled(c.window));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    SetLastError(kPoison);
    EXPECT_EQ(SetActiveWindow(c.window), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  SetLastError(kPoison);
  EXPECT_EQ(SetFocus(Removed()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTableTest, FailedCallsChangeNothing) {
  HWND main = Add("Main");
  SetActiveWindow(main);
  HWND gone = Removed();
  SetFocus(gone);
  SetActiveWindow(gone);
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), main);
}

TEST_F(WindowTableTest, TheChangeCountMovesOnlyWhenSomethingChanges) {
  HWND main = Add("Main");
  SetActiveWindow(main);
  const uint64_t before = PWinWindowChangeCount();
  EnableWindow(main, TRUE);  // enabled already
  SetActiveWindow(main);     // active already
  SetFocus(main);            // focused already
  EXPECT_EQ(PWinWindowChangeCount(), before);

  EnableWindow(main, FALSE);
  EXPECT_GT(PWinWindowChangeCount(), before);
  const uint64_t afterDisable = PWinWindowChangeCount();
  EnableWindow(main, TRUE);
  EXPECT_GT(PWinWindowChangeCount(), afterDisable);
}

TEST_F(WindowTableTest, FocusMovesSendKillFocusThenSetFocusToTheProcedures) {
  struct Seen {
    HWND window;
    UINT message;
    HWND other;
  };
  static std::vector<Seen> seen;
  seen.clear();
  auto record = [](void*, HWND window, UINT message, WPARAM wParam, LPARAM) {
    seen.push_back({window, message, reinterpret_cast<HWND>(wParam)});
  };
  HWND host = Add("Host");
  HWND child = Add("Child");
  ASSERT_TRUE(PWinSetWindowProcedure(host, record, nullptr));
  ASSERT_TRUE(PWinSetWindowProcedure(child, record, nullptr));
  ASSERT_EQ(SetParent(child, host), nullptr) << "a new window is top-level";

  SetFocus(host);
  SetFocus(child);
  EXPECT_EQ(GetActiveWindow(), host) << "the child's top-level window is the active one";
  SetFocus(child);  // no move, no message
  EnableWindow(child, FALSE);
  ASSERT_EQ(seen.size(), 4u);
  const Seen expected[] = {
      {host, WM_SETFOCUS, nullptr}, {host, WM_KILLFOCUS, child}, {child, WM_SETFOCUS, host}, {child, WM_KILLFOCUS, nullptr}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].window, expected[i].window);
    EXPECT_EQ(seen[i].message, expected[i].message);
    EXPECT_EQ(seen[i].other, expected[i].other);
  }
}

TEST_F(WindowTableTest, ParentsStylesNativeWindowsAndTheTopWindow) {
  HWND host = Add("Host");
  HWND child = Add("Child");
  HWND grandchild = Add("Grandchild");
  EXPECT_EQ(SetParent(child, host), nullptr);
  EXPECT_EQ(SetParent(grandchild, child), nullptr);
  EXPECT_EQ(GetParent(grandchild), child);

  SetLastError(kPoison);
  EXPECT_EQ(SetParent(host, grandchild), nullptr) << "no window becomes its own ancestor";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetParent(host), nullptr);
  EXPECT_EQ(SetParent(grandchild, nullptr), child) << "back to top-level, the previous parent returned";

  SetLastError(kPoison);
  EXPECT_EQ(SetWindowLongA(child, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS), 0);
  EXPECT_EQ(GetLastError(), kPoison) << "0 was the previous style, not a failure";
  EXPECT_EQ(GetWindowLongA(child, GWL_STYLE), WS_CHILD | WS_CLIPSIBLINGS);
  SetLastError(kPoison);
  EXPECT_EQ(SetWindowLongA(child, -21, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

  EXPECT_EQ(PWinNativeWindow(host), 0u);
  EXPECT_TRUE(PWinSetNativeWindow(host, 0x400001));
  EXPECT_EQ(PWinNativeWindow(host), 0x400001u);

  SetActiveWindow(child);
  EXPECT_TRUE(BringWindowToTop(host));
  EXPECT_EQ(PWinTopWindow(), host);
  EXPECT_EQ(GetActiveWindow(), host) << "a top-level window brought to the top is activated";

  PWinRemoveWindow(host);
  EXPECT_EQ(GetParent(child), nullptr) << "the children of a removed window become top-level";
  EXPECT_EQ(PWinTopWindow(), nullptr);
}

TEST_F(WindowTableTest, KeyStateIsNegativeWhileTheKeyIsDown) {
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  PWinSetKeyState(VK_SHIFT, true);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "only that key";
  PWinSetKeyState(VK_SHIFT, false);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  PWinSetKeyState(300, true);  // out of range: ignored
  EXPECT_GE(GetKeyState(300), 0);
}

}  // namespace

#endif  // !_WIN32
