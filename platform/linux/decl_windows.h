#pragma once
// Windows of the process: enabled state, activation, keyboard focus, parents,
// styles and key state over the table of host windows
// (platform/PWinWindowTable.h). There is no window manager behind them: a
// window exists from PWinAddWindow to PWinRemoveWindow, and the process has
// one input queue, so the active and focus windows are the same for all its
// threads. Calls on a handle that is not in the table fail with
// ERROR_INVALID_WINDOW_HANDLE. Messages are not queued: the only ones the
// layer produces, WM_KILLFOCUS and WM_SETFOCUS, go straight to the window's
// procedure (PWinSetWindowProcedure) when the focus moves.
// Included through platform/PWin32Api.h.
#include "platform/linux/decl_types.h"

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008

#define GWL_STYLE (-16)
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L

#define VK_TAB 0x09
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12

// Nonzero when the window was disabled before the call. Disabling the focus
// window takes the focus away (the focus becomes null).
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
// Activates the window and gives it the focus; returns the window that was
// active before (null when none was, and on failure).
HWND WINAPI SetActiveWindow(HWND hWnd);
HWND WINAPI GetActiveWindow();
// Gives the window the focus and activates it; null takes the focus away.
// Returns the window that had the focus before (null when none had it, and
// on failure). The window losing the focus gets WM_KILLFOCUS, the one
// gaining it WM_SETFOCUS (wParam: the other window).
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus();
// Puts the window on top of the others; a window without a parent is also
// activated, as on Windows.
BOOL WINAPI BringWindowToTop(HWND hWnd);

// The parent of a window (null: a top-level window). SetParent returns the
// previous parent, null on failure; a parent must be a window of the table,
// and a window cannot become its own ancestor (ERROR_INVALID_PARAMETER).
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
HWND WINAPI GetParent(HWND hWnd);

// Only GWL_STYLE is kept (other indexes fail with ERROR_INVALID_INDEX). The
// set form returns the previous value; 0 is also a valid previous value, so
// callers tell failure by the last error, as on Windows.
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);

// The high bit is set (the value is negative) while the key is down. Keys
// are down only when the host says so (PWinSetKeyState).
SHORT WINAPI GetKeyState(int nVirtKey);
