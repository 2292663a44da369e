// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Terminal-services queries over the one-session-per-user model of
// accounts.h. Every block handed out is one allocation (the array first, then
// the identifiers and texts it points to), freed by WTSFreeMemory.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/accounts.h"
#include "platform/linux/paths.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD CheckEnumeration(HANDLE server, DWORD reserved, DWORD version, const void* out, const DWORD* count) {
  if (server != WTS_CURRENT_SERVER_HANDLE)
    return ERROR_INVALID_HANDLE;
  if (reserved != 0 || version != 1 || out == nullptr || count == nullptr)
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::u16string StationName(DWORD session) {
  uid_t uid = 0;
  return PWinUserOfSession(session, uid) ? PWinUtf16FromUtf8(PWinUserName(uid)) : std::u16string();
}

// The array of session entries with their names in one block; Char is the
// character type of the names (the A form uses the ANSI code page).
template <class Info, class Char, class Convert>
BOOL EnumerateSessions(HANDLE server, DWORD reserved, DWORD version, Info** out, DWORD* count, Convert convert) {
  const DWORD error = CheckEnumeration(server, reserved, version, out, count);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  const std::vector<DWORD> sessions = PWinExistingSessions();
  std::vector<std::basic_string<Char>> names;
  size_t size = AlignUp(sessions.size() * sizeof(Info), alignof(Info));
  for (DWORD session : sessions) {
    names.push_back(convert(StationName(session)));
    size += (names.back().size() + 1) * sizeof(Char);
  }
  BYTE* block = static_cast<BYTE*>(std::malloc(size != 0 ? size : 1));
  if (block == nullptr)
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  Info* infos = reinterpret_cast<Info*>(block);
  Char* text = reinterpret_cast<Char*>(block + AlignUp(sessions.size() * sizeof(Info), alignof(Info)));
  for (size_t i = 0; i < sessions.size(); ++i) {
    infos[i].SessionId = sessions[i];
    infos[i].State = WTSActive;
    infos[i].pWinStationName = text;
    std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(Char));
    text += names[i].size() + 1;
  }
  *out = infos;
  *count = static_cast<DWORD>(sessions.size());
  return TRUE;
}

std::string Ansi(const std::u16string& text) {
  if (text.empty())
    return std::string();
  const int length =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], length, "?", nullptr);
  return out;
}

// A block holding `bytes` bytes of data.
BOOL HandOut(const void* data, DWORD bytes, LPWSTR* buffer, DWORD* returned) {
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr)
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(block, data, bytes);
  *buffer = static_cast<LPWSTR>(block);
  *returned = bytes;
  return TRUE;
}

BOOL HandOutText(const std::u16string& text, LPWSTR* buffer, DWORD* returned) {
  return HandOut(text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)), buffer, returned);
}

}  // namespace

BOOL WINAPI WTSEnumerateProcessesW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_PROCESS_INFOW* ppProcessInfo,
                                   DWORD* pCount) {
  const DWORD error = CheckEnumeration(hServer, Reserved, Version, ppProcessInfo, pCount);
  if (error != ERROR_SUCCESS)
    return Fail(error);
  const std::vector<PWinProcessRecord> processes = PWinListProcesses();
  std::vector<std::u16string> names;
  const size_t sidsAt = AlignUp(processes.size() * sizeof(WTS_PROCESS_INFOW), 8);
  const size_t namesAt = sidsAt + processes.size() * kPWinUserSidSize;
  size_t size = namesAt;
  for (const PWinProcessRecord& record : processes) {
    names.push_back(PWinUtf16FromUtf8(record.name));
    size += (names.back().size() + 1) * sizeof(WCHAR);
  }
  BYTE* block = static_cast<BYTE*>(std::malloc(size != 0 ? size : 1));
  if (block == nullptr)
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto* infos = reinterpret_cast<WTS_PROCESS_INFOW*>(block);
  BYTE* sid = block + sidsAt;
  auto* text = reinterpret_cast<WCHAR*>(block + namesAt);
  for (size_t i = 0; i < processes.size(); ++i) {
    infos[i].SessionId = PWinSessionOfUser(processes[i].effectiveUid);
    infos[i].ProcessId = processes[i].pid;
    BYTE user[kPWinUserSidSize];
    PWinSidOfUser(processes[i].effectiveUid, user);
    std::memcpy(sid, user, sizeof user);
    infos[i].pUserSid = sid;
    sid += kPWinUserSidSize;
    infos[i].pProcessName = text;
    std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(WCHAR));
    text += names[i].size() + 1;
  }
  *ppProcessInfo = infos;
  *pCount = static_cast<DWORD>(processes.size());
  return TRUE;
}

BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                  DWORD* pCount) {
  return EnumerateSessions<WTS_SESSION_INFOW, WCHAR>(hServer, Reserved, Version, ppSessionInfo, pCount,
                                                     [](const std::u16string& name) { return name; });
}

BOOL WINAPI WTSEnumerateSessionsA(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOA* ppSessionInfo,
                                  DWORD* pCount) {
  return EnumerateSessions<WTS_SESSION_INFOA, CHAR>(hServer, Reserved, Version, ppSessionInfo, pCount, Ansi);
}

BOOL WINAPI WTSQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                        LPWSTR* ppBuffer, DWORD* pBytesReturned) {
  if (hServer != WTS_CURRENT_SERVER_HANDLE)
    return Fail(ERROR_INVALID_HANDLE);
  if (ppBuffer == nullptr || pBytesReturned == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  const DWORD own = PWinSessionOfUser(geteuid());
  const DWORD session = SessionId == WTS_CURRENT_SESSION ? own : SessionId;
  uid_t user = 0;
  if (!PWinUserOfSession(session, user) || (session != own && !PWinSessionExists(session)))
    return Fail(ERROR_CTX_WINSTATION_NOT_FOUND);
  switch (WTSInfoClass) {
    case WTSSessionId:
      return HandOut(&session, sizeof session, ppBuffer, pBytesReturned);
    case WTSUserName:
    case WTSWinStationName:
      return HandOutText(PWinUtf16FromUtf8(PWinUserName(user)), ppBuffer, pBytesReturned);
    case WTSDomainName:
      return HandOutText(PWinMachineName(), ppBuffer, pBytesReturned);
    case WTSConnectState: {
      const INT state = WTSActive;
      return HandOut(&state, sizeof state, ppBuffer, pBytesReturned);
    }
    case WTSClientProtocolType: {
      const USHORT console = 0;
      return HandOut(&console, sizeof console, ppBuffer, pBytesReturned);
    }
    case WTSInitialProgram:
    case WTSApplicationName:
    case WTSWorkingDirectory:
    case WTSClientName:
      return HandOutText(std::u16string(), ppBuffer, pBytesReturned);
    default:
      return Fail(ERROR_NOT_SUPPORTED);
  }
}

void WINAPI WTSFreeMemory(PVOID pMemory) { std::free(pMemory); }

DWORD WINAPI WTSGetActiveConsoleSessionId() { return PWinSessionOfUser(geteuid()); }
