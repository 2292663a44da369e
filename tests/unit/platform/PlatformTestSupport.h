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
