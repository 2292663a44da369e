#pragma once
// Files, folders, directory listings, file times and the temporary and current
// folders. Included through platform/PWin32Api.h.
//
// Paths: drive Z: is the POSIX root (Z:\home\ann\x is /home/ann/x); the
// prefix \\?\ is accepted and, as on Windows, turns off the normalisation of
// ".", "..", forward slashes and trailing dots and spaces. Other drives do not exist
// (ERROR_PATH_NOT_FOUND), network paths neither (ERROR_BAD_NETPATH). Without
// the prefix a full path must stay below MAX_PATH units (a folder to create
// below 248), as on a Windows without long-path opt-in. File names are
// case-sensitive, unlike on Windows; wildcard patterns of FindFirstFile match
// without regard to case.
//
// Sharing: CreateFileW honours access and share modes between any two handles,
// in one process or across processes, and a handle's claim ends when it is
// closed or its process dies. DeleteFileW, MoveFileExW and RemoveDirectoryW
// fail with ERROR_SHARING_VIOLATION on files held open without
// FILE_SHARE_DELETE. Deleting follows current Windows 10: the name is gone at
// once, open handles keep working.
//
// Attributes: read-only is "no owner write bit", hidden is "the name starts
// with a dot" (so SetFileAttributesW cannot hide a file whose name does not;
// it fails with ERROR_NOT_SUPPORTED), a directory is a directory; every other
// file reports FILE_ATTRIBUTE_ARCHIVE, as a freshly written Windows file does.
// The other attribute bits are accepted and not kept.
//
// Shortcuts: a symbolic link whose name ends in ".lnk" stands for a shortcut
// file; attributes, delete, move, copy and find treat it as a file of its own,
// never as its target. CreateFileW opens the target (a Windows shortcut's
// bytes have no counterpart here), and a folder path through a shortcut
// reaches the target's entries, where Windows would not find the path.
//
// Known differences: no 8.3 short names (cAlternateFileName stays empty);
// the creation time is the file system's birth time where it keeps one, else
// the modification time; only synchronous I/O (an OVERLAPPED only gives the
// position).
#include "platform/linux/decl_types.h"

// Shared by every call that creates a kernel object; the security descriptor
// is ignored by the file calls (files get the process's default permissions).
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Access rights. The generic rights map to the file rights as on Windows;
// for sharing only reading (read data, execute), writing (write or append
// data) and DELETE count.
#ifndef DELETE
#define DELETE 0x00010000L
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000L
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_ADD_FILE 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_ADD_SUBDIRECTORY 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_TRAVERSE 0x0020u
#define FILE_DELETE_CHILD 0x0040u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// Of the flags only these two act: write-through makes every write reach the
// disk before WriteFile returns, backup semantics lets CreateFileW open a
// folder (for its times and sharing, not for reading).
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped);
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod);
BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
BOOL WINAPI FlushFileBuffers(HANDLE hFile);
// Closes any kernel-object handle of the layer (files and whatever else the
// layer hands out as HANDLE); find handles close with FindClose.
BOOL WINAPI CloseHandle(HANDLE hObject);

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// Copies the data, the read-only attribute and the last-write time.
BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// A rename: replacing an existing file is atomic. Other flags than the three
// above fail with ERROR_INVALID_PARAMETER.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef enum _FINDEX_INFO_LEVELS { FindExInfoStandard, FindExInfoBasic, FindExInfoMaxInfoLevel } FINDEX_INFO_LEVELS;

typedef enum _FINDEX_SEARCH_OPS {
  FindExSearchNameMatch,
  FindExSearchLimitToDirectories,
  FindExSearchLimitToDevices,
  FindExSearchMaxSearchOp
} FINDEX_SEARCH_OPS;

#define FIND_FIRST_EX_CASE_SENSITIVE 0x00000001u
#define FIND_FIRST_EX_LARGE_FETCH 0x00000002u
#define FIND_FIRST_EX_ON_DISK_ENTRIES_ONLY 0x00000004u

// A listing is taken whole when it starts: "." and ".." first (except in the
// root folder), then the entries sorted by name as NTFS returns them. A
// pattern without wildcards finds that one entry. FindExSearchLimitToDirectories
// is advisory, as on Windows; device searches are not supported.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
HANDLE WINAPI FindFirstFileExW(LPCWSTR lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, LPVOID lpFindFileData,
                               FINDEX_SEARCH_OPS fSearchOp, LPVOID lpSearchFilter, DWORD dwAdditionalFlags);
BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);

// File times: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// The temporary folder from TMP, else TEMP (POSIX or Z: paths), else /tmp,
// always with a trailing backslash. Both calls answer the needed size
// (terminator included) when the buffer is too small.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
