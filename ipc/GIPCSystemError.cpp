#include "ipc/GIPCSystemError.h"

#include "errors/GException.h"
#include "platform/PWin32Api.h"
#include "text/GEncoding.h"

namespace {

constexpr DWORD kFormatFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
constexpr DWORD kLanguageNeutralDefault = 0x0400;

}  // namespace

GString GetIPCSystemErrorText(uint32_t win32Error) {
  LPSTR buffer = nullptr;
  DWORD length = FormatMessageA(kFormatFlags, nullptr, win32Error, kLanguageNeutralDefault,
                                reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  if (buffer == nullptr)
    return GString::FromUInt(win32Error);
  struct Freer {
    LPSTR p;
    ~Freer() { LocalFree(reinterpret_cast<HLOCAL>(p)); }
  } freer{buffer};
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n'))
    --length;
  if (length == 0)
    return GString::FromUInt(win32Error);
  return GString(buffer, static_cast<int32_t>(length), GetPlatformEncoding(), false);
}

void ThrowIPCSystemError() { ThrowIPCSystemError(GetLastError()); }

void ThrowIPCSystemError(uint32_t win32Error) {
  throw GCustomException(kIPCGeneralErrorCode, GetIPCSystemErrorText(win32Error));
}
