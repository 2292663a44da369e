// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The backing files of named objects; see named_objects.h for the rules.
#include "platform/linux/named_objects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/accounts.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/object_security.h"
#include "platform/linux/paths.h"

namespace {

constexpr char kMagic[8] = {'G', 'F', 'W', 'O', 'B', 'J', '1', 0};

// Far beyond any data, like the share-mode bytes of files.
constexpr off_t kLockBase = static_cast<off_t>(1) << 62;
constexpr off_t kExistenceByte = kLockBase + 0x100;
constexpr off_t kMutexByte = kLockBase + 0x101;

constexpr mode_t kSharedFolderMode = 01777;

// Names longer than this (encoded) are shortened with a hash.
constexpr size_t kLongestPlainFile = 200;

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { Reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

const std::string& BaseFolder() {
  static const std::string base = [] {
    struct stat status;
    if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) &&
        access("/dev/shm", W_OK | X_OK) == 0)
      return std::string("/dev/shm");
    return std::string("/tmp");
  }();
  return base;
}

// The root folder's name: one per private namespace.
std::string RootFolderName() {
  std::string name = "gfw-objects";
  const char* space = std::getenv("GFW_OBJECT_NAMESPACE");
  if (space != nullptr && space[0] != 0) {
    name += '-';
    for (const char* p = space; *p != 0 && name.size() < 200; ++p) {
      const char c = *p;
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
      name += plain ? c : '_';
    }
  }
  return name;
}

bool LockByteHeld(int fd, off_t byte, short type, bool& held) {
  struct flock query = {};
  query.l_type = type;
  query.l_whence = SEEK_SET;
  query.l_start = byte;
  query.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &query) != 0)
    return false;
  held = query.l_type != F_UNLCK;
  return true;
}

// Whether another descriptor holds the existence byte. When the kernel
// cannot tell, the object counts as alive: removing a live object would split
// it in two.
bool HasOtherHolder(int fd) {
  bool held = true;
  return !LockByteHeld(fd, kExistenceByte, F_WRLCK, held) || held;
}

bool HoldExistence(int fd) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kExistenceByte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// For files the caller may not open: whether /proc/locks shows a lock on the
// existence byte of that inode.
// The kernel's lock table in one read: a read() walks the table under the
// kernel's lock, while line-by-line reads over several calls can skip entries
// that other processes add or remove in between. False when it cannot be read.
bool ReadLockTable(std::string& table) {
  for (size_t size = 256 * 1024; size <= 64 * 1024 * 1024; size *= 4) {
    ScopedFd fd(open("/proc/locks", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
      return false;
    table.resize(size);
    ssize_t n;
    do {
      n = read(fd.get(), &table[0], size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < size) {
      table.resize(static_cast<size_t>(n));
      return true;
    }
  }
  return false;
}

bool LockTableShowsHolder(dev_t device, ino_t inode) {
  std::string table;
  if (!ReadLockTable(table))
    return true;  // cannot tell: see HasOtherHolder
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                static_cast<unsigned long long>(inode));
  size_t lineStart = 0;
  while (lineStart < table.size()) {
    size_t lineEnd = table.find('\n', lineStart);
    if (lineEnd == std::string::npos)
      lineEnd = table.size();
    const std::string line = table.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const size_t id = line.find(wanted);
    if (id == std::string::npos || line.find("->") != std::string::npos)
      continue;  // other files, or requests still waiting
    const char* end = line.c_str() + id + std::strlen(wanted);
    if (*end != ' ')
      continue;
    char startText[32] = {}, endText[32] = {};
    if (std::sscanf(end, "%31s %31s", startText, endText) != 2)
      continue;
    const long long first = std::strtoll(startText, nullptr, 10);
    const bool toEnd = std::strcmp(endText, "EOF") == 0;
    const long long last = toEnd ? kExistenceByte : std::strtoll(endText, nullptr, 10);
    if (first <= kExistenceByte && kExistenceByte <= last)
      return true;
  }
  return false;
}

bool SameEntry(int parent, const std::string& name, int fd) {
  struct stat byName, byFd;
  return fstatat(parent, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &byFd) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Opens (and, when asked, creates) a shared folder below parent. A new
// folder appears under its name only once its mode is right, so nobody meets
// it half made. -1 with errno on failure (EACCES for a folder others could
// tamper with).
int OpenSharedFolder(int parent, const std::string& name, bool create) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      struct stat status;
      if (fstat(fd, &status) != 0) {
        close(fd);
        return -1;
      }
      if (status.st_uid == geteuid()) {
        if ((status.st_mode & 07777) != kSharedFolderMode)
          fchmod(fd, kSharedFolderMode);
      } else if ((status.st_mode & (S_IWOTH | S_IWGRP)) && !(status.st_mode & S_ISVTX)) {
        close(fd);  // anyone could swap its entries
        errno = EACCES;
        return -1;
      }
      return fd;
    }
    if (errno != ENOENT || !create)
      return -1;
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        "." + name + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (mkdirat(parent, temporary.c_str(), 0700) != 0)
      return -1;
    if (fchmodat(parent, temporary.c_str(), kSharedFolderMode, 0) != 0 ||
        renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
      if (err != EEXIST) {
        errno = err;
        return -1;
      }
    }
  }
  errno = EAGAIN;
  return -1;
}

