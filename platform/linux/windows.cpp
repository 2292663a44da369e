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

BOOL WINAPI BringWindowToTop(HWND hWnd) {
  if (!PWinTableBringToTop(hWnd)) {
    InvalidWindow();
    return FALSE;
  }
  return TRUE;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  HWND previous = nullptr;
  bool invalidParameter = false;
  if (!PWinTableSetParent(hWndChild, hWndNewParent, &previous, &invalidParameter)) {
    if (invalidParameter)
      SetLastError(ERROR_INVALID_PARAMETER);
    else
      InvalidWindow();
    return nullptr;
  }
  return previous;
}

HWND WINAPI GetParent(HWND hWnd) {
  HWND parent = nullptr;
  if (!PWinTableGetParent(hWnd, &parent)) {
    InvalidWindow();
    return nullptr;
  }
  return parent;
}

namespace {

// The window and the index of a window-long call: only the style is kept.
bool CheckWindowLong(HWND hWnd, int nIndex) {
  if (!PWinTableContains(hWnd)) {
    InvalidWindow();
    return false;
  }
  if (nIndex != GWL_STYLE) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

}  // namespace

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  LONG previous = 0;
  if (!CheckWindowLong(hWnd, nIndex))
    return 0;
  if (!PWinTableSetStyle(hWnd, dwNewLong, &previous))
    InvalidWindow();  // removed meanwhile
  return previous;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
  LONG style = 0;
  if (!CheckWindowLong(hWnd, nIndex))
    return 0;
  if (!PWinTableGetStyle(hWnd, &style))
    InvalidWindow();
  return style;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
  return PWinTableKeyDown(nVirtKey) ? static_cast<SHORT>(0x8000) : static_cast<SHORT>(0);
}
