// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The window calls over the shared table of host windows (window_table.h).
#include "platform/PWin32Api.h"
#include "platform/linux/window_table.h"

namespace {

void InvalidWindow() { SetLastError(ERROR_INVALID_WINDOW_HANDLE); }

}  // namespace

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasEnabled = false;
  if (!PWinTableSetEnabled(hWnd, bEnable != FALSE, &wasEnabled)) {
    InvalidWindow();
    return FALSE;
  }
  return wasEnabled ? FALSE : TRUE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  bool enabled = false;
  if (!PWinTableIsEnabled(hWnd, &enabled)) {
    InvalidWindow();
    return FALSE;
  }
  return enabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindow(HWND hWnd) { return PWinTableContains(hWnd) ? TRUE : FALSE; }

HWND WINAPI SetActiveWindow(HWND hWnd) {
  HWND previous = nullptr;
  if (!PWinTableActivate(hWnd, &previous)) {
    InvalidWindow();
    return nullptr;
  }
  return previous;
}

HWND WINAPI GetActiveWindow() { return PWinTableActiveWindow(); }

HWND WINAPI SetFocus(HWND hWnd) {
  HWND previous = nullptr;
  if (!PWinTableSetFocus(hWnd, &previous)) {
    InvalidWindow();
    return nullptr;
  }
  return previous;
}

HWND WINAPI GetFocus() { return PWinTableFocusWindow(); }
