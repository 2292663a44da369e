#pragma once
// What a path names, found without opening it, so that the stand-in tells a
// FIFO, a device or a link from a file before anything blocks on it or
// follows it: the framework's file tests see only "file" and "folder".
// One declaration, one implementation per system (FileKind_posix.cpp,
// FileKind_win.cpp).
#include <cstdint>
#include <string>

#include "files/GPathName.h"

enum class PathKind { kMissing, kFile, kFolder, kLink, kOther };

struct PathInfo {
  PathKind kind = PathKind::kMissing;
  uint64_t size = 0;  // of a file
  std::string what;   // for kOther: "a FIFO (named pipe)", "a device", ...
};

// With `followLinks` a symbolic link (on Windows a reparse point) reports
// what it points at, else kLink.
PathInfo InspectPath(const GPathName& path, bool followLinks);

// "a file", "a folder", "a symbolic link", "a FIFO (named pipe)", ...
std::string KindText(const PathInfo& info);

// "is a folder, not a file", "is a FIFO (named pipe), not a file", ...;
// empty for a file.
std::string NotAFile(const PathInfo& info);
