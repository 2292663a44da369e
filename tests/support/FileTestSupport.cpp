#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/GSpecialFolders.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace gfwtest {

namespace {

// The native path the overridden query answers for the roaming folder.
GString& RoamingFolder() {
  static GString folder;
  return folder;
}

int32_t RoamingFolderQuery(int32_t csidl, GString& nativePath) {
  if ((csidl & 0xFF) == CSIDL_APPDATA) {  // without CSIDL_FLAG_CREATE
    nativePath = RoamingFolder();
    return 0;
  }
  return QuerySystemShellFolder(csidl, nativePath);
}

}  // namespace

RoamingFolderOverride::RoamingFolderOverride(const GPathName& folder) : previousFolder_(RoamingFolder()) {
  folder.GetNativePath(RoamingFolder());
  previousQuery_ = SetShellFolderQueryForTesting(RoamingFolderQuery);
  ClearSpecialFolders();
}

RoamingFolderOverride::~RoamingFolderOverride() {
  RoamingFolder() = previousFolder_;
  SetShellFolderQueryForTesting(previousQuery_);
  ClearSpecialFolders();
}

void UsePrivateRoamingFolder() {
#ifdef _WIN32
  // Once, for the rest of the run. RunFolder() is in the ANSI code page on
  // Windows, as is the environment; path names take UTF-8.
  static const RoamingFolderOverride* const kept = [] {
    const fs::path folder = fs::path(RunFolder()) / "AppData";
    SetEnv("GFW_CONNECTOR_APP_DATA", folder.string());
    return new RoamingFolderOverride(FromHostPath(folder.u8string()));
  }();
  static_cast<void>(kept);
#endif
}

GPathName TempFolder(const std::string& hint) { return FromHostPath(fs::path(MakeTempFolder(hint)).u8string()); }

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

GPathName FromHostPath(const std::string& host) {
  GPathName path;
#ifdef _WIN32
  path.SetFromNativePath(GString::FromUTF8(host));
#else
  path.SetPath(GString::FromUTF8("Z:" + host));
#endif
  return path;
}

std::string ReadBytes(const GPathName& path) {
  std::ifstream in(fs::u8path(HostPath(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const GPathName& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::u8path(HostPath(path)).parent_path(), ignored);
  std::ofstream out(fs::u8path(HostPath(path)), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << HostPath(path);
  out << bytes;
}

bool Exists(const GPathName& path) {
  std::error_code ignored;
  return fs::exists(fs::u8path(HostPath(path)), ignored);
}

}  // namespace gfwtest
