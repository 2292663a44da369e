// POSIX: the native path is turned into the local one and asked with
// stat/lstat; nothing is opened.
#include <sys/stat.h>

#include "platform/PWinPaths.h"
#include "tools/connector-app/FileKind.h"

PathInfo InspectPath(const GPathName& path, bool followLinks) {
  PathInfo info;
  GString native;
  path.GetNativePath(native);
  const std::u16string local = PWinNativeToPosixPath(native.ToStdU16());
  if (local.empty())
    return info;
  const std::string bytes = GString::FromUTF16(local.c_str(), static_cast<int32_t>(local.size())).ToUTF8();
  struct stat status;
  if ((followLinks ? stat(bytes.c_str(), &status) : lstat(bytes.c_str(), &status)) != 0)
    return info;
  if (S_ISREG(status.st_mode)) {
    info.kind = PathKind::kFile;
    info.size = static_cast<uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    info.kind = PathKind::kFolder;
  } else if (S_ISLNK(status.st_mode)) {
    info.kind = PathKind::kLink;
  } else {
    info.kind = PathKind::kOther;
    info.what = S_ISFIFO(status.st_mode)                             ? "a FIFO (named pipe)"
                : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                : S_ISSOCK(status.st_mode)                           ? "a socket"
                                                                     : "not a regular file";
  }
  return info;
}
