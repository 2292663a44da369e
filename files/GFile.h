#pragma once
// GFile: one open file of the operating system, shared by the streams that
// read or write it (GFileInStream, GFileOutStream). It keeps the handle, the
// mode it was opened with, and a cached position and size, so that several
// streams can share one handle: each stream says where it wants to be, and
// the system's file pointer is moved only when the next read or write needs
// it. Streams that share the object serialise their use of it through the
// object's critical section (GetLock); the object does not lock by itself.
//
// GFileBase<Imp> holds the portable rules (open modes, the position cache);
// PWin32FileImp does the Win32 calls (CreateFileW, ReadFile, WriteFile,
// SetFilePointerEx, GetFileSizeEx). Failures of the system throw
// PWin32SystemException with the file's path in the exception context.
#include <cstdint>

#include "files/GPathName.h"
#include "framework/core/GCriticalSection.h"
#include "framework/core/GNonCopyable.h"
#include "framework/core/GRefCount.h"
#include "text/GBuffer.h"

// A critical section with a reference count, so that every stream using a
// file can hold on to the lock of that file.
class GCountedCriticalSection : public GThreadSafeRefCount, private GNonCopyable {
 public:
  GCriticalSection& Section() { return section_; }

 private:
  GCriticalSection section_;
};

class GCommonFileImp : public GThreadSafeRefCount, private GNonCopyable {
 public:
  // Open mode bits.
  static constexpr uint32_t kRead = 1;
  static constexpr uint32_t kWrite = 2;
  // Create the file when it is missing; the parent folder (and its missing
  // ancestors) is created first.
  static constexpr uint32_t kCreate = 4;
  // Create always: an existing file is emptied.
  static constexpr uint32_t kTruncate = 8;
  // Sharing: kShareReadWrite together with kShareWrite lets others read and
  // write; kShareWrite alone lets them write only; without either (also with
  // kShareReadWrite alone) others may only read.
  static constexpr uint32_t kShareReadWrite = 16;
  static constexpr uint32_t kShareWrite = 32;
  static constexpr uint32_t kWriteThrough = 64;

  // The cached position or size when it is not known.
  static constexpr int64_t kUnknown = -1;

 protected:
  GCommonFileImp() = default;
  ~GCommonFileImp() override = default;
};

class PWin32FileImp : public GCommonFileImp {
 protected:
  PWin32FileImp();
  ~PWin32FileImp() override;  // closes the handle

  // CreateFileW of path_ with mode_ (see GFileBase::Open); sets the handle.
  void OpenHandle();
  // Closes the handle; `report` throws when the system refuses.
  void CloseHandleOf(bool report);
  bool HasHandle() const;
  // ReadFile into `out` (room for `count` bytes); the number of bytes read.
  int32_t ReadHandle(void* out, int32_t count);
  // WriteFile of all bytes.
  void WriteHandle(const void* data, int32_t count);
  // SetFilePointerEx from the start.
  void MoveHandlePointer(int64_t position);
  // SetFilePointerEx by 0 from the current position.
  int64_t QueryHandlePointer();
  // GetFileSizeEx of the handle.
  int64_t QueryHandleSize();
  // The size FindFirstFileW reports for path_ (the file need not be open).
  int64_t QuerySizeByName() const;
  // Throws PWin32SystemException with the error while path_ is the context.
  [[noreturn]] void ThrowSystemError(uint32_t win32Error) const;
  // Throws GSimpleException with the code while path_ is the context.
  [[noreturn]] void ThrowFileError(uint32_t code) const;

  void* handle_;  // a Win32 HANDLE; INVALID_HANDLE_VALUE when closed
  GPathName path_;
  bool pendingReopen_;  // closed by CloseTemporarily; the next use reopens
  uint32_t mode_;
  bool opened_;
  bool positionDirty_;  // the system's pointer is not at position_
  int64_t position_;
  int64_t size_;
  GRef<GCountedCriticalSection> lock_;
};

template <class Imp>
class GFileBase : public Imp {
 public:
  GFileBase();
  ~GFileBase() override;

  // Opens the file with the mode bits above; an open file is closed first.
  // The path must be absolute (GSimpleException 40068). CreateFileW gets
  // GENERIC_READ for kRead and GENERIC_WRITE for kWrite, the share mode of
  // the sharing bits, CREATE_ALWAYS for kTruncate, else OPEN_ALWAYS for
  // kCreate, else OPEN_EXISTING, and the file's current attributes (normal
  // when it does not exist) plus FILE_FLAG_WRITE_THROUGH for kWriteThrough.
  void Open(const GPathName& path, uint32_t mode);
  // Closes the handle; nothing when the file is not open.
  void Close();
  // Closes the handle but keeps path, mode and position: the next read,
  // write or position query opens the file again (never truncating it) and
  // goes on where it was. Frees the handle while a file is not in use.
  void CloseTemporarily();
  // True while the file is open or waiting to be reopened.
  bool IsOpen() const;

  const GPathName& GetPath() const { return this->path_; }
  uint32_t GetMode() const { return this->mode_; }

  // Appends at most `count` bytes read at the current position to `buffer`;
  // the number read, -1 at the end of the file. Not open: GSimpleException
  // 40005 ("File not open").
  int32_t Read(GBuffer& buffer, int32_t count);
  // Writes all bytes at the current position.
  void Write(const void* data, int32_t count);
  void Write(const GBuffer& buffer) { Write(buffer.Data(), buffer.Length()); }

  // The cached position; the system is asked only when it is not known.
  int64_t GetPosition();
  // Moves the cached position (the system's pointer follows at the next read
  // or write). Negative: GSimpleException 40007.
  void SetPosition(int64_t position);
  // The size: GetFileSizeEx while the file is open (cached while nobody else
  // may write to it), else the size FindFirstFileW reports.
  int64_t GetSize();

  // The lock that streams sharing this file hold around their use of it.
  GCriticalSection& GetLock() { return this->lock_->Section(); }

  bool IsPositionDirty() const { return this->positionDirty_; }

 private:
  // Opens again after CloseTemporarily; 40005 when the file was closed.
  void EnsureOpen();
  // Brings the system's pointer to the cached position.
  void SyncPointer();
};

using GFile = GFileBase<PWin32FileImp>;

extern template class GFileBase<PWin32FileImp>;
