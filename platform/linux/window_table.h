#pragma once
// Internal to the non-Windows platform layer: the process-wide state behind
// the window calls of decl_windows.h. It is built as a shared library of its
// own, so that a program and the plug-in libraries it loads (each with its
// own copy of the static platform layer) meet in one table; the Win32 calls
// themselves stay in the static layer, where the caller's last error lives.
// Every function takes the table's lock and calls window procedures only
// after releasing it; false means a handle is not in the table.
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
// Top of the z-order; a top-level window is also activated.
bool PWinTableBringToTop(HWND window);
// False with *invalidParameter set when the parent would become its own
// descendant (or the window itself).
bool PWinTableSetParent(HWND window, HWND parent, HWND* previousParent, bool* invalidParameter);
bool PWinTableGetParent(HWND window, HWND* parent);
bool PWinTableSetStyle(HWND window, LONG style, LONG* previousStyle);
bool PWinTableGetStyle(HWND window, LONG* style);
bool PWinTableKeyDown(int virtualKey);
