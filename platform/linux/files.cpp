// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Files and folders: CreateFileW with Windows' dispositions, access checks and
// share modes (share_lock.h), handle I/O, attributes, and the calls that
// create, delete, copy and rename entries.
//
// The process may run as root, which POSIX lets write anything; the
// read-only attribute is therefore checked here, never left to open(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/PWinTesting.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/file_info.h"
#include "platform/linux/handles.h"
#include "platform/linux/paths.h"
#include "platform/linux/share_lock.h"

namespace {

class FileObject final : public PWinHandleObject {
 public:
  ~FileObject() override {
    if (lockFd >= 0 && lockFd != fd)
      close(lockFd);
    if (fd >= 0)
      close(fd);
  }

  int fd = -1;
  int lockFd = -1;  // the descriptor that holds the share claims (fd itself when it is readable)
  bool canRead = false;
  bool canWrite = false;
  bool directory = false;
};

struct OpenRequest {
  DWORD access;
  DWORD share;
  DWORD disposition;
  DWORD flagsAndAttributes;
};

constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kWriteAllAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA;

struct InjectedWriteFailures {
  std::mutex mutex;
  DWORD count = 0;
  DWORD error = ERROR_SUCCESS;
};

InjectedWriteFailures& WriteFailures() {
  static InjectedWriteFailures failures;
  return failures;
}

// ERROR_SUCCESS, or the error an injected failure asks for.
DWORD TakeInjectedWriteFailure() {
  InjectedWriteFailures& failures = WriteFailures();
  std::lock_guard<std::mutex> lock(failures.mutex);
  if (failures.count == 0)
    return ERROR_SUCCESS;
  --failures.count;
  return failures.error;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailErrno(int err) { return Fail(PWinErrorFromErrno(err)); }

bool ReadOnlyMode(const struct stat& status) { return !(status.st_mode & S_IWUSR); }

// Errors of a failed lookup of an existing entry.
DWORD LookupError(int err, const std::string& posix) {
  if (err == ENOENT)
    return PWinMissingPathError(posix);
  if (err == ENOTDIR)
    return PWinNotAFolderError(posix);
  return PWinErrorFromErrno(err);
}

// A second descriptor on the file behind fd (through /proc, so a rename
// between the two opens cannot swap the file).
int Reopen(int fd, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

// A descriptor for testing the share claims on an existing entry before it
// is deleted or renamed; -1 when it has none to test (links).
int OpenForShareTest(const std::string& posix) {
  return open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0)
      close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The share guards of up to two entries, taken in a fixed (inode) order so
// that two renames in opposite directions never wait for each other.
class GuardPair {
 public:
  GuardPair(int fdA, int fdB) {
    struct stat a, b;
    const bool swap = fdA >= 0 && fdB >= 0 && fstat(fdA, &a) == 0 && fstat(fdB, &b) == 0 &&
                      (a.st_dev > b.st_dev || (a.st_dev == b.st_dev && a.st_ino > b.st_ino));
    const int first = swap ? fdB : fdA;
    const int second = swap ? fdA : fdB;
    if (first >= 0)
      first_.reset(new PWinShareGuard(first));
    if (second >= 0)
      second_.reset(new PWinShareGuard(second));
    a_ = swap ? second_.get() : first_.get();
    b_ = swap ? first_.get() : second_.get();
  }

  // Whether the entries may be deleted (renamed) now.
  bool DeleteAllowed() const { return FirstDeleteAllowed() && SecondDeleteAllowed(); }
  bool FirstDeleteAllowed() const { return a_ == nullptr || a_->Compatible(kPWinShareDelete, kPWinShareAll); }
  bool SecondDeleteAllowed() const { return b_ == nullptr || b_->Compatible(kPWinShareDelete, kPWinShareAll); }

 private:
  std::unique_ptr<PWinShareGuard> first_;
  std::unique_ptr<PWinShareGuard> second_;
  PWinShareGuard* a_ = nullptr;
  PWinShareGuard* b_ = nullptr;
};

DWORD OpenPosix(const std::string& posix, const OpenRequest& request, std::shared_ptr<FileObject>& out,
                bool& existed) {
  const unsigned rights = PWinShareRightsOfAccess(request.access);
  const bool canRead = (request.access & kReadAccess) != 0;
  const bool canWrite = (request.access & kWriteAccess) != 0;
  const bool appendOnly = (request.access & FILE_APPEND_DATA) && !(request.access & kWriteAllAccess);
  const bool overwrite = request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
  const std::string name = PWinBaseName(posix);

  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (appendOnly)
    flags |= O_APPEND;
  if (request.flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
    flags |= O_DSYNC;

  auto object = std::make_shared<FileObject>();
  bool created = false;
  bool createdThroughLink = false;
  existed = false;
  // The entry may appear or vanish between the look and the open; look again then.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 16)
      return ERROR_SHARING_VIOLATION;  // another process keeps creating and deleting it
    struct stat status;
    if (stat(posix.c_str(), &status) == 0) {
      existed = true;
      if (S_ISDIR(status.st_mode)) {
        if (request.disposition == CREATE_NEW)
          return ERROR_FILE_EXISTS;
        if (!(request.flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || overwrite)
          return ERROR_ACCESS_DENIED;
        object->fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (object->fd < 0) {
          if (errno == ENOENT)
            continue;
          return PWinErrorFromErrno(errno);
        }
        object->directory = true;
        break;
      }
      if (request.disposition == CREATE_NEW)
        return ERROR_FILE_EXISTS;
      if (ReadOnlyMode(status) && (canWrite || overwrite))
        return ERROR_ACCESS_DENIED;
      // Overwriting a hidden file needs the caller to say it stays hidden.
      if (overwrite && PWinIsHiddenName(name) && !(request.flagsAndAttributes & FILE_ATTRIBUTE_HIDDEN))
        return ERROR_ACCESS_DENIED;
      object->fd = open(posix.c_str(), flags);
      if (object->fd < 0) {
        if (errno == ENOENT)
          continue;
        return PWinErrorFromErrno(errno);
      }
      break;
    }
    if (errno != ENOENT)
      return LookupError(errno, posix);
    const DWORD missing = PWinMissingPathError(posix);
    if (missing == ERROR_PATH_NOT_FOUND)
      return missing;
    existed = false;
    if (request.disposition == OPEN_EXISTING || request.disposition == TRUNCATE_EXISTING)
      return ERROR_FILE_NOT_FOUND;
    if (posix.back() == '/')
      return ERROR_INVALID_NAME;  // a file name cannot end in a separator
    struct stat linkStatus;
    const bool danglingLink = lstat(posix.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    const mode_t mode = (request.flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // A dangling link is created through, as Windows creates a link's target.
    object->fd = open(posix.c_str(), flags | O_CREAT | (danglingLink ? 0 : O_EXCL), mode);
    if (object->fd < 0) {
      if (errno == EEXIST)
        continue;
      return LookupError(errno, posix);
    }
    created = true;
    createdThroughLink = danglingLink;
    break;
  }

  // A file this open created goes again when the open fails after all (the
  // link's target, not the link, when it was created through one).
  auto undoCreation = [&] {
    if (!created)
      return;
    if (!createdThroughLink) {
      unlink(posix.c_str());
      return;
    }
    char target[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(object->fd);
    const ssize_t length = readlink(self.c_str(), target, sizeof target - 1);
    if (length > 0) {
      target[length] = 0;
      unlink(target);
    }
  };
  if (object->directory || (flags & O_ACCMODE) != O_WRONLY) {
    object->lockFd = object->fd;
  } else {
    object->lockFd = Reopen(object->fd, O_RDONLY);
    if (object->lockFd < 0) {
      undoCreation();
      return ERROR_ACCESS_DENIED;  // share claims need a readable descriptor
    }
  }

  {
    PWinShareGuard guard(object->lockFd);
    // Overwriting counts as writing for the share check, whatever the handle may do later.
    const unsigned checked = rights | (existed && overwrite ? kPWinShareWrite : 0);
    if (!guard.Compatible(checked, request.share)) {
      // Only an open that slipped in right after the creation can conflict
      // here; the file is that open's now, so it stays.
      return ERROR_SHARING_VIOLATION;
    }
    if (!guard.Record(rights, request.share)) {
      const int err = errno;
      undoCreation();
      return PWinErrorFromErrno(err);
    }
    if (existed && overwrite && !object->directory) {
      ScopedFd writable(canWrite ? -1 : Reopen(object->fd, O_WRONLY));
      const int target = canWrite ? object->fd : writable.get();
      if (target < 0 || ftruncate(target, 0) != 0)
        return PWinErrorFromErrno(errno);
      if (request.disposition == CREATE_ALWAYS && (request.flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
        struct stat status;
        if (fstat(object->fd, &status) == 0)
          fchmod(object->fd, status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
      }
    }
  }
  object->canRead = canRead && !object->directory;
  object->canWrite = canWrite && !object->directory;
  out = std::move(object);
  return ERROR_SUCCESS;
}

std::shared_ptr<FileObject> FindFile(HANDLE handle) { return PWinHandleFindAs<FileObject>(handle); }

// Deletes a file entry (not a folder) as DeleteFileW does.
DWORD DeletePosix(const std::string& posix) {
  struct stat status;
  if (lstat(posix.c_str(), &status) != 0)
    return LookupError(errno, posix);
  if (S_ISDIR(status.st_mode))
    return ERROR_ACCESS_DENIED;
  if (!S_ISLNK(status.st_mode) && ReadOnlyMode(status))
    return ERROR_ACCESS_DENIED;
  ScopedFd probe(S_ISLNK(status.st_mode) ? -1 : OpenForShareTest(posix));
  GuardPair guards(probe.get(), -1);
  if (!guards.DeleteAllowed())
    return ERROR_SHARING_VIOLATION;
  if (unlink(posix.c_str()) != 0)
    return LookupError(errno, posix);
  return ERROR_SUCCESS;
}

// A path beside target for building an entry that then replaces it atomically.
std::string SiblingTemporary(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return PWinParentPath(target) + "/." + PWinBaseName(target) + ".pwin-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// Copies a shortcut (a link named *.lnk) as a link of its own.
DWORD CopyShortcutPosix(const std::string& source, const std::string& destination, bool failIfExists) {
  std::vector<char> target(4096);
  const ssize_t length = readlink(source.c_str(), target.data(), target.size());
  if (length < 0)
    return LookupError(errno, source);
  if (static_cast<size_t>(length) >= target.size())
    return ERROR_FILENAME_EXCED_RANGE;
  struct stat existing;
  bool exists = lstat(destination.c_str(), &existing) == 0;
  if (exists) {
    if (failIfExists)
      return ERROR_FILE_EXISTS;
    if (S_ISDIR(existing.st_mode) || PWinIsHiddenName(PWinBaseName(destination)) ||
        (!S_ISLNK(existing.st_mode) && ReadOnlyMode(existing)))
      return ERROR_ACCESS_DENIED;
  } else if (PWinMissingPathError(destination) == ERROR_PATH_NOT_FOUND) {
    return ERROR_PATH_NOT_FOUND;
  }
  const std::string temporary = SiblingTemporary(destination);
  if (symlink(std::string(target.data(), static_cast<size_t>(length)).c_str(), temporary.c_str()) != 0)
    return LookupError(errno, destination);
  ScopedFd probe(exists && !S_ISLNK(existing.st_mode) ? OpenForShareTest(destination) : -1);
  GuardPair guards(probe.get(), -1);
  if (!guards.DeleteAllowed()) {
    unlink(temporary.c_str());
    return ERROR_SHARING_VIOLATION;
  }
  if (failIfExists ? link(temporary.c_str(), destination.c_str()) != 0
                   : rename(temporary.c_str(), destination.c_str()) != 0) {
    const int err = errno;
    unlink(temporary.c_str());
    return err == EEXIST ? ERROR_FILE_EXISTS : PWinErrorFromErrno(err);
  }
  if (failIfExists)
    unlink(temporary.c_str());
  return ERROR_SUCCESS;
}

DWORD CopyPosix(const std::string& source, const std::string& destination, bool failIfExists) {
  struct stat sourceStatus;
  if (lstat(source.c_str(), &sourceStatus) != 0)
    return LookupError(errno, source);
  if (S_ISLNK(sourceStatus.st_mode) && PWinIsShortcutName(PWinBaseName(source)))
    return CopyShortcutPosix(source, destination, failIfExists);
  if (stat(source.c_str(), &sourceStatus) != 0)
    return LookupError(errno, source);
  if (S_ISDIR(sourceStatus.st_mode))
    return ERROR_ACCESS_DENIED;

  struct stat existing;
  if (stat(destination.c_str(), &existing) == 0) {
    if (failIfExists)
      return ERROR_FILE_EXISTS;
    // Windows refuses to copy over a read-only or hidden file.
    if (S_ISDIR(existing.st_mode) || ReadOnlyMode(existing) || PWinIsHiddenName(PWinBaseName(destination)))
      return ERROR_ACCESS_DENIED;
  }

  std::shared_ptr<FileObject> in;
  bool existed = false;
  DWORD error = OpenPosix(source, {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0}, in, existed);
  if (error != ERROR_SUCCESS)
    return error;
  const DWORD attributes = PWinAttributesOf(sourceStatus, PWinBaseName(source), false) &
                           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  std::shared_ptr<FileObject> out;
  error = OpenPosix(destination,
                    {GENERIC_WRITE | DELETE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                     attributes | FILE_ATTRIBUTE_NORMAL},
                    out, existed);
  if (error != ERROR_SUCCESS)
    return error;

  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(in->fd, buffer.data(), buffer.size());
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      error = PWinErrorFromErrno(errno);
      break;
    }
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = write(out->fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        error = PWinErrorFromErrno(errno);
        break;
      }
      done += put;
    }
    if (error != ERROR_SUCCESS)
      break;
  }
  if (error != ERROR_SUCCESS) {
    unlink(destination.c_str());  // no half copy stays behind
    return error;
  }
  const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
  futimens(out->fd, times);
  return ERROR_SUCCESS;
}

void SyncPath(const std::string& posix) {
  ScopedFd fd(open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() >= 0)
    fsync(fd.get());
}

DWORD MovePosix(const std::string& source, const std::string& destination, DWORD flags) {
  struct stat sourceStatus;
  if (lstat(source.c_str(), &sourceStatus) != 0)
    return LookupError(errno, source);
  const bool sourceIsFolder = S_ISDIR(sourceStatus.st_mode);
  struct stat existing;
  const bool exists = lstat(destination.c_str(), &existing) == 0;
  if (!exists) {
    if (errno != ENOENT)
      return LookupError(errno, destination);
    if (PWinMissingPathError(destination) == ERROR_PATH_NOT_FOUND)
      return ERROR_PATH_NOT_FOUND;
  } else {
    if (existing.st_dev == sourceStatus.st_dev && existing.st_ino == sourceStatus.st_ino) {
      if (source == destination)
        return ERROR_SUCCESS;
      if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return ERROR_ALREADY_EXISTS;
      // Two names of one file: rename(2) would keep both, Windows keeps the new one.
      return unlink(source.c_str()) == 0 ? ERROR_SUCCESS : PWinErrorFromErrno(errno);
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
      return ERROR_ALREADY_EXISTS;
    if (S_ISDIR(existing.st_mode) || sourceIsFolder)
      return ERROR_ACCESS_DENIED;
    if (!S_ISLNK(existing.st_mode) && ReadOnlyMode(existing))
      return ERROR_ACCESS_DENIED;
  }

  {
    ScopedFd sourceProbe(S_ISLNK(sourceStatus.st_mode) ? -1 : OpenForShareTest(source));
    ScopedFd destinationProbe(exists && !S_ISLNK(existing.st_mode) ? OpenForShareTest(destination) : -1);
    GuardPair guards(sourceProbe.get(), destinationProbe.get());
    if (!guards.FirstDeleteAllowed())
      return ERROR_SHARING_VIOLATION;  // the source is opened for deletion, which the holder refuses
    if (!guards.SecondDeleteAllowed())
      return ERROR_ACCESS_DENIED;  // what NTFS answers for replacing a file held open
    if (rename(source.c_str(), destination.c_str()) == 0) {
      if (flags & MOVEFILE_WRITE_THROUGH) {
        SyncPath(destination);
        SyncPath(PWinParentPath(destination));
        SyncPath(PWinParentPath(source));
      }
      return ERROR_SUCCESS;
    }
    if (errno != EXDEV)
      return PWinErrorFromErrno(errno);
  }
  if (!(flags & MOVEFILE_COPY_ALLOWED) || sourceIsFolder)
    return ERROR_NOT_SAME_DEVICE;
  DWORD error = CopyPosix(source, destination, !(flags & MOVEFILE_REPLACE_EXISTING));
  if (error != ERROR_SUCCESS)
    return error;
  if (flags & MOVEFILE_WRITE_THROUGH)
    SyncPath(destination);
  error = DeletePosix(source);
  if (error != ERROR_SUCCESS) {
    unlink(destination.c_str());  // the move did not happen: one copy only
    return error;
  }
  return ERROR_SUCCESS;
}

}  // namespace

void PWinTestFailNextWrites(DWORD count, DWORD error) {
  InjectedWriteFailures& failures = WriteFailures();
  std::lock_guard<std::mutex> lock(failures.mutex);
  failures.count = count;
  failures.error = error;
}

DWORD PWinTestPendingWriteFailures() {
  InjectedWriteFailures& failures = WriteFailures();
  std::lock_guard<std::mutex> lock(failures.mutex);
  return failures.count;
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if ((dwShareMode & ~kPWinShareAll) != 0 || dwCreationDisposition < CREATE_NEW ||
      dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (dwCreationDisposition == TRUNCATE_EXISTING && !(dwDesiredAccess & kWriteAccess)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string posix;
  DWORD error = PWinPosixFromNative(lpFileName, PWinPathUse::kFile, posix);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<FileObject> object;
  bool existed = false;
  error = OpenPosix(posix, {dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes}, object,
                    existed);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const bool reportsExisting =
      existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return PWinHandleInsert(std::move(object));
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr)
    *lpNumberOfBytesRead = 0;
  std::shared_ptr<FileObject> file = FindFile(hFile);
  if (!file)
    return Fail(ERROR_INVALID_HANDLE);
  if (file->directory)
    return Fail(ERROR_INVALID_FUNCTION);
  if (!file->canRead)
    return Fail(ERROR_ACCESS_DENIED);
  if (lpBuffer == nullptr && nNumberOfBytesToRead > 0)
    return Fail(ERROR_NOACCESS);
  char* buffer = static_cast<char*>(lpBuffer);
  const bool positioned = lpOverlapped != nullptr;
  const off_t start = positioned ? static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) |
                                                      lpOverlapped->Offset)
                                 : 0;
  DWORD total = 0;
  while (total < nNumberOfBytesToRead) {
    const size_t want = nNumberOfBytesToRead - total;
    const ssize_t got = positioned ? pread(file->fd, buffer + total, want, start + total)
                                   : read(file->fd, buffer + total, want);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = total;
      return FailErrno(errno);
    }
    if (got == 0)
      break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(got);
  }
  if (positioned)
    lseek(file->fd, start + total, SEEK_SET);  // a synchronous handle's pointer moves past the bytes read
  if (lpNumberOfBytesRead != nullptr)
    *lpNumberOfBytesRead = total;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr)
    *lpNumberOfBytesWritten = 0;
  std::shared_ptr<FileObject> file = FindFile(hFile);
  if (!file)
    return Fail(ERROR_INVALID_HANDLE);
  if (file->directory)
    return Fail(ERROR_INVALID_FUNCTION);
  if (!file->canWrite)
    return Fail(ERROR_ACCESS_DENIED);
  if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0)
    return Fail(ERROR_NOACCESS);
  const DWORD injected = TakeInjectedWriteFailure();
  if (injected != ERROR_SUCCESS)
    return Fail(injected);
  const char* buffer = static_cast<const char*>(lpBuffer);
  const bool positioned = lpOverlapped != nullptr;
  const off_t start = positioned ? static_cast<off_t>((static_cast<uint64_t>(lpOverlapped->OffsetHigh) << 32) |
                                                      lpOverlapped->Offset)
                                 : 0;
  DWORD total = 0;
  while (total < nNumberOfBytesToWrite) {
    const size_t want = nNumberOfBytesToWrite - total;
    const ssize_t put = positioned ? pwrite(file->fd, buffer + total, want, start + total)
                                   : write(file->fd, buffer + total, want);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = total;
      return FailErrno(errno);
    }
    total += static_cast<DWORD>(put);
  }
  if (positioned)
    lseek(file->fd, start + total, SEEK_SET);
  if (lpNumberOfBytesWritten != nullptr)
    *lpNumberOfBytesWritten = total;
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  std::shared_ptr<FileObject> file = FindFile(hFile);
  if (!file)
    return Fail(ERROR_INVALID_HANDLE);
  int whence;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  const off_t position = lseek(file->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
  if (position < 0)
    return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : PWinErrorFromErrno(errno));
  if (lpNewFilePointer != nullptr)
    lpNewFilePointer->QuadPart = position;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  std::shared_ptr<FileObject> file = FindFile(hFile);
  if (!file)
    return Fail(ERROR_INVALID_HANDLE);
  if (lpFileSize == nullptr)
    return Fail(ERROR_NOACCESS);
  struct stat status;
  if (fstat(file->fd, &status) != 0)
    return FailErrno(errno);
  lpFileSize->QuadPart = file->directory ? 0 : status.st_size;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<FileObject> file = FindFile(hFile);
  if (!file)
    return Fail(ERROR_INVALID_HANDLE);
  if (!file->canWrite)
    return Fail(ERROR_ACCESS_DENIED);
  if (fsync(file->fd) != 0)
    return FailErrno(errno);
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  std::string posix;
  const DWORD error = PWinPosixFromNative(lpFileName, PWinPathUse::kFile, posix);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat status;
  bool shortcut = false;
  const int err = PWinStatEntry(posix, status, shortcut);
  if (err != 0) {
    SetLastError(LookupError(err, posix));
    return INVALID_FILE_ATTRIBUTES;
  }
  return PWinAttributesOf(status, PWinBaseName(posix), shortcut);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  std::string posix;
  const DWORD error = PWinPosixFromNative(lpFileName, PWinPathUse::kFile, posix);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  struct stat status;
  bool shortcut = false;
  const int err = PWinStatEntry(posix, status, shortcut);
  if (err != 0)
    return Fail(LookupError(err, posix));
  // Hidden is the name: a file without a leading dot cannot be hidden. A
  // request that leaves out the bit for a dotted name changes nothing.
  if ((dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !PWinIsHiddenName(PWinBaseName(posix)))
    return Fail(ERROR_NOT_SUPPORTED);
  const bool readOnly = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (shortcut) {
    // A link has no mode of its own to carry the bit.
    return readOnly ? Fail(ERROR_NOT_SUPPORTED) : TRUE;
  }
  mode_t mode = status.st_mode & 07777;
  mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (mode != (status.st_mode & 07777) && chmod(posix.c_str(), mode) != 0)
    return FailErrno(errno);
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  std::string posix;
  const DWORD error = PWinPosixFromNative(lpPathName, PWinPathUse::kCreateDirectory, posix);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  if (mkdir(posix.c_str(), 0777) != 0) {
    if (errno == EEXIST)
      return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT || errno == ENOTDIR)
      return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno(errno);
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  std::string posix;
  const DWORD error = PWinPosixFromNative(lpPathName, PWinPathUse::kFile, posix);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  struct stat status;
  if (lstat(posix.c_str(), &status) != 0)
    return Fail(LookupError(errno, posix));
  if (!S_ISDIR(status.st_mode))
    return Fail(ERROR_DIRECTORY);
  if (ReadOnlyMode(status))
    return Fail(ERROR_ACCESS_DENIED);
  ScopedFd probe(open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  GuardPair guards(probe.get(), -1);
  if (!guards.DeleteAllowed())
    return Fail(ERROR_SHARING_VIOLATION);
  if (rmdir(posix.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST)
      return Fail(ERROR_DIR_NOT_EMPTY);
    if (errno == EBUSY)
      return Fail(ERROR_SHARING_VIOLATION);  // a mount point is in use, as a folder open elsewhere
    return Fail(LookupError(errno, posix));
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  std::string posix;
  DWORD error = PWinPosixFromNative(lpFileName, PWinPathUse::kFile, posix);
  if (error == ERROR_SUCCESS)
    error = DeletePosix(posix);
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string source, destination;
  DWORD error = PWinPosixFromNative(lpExistingFileName, PWinPathUse::kFile, source);
  if (error == ERROR_SUCCESS)
    error = PWinPosixFromNative(lpNewFileName, PWinPathUse::kFile, destination);
  if (error == ERROR_SUCCESS)
    error = CopyPosix(source, destination, bFailIfExists != FALSE);
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  constexpr DWORD kKnownFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  if ((dwFlags & ~kKnownFlags) != 0 || lpNewFileName == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string source, destination;
  DWORD error = PWinPosixFromNative(lpExistingFileName, PWinPathUse::kFile, source);
  if (error == ERROR_SUCCESS)
    error = PWinPosixFromNative(lpNewFileName, PWinPathUse::kFile, destination);
  if (error == ERROR_SUCCESS)
    error = MovePosix(source, destination, dwFlags);
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}
