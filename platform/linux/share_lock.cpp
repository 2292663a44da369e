// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Share modes over open-file-description locks; see share_lock.h.
#include "platform/linux/share_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace {

// Far beyond any file's data; byte-range locks do not touch the data anyway.
constexpr off_t kLockBase = static_cast<off_t>(1) << 62;

enum LockByte : off_t {
  kHasRead = 0,
  kHasWrite = 1,
  kHasDelete = 2,
  kDeniesRead = 3,
  kDeniesWrite = 4,
  kDeniesDelete = 5,
};

struct RightBytes {
  unsigned right;
  LockByte has;
  LockByte denies;
};

constexpr RightBytes kRights[] = {
    {kPWinShareRead, kHasRead, kDeniesRead},
    {kPWinShareWrite, kHasWrite, kDeniesWrite},
    {kPWinShareDelete, kHasDelete, kDeniesDelete},
};

// File systems without byte-range locks cannot keep share modes; there every
// open is let through rather than refused.
bool LocksUnsupported(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL; }

bool HeldByOther(int fd, LockByte byte) {
  struct flock query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = kLockBase + byte;
  query.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &query) != 0)
    return !LocksUnsupported(errno);  // otherwise we cannot tell, and refusing is the safe answer
  return query.l_type != F_UNLCK;
}

bool Hold(int fd, LockByte byte) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 || LocksUnsupported(errno);
}

}  // namespace

unsigned PWinShareRightsOfAccess(DWORD desiredAccess) {
  unsigned rights = 0;
  if (desiredAccess & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE))
    rights |= kPWinShareRead;
  if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA))
    rights |= kPWinShareWrite;
  if (desiredAccess & (GENERIC_ALL | DELETE))
    rights |= kPWinShareDelete;
  return rights;
}

PWinShareGuard::PWinShareGuard(int lockFd) : fd_(lockFd) {
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PWinShareGuard::~PWinShareGuard() { flock(fd_, LOCK_UN); }

bool PWinShareGuard::Compatible(unsigned rights, unsigned share) const {
  if (rights == 0)
    return true;  // opens without data access neither check nor count, as on Windows
  for (const RightBytes& r : kRights) {
    if ((rights & r.right) && HeldByOther(fd_, r.denies))
      return false;
    if (!(share & r.right) && HeldByOther(fd_, r.has))
      return false;
  }
  return true;
}

bool PWinShareGuard::Record(unsigned rights, unsigned share) const {
  if (rights == 0)
    return true;
  for (const RightBytes& r : kRights) {
    if ((rights & r.right) && !Hold(fd_, r.has))
      return false;
    if (!(share & r.right) && !Hold(fd_, r.denies))
      return false;
  }
  return true;
}
