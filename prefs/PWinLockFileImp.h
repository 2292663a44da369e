#pragma once
// PWinLockFileImp: a lock file held through a Win32 file handle. The shared
// mode opens the lock file for reading and shares reading
// (CreateFileW GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS,
// FILE_ATTRIBUTE_NORMAL), the exclusive mode opens it for writing and shares
// nothing (GENERIC_WRITE, share mode 0). Whoever else has the file open then
// makes the open fail with a sharing violation, which is the "busy" answer.
// On Linux the platform layer gives the same sharing rules across processes.
#include <cstdint>

#include "files/GPathName.h"
#include "prefs/GLockFile.h"
#include "text/GString.h"

class PWinLockFileImp : public GLockFileImp {
 public:
  explicit PWinLockFileImp(const GPathName& lockPath);
  // Closes a held handle.
  ~PWinLockFileImp() override;

  // 1. False when a mode is already held (the handle is left alone).
  // 2. Creates the lock file as an empty file when it does not exist; errors
  //    of that pass through.
  // 3. Opens it for the mode (long native path); any mode other than 1 and 2
  //    sets mode 0 and gives false.
  // 4. On failure the last error decides (CheckOpenError), except that an
  //    access denied by a folder at the lock path, or by a read-only lock
  //    file to the exclusive mode, can never turn into the lock: that
  //    throws GCustomException 40092 with the native path at once.
  bool Lock(int32_t mode) override;
  // False when nothing is held; otherwise closes the handle (it becomes
  // invalid when closing succeeded), sets mode 0 and gives the result of
  // closing.
  bool Unlock() override;
  bool IsLocked(int32_t mode) const override;
  const GPathName& GetPath() const override;

  int32_t GetMode() const { return mode_; }

  // The answer to a failed open with the Win32 error: returns for 0, 5
  // (access denied), 20 and 32 (sharing violation), which mean that someone
  // else holds the lock; throws GSimpleException 40092 for 3 (path not
  // found), 53 (network path not found) and 161 (bad path name), and
  // GCustomException 40092 with `nativePath` as its text for any other error.
  static void CheckOpenError(uint32_t win32Error, const GString& nativePath);

 private:
  GPathName path_;
  int32_t mode_;
  void* handle_;  // a Win32 HANDLE; INVALID_HANDLE_VALUE when not locked
};
