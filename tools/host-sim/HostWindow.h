#pragma once
// The host's main window, the window the plug-in is given as its parent.
// On Windows it is a plain top-level window of its own class. Elsewhere it is
// a window of the platform layer's window table, and with a display (DISPLAY
// set) also a real X11 window recorded beside it, so that the plug-in's Qt
// windows embed into it for real (Qt's foreign windows).
#include <cstdint>
#include <string>

#include "platform/PWin32Api.h"

namespace hostsim {

class HostWindow {
 public:
  HostWindow() = default;
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Opens the window; false (with the reason) when the display cannot show
  // it. Handle() may still be a window the plug-in can be given.
  bool Open(const std::string& title, std::string& error);
  void Close();
  HWND Handle() const { return handle_; }
  // What the display adds to the window's state, for the status line
  // ("; X11 window with 1 embedded window(s)"); empty when nothing.
  std::string DisplayText() const;
  // How many times the state of the host's windows (enabled, active,
  // focused, on top) changed so far.
  static uint64_t ChangeCount();
  // Before Qt starts: the Qt platform the plug-ins get (Qt's offscreen one
  // where there is no display); false when an interactive session cannot
  // have a display.
  static bool ChooseQtPlatform(bool interactive, std::string& error);

 private:
  HWND handle_ = nullptr;
  void* connection_ = nullptr;  // xcb_connection_t
  uint32_t native_ = 0;
};

}  // namespace hostsim
