#include "prefs/PWinLockFileImp.h"

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "platform/PWin32Api.h"

namespace {

constexpr uint32_t kErrorCouldNotLock = 40092;

// Win32 error numbers of the busy answers and of the plain failures.
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorBadUnit = 20;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorBadNetPath = 53;
constexpr uint32_t kErrorBadPathName = 161;

// Access denied may be a passing state (a lock file being deleted, a
// scanner holding it) or final: a folder stands at the lock path, or the
// exclusive mode meets a read-only lock file. Waiting for a final one would
// never end.
bool CanNeverBeTaken(const GString& longNativePath, int32_t mode) {
  const DWORD attributes = GetFileAttributesW(PWinWide(longNativePath.UTF16()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  return mode == GLockFile::kExclusive && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

PWinLockFileImp::PWinLockFileImp(const GPathName& lockPath)
    : path_(lockPath), mode_(GLockFile::kNone), handle_(INVALID_HANDLE_VALUE) {}

PWinLockFileImp::~PWinLockFileImp() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

void PWinLockFileImp::CheckOpenError(uint32_t win32Error, const GString& nativePath) {
  switch (win32Error) {
    case kErrorSuccess:
    case kErrorAccessDenied:
    case kErrorBadUnit:
    case kErrorSharingViolation:
      return;
    case kErrorPathNotFound:
    case kErrorBadNetPath:
    case kErrorBadPathName:
      throw GSimpleException(kErrorCouldNotLock);
    default:
      throw GCustomException(kErrorCouldNotLock, nativePath);
  }
}

bool PWinLockFileImp::Lock(int32_t mode) {
  if (mode_ == GLockFile::kShared || mode_ == GLockFile::kExclusive) return false;

  if (!GFileSystem::FileExists(path_)) (void)GFileSystem::CreateNewFile(path_);

  DWORD access = 0;
  DWORD share = 0;
  if (mode == GLockFile::kShared) {
    access = GENERIC_READ;
    share = FILE_SHARE_READ;
  } else if (mode == GLockFile::kExclusive) {
    access = GENERIC_WRITE;
    share = 0;
  } else {
    mode_ = GLockFile::kNone;
    return false;
  }

  GString native;
  path_.GetLongNativePath(native);
  SetLastError(ERROR_SUCCESS);
  HANDLE handle = CreateFileW(PWinWide(native.UTF16()), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const uint32_t error = GetLastError();
    GString shown;
    path_.GetNativePath(shown);
    if (error == kErrorAccessDenied && CanNeverBeTaken(native, mode)) throw GCustomException(kErrorCouldNotLock, shown);
    CheckOpenError(error, shown);
    return false;
  }
  handle_ = handle;
  mode_ = mode;
  return true;
}

bool PWinLockFileImp::Unlock() {
  if (mode_ == GLockFile::kNone) return false;
  const bool closed = CloseHandle(handle_) != FALSE;
  if (closed) handle_ = INVALID_HANDLE_VALUE;
  mode_ = GLockFile::kNone;
  return closed;
}

bool PWinLockFileImp::IsLocked(int32_t mode) const { return mode_ == mode; }

const GPathName& PWinLockFileImp::GetPath() const { return path_; }