// The namespace folder of a place, locked against every other create, open
// and last close in it.
class Namespace {
 public:
  Namespace() = default;
  ~Namespace() = default;  // closing the folder descriptor drops the lock

  DWORD Enter(const std::string& space, bool create) {
    space_name_ = space;
    root_name_ = RootFolderName();
    for (int attempt = 0; attempt < 64; ++attempt) {
      base_.Reset(open(BaseFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (base_.get() < 0)
        return PWinErrorFromErrno(errno);
      root_.Reset(OpenSharedFolder(base_.get(), root_name_, create));
      if (root_.get() >= 0)
        space_.Reset(OpenSharedFolder(root_.get(), space_name_, create));
      if (root_.get() < 0 || space_.get() < 0) {
        if (errno == ENOENT && !create)
          return ERROR_FILE_NOT_FOUND;
        if (errno == ENOENT)
          continue;  // a parent was removed while we created: start again
        return PWinErrorFromErrno(errno);
      }
      while (flock(space_.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
          return PWinErrorFromErrno(errno);
      }
      // A last closer may have removed the folders while we waited.
      if (SameEntry(base_.get(), root_name_, root_.get()) && SameEntry(root_.get(), space_name_, space_.get()))
        return ERROR_SUCCESS;
      if (!create) {
        struct stat status;
        if (fstatat(root_.get(), space_name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
          return ERROR_FILE_NOT_FOUND;
      }
    }
    return ERROR_GEN_FAILURE;
  }

  int fd() const { return space_.get(); }

  // Removes the namespace folder and the root folder where they are empty;
  // the folders of other users stay (the sticky bit keeps them).
  void RemoveIfEmpty() {
    if (unlinkat(root_.get(), space_name_.c_str(), AT_REMOVEDIR) == 0)
      unlinkat(base_.get(), root_name_.c_str(), AT_REMOVEDIR);
  }

 private:
  ScopedFd base_, root_, space_;
  std::string space_name_, root_name_;
};

// Removes the files of objects that nobody holds any more: those of killed
// holders, and those that a holder of another user could not remove. Only
// files the caller may remove go (the sticky bit keeps other users' files).
void SweepLeftovers(const Namespace& space) {
  const int fd = openat(space.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return;
  }
  int looked = 0;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || ++looked > 256)
      continue;  // temporary folders and the like; and a bound on the work
    const int object = openat(space.fd(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (object < 0)
      continue;
    struct stat status;
    if (fstat(object, &status) == 0 && S_ISREG(status.st_mode) && !HasOtherHolder(object) &&
        SameEntry(space.fd(), entry->d_name, object))
      unlinkat(space.fd(), entry->d_name, 0);
    close(object);
  }
  closedir(folder);
}

std::string Hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The file name of an object name: UTF-8 with '/', '%' and a leading '.'
// escaped; names too long for a file name keep a prefix and a hash of the
// whole, marked by "%%", which no escaped name contains.
std::string FileNameOf(const std::u16string& name) {
  const std::string utf8 = PWinUtf8FromUtf16(name);
  std::string file;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '/' || c == '%' || (i == 0 && c == '.')) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      file += escape;
    } else {
      file += c;
    }
  }
  if (file.size() <= kLongestPlainFile)
    return file;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : file) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  size_t cut = 120;
  while (cut > 0 && ((static_cast<unsigned char>(file[cut]) & 0xC0) == 0x80 || file[cut - 1] == '%' ||
                     (cut > 1 && file[cut - 2] == '%')))
    --cut;
  return "%%" + Hex64(hash) + file.substr(0, cut);
}

bool ReadHeader(int fd, PWinObjectHeader& header) {
  return pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0;
}

// Writes a fresh object into fd: header, a released mutex, or the zeroed
// data of a mapping with its memory reserved.
DWORD InitialiseObject(int fd, const PWinObjectRequest& request, PWinObjectHeader& header, bool reused) {
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.type = static_cast<uint32_t>(request.type);
  const long page = sysconf(_SC_PAGESIZE);
  if (request.type == PWinObjectType::kSection) {
    header.protection = request.protection;
    header.size = request.size;
    header.dataOffset = static_cast<uint64_t>(page > 0 ? page : 4096);
  }
  const uint64_t owner = 0;
  if (pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      pwrite(fd, &owner, sizeof owner, kPWinMutexOwnerOffset) != static_cast<ssize_t>(sizeof owner))
    return errno == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : PWinErrorFromErrno(errno);
  if (request.type != PWinObjectType::kSection)
    return ERROR_SUCCESS;
  // Whole pages, as a Windows mapping has them.
  if (header.size > static_cast<uint64_t>(INT64_MAX) / 2)
    return ERROR_NOT_ENOUGH_MEMORY;
  const uint64_t pages = (header.size + header.dataOffset - 1) / header.dataOffset * header.dataOffset;
  const off_t end = static_cast<off_t>(header.dataOffset + pages);
  if (reused) {
    // Views of the old object may still exist elsewhere: never shrink the
    // file under them, clear the data instead.
    std::vector<char> zeros(65536, 0);
    for (off_t at = static_cast<off_t>(header.dataOffset); at < end;) {
      const size_t chunk = static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(zeros.size())));
      const ssize_t written = pwrite(fd, zeros.data(), chunk, at);
      if (written <= 0)
        return ERROR_NOT_ENOUGH_MEMORY;
      at += written;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && status.st_size >= end)
      return ERROR_SUCCESS;
  }
  if (ftruncate(fd, end) != 0)
    return errno == EFBIG || errno == ENOSPC || errno == EINVAL ? ERROR_NOT_ENOUGH_MEMORY : PWinErrorFromErrno(errno);
  // Windows commits a page-file mapping when it is made; so does this, so
  // that a full memory shows now and not as a fault in a view later.
  const int err = posix_fallocate(fd, static_cast<off_t>(header.dataOffset), static_cast<off_t>(pages));
  if (err == ENOSPC || err == EFBIG)
    return ERROR_NOT_ENOUGH_MEMORY;
  return ERROR_SUCCESS;
}

