// host-sim's main window on Windows: it counts changes of the windows' state
// (the host window's enabled state, the active and the focus window, the
// process's window on top), not the messages that tell of them.
#include <gtest/gtest.h>

#include <windows.h>

#include "tools/host-sim/HostWindow.h"

using hostsim::HostWindow;

namespace {

// A plain window of the system's own class, as a plug-in's dialog would be.
class OtherWindow {
 public:
  OtherWindow() {
    handle_ = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() {
    if (handle_ != nullptr)
      DestroyWindow(handle_);
  }
  HWND Handle() const { return handle_; }

 private:
  HWND handle_ = nullptr;
};

TEST(HostWindowTest, CountsChangesOfStateNotMessages) {
  HostWindow window;
  std::string error;
  ASSERT_TRUE(window.Open("host-sim window test", error)) << error;
  const HWND host = window.Handle();
  SetActiveWindow(host);
  SetFocus(host);
  ASSERT_EQ(GetActiveWindow(), host);
  ASSERT_EQ(GetFocus(), host);
  const uint64_t start = HostWindow::ChangeCount();

  // Moving and sizing the window, or asking again for what is so already,
  // changes nothing.
  MoveWindow(host, 20, 30, 640, 480, TRUE);
  SetWindowPos(host, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(host);
  SetActiveWindow(host);
  EnableWindow(host, TRUE);
  EXPECT_EQ(HostWindow::ChangeCount(), start) << "a move, a size or a repeated call counted";

  // Disabling the focused window changes its state and takes the focus
  // away (as the platform layer's window table does elsewhere): two
  // changes, however many messages come with them. Disabling it again is
  // none, enabling it one.
  EnableWindow(host, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(HostWindow::ChangeCount(), start + 2);
  EnableWindow(host, FALSE);
  EXPECT_EQ(HostWindow::ChangeCount(), start + 2);
  EnableWindow(host, TRUE);
  EXPECT_EQ(HostWindow::ChangeCount(), start + 3);

  // Another window of the process taking over: it becomes the active window,
  // the focus window and the window on top, three changes; the host window
  // taking them back is three more (the window on top moving once).
  OtherWindow other;
  ASSERT_NE(other.Handle(), nullptr);
  const uint64_t beforeOther = HostWindow::ChangeCount();
  EXPECT_EQ(beforeOther, start + 3) << "a new hidden window counted";
  ShowWindow(other.Handle(), SW_SHOWNORMAL);
  ASSERT_EQ(GetActiveWindow(), other.Handle());
  EXPECT_EQ(HostWindow::ChangeCount(), beforeOther + 3);
  SetActiveWindow(host);
  BringWindowToTop(host);
  ASSERT_EQ(GetActiveWindow(), host);
  EXPECT_EQ(HostWindow::ChangeCount(), beforeOther + 6);
  window.Close();
}

}  // namespace
