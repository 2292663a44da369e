#pragma once
// GCPTSmartPathName: a temporary file or folder that deletes itself. While it
// lives its path is recorded in the plug-in's preferences (module -3, group
// "SmartFileList": "MaxCount" and "FilePathName_1", "FilePathName_2", ...),
// and the destructor deletes the file or the folder with everything in it
// and removes the record. When the process ends without destroying it, the
// temporary-file module's next start finds the record and deletes what it
// names (GSweepSmartFileList).
//
// Preset files in the host's PDF settings folder and the folders the package
// reader extracts into are kept this way. The sweep deletes only recorded
// paths inside the temporary folder or the PDF settings folder.
#include <cstdint>

#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"
#include "text/GString.h"

class GCPTSmartPathName : private GNonCopyable {
 public:
  // Records the path (nothing for an empty path). A record that cannot be
  // written leaves the path unrecorded; it is still deleted on destruction.
  explicit GCPTSmartPathName(const GPathName& path);
  // Deletes the file or folder and its record; never throws.
  virtual ~GCPTSmartPathName();

  const GPathName& GetPath() const { return path_; }
  // "FilePathName_<n>", or empty when the path is not recorded.
  const GString& GetRecordKey() const { return recordKey_; }

 private:
  GPathName path_;
  GString recordKey_;
};

// Deletes a file, or a folder with all its contents; false when something
// stayed. Never throws.
bool GDeleteTemporaryPath(const GPathName& path);

// Deletes everything recorded under "SmartFileList" and resets "MaxCount" to
// 0; nothing when "MaxCount" is absent. Quiet when module -3 is missing.
void GSweepSmartFileList();

// The temporary-file module, counted like every module: its first start and
// its last stop sweep the recorded temporary files.
void GStartTemporaryFileModule();
void GStopTemporaryFileModule();
uint32_t GTemporaryFileModuleStartCount();
