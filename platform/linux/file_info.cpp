// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Entry status as Windows reports it: attributes from the mode and the name,
// times as FILETIMEs.
#include "platform/linux/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

}  // namespace

bool PWinIsShortcutName(const std::string& name) {
  if (name.size() < 4)
    return false;
  const std::string tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'l' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'k';
}

bool PWinIsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

int PWinStatEntry(const std::string& posix, struct stat& status, bool& isShortcut) {
  isShortcut = false;
  if (lstat(posix.c_str(), &status) != 0)
    return errno;
  if (!S_ISLNK(status.st_mode))
    return 0;
  std::string name = posix;
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  if (PWinIsShortcutName(name)) {
    isShortcut = true;
    return 0;
  }
  if (stat(posix.c_str(), &status) != 0)
    return errno;
  return 0;
}

DWORD PWinAttributesOf(const struct stat& status, const std::string& name, bool isShortcut) {
  DWORD attributes = S_ISDIR(status.st_mode) && !isShortcut ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // A link's own mode is always rwx; shortcuts are therefore never read-only.
  if (!isShortcut && !(status.st_mode & S_IWUSR))
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (PWinIsHiddenName(name))
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

FILETIME PWinFileTimeFromTimespec(const struct timespec& time) {
  int64_t ticks = kUnixEpochAsFileTime + static_cast<int64_t>(time.tv_sec) * 10000000LL + time.tv_nsec / 100;
  if (ticks < 0)
    ticks = 0;  // before 1601: Windows cannot express it
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  result.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return result;
}

FILETIME PWinCreationTimeOf(const std::string& posix, const struct stat& status, bool follow) {
  struct statx extended;
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (statx(AT_FDCWD, posix.c_str(), flags, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME)) {
    struct timespec birth;
    birth.tv_sec = extended.stx_btime.tv_sec;
    birth.tv_nsec = extended.stx_btime.tv_nsec;
    return PWinFileTimeFromTimespec(birth);
  }
  return PWinFileTimeFromTimespec(status.st_mtim);
}