DWORD TypeAndAccessOf(int fd, const struct stat& status, const PWinObjectRequest& request,
                      PWinObjectHeader& header) {
  if (!ReadHeader(fd, header) || header.type != static_cast<uint32_t>(request.type))
    return ERROR_INVALID_HANDLE;  // the name belongs to an object of another kind
  if (!PWinObjectModeAdmits(status.st_mode, status.st_uid, request.read, request.write))
    return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The data descriptor for the request on the file behind claimFd.
int OpenData(const Namespace& space, const std::string& file, const struct stat& status, bool write) {
  const int fd = openat(space.fd(), file.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return -1;
  struct stat again;
  if (fstat(fd, &again) != 0 || again.st_dev != status.st_dev || again.st_ino != status.st_ino) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

DWORD Finish(const PWinObjectPlace& place, ScopedFd& claimFd, ScopedFd& dataFd, const struct stat& status,
             bool created, const PWinObjectHeader& header, PWinOpenedObject& opened) {
  if (!HoldExistence(claimFd.get()))
    return PWinErrorFromErrno(errno);
  opened.claim = std::make_unique<PWinObjectClaim>(place, claimFd.release(), status.st_dev, status.st_ino);
  opened.fd = dataFd.release();
  opened.created = created;
  opened.device = status.st_dev;
  opened.inode = status.st_ino;
  opened.header = header;
  return ERROR_SUCCESS;
}

DWORD CreateFresh(const Namespace& space, const PWinObjectPlace& place, const PWinObjectRequest& request,
                  PWinOpenedObject& opened) {
  ScopedFd dataFd(openat(space.fd(), place.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (dataFd.get() < 0)
    return errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : PWinErrorFromErrno(errno);
  // The claim's own descriptor, opened while the creator may still read the
  // file (its final bits may shut out even the creator).
  ScopedFd claimFd(openat(space.fd(), place.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  PWinObjectHeader header;
  DWORD error = ERROR_SUCCESS;
  if (claimFd.get() < 0 || fstat(dataFd.get(), &status) != 0)
    error = PWinErrorFromErrno(errno);
  if (error == ERROR_SUCCESS)
    error = InitialiseObject(dataFd.get(), request, header, false);
  if (error == ERROR_SUCCESS && fchmod(dataFd.get(), request.mode) != 0)
    error = PWinErrorFromErrno(errno);
  if (error == ERROR_SUCCESS)
    error = Finish(place, claimFd, dataFd, status, true, header, opened);
  if (error != ERROR_SUCCESS)
    unlinkat(space.fd(), place.file.c_str(), 0);
  return error;
}

// A leftover that cannot be removed (another user's, in the sticky folder)
// may still serve as the new object when it admits everyone and everyone is
// what the new object asks for; never when the new object is to be private.
DWORD ReuseLeftover(const Namespace& space, const PWinObjectPlace& place, const PWinObjectRequest& request,
                    ScopedFd& claimFd, const struct stat& status, PWinOpenedObject& opened) {
  const bool sameBits = (status.st_mode & 0777) == (request.mode & 0777);
  if (!(status.st_uid == geteuid() || (sameBits && (request.mode & 0777) == 0666)))
    return ERROR_ACCESS_DENIED;
  ScopedFd dataFd(OpenData(space, place.file, status, true));
  if (dataFd.get() < 0)
    return ERROR_ACCESS_DENIED;
  PWinObjectHeader header;
  DWORD error = InitialiseObject(dataFd.get(), request, header, true);
  if (error == ERROR_SUCCESS && status.st_uid == geteuid() && fchmod(dataFd.get(), request.mode) != 0)
    error = PWinErrorFromErrno(errno);
  if (error != ERROR_SUCCESS)
    return error;
  return Finish(place, claimFd, dataFd, status, true, header, opened);
}

}  // namespace

off_t PWinMutexLockByte() { return kMutexByte; }

// The claims alive in this process, let go at a normal exit.
class ClaimRegistry {
 public:
  static ClaimRegistry& Get() {
    static ClaimRegistry* registry = [] {
      auto* created = new ClaimRegistry;  // outlives every static destructor that closes handles
      std::atexit([] { Get().ReleaseAll(); });
      return created;
    }();
    return *registry;
  }
  void Add(PWinObjectClaim* claim) {
    std::lock_guard<std::mutex> lock(mutex_);
    claims_.insert(claim);
  }
  void Remove(PWinObjectClaim* claim) {
    std::lock_guard<std::mutex> lock(mutex_);
    claims_.erase(claim);
  }

 private:
  // Holds the lock throughout, so that a claim being destroyed on another
  // thread waits and then finds itself released.
  void ReleaseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (PWinObjectClaim* claim : claims_)
      claim->Release();
    claims_.clear();
  }
  std::mutex mutex_;
  std::set<PWinObjectClaim*> claims_;
};

PWinObjectClaim::PWinObjectClaim(PWinObjectPlace place, int fd, dev_t device, ino_t inode)
    : place_(std::move(place)), fd_(fd), device_(device), inode_(inode) {
  ClaimRegistry::Get().Add(this);
}

PWinObjectClaim::~PWinObjectClaim() {
  ClaimRegistry::Get().Remove(this);
  Release();
}

void PWinObjectClaim::Release() {
  if (fd_ < 0)
    return;
  Namespace space;
  if (space.Enter(place_.space, false) != ERROR_SUCCESS) {
    close(fd_);
    fd_ = -1;
    return;
  }
  bool last = false;
  if (!HasOtherHolder(fd_)) {
    struct stat status;
    // The name may meanwhile belong to a newer object: remove only ours.
    last = fstatat(space.fd(), place_.file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_dev == device_ && status.st_ino == inode_ && unlinkat(space.fd(), place_.file.c_str(), 0) == 0;
  }
  close(fd_);  // drops the existence lock while the namespace is still locked
  fd_ = -1;
  if (last) {
    SweepLeftovers(space);
    space.RemoveIfEmpty();
  }
}

DWORD PWinPlaceOfName(const std::u16string& name, PWinObjectPlace& place) {
  if (name.size() > MAX_PATH)
    return ERROR_FILENAME_EXCED_RANGE;
  static const std::u16string kGlobal = u"Global\\";
  static const std::u16string kLocal = u"Local\\";
  static const std::u16string kSession = u"Session\\";
  std::u16string rest;
  DWORD session = PWinSessionOfUser(geteuid());
  bool global = false;
  if (name.compare(0, kGlobal.size(), kGlobal) == 0) {
    global = true;
    rest = name.substr(kGlobal.size());
  } else if (name.compare(0, kLocal.size(), kLocal) == 0) {
    rest = name.substr(kLocal.size());
  } else if (name.compare(0, kSession.size(), kSession) == 0) {
    const size_t digits = kSession.size();
    size_t end = digits;
    unsigned long long number = 0;
    while (end < name.size() && name[end] >= u'0' && name[end] <= u'9' && end - digits < 10)
      number = number * 10 + static_cast<unsigned>(name[end++] - u'0');
    if (end == digits || end >= name.size() || name[end] != u'\\' || number > 0xFFFFFFFFull ||
        (number != 0 && !PWinSessionExists(static_cast<DWORD>(number))))
      return ERROR_PATH_NOT_FOUND;
    // Session 0's objects are the global ones: Windows links "Session\0\"
    // to the global namespace.
    global = number == 0;
    session = static_cast<DWORD>(number);
    rest = name.substr(end + 1);
  } else {
    rest = name;
  }
  if (rest.find(u'\\') != std::u16string::npos)
    return ERROR_PATH_NOT_FOUND;
  if (rest.empty())
    return ERROR_INVALID_NAME;
  place.global = global;
  place.space = global ? std::string("Global") : "Session-" + std::to_string(session);
  place.file = FileNameOf(rest);
  return ERROR_SUCCESS;
}

namespace {

DWORD OpenInNamespace(const Namespace& space, const PWinObjectPlace& place, const PWinObjectRequest& request,
                      PWinOpenedObject& opened) {
  DWORD error = ERROR_SUCCESS;
  ScopedFd claimFd(openat(space.fd(), place.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (claimFd.get() >= 0) {
    struct stat status;
    if (fstat(claimFd.get(), &status) != 0)
      return PWinErrorFromErrno(errno);
    if (!S_ISREG(status.st_mode))
      return ERROR_ACCESS_DENIED;  // something else took the name
    if (HasOtherHolder(claimFd.get())) {
      PWinObjectHeader header;
      error = TypeAndAccessOf(claimFd.get(), status, request, header);
      if (error != ERROR_SUCCESS)
        return error;
      ScopedFd dataFd(OpenData(space, place.file, status, request.write));
      if (dataFd.get() < 0)
        return ERROR_ACCESS_DENIED;
      return Finish(place, claimFd, dataFd, status, false, header, opened);
    }
    // A leftover: nobody holds it.
    if (!request.create)
      return ERROR_FILE_NOT_FOUND;
    if (request.type == PWinObjectType::kSection && place.global && geteuid() != 0)
      return ERROR_ACCESS_DENIED;
    if (unlinkat(space.fd(), place.file.c_str(), 0) != 0)
      return ReuseLeftover(space, place, request, claimFd, status, opened);
    claimFd.Reset();
  } else if (errno == EACCES) {
    // Another user's object that we may not even open: alive or leftover,
    // the answer is the same unless it can be removed. Opening never asks the
    // kernel's lock table, which cannot prove the absence of a holder while
    // other processes change their locks: a live object then looked absent.
    if (!request.create)
      return ERROR_ACCESS_DENIED;
    struct stat status;
    if (fstatat(space.fd(), place.file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return ERROR_ACCESS_DENIED;
    if (LockTableShowsHolder(status.st_dev, status.st_ino))
      return ERROR_ACCESS_DENIED;
    if (unlinkat(space.fd(), place.file.c_str(), 0) != 0)
      return ERROR_ACCESS_DENIED;
  } else if (errno == ELOOP || errno == ENXIO) {
    return ERROR_ACCESS_DENIED;  // a link or device planted under the name
  } else if (errno != ENOENT) {
    return errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : PWinErrorFromErrno(errno);
  }
  if (!request.create)
    return ERROR_FILE_NOT_FOUND;
  if (request.type == PWinObjectType::kSection && place.global && geteuid() != 0)
    return ERROR_ACCESS_DENIED;  // Windows asks for SeCreateGlobalPrivilege here
  return CreateFresh(space, place, request, opened);
}

}  // namespace

DWORD PWinOpenObject(const PWinObjectPlace& place, const PWinObjectRequest& request, PWinOpenedObject& opened) {
  Namespace space;
  DWORD error = space.Enter(place.space, request.create);
  if (error != ERROR_SUCCESS)
    return error;
  error = OpenInNamespace(space, place, request, opened);
  if (error != ERROR_SUCCESS)
    space.RemoveIfEmpty();  // the folders a failed create may have made
  return error;
}

DWORD PWinCreateUnnamedObject(const PWinObjectRequest& request, PWinOpenedObject& opened) {
  ScopedFd fd(memfd_create("gfw-object", MFD_CLOEXEC));
  if (fd.get() < 0)
    return PWinErrorFromErrno(errno);
  PWinObjectHeader header;
  const DWORD error = InitialiseObject(fd.get(), request, header, false);
  if (error != ERROR_SUCCESS)
    return error;
  struct stat status;
  if (fstat(fd.get(), &status) != 0)
    return PWinErrorFromErrno(errno);
  opened.claim.reset();
  opened.fd = fd.release();
  opened.created = true;
  opened.device = status.st_dev;
  opened.inode = status.st_ino;
  opened.header = header;
  return ERROR_SUCCESS;
}

bool PWinObjectNameFromAnsi(LPCSTR name, std::u16string& wide) {
  wide.clear();
  if (name == nullptr)
    return false;
  const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (length > 1) {
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
  }
  return true;
}

DWORD PWinCreateObject(const std::u16string* name, const PWinObjectRequest& request, PWinOpenedObject& opened) {
  if (name == nullptr || name->empty())
    return PWinCreateUnnamedObject(request, opened);
  PWinObjectPlace place;
  const DWORD error = PWinPlaceOfName(*name, place);
  return error == ERROR_SUCCESS ? PWinOpenObject(place, request, opened) : error;
}

DWORD PWinPlaceOfOpenName(const std::u16string* name, PWinObjectPlace& place) {
  if (name == nullptr)
    return ERROR_INVALID_PARAMETER;
  if (name->empty())
    return ERROR_INVALID_HANDLE;
  return PWinPlaceOfName(*name, place);
}
