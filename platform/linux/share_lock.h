#pragma once
// Internal to the non-Windows platform layer: Windows' share modes between
// handles of one file, in one process and across processes.
//
// Every open that asks for reading, writing or deleting records what it does
// and what it denies others as read locks of the open-file-description kind
// (F_OFD_SETLK) on bytes far beyond any data: one byte per right for "has
// access", one per right for "denies access". A new open tests the bytes it
// would conflict with (F_OFD_GETLK with a write lock reports any other
// holder, even in this process), then records its own. An exclusive flock on
// the testing descriptor makes test and record one step. The kernel drops the
// locks with the descriptor, so a claim ends when its handle is closed or its
// process dies, however it dies.
#include "platform/PWin32Api.h"

// Rights as sharing sees them; the same bits as FILE_SHARE_*.
constexpr unsigned kPWinShareRead = FILE_SHARE_READ;
constexpr unsigned kPWinShareWrite = FILE_SHARE_WRITE;
constexpr unsigned kPWinShareDelete = FILE_SHARE_DELETE;
constexpr unsigned kPWinShareAll = kPWinShareRead | kPWinShareWrite | kPWinShareDelete;

// The rights of an access mask that take part in sharing: reading (read data
// or execute, or the generic rights that include them), writing (write or
// append data) and DELETE.
unsigned PWinShareRightsOfAccess(DWORD desiredAccess);

// Holds the test-and-record step for one file: exclusive against every other
// open, delete or rename of that file while it lives. lockFd must stay open
// for as long as the guard lives; it may be read-only.
class PWinShareGuard {
 public:
  explicit PWinShareGuard(int lockFd);
  ~PWinShareGuard();
  PWinShareGuard(const PWinShareGuard&) = delete;
  PWinShareGuard& operator=(const PWinShareGuard&) = delete;

  // Whether an open with these rights and this share mode may join the
  // handles that hold the file now. An open without rights always may.
  bool Compatible(unsigned rights, unsigned share) const;

  // Records the open on lockFd (which must be readable). False with errno
  // set when the system refused a lock.
  bool Record(unsigned rights, unsigned share) const;

 private:
  int fd_;
};
