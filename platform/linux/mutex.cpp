// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Mutexes. Between processes the owner is whoever holds an exclusive lock of
// the open-file-description kind on the mutex file's ownership byte: the
// kernel wakes the next waiter when the owner lets go or dies. Within the
// process, one core per mutex (shared by all its handles, holding the one
// descriptor that takes that lock) knows the owner thread and the depth of
// its recursion, and makes the process's other threads wait. The owner
// record in the file survives an owner that dies, which is how the next
// owner learns of the abandonment; a thread that ends while it owns mutexes
// gives them up the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/handles.h"
#include "platform/linux/named_objects.h"
#include "platform/linux/object_security.h"
#include "platform/linux/waitable.h"

namespace {

// How often a timed wait for a mutex held elsewhere looks again, at most.
constexpr DWORD kLongestPollMilliseconds = 4;

class MutexCore;

// The mutexes the current thread owns; given up when the thread ends.
class OwnedMutexes {
 public:
  ~OwnedMutexes();
  void Add(std::shared_ptr<MutexCore> core) { cores_.push_back(std::move(core)); }
  std::shared_ptr<MutexCore> Remove(const MutexCore* core) {
    auto it = std::find_if(cores_.begin(), cores_.end(),
                           [core](const std::shared_ptr<MutexCore>& owned) { return owned.get() == core; });
    if (it == cores_.end())
      return nullptr;
    std::shared_ptr<MutexCore> found = std::move(*it);
    cores_.erase(it);
    return found;
  }

 private:
  std::vector<std::shared_ptr<MutexCore>> cores_;
};

thread_local OwnedMutexes tOwned;

class MutexCore {
 public:
  explicit MutexCore(int fd) : fd_(fd) {}
  ~MutexCore() { close(fd_); }
  MutexCore(const MutexCore&) = delete;
  MutexCore& operator=(const MutexCore&) = delete;

