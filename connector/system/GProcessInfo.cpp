#include "connector/system/GProcessInfo.h"

#include <functional>
#include <memory>
#include <vector>

#include "platform/PWin32Api.h"

namespace {

// Module paths and the module file name of this process: 32766 units, the
// longest path the system knows, plus the terminator.
constexpr DWORD kPathBufferUnits = 32766;
constexpr DWORD kSamNameBufferUnits = 257;
constexpr DWORD kUserNameBufferUnits = 255;
constexpr DWORD kQueryAndReadAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410

using ProcessVisitor = std::function<void(uint32_t processId, const GString& name)>;

// Closes a handle when the scope ends.
class HandleHolder {
 public:
  explicit HandleHolder(HANDLE handle) : handle_(handle) {}
  ~HandleHolder() {
    if (IsValid())
      CloseHandle(handle_);
  }
  HandleHolder(const HandleHolder&) = delete;
  HandleHolder& operator=(const HandleHolder&) = delete;
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Walks a process snapshot; the visitor returns false to stop the walk.
void WalkSnapshot(const std::function<bool(const PROCESSENTRY32& entry)>& visit) {
  HandleHolder snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid())
    return;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
    if (!visit(entry))
      return;
  }
}

#ifdef _WIN32
// The ids of the processes of a snapshot, in its order.
void ForEachProcessId(const std::function<void(DWORD processId)>& visit) {
  WalkSnapshot([&](const PROCESSENTRY32& entry) {
    visit(entry.th32ProcessID);
    return true;
  });
}
#else
// Over /proc a snapshot reads two files of every process for entries whose
// other fields the lookup below never looks at; the process list alone (in
// the same order) saves most of a hand-off's own time.
void ForEachProcessId(const std::function<void(DWORD processId)>& visit) {
  std::vector<DWORD> ids(1024);
  DWORD needed = 0;
  for (;;) {
    const DWORD size = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!K32EnumProcesses(ids.data(), size, &needed))
      return;
    if (needed < size || ids.size() >= (1u << 22))
      break;
    ids.resize(ids.size() * 2);  // full: there may be more
  }
  ids.resize(needed / sizeof(DWORD));
  for (DWORD id : ids)
    visit(id);
}
#endif

// All users: every listed process that may be opened for query and read,
// named by the last component of its main module's path.
void VisitAllUsers(const ProcessVisitor& visit) {
  std::vector<WCHAR> path(kPathBufferUnits);
  ForEachProcessId([&](DWORD processId) {
    HandleHolder process(OpenProcess(kQueryAndReadAccess, FALSE, processId));
    if (!process.IsValid())
      return;
    const DWORD length = K32GetModuleFileNameExW(process.Get(), nullptr, path.data(), kPathBufferUnits);
    if (length == 0)
      return;
    const GString full = GString::FromUTF16(PWinUtf16(path.data()), static_cast<int32_t>(length));
    visit(processId, GetLastPathComponent(full));
  });
}

// The current user's security identifier, from the SAM-compatible name
// ("DOMAIN\user"). Empty when either lookup fails.
std::vector<BYTE> CurrentUserSid() {
  WCHAR samName[kSamNameBufferUnits];
  ULONG samLength = kSamNameBufferUnits;
  if (!GetUserNameExW(NameSamCompatible, samName, &samLength))
    return {};
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  LookupAccountNameW(nullptr, samName, nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0)
    return {};
  std::vector<BYTE> sid(sidSize);
  std::vector<WCHAR> domain(domainSize > 0 ? domainSize : 1);
  if (!LookupAccountNameW(nullptr, samName, sid.data(), &sidSize, domain.data(), &domainSize, &use))
    return {};
  return sid;
}

