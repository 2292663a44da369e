#pragma once
// The table of host windows that stands in, on systems without Windows, for
// the window manager behind EnableWindow, SetActiveWindow, SetFocus and their
// queries (platform/linux/decl_windows.h). A host program (the host stand-in)
// adds its main window here; the plug-in sees it through the Win32 calls. The
// table lives in a shared library of its own, so that the program and every
// plug-in library it loads share one table, as they share the system's
// windows on Windows. Windows has no such table: this header is for the
// non-Windows build only.
#ifndef _WIN32

#include <cstdint>
#include <string>

#include "platform/PWin32Api.h"

// A new window, enabled, neither active nor focused. Handles are never
// reused within a process.
HWND PWinAddWindow(const std::string& title);
// Forgets the window; when it was active or had the focus, there is no
// active or focus window any more. False for a handle not in the table.
bool PWinRemoveWindow(HWND window);
// The title the window was added with; empty for a handle not in the table.
std::string PWinWindowTitle(HWND window);
// Counts the changes of enabled state, activation and focus since the
// process started, so that a host can tell whether a call it made changed
// any window.
uint64_t PWinWindowChangeCount();

#endif  // !_WIN32
