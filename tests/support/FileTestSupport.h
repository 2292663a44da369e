#pragma once
// Files for tests that work with GPathName: a fresh folder of the run as a
// path name, the host's view of a path (to check bytes with the C++ library,
// past the framework), and whole-file reads and writes.
#include <string>

#include "files/GPathName.h"
#include "files/GSpecialFolders.h"

namespace gfwtest {

// A fresh folder of the run (MakeTempFolder) as a path name.
GPathName TempFolder(const std::string& hint);
// The path as the host's file functions take it: the native text on Windows,
// the POSIX path on Linux (drive Z: is the POSIX root).
std::string HostPath(const GPathName& path);
GPathName FromHostPath(const std::string& host);

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const GPathName& path);
// Replaces the file with the bytes, creating missing folders; a failure fails
// the calling test.
void WriteBytes(const GPathName& path, const std::string& bytes);
bool Exists(const GPathName& path);

// While it lives, the framework's shell-folder query answers the roaming
// application-data folder (CSIDL_APPDATA) with `folder`, every other folder
// as the system does; folders the framework computed before are forgotten,
// on the way in and on the way out. Overrides nest: the one before answers
// again afterwards.
class RoamingFolderOverride {
 public:
  explicit RoamingFolderOverride(const GPathName& folder);
  ~RoamingFolderOverride();
  RoamingFolderOverride(const RoamingFolderOverride&) = delete;
  RoamingFolderOverride& operator=(const RoamingFolderOverride&) = delete;

 private:
  GString previousFolder_;
  GShellFolderQuery previousQuery_;
};

// The framework's roaming folder becomes the run's private APPDATA, and so
// does the Connector application stand-in's data folder, for this process
// and the stand-ins it starts. On Linux it already is (the platform layer
// reads APPDATA); on Windows it is the profile's own, which holds the data of
// the user's real Connector application. Call it before the framework starts.
void UsePrivateRoamingFolder();

}  // namespace gfwtest
