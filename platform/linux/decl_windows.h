#pragma once
// Windows of the process: enabled state, activation and keyboard focus over
// the table of host windows (platform/PWinWindowTable.h). There is no window
// manager behind them: a window exists from PWinAddWindow to PWinRemoveWindow,
// every window is top-level, and the process has one input queue, so the
// active and focus windows are the same for all its threads. Calls on a
// handle that is not in the table fail with ERROR_INVALID_WINDOW_HANDLE.
// Included through platform/PWin32Api.h.
#include "platform/linux/decl_types.h"

#define ERROR_INVALID_WINDOW_HANDLE 1400L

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
// on failure).
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus();
