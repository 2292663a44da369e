#pragma once
// The error that the IPC layer raises when a system call on a named mutex or
// a file mapping fails: GCustomException 2450 ("General Exception") whose
// text is the system's message for the calling thread's last error.
#include <cstdint>

#include "text/GString.h"

constexpr uint32_t kIPCGeneralErrorCode = 2450;

// The system's text for a Win32 error number (FormatMessageA, language
// neutral, read in the system's 8-bit code page), without its line end; the
// decimal number when the system has no text.
GString GetIPCSystemErrorText(uint32_t win32Error);

// Throws GCustomException 2450 with the text of GetLastError(), read before
// anything else can change it.
[[noreturn]] void ThrowIPCSystemError();
[[noreturn]] void ThrowIPCSystemError(uint32_t win32Error);
