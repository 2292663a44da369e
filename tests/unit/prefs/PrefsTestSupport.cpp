#include "tests/unit/prefs/PrefsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace prefstest {

GPathName Child(const GPathName& folder, const char* name) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(name));
  return path;
}

void Remove(const GPathName& path) {
  std::error_code ignored;
  fs::remove(fs::path(HostPath(path)), ignored);
}

std::vector<std::string> Entries(const GPathName& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(HostPath(folder))))
    names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string UTF16LE(const std::string& utf8, bool mark) {
  const std::u16string units = GString::FromUTF8(utf8).ToStdU16();
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string UTF16BE(const std::string& utf8, bool mark) {
  const std::u16string units = GString::FromUTF8(utf8).ToStdU16();
  std::string bytes = mark ? std::string("\xFE\xFF") : std::string();
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

HoldWithoutDeleteSharing::HoldWithoutDeleteSharing(const GPathName& path) {
  GString native;
  path.GetLongNativePath(native);
  handle_ = CreateFileW(PWinWide(native.UTF16()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HoldWithoutDeleteSharing::~HoldWithoutDeleteSharing() {
  if (IsOpen()) CloseHandle(handle_);
}

bool HoldWithoutDeleteSharing::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

}  // namespace prefstest
