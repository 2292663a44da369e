#include "tests/support/TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace gfwtest {
namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

std::string& RunFolderStorage() {
  static std::string folder;
  return folder;
}

}  // namespace

void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

const std::string& RunFolder() {
  std::string& folder = RunFolderStorage();
  if (folder.empty()) {
    fs::path base = fs::temp_directory_path();
    static std::atomic<unsigned> counter{0};
    fs::path dir;
    do {
      dir = base / ("gfwtest-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
    } while (fs::exists(dir));
    fs::create_directories(dir / "AppData");
    fs::create_directories(dir / "Temp");
    fs::create_directories(dir / "Windows");
    folder = dir.string();
    SetEnv("APPDATA", (dir / "AppData").string());
    SetEnv("TEMP", (dir / "Temp").string());
    SetEnv("TMP", (dir / "Temp").string());
    // The Linux layer's stand-ins for the common application data, Windows and
    // system folders (no effect on Windows).
    SetEnv("GFW_WINDOWS_ROOT", (dir / "Windows").string());
    // A child started by a test inherits its parent's namespace, so that the
    // two can meet through named objects; a test program started on its own
    // gets a namespace of its own.
    // Qt windows of the programs under test stay off the user's display:
    // Qt's offscreen platform, unless the run has a private X server of its
    // own (tests/support/with-xvfb.sh).
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("GFW_PRIVATE_DISPLAY"))
      SetEnv("QT_QPA_PLATFORM", "offscreen");
#ifndef _WIN32
    // Qt wants a private runtime folder.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      fs::create_directories(dir / "Runtime");
      fs::permissions(dir / "Runtime", fs::perms::owner_all, fs::perm_options::replace);
      SetEnv("XDG_RUNTIME_DIR", (dir / "Runtime").string());
    }
#endif
    const char* inherited = std::getenv("GFW_OBJECT_NAMESPACE");
    if (!inherited || !*inherited)
      SetEnv("GFW_OBJECT_NAMESPACE", "gfwtest-" + std::to_string(ProcessId()));
  }
  return folder;
}

std::string MakeTempFolder(const std::string& hint) {
  static std::atomic<unsigned> counter{0};
  fs::path dir = fs::path(RunFolder()) / (hint + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir.string();
}

std::string BuildTreePath(const std::string& path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/')
    return "Z:" + path;
#endif
  return path;
}

void RemoveRunFolder() {
  std::string& folder = RunFolderStorage();
  if (folder.empty() || std::getenv("GFW_KEEP_TEST_FILES"))
    return;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace gfwtest
