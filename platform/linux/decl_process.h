#pragma once
// Processes, process snapshots, module paths of other processes, and terminal
// sessions. Included through platform/PWin32Api.h.
//
// Processes come from /proc. A process's executable file name is the last
// component of its executable's path where that can be read, else the name
// the kernel keeps for it. OpenProcess grants its rights where the caller
// runs as root or as the user the process runs as (real, effective and saved
// user ids); other users' processes give ERROR_ACCESS_DENIED, ids that name no
// process ERROR_INVALID_PARAMETER. A process handle refers to that process
// even when its id is reused later.
//
// Sessions: every user has one session of its own, number uid + 1; all of a
// user's processes are in it. A session exists while its user has a process
// (the caller's own session always exists). Each session is named after its
// user and is always active. The console session is the caller's own.
#include "platform/linux/decl_security.h"
#include "platform/linux/decl_types.h"

#define PROCESS_TERMINATE 0x0001
#define PROCESS_CREATE_THREAD 0x0002
#define PROCESS_VM_OPERATION 0x0008
#define PROCESS_VM_READ 0x0010
#define PROCESS_VM_WRITE 0x0020
#define PROCESS_DUP_HANDLE 0x0040
#define PROCESS_CREATE_PROCESS 0x0080
#define PROCESS_SET_QUOTA 0x0100
#define PROCESS_SET_INFORMATION 0x0200
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_SUSPEND_RESUME 0x0800
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_ALL_ACCESS 0x001FFFFFL

// The pseudo handle of the calling process (it needs no closing).
HANDLE WINAPI GetCurrentProcess();
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// The executable's full path (Z:\...) of the process; hModule must be null
// (other modules of other processes are not listed: ERROR_INVALID_HANDLE).
// Needs PROCESS_VM_READ and one of the query rights. A path longer than the
// buffer is cut to nSize - 1 units and terminated, and nSize is returned.
// Processes without a readable executable (kernel threads, ended processes)
// fail with ERROR_PARTIAL_COPY.
DWORD WINAPI K32GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// The ids of the processes, in ascending order, as many as fit into cb
// bytes; *lpcbNeeded receives the bytes written (a full buffer may mean that
// there are more: call again with a larger one). Null pointers fail with
// ERROR_NOACCESS. A process that has ended but whose parent has not collected
// it yet may still be listed; it can be opened, but its path can no longer be
// read.
BOOL WINAPI K32EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);

#define TH32CS_SNAPHEAPLIST 0x00000001
#define TH32CS_SNAPPROCESS 0x00000002
#define TH32CS_SNAPTHREAD 0x00000004
#define TH32CS_SNAPMODULE 0x00000008
#define TH32CS_SNAPMODULE32 0x00000010
#define TH32CS_SNAPALL (TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE)
#define TH32CS_INHERIT 0x80000000

// 304 bytes on 64-bit Windows.
typedef struct tagPROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  CHAR szExeFile[MAX_PATH];
} PROCESSENTRY32, *PPROCESSENTRY32, *LPPROCESSENTRY32;

// 568 bytes on 64-bit Windows.
typedef struct tagPROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
} PROCESSENTRY32W, *PPROCESSENTRY32W, *LPPROCESSENTRY32W;

// Process snapshots only (TH32CS_SNAPPROCESS, with or without
// TH32CS_INHERIT); the other kinds fail with ERROR_NOT_SUPPORTED. The
// processes are those of every user, in the order of their ids, taken when
// the snapshot is made. The A forms give the file name in the ANSI code page
// ('?' for what it cannot show). An entry whose dwSize is smaller than its
// structure fails with ERROR_INSUFFICIENT_BUFFER; past the last entry the
// calls fail with ERROR_NO_MORE_FILES. Processes that have ended but whose
// parent has not yet collected them are not listed.
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);

// The session of a process; the same rights rule as OpenProcess.
BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId);
DWORD WINAPI WTSGetActiveConsoleSessionId();

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))
#define WTS_CURRENT_SERVER WTS_CURRENT_SERVER_HANDLE
#define WTS_CURRENT_SESSION (static_cast<DWORD>(-1))

typedef enum _WTS_CONNECTSTATE_CLASS {
  WTSActive,
  WTSConnected,
  WTSConnectQuery,
  WTSShadow,
  WTSDisconnected,
  WTSIdle,
  WTSListen,
  WTSReset,
  WTSDown,
  WTSInit
} WTS_CONNECTSTATE_CLASS;

typedef enum _WTS_INFO_CLASS {
  WTSInitialProgram,
  WTSApplicationName,
  WTSWorkingDirectory,
  WTSOEMId,
  WTSSessionId,
  WTSUserName,
  WTSWinStationName,
  WTSDomainName,
  WTSConnectState,
  WTSClientBuildNumber,
  WTSClientName,
  WTSClientDirectory,
  WTSClientProductId,
  WTSClientHardwareId,
  WTSClientAddress,
  WTSClientDisplay,
  WTSClientProtocolType
} WTS_INFO_CLASS;

typedef struct _WTS_PROCESS_INFOW {
  DWORD SessionId;
  DWORD ProcessId;
  LPWSTR pProcessName;
  PSID pUserSid;
} WTS_PROCESS_INFOW, *PWTS_PROCESS_INFOW;

typedef struct _WTS_SESSION_INFOA {
  DWORD SessionId;
  LPSTR pWinStationName;
  WTS_CONNECTSTATE_CLASS State;
} WTS_SESSION_INFOA, *PWTS_SESSION_INFOA;

typedef struct _WTS_SESSION_INFOW {
  DWORD SessionId;
  LPWSTR pWinStationName;
  WTS_CONNECTSTATE_CLASS State;
} WTS_SESSION_INFOW, *PWTS_SESSION_INFOW;

// The local machine only: hServer must be WTS_CURRENT_SERVER_HANDLE
// (ERROR_INVALID_HANDLE otherwise), Reserved 0 and Version 1
// (ERROR_INVALID_PARAMETER otherwise). Every block is freed with
// WTSFreeMemory. The process list is that of the snapshots, each with its
// user's identifier.
BOOL WINAPI WTSEnumerateProcessesW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_PROCESS_INFOW* ppProcessInfo,
                                   DWORD* pCount);
// Sessions in the order of their numbers.
BOOL WINAPI WTSEnumerateSessionsA(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOA* ppSessionInfo,
                                  DWORD* pCount);
BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                  DWORD* pCount);
// WTSSessionId (a DWORD), WTSUserName, WTSDomainName, WTSWinStationName
// (text), WTSConnectState (an INT), WTSClientProtocolType (a USHORT, 0 for
// the console) and empty texts for WTSInitialProgram, WTSApplicationName,
// WTSWorkingDirectory and WTSClientName; the other classes fail with
// ERROR_NOT_SUPPORTED. A session that does not exist gives
// ERROR_CTX_WINSTATION_NOT_FOUND. *pBytesReturned counts the terminator.
BOOL WINAPI WTSQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                        LPWSTR* ppBuffer, DWORD* pBytesReturned);
void WINAPI WTSFreeMemory(PVOID pMemory);
