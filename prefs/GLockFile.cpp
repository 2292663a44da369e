#include "prefs/GLockFile.h"

#include <atomic>

#include "errors/GException.h"
#include "platform/PWin32Api.h"
#include "prefs/PWinLockFileImp.h"

namespace {

constexpr uint32_t kErrorLockStillInUse = 40093;
constexpr uint32_t kErrorCouldNotLock = 40092;

std::atomic<uint32_t> gWaitBound{GLockFileGuard::kWaitBoundMilliseconds};

// This thread's guards that hold a lock file handle, newest first. A plain
// pointer, so that the thread-local needs no destructor.
thread_local GLockFileGuard* tHolders = nullptr;

}  // namespace

GLockFileImp::~GLockFileImp() = default;

GLockFile::GLockFile(const GPathName& lockPath) : imp_(new PWinLockFileImp(lockPath)) {}

GLockFile::~GLockFile() = default;

GPathName GLockFile::GetLockPathFor(const GPathName& sharedFile) {
  GString extension;
  sharedFile.GetExtension(extension);
  extension.Append(GString::Literal("lock"));
  GPathName lockPath(sharedFile);
  lockPath.SetExtension(extension);
  return lockPath;
}

bool GLockFile::Lock(int32_t mode) { return imp_->Lock(mode); }

bool GLockFile::Unlock() { return imp_->Unlock(); }

bool GLockFile::IsLocked(int32_t mode) const {
  return imp_->IsLocked(mode) || (mode == kShared && imp_->IsLocked(kExclusive));
}

const GPathName& GLockFile::GetPath() const { return imp_->GetPath(); }

const GLockFileGuard* GLockFileGuard::FindHolder(const GPathName& path, int32_t mode) {
  for (const GLockFileGuard* guard = tHolders; guard != nullptr; guard = guard->nextHolder_) {
    if (guard->file_.IsLocked(mode) && guard->file_.GetPath() == path) return guard;
  }
  return nullptr;
}

GLockFileGuard::GLockFileGuard(const GPathName& lockPath, int32_t mode, bool wait) : file_(lockPath) {
  if (FindHolder(lockPath, mode) != nullptr) {
    locked_ = true;
    return;
  }
  // The shared hold of this thread could never end while it waits here.
  if (wait && mode == GLockFile::kExclusive && FindHolder(lockPath, GLockFile::kShared) != nullptr)
    throw GSimpleException(kErrorLockStillInUse);

  // Lock refuses other modes for good: waiting for them would never end.
  const bool canWait = wait && (mode == GLockFile::kShared || mode == GLockFile::kExclusive);
  locked_ = file_.Lock(mode);
  const ULONGLONG start = GetTickCount64();
  while (!locked_ && canWait) {
    if (GetTickCount64() - start >= gWaitBound.load()) {
      GString shown;
      lockPath.GetNativePath(shown);
      throw GCustomException(kErrorCouldNotLock, shown);
    }
    Sleep(kRetryMilliseconds);
    locked_ = file_.Lock(mode);
  }
  if (locked_) {
    nextHolder_ = tHolders;
    tHolders = this;
  }
}

GLockFileGuard::~GLockFileGuard() {
  if (!locked_ || IsJoined()) return;
  Unlink();
  file_.Unlock();
}

uint32_t GLockFileGuard::SetWaitBoundForTesting(uint32_t milliseconds) {
  return gWaitBound.exchange(milliseconds != 0 ? milliseconds : kWaitBoundMilliseconds);
}

void GLockFileGuard::Unlink() {
  for (GLockFileGuard** link = &tHolders; *link != nullptr; link = &(*link)->nextHolder_) {
    if (*link == this) {
      *link = nextHolder_;
      return;
    }
  }
}
