#pragma once
// The table of host windows that stands in, on systems without Windows, for
// the window manager behind EnableWindow, SetActiveWindow, SetFocus,
// SetParent, GetKeyState and their queries (platform/linux/decl_windows.h). A
// host program (the host stand-in) adds its main window here; the plug-in
// sees it through the Win32 calls and adds the native windows of its own
// widgets that live inside it. The table lives in a shared library of its
// own, so that the program and every plug-in library it loads share one
// table, as they share the system's windows on Windows. Windows has no such
// table: this header is for the non-Windows build only.
#ifndef _WIN32

#include <cstdint>
#include <string>

#include "platform/PWin32Api.h"

// A new window, enabled, top-level, neither active nor focused. Handles are
// never reused within a process.
HWND PWinAddWindow(const std::string& title);
// Forgets the window; when it was active or had the focus, there is no
// active or focus window any more. Its children become top-level windows.
// False for a handle not in the table.
bool PWinRemoveWindow(HWND window);
// The title the window was added with; empty for a handle not in the table.
std::string PWinWindowTitle(HWND window);
// Counts the changes of enabled state, activation, focus and z-order since
// the process started, so that a host can tell whether a call it made changed
// any window (new windows and parents are not counted).
uint64_t PWinWindowChangeCount();
// The window BringWindowToTop put on top last (null when none).
HWND PWinTopWindow();

// The window of the display system that shows a table window (an X11 window
// id), so that toolkits can embed into it for real; 0 when it has none.
bool PWinSetNativeWindow(HWND window, uintptr_t native);
uintptr_t PWinNativeWindow(HWND window);

// Where the window's messages go: called, outside the table's lock, with the
// window, the message and its parameters. Null removes the procedure.
using PWinWindowProcedure = void (*)(void* context, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool PWinSetWindowProcedure(HWND window, PWinWindowProcedure procedure, void* context);

// Whether a key (a virtual-key code below 256) is down, as GetKeyState
// reports it; the host sets it while it delivers the input that goes with it.
void PWinSetKeyState(int virtualKey, bool down);

#endif  // !_WIN32
