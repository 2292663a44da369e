#pragma once
// Shared by the shell's tests: fresh folders as path names and the shell
// folder of the maker's preferences redirected into them, so that a start-up
// under test never touches the user's real application-data folder (also on
// Windows, where that folder does not follow the APPDATA variable).
#include <string>

#include "files/GPathName.h"
#include "tests/support/FileTestSupport.h"

namespace hosttest {

// Shared with the other test programs (tests/support/FileTestSupport.h).
using gfwtest::FromHostPath;
using gfwtest::HostPath;
using gfwtest::TempFolder;

GPathName Child(const GPathName& folder, const char* relative);
bool IsFolder(const GPathName& path);

// While it lives, the roaming application-data folder (CSIDL_APPDATA) is a
// fresh folder; the other shell folders stay the system's.
class PrivateAppData {
 public:
  PrivateAppData();
  PrivateAppData(const PrivateAppData&) = delete;
  PrivateAppData& operator=(const PrivateAppData&) = delete;

  const GPathName& Folder() const { return folder_; }
  // Where the plug-in keeps its preferences below it.
  GPathName PluginPrefsFolder() const;

 private:
  GPathName folder_;
  gfwtest::RoamingFolderOverride override_;
};

}  // namespace hosttest
