#pragma once
// Shared pieces of the file conformance tests: native paths for the test's
// private folders, a closing handle holder, and whole-file reads and writes
// through the layer itself.
#include <string>

#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/platform/PlatformTestSupport.h"

namespace platformtest {

// Whether to make a check that Wine is known to answer otherwise than
// Windows documents: always true off Wine; under Wine the difference is noted
// in the output and the check is left out.
// With `onlyAsRoot` the difference is Wine's as the POSIX root user only
// (see UnderWineAsRoot): the check runs under Wine as any other user.
inline bool CheckUnlessWineDiffers(const char* wineDifference, bool onlyAsRoot = false) {
  if (wineDifference == nullptr || !(onlyAsRoot ? UnderWineAsRoot() : UnderWine()))
    return true;
  NoteWineDifference(wineDifference);
  return false;
}

inline std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text)
    out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline LPCWSTR W(const std::u16string& text) { return PWinWide(text.c_str()); }

// A fresh folder of this test run as a native path (a Z: path on Linux).
inline std::u16string NativeTempFolder(const std::string& hint) {
  return PWinPosixToNativePath(Widen(gfwtest::MakeTempFolder(hint)));
}

inline std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  return folder + u"\\" + name;
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (valid())
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

inline HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(W(path), access, share, nullptr, disposition, flags, nullptr);
}

// Replaces the file's content; false when any call failed.
inline bool WriteWholeFile(const std::u16string& path, const std::string& bytes) {
  ScopedHandle file(Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
  if (!file.valid())
    return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// The file's content; "<unreadable>" when it cannot be opened or read.
inline std::string ReadWholeFile(const std::u16string& path) {
  ScopedHandle file(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  if (!file.valid())
    return "<unreadable>";
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  return content;
}

inline bool Exists(const std::u16string& path) { return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES; }

inline ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace platformtest
