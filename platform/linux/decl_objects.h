#pragma once
// Named kernel objects: mutexes, file mappings backed by the paging file, and
// waiting. Included through platform/PWin32Api.h.
//
// Names: "Global\x" is the namespace shared by every user and session,
// "Local\x" and a name without prefix the caller's session, "Session\N\x"
// session N's (ERROR_PATH_NOT_FOUND when session N does not exist). The
// prefixes and the names are case-sensitive, as on Windows; a further
// backslash in a name is ERROR_PATH_NOT_FOUND, a name longer than MAX_PATH
// units ERROR_FILENAME_EXCED_RANGE. Mutexes and mappings share one namespace:
// a name held by the other kind gives ERROR_INVALID_HANDLE. A second create
// returns a handle to the existing object with ERROR_ALREADY_EXISTS; a fresh
// create sets the last error to 0. An object lives while some process holds
// a handle to it, and its name goes with the last handle, also when the
// holders are killed. The variable GFW_OBJECT_NAMESPACE, when set, moves
// every named object into a private namespace of that name (tests use it).
//
// Security: a present but null DACL admits every user; no descriptor (or no
// DACL) admits the creating user only; a DACL admits the creating user and
// Everyone (S-1-1-0, also Authenticated Users) as far as its ACEs grant them;
// ACEs for other users are not kept. Opening without the rights gives
// ERROR_ACCESS_DENIED, also for root: as on Windows, an administrator is not
// let past a DACL. Only root may create mappings in "Global\" (Windows asks for
// SeCreateGlobalPrivilege there); mutexes may be created there by anyone.
//
// Known differences: the backing objects live in a shared folder; its owner
// and root can remove them. A leftover of another user's object that the
// caller can neither remove nor reuse (a crashed private object) keeps the
// name unusable for other users until its owner or root creates it again
// (ERROR_ACCESS_DENIED). A user with write access to a mapping can shrink its
// backing file, which makes views of it fault; mappings that matter should
// admit only their user.
#include "platform/linux/decl_files.h"
#include "platform/linux/decl_security.h"
#include "platform/linux/decl_types.h"

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define WAIT_FAILED 0xFFFFFFFFu

// Mutexes and processes can be waited for; the handle needs SYNCHRONIZE
// (ERROR_ACCESS_DENIED otherwise, also for handles of other kinds). A mutex
// is owned by a thread and recursive for it, across every handle of the
// mutex; when its owner thread or process ends without releasing it, the next
// wait that gets it returns WAIT_ABANDONED. An infinite wait for a mutex
// held elsewhere wakes as soon as it is released or its holder dies; a timed
// one looks again every few milliseconds.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

#define MUTEX_MODIFY_STATE 0x0001
#define MUTANT_QUERY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x001F0001L
#define MUTANT_ALL_ACCESS MUTEX_ALL_ACCESS

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL WINAPI ReleaseMutex(HANDLE hMutex);

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define SEC_COMMIT 0x08000000

#define SECTION_QUERY 0x0001
#define SECTION_MAP_WRITE 0x0002
#define SECTION_MAP_READ 0x0004
#define SECTION_MAP_EXECUTE 0x0008
#define SECTION_EXTEND_SIZE 0x0010
#define SECTION_ALL_ACCESS 0x000F001FL

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS SECTION_ALL_ACCESS

// Only mappings backed by the paging file (hFile = INVALID_HANDLE_VALUE);
// a file handle fails with ERROR_NOT_SUPPORTED. The size must not be 0
// (ERROR_INVALID_PARAMETER); protection PAGE_READONLY or PAGE_READWRITE, with
// SEC_COMMIT or nothing else. An existing mapping keeps its size.
HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Offsets are multiples of 64 KiB (ERROR_MAPPED_ALIGNMENT); a view that
// starts beyond the mapping is ERROR_INVALID_PARAMETER, one that reaches past
// the end of its last page ERROR_ACCESS_DENIED; 0 bytes maps to the end. A
// view stays valid after its mapping handle is closed.
LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// Any address inside a view unmaps the whole view; others give
// ERROR_INVALID_ADDRESS.
BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