// Current user: the terminal-services process list, filtered by owner.
void VisitCurrentUser(const ProcessVisitor& visit) {
  PWTS_PROCESS_INFOW processes = nullptr;
  DWORD count = 0;
  if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count))
    return;
  struct Freer {
    PWTS_PROCESS_INFOW block;
    ~Freer() { WTSFreeMemory(block); }
  } freer{processes};
  std::vector<BYTE> userSid = CurrentUserSid();
  if (userSid.empty())
    return;
  for (DWORD i = 0; i < count; ++i) {
    const WTS_PROCESS_INFOW& process = processes[i];
    if (process.pUserSid == nullptr || !EqualSid(process.pUserSid, userSid.data()))
      continue;
    const GString name =
        process.pProcessName != nullptr ? GString::FromUTF16(PWinUtf16(process.pProcessName)) : GString();
    visit(process.ProcessId, name);
  }
}

void VisitProcesses(bool currentUserOnly, const ProcessVisitor& visit) {
  if (currentUserOnly)
    VisitCurrentUser(visit);
  else
    VisitAllUsers(visit);
}

std::unique_ptr<GProcessInfo>& InstalledProcessInfo() {
  static std::unique_ptr<GProcessInfo> installed;
  return installed;
}

}  // namespace

GProcessInfo::~GProcessInfo() = default;
PWinProcessInfo::~PWinProcessInfo() = default;

void PWinProcessInfo::FindProcessesByName(const GString& name, GProcessIdList& ids, bool currentUserOnly) {
  ids.clear();
  VisitProcesses(currentUserOnly, [&](uint32_t processId, const GString& processName) {
    if (processName == name)
      ids.push_back(processId);
  });
}

void PWinProcessInfo::ListProcessNames(GStringList& names, bool currentUserOnly) {
  names.clear();
  VisitProcesses(currentUserOnly, [&](uint32_t, const GString& processName) { names.push_back(processName); });
}

uint32_t PWinProcessInfo::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

#ifdef _WIN32
bool PWinProcessInfo::IsProcessRunning(uint32_t processId) {
  bool found = false;
  WalkSnapshot([&](const PROCESSENTRY32& entry) {
    found = entry.th32ProcessID == processId;
    return !found;
  });
  return found;
}
#else
// A snapshot over /proc reads two files of every process, a few milliseconds
// on every hand-off; asking the one process is enough here. It runs when it
// can be opened and has not ended, or when it exists but belongs to another
// user (error 5); an id nobody has fails with error 87.
bool PWinProcessInfo::IsProcessRunning(uint32_t processId) {
  HandleHolder process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process.IsValid())
    return GetLastError() == ERROR_ACCESS_DENIED;
  return WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}
#endif

void PWinProcessInfo::GetChildProcesses(GProcessIdList& ids, uint32_t parentId) {
  ids.clear();
  WalkSnapshot([&](const PROCESSENTRY32& entry) {
    if (entry.th32ParentProcessID == parentId)
      ids.push_back(entry.th32ProcessID);
    return true;
  });
}

bool PWinProcessInfo::GetExecutablePath(GString& nativePath) {
  std::vector<WCHAR> path(kPathBufferUnits);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), kPathBufferUnits);
  if (length == 0 || length >= kPathBufferUnits) {
    nativePath.Clear();
    return false;
  }
  nativePath = GString::FromUTF16(PWinUtf16(path.data()), static_cast<int32_t>(length));
  return true;
}

GProcessInfo& GetProcessInfo() {
  std::unique_ptr<GProcessInfo>& installed = InstalledProcessInfo();
  if (!installed)
    installed.reset(new PWinProcessInfo);
  return *installed;
}

void InstallProcessInfo(GProcessInfo* info) { InstalledProcessInfo().reset(info); }

bool GetCurrentUserName(GString& out) {
  WCHAR buffer[kUserNameBufferUnits];
  DWORD count = kUserNameBufferUnits;
  // The count returned includes the terminating zero.
  if (!GetUserNameW(buffer, &count) || count == 0) {
    out.Clear();
    return false;
  }
  out = GString::FromUTF16(PWinUtf16(buffer), static_cast<int32_t>(count - 1));
  return true;
}

GString GetLastPathComponent(const GString& path) {
  const int32_t backslash = path.ReverseFindChar(u'\\');
  const int32_t slash = path.ReverseFindChar(u'/');
  const int32_t separator = backslash > slash ? backslash : slash;
  return separator < 0 ? path : path.Mid(separator + 1);
}
