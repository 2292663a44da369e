#include "tests/unit/host/HostTestSupport.h"

#include <filesystem>

#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace hosttest {

GPathName Child(const GPathName& folder, const char* relative) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(relative));
  return path;
}

bool IsFolder(const GPathName& path) {
  std::error_code ignored;
  return fs::is_directory(fs::u8path(HostPath(path)), ignored);
}

PrivateAppData::PrivateAppData() : folder_(TempFolder("appdata")), override_(folder_) {}

GPathName PrivateAppData::PluginPrefsFolder() const {
  return Child(folder_, "Quarvin Prefs Folder/Pontrel_VE2023_64_Illustrator");
}

}  // namespace hosttest
