#include "tests/unit/host/HostTestSupport.h"

#include <filesystem>

#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace hosttest {
namespace {

// The native text the redirected query answers for CSIDL 26.
GString gAppDataNative;

int32_t PrivateQuery(int32_t csidl, GString& nativePath) {
  if ((csidl & 0xFF) == 26) {
    nativePath = gAppDataNative;
    return 0;
  }
  return QuerySystemShellFolder(csidl, nativePath);
}

}  // namespace

GPathName Child(const GPathName& folder, const char* relative) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(relative));
  return path;
}

bool IsFolder(const GPathName& path) {
  std::error_code ignored;
  return fs::is_directory(fs::path(HostPath(path)), ignored);
}

PrivateAppData::PrivateAppData() : folder_(TempFolder("appdata")) {
  folder_.GetNativePath(gAppDataNative);
  previous_ = SetShellFolderQueryForTesting(PrivateQuery);
  // A folder computed before (by an earlier start-up) must not be reused.
  ClearSpecialFolders();
}

PrivateAppData::~PrivateAppData() {
  SetShellFolderQueryForTesting(previous_);
  ClearSpecialFolders();
}

GPathName PrivateAppData::PluginPrefsFolder() const {
  return Child(folder_, "Quarvin Prefs Folder/Pontrel_VE2023_64_Illustrator");
}

}  // namespace hosttest
