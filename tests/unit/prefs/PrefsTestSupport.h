#pragma once
// Shared by the pref file tests: fresh folders as GPathName values and
// fixture helpers over the C++ library, so that files are made and checked
// without the code under test.
#include <string>
#include <vector>

#include "files/GPathName.h"
#include "tests/support/FileTestSupport.h"

namespace prefstest {

// Shared with the other test programs (tests/support/FileTestSupport.h).
using gfwtest::Exists;
using gfwtest::FromHostPath;
using gfwtest::HostPath;
using gfwtest::ReadBytes;
using gfwtest::TempFolder;
using gfwtest::WriteBytes;

GPathName Child(const GPathName& folder, const char* name);

void Remove(const GPathName& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> Entries(const GPathName& folder);

// UTF-16LE bytes of UTF-8 text, with or without the mark FF FE.
std::string UTF16LE(const std::string& utf8, bool mark);
std::string UTF16BE(const std::string& utf8, bool mark);

// Holds a file open for reading and writing by others, but not for deleting
// or renaming it.
class HoldWithoutDeleteSharing {
 public:
  explicit HoldWithoutDeleteSharing(const GPathName& path);
  ~HoldWithoutDeleteSharing();
  HoldWithoutDeleteSharing(const HoldWithoutDeleteSharing&) = delete;
  HoldWithoutDeleteSharing& operator=(const HoldWithoutDeleteSharing&) = delete;
  bool IsOpen() const;

 private:
  void* handle_;
};

}  // namespace prefstest