  DWORD Acquire(DWORD milliseconds, const std::shared_ptr<MutexCore>& self) {
    const pid_t thread = static_cast<pid_t>(GetCurrentThreadId());
    const ULONGLONG start = GetTickCount64();
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_ == thread) {
      if (depth_ == 0x7FFFFFFF)
        return Failed(ERROR_TOO_MANY_POSTS);
      ++depth_;
      return WAIT_OBJECT_0;
    }
    // Another thread of this process owns the mutex or is taking it from the
    // other processes: wait for it here.
    while (owner_ != 0 || acquiring_) {
      if (milliseconds == INFINITE) {
        changed_.wait(lock);
        continue;
      }
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= milliseconds)
        return WAIT_TIMEOUT;
      changed_.wait_for(lock, std::chrono::milliseconds(milliseconds - spent));
    }
    acquiring_ = true;
    lock.unlock();
    const ULONGLONG spent = GetTickCount64() - start;
    DWORD result = LockOwnership(milliseconds == INFINITE ? INFINITE
                                                          : (spent >= milliseconds ? 0 : milliseconds - spent));
    bool abandoned = false;
    if (result == WAIT_OBJECT_0) {
      uint64_t previous = 0;
      if (pread(fd_, &previous, sizeof previous, kPWinMutexOwnerOffset) != static_cast<ssize_t>(sizeof previous))
        previous = 0;
      abandoned = previous != 0;
      const uint64_t record = (static_cast<uint64_t>(getpid()) << 32) | static_cast<uint32_t>(thread);
      if (pwrite(fd_, &record, sizeof record, kPWinMutexOwnerOffset) != static_cast<ssize_t>(sizeof record)) {
        const int err = errno;
        UnlockOwnership();
        result = Failed(PWinErrorFromErrno(err));
      }
    }
    lock.lock();
    acquiring_ = false;
    if (result == WAIT_OBJECT_0) {
      owner_ = thread;
      depth_ = 1;
    }
    lock.unlock();
    changed_.notify_all();
    if (result != WAIT_OBJECT_0)
      return result;
    tOwned.Add(self);
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  DWORD Release() {
    const pid_t thread = static_cast<pid_t>(GetCurrentThreadId());
    DWORD result = ERROR_SUCCESS;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (owner_ != thread)
        return ERROR_NOT_OWNER;
      if (--depth_ > 0)
        return ERROR_SUCCESS;
      const uint64_t released = 0;
      if (pwrite(fd_, &released, sizeof released, kPWinMutexOwnerOffset) != static_cast<ssize_t>(sizeof released))
        result = PWinErrorFromErrno(errno);
      UnlockOwnership();  // waiters in other processes wake now
      owner_ = 0;
    }
    changed_.notify_all();
    // May hold the last reference to this core, which then goes with it.
    std::shared_ptr<MutexCore> keep = tOwned.Remove(this);
    return result;
  }

  // The current thread ends: give the mutex up as abandoned.
  void Abandon() {
    const pid_t thread = static_cast<pid_t>(GetCurrentThreadId());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (owner_ != thread)
        return;
      UnlockOwnership();  // the owner record stays: the next owner sees WAIT_ABANDONED
      owner_ = 0;
      depth_ = 0;
    }
    changed_.notify_all();
  }

 private:
  static DWORD Failed(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
  }

  struct flock OwnershipRange(short type) const {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = PWinMutexLockByte();
    range.l_len = 1;
    return range;
  }

  void UnlockOwnership() {
    struct flock range = OwnershipRange(F_UNLCK);
    fcntl(fd_, F_OFD_SETLK, &range);
  }

  DWORD LockOwnership(DWORD milliseconds) {
    struct flock range = OwnershipRange(F_WRLCK);
    if (milliseconds == INFINITE) {
      while (fcntl(fd_, F_OFD_SETLKW, &range) != 0) {
        if (errno != EINTR)
          return Failed(PWinErrorFromErrno(errno));
      }
      return WAIT_OBJECT_0;
    }
    // The kernel offers no timed lock wait; poll, quickly at first.
    const ULONGLONG start = GetTickCount64();
    DWORD pause = 1;
    for (;;) {
      if (fcntl(fd_, F_OFD_SETLK, &range) == 0)
        return WAIT_OBJECT_0;
      if (errno != EAGAIN && errno != EACCES && errno != EINTR)
        return Failed(PWinErrorFromErrno(errno));
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= milliseconds)
        return WAIT_TIMEOUT;
      Sleep(std::min<DWORD>(pause, static_cast<DWORD>(milliseconds - spent)));
      pause = std::min(pause * 2, kLongestPollMilliseconds);
    }
  }

  // Read-write; its description holds the ownership lock while a thread of
  // this process owns the mutex.
  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  pid_t owner_ = 0;
  int depth_ = 0;
  bool acquiring_ = false;  // a thread is taking the lock from other processes
};

OwnedMutexes::~OwnedMutexes() {
  for (const std::shared_ptr<MutexCore>& core : cores_)
    core->Abandon();
}

// One core per mutex file in this process, so that every handle of a mutex
// sees the same owner thread.
class CoreTable {
 public:
  // Takes fd (closing it when a core exists already).
  std::shared_ptr<MutexCore> Get(int fd, dev_t device, ino_t inode) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = cores_.begin(); it != cores_.end();) {
      it = it->second.expired() ? cores_.erase(it) : std::next(it);
    }
    const auto key = std::make_pair(device, inode);
    auto found = cores_.find(key);
    if (found != cores_.end()) {
      if (std::shared_ptr<MutexCore> core = found->second.lock()) {
        close(fd);
        return core;
      }
    }
    auto core = std::make_shared<MutexCore>(fd);
    cores_[key] = core;
    return core;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<MutexCore>> cores_;
};

CoreTable& Cores() {
  static CoreTable* table = new CoreTable;  // outlives the handles closed by static destructors
  return *table;
}

class MutexObject final : public PWinHandleObject, public PWinWaitable {
 public:
  MutexObject(std::unique_ptr<PWinObjectClaim> claim, std::shared_ptr<MutexCore> core, DWORD access)
      : claim_(std::move(claim)), core_(std::move(core)), access_(access) {}

