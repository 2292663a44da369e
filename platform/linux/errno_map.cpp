// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The one place where errno values become Windows error numbers. Every number
// produced here has an English text in format_message.cpp.
#include "platform/linux/errno_map.h"

#include <cerrno>

DWORD PWinErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:  // opening a folder as a file is "access denied" on Windows
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBUSY:
      return ERROR_BUSY;
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EAGAIN:
      return ERROR_LOCK_VIOLATION;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case EIO:
      return ERROR_IO_DEVICE;
    case EFAULT:
      return ERROR_NOACCESS;
    case ESRCH:
      return ERROR_INVALID_PARAMETER;  // OpenProcess on a process id that does not exist
    case ENODEV:
    case ENXIO:
      return ERROR_NOT_READY;
    default:
      return ERROR_GEN_FAILURE;
  }
}
