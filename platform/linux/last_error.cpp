// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The last error: one value per thread, never touched by successful calls
// unless the function is documented to reset it.
#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
}  // namespace

DWORD WINAPI GetLastError() { return tLastError; }

void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

void PWinSetLastErrorFromErrno(int err) { SetLastError(PWinErrorFromErrno(err)); }
