#pragma once
// The host's main window as the display system shows it: with a display
// (DISPLAY set) host-sim opens a real X11 window and records it in the
// platform layer's window table beside its table window, so that the
// plug-in's Qt windows embed into it for real (Qt's foreign windows).
// Without a display there is only the table window.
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

  // Opens the X11 window for the table window when there is a display;
  // false (with the reason) when there is a display that cannot be used.
  bool Open(HWND tableWindow, const std::string& title, std::string& error);
  void Close();
  uint32_t NativeWindow() const { return window_; }
  // How many windows the X server has inside the host window (-1 without
  // one): the plug-in's embedded windows.
  int ChildWindowCount() const;

 private:
  void* connection_ = nullptr;  // xcb_connection_t
  uint32_t window_ = 0;
  HWND tableWindow_ = nullptr;
};

}  // namespace hostsim
