#pragma once
// Lock files: exclusion between processes that share a file (the Connector
// registry, shared with the Connector application). The lock is an open
// handle on a separate, empty lock file beside the shared file: readers hold
// it open for reading and share reading, a writer holds it open for writing
// and shares nothing, so the system's sharing rules let any number of readers
// in at once and a writer only alone. The lock file's content is irrelevant;
// it is created when missing and never written or deleted. The holder's
// claim ends when its handle is closed or its process dies.
//
// This is the protocol the other programs of the family speak; its names,
// modes and the 150 ms retry of the guard must not change.
//
//   GLockFileGuard guard(GLockFile::GetLockPathFor(prefsPath), GLockFile::kShared, true);
//   ... read prefsPath ...
//
// Re-entrance: a guard first looks for a guard of the same thread that
// already holds the same lock file in a mode that covers the request (the
// exclusive mode covers both) and then counts as locked without a handle of
// its own. So code that holds the exclusive lock across a read, a change and
// a save (GPrefSharedFileModule::LockAndReload) can call Load and Save, which
// take guards of their own, without waiting for itself. Other threads are
// not covered: they take handles of their own and are excluded by the
// system like another process. Asking, with waiting, for the exclusive lock
// while the same thread holds the shared one could only wait forever and
// throws GSimpleException 40093 instead.
#include <cstdint>
#include <memory>

#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"

class PWinLockFileImp;

// The system side of one lock file handle.
class GLockFileImp : private GNonCopyable {
 public:
  virtual ~GLockFileImp();
  // Takes the lock in mode 1 (shared) or 2 (exclusive). False when this
  // object already holds a mode, when someone else holds the lock, or for
  // any other mode.
  virtual bool Lock(int32_t mode) = 0;
  // Releases the lock; false when nothing was held or closing failed.
  virtual bool Unlock() = 0;
  // The held mode is exactly `mode`.
  virtual bool IsLocked(int32_t mode) const = 0;
  virtual const GPathName& GetPath() const = 0;

 protected:
  GLockFileImp() = default;
};

class GLockFile : private GNonCopyable {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kShared = 1;     // readers
  static constexpr int32_t kExclusive = 2;  // a writer

  // Nothing is locked or created until Lock.
  explicit GLockFile(const GPathName& lockPath);
  // Releases a held lock.
  ~GLockFile();

  // The lock file of a shared file: its extension followed by "lock" becomes
  // the new extension ("Registry.prefs" -> "Registry.prefslock", "name" ->
  // "name.lock").
  static GPathName GetLockPathFor(const GPathName& sharedFile);

  // See GLockFileImp. Lock creates the lock file (and missing folders) when
  // it does not exist; that creation's errors pass through. A busy lock is a
  // false result; other system failures throw GSimpleException 40092 ("Could
  // not lock", for a missing path or network path and a bad path name) or
  // GCustomException 40092 whose text is the lock file's native path.
  [[nodiscard]] bool Lock(int32_t mode);
  bool Unlock();
  // True when the mode is held, and for kShared also when kExclusive is.
  bool IsLocked(int32_t mode) const;
  const GPathName& GetPath() const;

 private:
  std::unique_ptr<PWinLockFileImp> imp_;
};

// Holds a lock file for its lifetime. Used on the thread that made it.
class GLockFileGuard : private GNonCopyable {
 public:
  // Milliseconds between two attempts while the lock is busy.
  static constexpr uint32_t kRetryMilliseconds = 150;
  // How long a guard waits for a busy lock before it gives up. The programs
  // of the family hold the lock for the milliseconds a read or a write of
  // the small shared file takes; a lock busy for this long is held by
  // something that will not let go, and the caller (often the host's user
  // interface thread) must not wait for it forever.
  static constexpr uint32_t kWaitBoundMilliseconds = 30000;

  // Locked at once when this thread's guards already hold the lock file in
  // a mode that covers `mode`. Otherwise Lock(mode); when that fails and
  // `wait` is set, sleeps 150 ms and tries again until it succeeds or, once
  // the wait bound has passed, throws GCustomException 40092 whose text is
  // the lock file's native path. Errors of Lock pass through. Any mode
  // other than kShared and kExclusive leaves the guard unlocked at once.
  GLockFileGuard(const GPathName& lockPath, int32_t mode, bool wait);

  // Replaces the wait bound (for tests; 0 restores kWaitBoundMilliseconds)
  // and returns the one in force before.
  static uint32_t SetWaitBoundForTesting(uint32_t milliseconds);
  // Unlocks when this guard took the lock itself.
  ~GLockFileGuard();

  bool IsLocked() const { return locked_; }
  // Locked through an outer guard of this thread (no handle of its own).
  bool IsJoined() const { return locked_ && !file_.IsLocked(GLockFile::kShared); }
  // The guard's own lock file object (unlocked when the guard joined).
  const GLockFile& GetLockFile() const { return file_; }

 private:
  // The guard of this thread holding `path` in a mode covering `mode`.
  static const GLockFileGuard* FindHolder(const GPathName& path, int32_t mode);
  void Unlink();

  bool locked_ = false;
  GLockFile file_;
  // This thread's guards that hold a handle, newest first.
  GLockFileGuard* nextHolder_ = nullptr;
};
