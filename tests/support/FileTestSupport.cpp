#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/GSpecialFolders.h"
#include "tests/support/TestEnvironment.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace gfwtest {

#ifdef _WIN32
namespace {

// CSIDL_APPDATA answered with the private folder, every other folder by the
// system.
std::string& PrivateRoamingFolder() {
  static std::string folder;
  return folder;
}

int32_t PrivateRoamingQuery(int32_t csidl, GString& nativePath) {
  if ((csidl & 0xFF) == 26) {
    nativePath = GString::FromUTF8(PrivateRoamingFolder());
    return 0;
  }
  return QuerySystemShellFolder(csidl, nativePath);
}

}  // namespace
#endif

void UsePrivateRoamingFolder() {
#ifdef _WIN32
  if (!PrivateRoamingFolder().empty())
    return;
  PrivateRoamingFolder() = (fs::path(RunFolder()) / "AppData").string();
  SetEnv("GFW_CONNECTOR_APP_DATA", PrivateRoamingFolder());
  SetShellFolderQueryForTesting(PrivateRoamingQuery);
  // A folder computed before must not be reused.
  ClearSpecialFolders();
#endif
}

GPathName TempFolder(const std::string& hint) { return FromHostPath(MakeTempFolder(hint)); }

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
  std::ifstream in(fs::path(HostPath(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const GPathName& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::path(HostPath(path)).parent_path(), ignored);
  std::ofstream out(fs::path(HostPath(path)), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << HostPath(path);
  out << bytes;
}

bool Exists(const GPathName& path) {
  std::error_code ignored;
  return fs::exists(fs::path(HostPath(path)), ignored);
}

}  // namespace gfwtest
