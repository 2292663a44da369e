#pragma once
// Shared by the file-system, iteration and special-folder tests: fresh
// folders as GPathName values, a view of the same paths for the C++ library
// (so that fixtures are made and checked without the code under test),
// shortcuts made through the shell, and the error table for full messages.
#include <cstdint>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "files/GPathName.h"
#include "tests/support/FileTestSupport.h"

namespace filestest {

// Shared with the other test programs (tests/support/FileTestSupport.h).
using gfwtest::FromHostPath;
using gfwtest::HostPath;
using gfwtest::TempFolder;

// The string tables and the error table, once per program.
void StartErrorsOnce();

std::string Resolve(const GLocalizedText& value);
// The system's text for a Win32 error, as an exception shows it.
std::string SystemText(uint32_t win32Code);

GPathName Child(const GPathName& folder, const char* relative);
std::string Native(const GPathName& path);

// Fixture helpers over the C++ library.
void WriteFile(const GPathName& path, const std::string& content);
std::string ReadFile(const GPathName& path);
bool Exists(const GPathName& path);
bool IsFolder(const GPathName& path);
void MakeFolder(const GPathName& path);
// The entries of a folder below it, as relative texts with "/" ("sub/a.txt").
std::vector<std::string> TreeOf(const GPathName& folder);

// A shortcut file at `link` leading to `target`, written by the shell.
void MakeShortcut(const GPathName& link, const GPathName& target);
// A folder whose links lead back into it: `home` with a.txt, sub/b.txt,
// "self.lnk" and "self again.lnk" to `home`, and "sub/up.lnk" to `home`.
void MakeFolderWithLinksBack(const GPathName& home);

// The entry counts as hidden: on Windows the attribute is set, on Linux the
// name must start with ".".
void MakeHidden(const GPathName& path);

// Holds a file open for reading, shared for reading and writing
// but not for deleting, so that deleting it fails with a sharing violation.
class OpenWithoutDeleteSharing {
 public:
  explicit OpenWithoutDeleteSharing(const GPathName& path);
  ~OpenWithoutDeleteSharing();
  OpenWithoutDeleteSharing(const OpenWithoutDeleteSharing&) = delete;
  OpenWithoutDeleteSharing& operator=(const OpenWithoutDeleteSharing&) = delete;
  bool IsOpen() const;

 private:
  void* handle_;
};

}  // namespace filestest
