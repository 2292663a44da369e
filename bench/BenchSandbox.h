#pragma once
// A benchmark program's private world: APPDATA, TEMP and the named-object
// namespace in a fresh temporary folder that goes again at the end, and the
// framework core running with an in-memory pref module -3.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "files/GPathName.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefs.h"

namespace gfwbench {

class Sandbox {
 public:
  explicit Sandbox(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(root_ / "AppData");
    std::filesystem::create_directories(root_ / "Temp");
    setenv("APPDATA", (root_ / "AppData").c_str(), 1);
    setenv("TEMP", (root_ / "Temp").c_str(), 1);
    setenv("TMP", (root_ / "Temp").c_str(), 1);
    setenv("GFW_OBJECT_NAMESPACE", root_.filename().c_str(), 1);
    GStartFrameworkCore();
    GPrefs::Register(GPrefs::kUserModule, new GPrefMemoryModule(), true);
  }
  ~Sandbox() {
    GStopFrameworkCore();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// A path of this machine as the framework names it: drive Z: is the POSIX root.
inline GPathName FromHost(const std::filesystem::path& host) {
  GPathName path;
  path.SetPath(GString::FromUTF8("Z:" + host.string()));
  return path;
}

}  // namespace gfwbench
