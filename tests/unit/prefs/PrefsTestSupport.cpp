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

GPathName TempFolder(const std::string& hint) {
  const std::string host = gfwtest::MakeTempFolder(hint);
  GPathName path;
#ifdef _WIN32
  path.SetFromNativePath(GString::FromUTF8(host));
#else
  path.SetPath(GString::FromUTF8("Z:" + host));  // drive Z: is the POSIX root
#endif
  return path;
}

GPathName Child(const GPathName& folder, const char* name) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(name));
  return path;
}

std::string HostPath(const GPathName& path) {
#ifdef _WIN32
  GString native;
  path.GetNativePath(native);
  return native.ToUTF8();
#else
  const std::string text = path.GetPath().ToUTF8();
  return text.rfind("Z:", 0) == 0 ? text.substr(2) : text;
#endif
}

void WriteBytes(const GPathName& path, const std::string& bytes) {
  std::ofstream out(fs::path(HostPath(path)), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << HostPath(path);
  out << bytes;
}

std::string ReadBytes(const GPathName& path) {
  std::ifstream in(fs::path(HostPath(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const GPathName& path) {
  std::error_code ignored;
  return fs::exists(fs::path(HostPath(path)), ignored);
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
