#pragma once
// Shared pieces of the Win32 conformance tests: the poisoned last error, the
// check that Wine is the system under test (for marked known differences) and
// readable forms of byte and UTF-16 strings for failure messages.
#include <cstdio>
#include <string>

#include "platform/PWin32Api.h"

namespace platformtest {

// Set before every call under test, so that a call that fails without setting
// an error, or sets one on success, is seen.
constexpr DWORD kPoison = 0xDEADBEEF;

// True when the Windows build runs under Wine rather than on Windows.
inline bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// True when the Windows build runs under Wine as the POSIX root user. Wine
// keeps the read-only attribute in the file's write bits, which root passes
// by, so some refusals of read-only files do not happen then. (Drive Z: is
// the POSIX root under Wine; /proc/self/status tells the user.)
inline bool UnderWineAsRoot() {
#ifdef _WIN32
  if (!UnderWine())
    return false;
  HANDLE file = CreateFileA("Z:\\proc\\self\\status", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  std::string status;
  char buffer[4096];
  DWORD got = 0;
  while (status.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    status.append(buffer, got);
  CloseHandle(file);
  const size_t uid = status.find("\nUid:");
  return uid != std::string::npos && status.compare(uid + 5, 3, "\t0\t") == 0;
#else
  return false;
#endif
}

// Records a check that Wine answers differently from Windows' documented
// behaviour; the caller skips the check under Wine only.
inline void NoteWineDifference(const std::string& what) {
  std::printf("[ KNOWN    ] Wine differs from Windows here: %s\n", what.c_str());
}

inline std::string HexBytes(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    out += buffer;
  }
  return out;
}

inline std::string HexUnits(const std::u16string& units) {
  std::string out;
  char buffer[8];
  for (char16_t u : units) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(u));
    out += buffer;
  }
  return out;
}

}  // namespace platformtest
