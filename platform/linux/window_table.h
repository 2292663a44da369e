#pragma once
// Internal to the non-Windows platform layer: the process-wide state behind
// the window calls of decl_windows.h. It is built as a shared library of its
// own, so that a program and the plug-in libraries it loads (each with its
// own copy of the static platform layer) meet in one table; the Win32 calls
// themselves stay in the static layer, where the caller's last error lives.
// Every function takes the table's lock; false means the handle is not in
// the table.
#include "platform/PWin32Api.h"

bool PWinTableSetEnabled(HWND window, bool enabled, bool* wasEnabled);
bool PWinTableIsEnabled(HWND window, bool* enabled);
bool PWinTableContains(HWND window);
// Makes the window active and gives it the focus.
bool PWinTableActivate(HWND window, HWND* previouslyActive);
HWND PWinTableActiveWindow();
// Null takes the focus away (always succeeds); a window also becomes active.
bool PWinTableSetFocus(HWND window, HWND* previousFocus);
HWND PWinTableFocusWindow();
