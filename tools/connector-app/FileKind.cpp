#include "tools/connector-app/FileKind.h"

std::string KindText(const PathInfo& info) {
  switch (info.kind) {
    case PathKind::kMissing:
      return "nothing";
    case PathKind::kFile:
      return "a file";
    case PathKind::kFolder:
      return "a folder";
    case PathKind::kLink:
      return "a symbolic link";
    case PathKind::kOther:
      break;
  }
  return info.what;
}

std::string NotAFile(const PathInfo& info) {
  if (info.kind == PathKind::kFile)
    return std::string();
  if (info.kind == PathKind::kMissing)
    return "does not exist";
  return "is " + KindText(info) + ", not a file";
}
