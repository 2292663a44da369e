#pragma once
// Test-only hooks of the non-Windows platform layer: they make calls fail on
// purpose, so that the error paths of the code above can be tested. Windows
// has no such hooks; tests that use them are built for Linux only
// (#ifdef PWIN_TEST_HOOKS).
#ifndef _WIN32

#include "platform/PWin32Api.h"

#define PWIN_TEST_HOOKS 1

// The next `count` calls of WriteFile in this process fail with `error`
// before writing anything (after their handle and access checks, as a disk
// error would). A count of 0 ends the injection.
void PWinTestFailNextWrites(DWORD count, DWORD error);

// How many injected failures are still pending.
DWORD PWinTestPendingWriteFailures();

#endif  // !_WIN32
