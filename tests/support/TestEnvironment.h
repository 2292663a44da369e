#pragma once
// Private surroundings for one test program run: every run gets a fresh folder
// of its own and points APPDATA, TEMP, TMP and the Linux layer's system folders
// (GFW_WINDOWS_ROOT) into it, and moves the platform
// layer's named objects into a namespace of its own, so that tests never touch
// the user's real settings and parallel runs never meet. Qt runs on its
// offscreen platform unless the run has a private X server
// (GFW_PRIVATE_DISPLAY, set by tests/support/with-xvfb.sh).
#include <string>

namespace gfwtest {

// Root of this run's private folder (a POSIX path on Linux, a Windows path on
// Windows). Created before the first test starts, removed after the last one.
const std::string& RunFolder();

// A fresh, empty sub-folder of the run folder, for one test.
std::string MakeTempFolder(const std::string& hint);

// A path of the build tree (a build setting) as this system names it: under
// Wine the build's POSIX paths are on drive Z:. Other paths stay as they are.
std::string BuildTreePath(const std::string& path);

// Sets or clears an environment variable of this process.
void SetEnv(const std::string& name, const std::string& value);

}  // namespace gfwtest