  bool CanSynchronize() const override { return (access_ & SYNCHRONIZE) != 0; }
  DWORD Wait(DWORD milliseconds) override { return core_->Acquire(milliseconds, core_); }
  DWORD Release() { return core_->Release(); }

 private:
  std::unique_ptr<PWinObjectClaim> claim_;
  std::shared_ptr<MutexCore> core_;
  const DWORD access_;
};

DWORD MutexAccess(DWORD desired) {
  DWORD access = desired & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED))
    access |= MUTEX_ALL_ACCESS;
  if (desired & GENERIC_READ)
    access |= READ_CONTROL | MUTANT_QUERY_STATE;
  if (desired & GENERIC_WRITE)
    access |= READ_CONTROL;
  if (desired & GENERIC_EXECUTE)
    access |= READ_CONTROL | SYNCHRONIZE;
  return access;
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HANDLE MakeHandle(PWinOpenedObject& opened, DWORD access) {
  std::shared_ptr<MutexCore> core = Cores().Get(opened.fd, opened.device, opened.inode);
  return PWinHandleInsert(std::make_shared<MutexObject>(std::move(opened.claim), std::move(core), access));
}

HANDLE CreateMutexImpl(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, const std::u16string* name) {
  PWinObjectRequest request;
  request.type = PWinObjectType::kMutex;
  request.create = true;
  request.read = request.write = true;
  DWORD error = PWinObjectModeFromAttributes(attributes, PWinObjectKind::kMutex, request.mode);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  PWinOpenedObject opened;
  error = PWinCreateObject(name, request, opened);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  const bool created = opened.created;
  HANDLE handle = MakeHandle(opened, MUTEX_ALL_ACCESS);
  if (created && initialOwner) {
    // Nobody else can know the mutex yet, so this cannot wait.
    if (PWinHandleFindAs<MutexObject>(handle)->Wait(INFINITE) == WAIT_FAILED) {
      error = GetLastError();
      CloseHandle(handle);
      return FailHandle(error);
    }
  }
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE OpenMutexImpl(DWORD desiredAccess, const std::u16string* name) {
  PWinObjectPlace place;
  DWORD error = PWinPlaceOfOpenName(name, place);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  PWinObjectRequest request;
  request.type = PWinObjectType::kMutex;
  request.read = request.write = true;
  PWinOpenedObject opened;
  error = PWinOpenObject(place, request, opened);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  return MakeHandle(opened, MutexAccess(desiredAccess));
}

}  // namespace

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) {
  if (lpName == nullptr)
    return CreateMutexImpl(lpMutexAttributes, bInitialOwner, nullptr);
  const std::u16string name = PWinUtf16(lpName);
  return CreateMutexImpl(lpMutexAttributes, bInitialOwner, &name);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
  std::u16string name;
  const bool named = PWinObjectNameFromAnsi(lpName, name);
  return CreateMutexImpl(lpMutexAttributes, bInitialOwner, named ? &name : nullptr);
}

HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr)
    return OpenMutexImpl(dwDesiredAccess, nullptr);
  const std::u16string name = PWinUtf16(lpName);
  return OpenMutexImpl(dwDesiredAccess, &name);
}

HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
  std::u16string name;
  const bool named = PWinObjectNameFromAnsi(lpName, name);
  return OpenMutexImpl(dwDesiredAccess, named ? &name : nullptr);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  std::shared_ptr<MutexObject> mutex = PWinHandleFindAs<MutexObject>(hMutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD error = mutex->Release();
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  if (hHandle == GetCurrentProcess()) {
    Sleep(dwMilliseconds);  // the own process never ends while it waits
    return WAIT_TIMEOUT;
  }
  std::shared_ptr<PWinHandleObject> object = PWinHandleFind(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  auto* waitable = dynamic_cast<PWinWaitable*>(object.get());
  if (waitable == nullptr || !waitable->CanSynchronize()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  return waitable->Wait(dwMilliseconds);
}
