#pragma once
// Internal to the non-Windows platform layer: the one translation of POSIX
// errno values into Windows system error numbers.
#include "platform/PWin32Api.h"

// The Windows error that a Win32 call reports for the condition behind err.
// Conditions that need the caller's context (ENOENT on a missing parent folder
// is ERROR_PATH_NOT_FOUND, EEXIST of a folder is ERROR_ALREADY_EXISTS) are
// refined by the caller.
DWORD PWinErrorFromErrno(int err);

// SetLastError(PWinErrorFromErrno(err)).
void PWinSetLastErrorFromErrno(int err);
