// A second copy of the plug-in library in the same host: the library file
// copied to a private folder and loaded again (the loader would hand out the
// first copy for the same file), so that it has state of its own while the
// two share the process's Qt and windows, as two plug-ins built on one
// framework do inside the drawing host.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/host-sim/FileInput.h"
#include "tools/host-sim/HostSimulator.h"

namespace fs = std::filesystem;

namespace hostsim {

int HostSimulator::Second(const std::string& action) {
  if (action == "load") {
    if (!library_.IsLoaded()) {
      err_ << "host-sim: error: no plug-in is loaded to copy\n";
      return kExitUsage;
    }
    if (second_.IsLoaded()) {
      err_ << "host-sim: error: a second copy is loaded already\n";
      return kExitUsage;
    }
    std::string folder;
    std::string error;
    if (!MakePrivateFolder("host-sim-second-", folder, error)) {
      err_ << "host-sim: error: cannot make a folder for the second copy: " << error << "\n";
      return kExitCommandFailed;
    }
    const fs::path copy = fs::path(folder) / fs::path(library_.File()).filename();
    std::error_code failed;
    fs::copy_file(library_.File(), copy, failed);
    if (failed || second_.Load(copy.string(), error) != PluginLibrary::Status::kLoaded) {
      err_ << "host-sim: error: cannot load a second copy: " << (failed ? failed.message() : error) << "\n";
      fs::remove_all(folder, failed);
      return kExitCommandFailed;
    }
    secondFolder_ = folder;
    secondStartups_ = 0;
    out_ << "loaded a second copy of " << library_.File() << "\n";
    return kExitOk;
  }
  if (!second_.IsLoaded()) {
    err_ << "host-sim: error: no second copy is loaded (second load)\n";
    return kExitUsage;
  }
  if (action == "startup" || action == "shutdown") {
    const bool startup = action == "startup";
    const HostErr result = Deliver(second_.Entry(), kHostCallerInterface,
                                   startup ? kHostSelectorStartup : kHostSelectorShutdown, nullptr, "second copy");
    secondStartups_ += startup ? 1 : -1;
    if (startup && result != kHostNoError)
      return kExitStartupFailed;
    return kExitOk;
  }
  if (action == "unload") {
    UnloadSecond();
    return kExitOk;
  }
  err_ << "host-sim: error: second wants load, startup, shutdown or unload, not \"" << action << "\"\n";
  return kExitUsage;
}

void HostSimulator::UnloadSecond() {
  if (!second_.IsLoaded())
    return;
  if (secondStartups_ > 0)
    Warn("the second copy is unloaded without a shut-down");
  second_.Unload();
  std::error_code ignored;
  fs::remove_all(secondFolder_, ignored);
  secondFolder_.clear();
  out_ << "unloaded the second copy\n";
}

}  // namespace hostsim
