// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Processes from /proc: records, snapshots, process handles (pinned to their
// process by a pidfd, so that a reused id never reaches another process),
// the executable path of another process and its session.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/accounts.h"
#include "platform/linux/handles.h"
#include "platform/linux/paths.h"
#include "platform/linux/waitable.h"

namespace {

// The pseudo handle GetCurrentProcess() returns, as on Windows.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// The kernel keeps at most 15 bytes of a process's name.
constexpr size_t kKernelNameLimit = 15;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// "/proc/<pid>/<entry>" without allocating.
class ProcPath {
 public:
  ProcPath(DWORD pid, const char* entry) { std::snprintf(text_, sizeof text_, "/proc/%u/%s", pid, entry); }
  const char* c_str() const { return text_; }

 private:
  char text_[64];
};

// Reads a /proc file of at most 1 MiB. /proc files are generated whole on
// every read, so a read that leaves room in the buffer has reached the end:
// the usual small file costs one open, one read and one close.
bool ReadSmallFile(const ProcPath& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buffer || text.size() > (1u << 20))
      break;
  }
  close(fd);
  return true;
}

// The target of /proc/<pid>/exe; errno is set when it cannot be read.
bool ExecutablePath(DWORD pid, std::string& path) {
  const ProcPath link(pid, "exe");
  char buffer[PATH_MAX + 32];
  ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length < 0)
    return false;
  if (static_cast<size_t>(length) < sizeof buffer) {
    path.assign(buffer, static_cast<size_t>(length));
  } else {
    // Longer than a path may be: only a few file systems allow it.
    std::vector<char> longer(sizeof buffer);
    for (;;) {
      longer.resize(longer.size() * 2);
      length = readlink(link.c_str(), longer.data(), longer.size());
      if (length < 0)
        return false;
      if (static_cast<size_t>(length) < longer.size())
        break;
    }
    path.assign(longer.data(), static_cast<size_t>(length));
  }
  // A replaced or deleted executable keeps its old path with this mark.
  static const char kDeleted[] = " (deleted)";
  const size_t mark = sizeof kDeleted - 1;
  if (path.size() > mark && path.compare(path.size() - mark, mark, kDeleted) == 0)
    path.erase(path.size() - mark);
  return true;
}

// The executable's file name; where the executable cannot be read (other
// users' processes, kernel threads), the kernel's name for the process,
// completed from the command line when the kernel cut it short.
std::string ExecutableName(DWORD pid, const std::string& kernelName) {
  std::string path;
  if (ExecutablePath(pid, path))
    return PWinBaseName(path);
  if (kernelName.size() >= kKernelNameLimit) {
    std::string commandLine;
    if (ReadSmallFile(ProcPath(pid, "cmdline"), commandLine) && !commandLine.empty()) {
      const std::string first = PWinBaseName(commandLine.substr(0, commandLine.find('\0')));
      if (first.compare(0, kernelName.size(), kernelName) == 0)
        return first;
    }
  }
  return kernelName;
}

bool ParseUids(const std::string& status, PWinProcessRecord& record) {
  const size_t at = status.find("\nUid:");
  if (at == std::string::npos)
    return false;
  unsigned long real = 0, effective = 0, saved = 0;
  if (std::sscanf(status.c_str() + at + 5, "%lu %lu %lu", &real, &effective, &saved) != 3)
    return false;
  record.realUid = static_cast<uid_t>(real);
  record.effectiveUid = static_cast<uid_t>(effective);
  record.savedUid = static_cast<uid_t>(saved);
  return true;
}

// Windows' base priority classes for the nice values of Linux.
LONG PriorityBaseOfNice(long nice) {
  if (nice <= -15)
    return 24;  // real-time
  if (nice < -5)
    return 13;  // high
  if (nice < 0)
    return 10;  // above normal
  if (nice == 0)
    return 8;  // normal
  if (nice < 10)
    return 6;  // below normal
  return 4;    // idle
}

int PidfdOpen(DWORD pid) { return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u)); }

// Whether the process a pidfd refers to is still there (a process that has
// ended is gone even when its id now names another one). Kernels without
// pidfds (-1) can only be asked about the id.
bool StillThere(int pidfd, DWORD pid) {
  const long result = pidfd >= 0 ? syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0u)
                                 : kill(static_cast<pid_t>(pid), 0);
  return result == 0 || errno == EPERM;  // EPERM: there, only not ours to signal
}

class ProcessObject final : public PWinHandleObject, public PWinWaitable {
 public:
  ProcessObject(DWORD pid, int pidfd, DWORD access) : pid(pid), pidfd(pidfd), access(access) {}
  ~ProcessObject() override {
    if (pidfd >= 0)
      close(pidfd);
  }

  bool CanSynchronize() const override { return (access & SYNCHRONIZE) != 0; }

  DWORD Wait(DWORD milliseconds) override {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      DWORD remaining = INFINITE;
      if (milliseconds != INFINITE) {
        const ULONGLONG spent = GetTickCount64() - start;
        remaining = spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
      }
      int timeout = remaining == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(remaining, INT_MAX));
      int ready;
      if (pidfd >= 0) {
        pollfd watch = {pidfd, POLLIN, 0};
        ready = poll(&watch, 1, timeout);  // readable once the process has ended
      } else {
        ready = StillThere(pidfd, pid) ? 0 : 1;
        if (ready == 0 && timeout != 0) {
          timeout = timeout < 0 ? 10 : std::min(timeout, 10);
          Sleep(static_cast<DWORD>(timeout));
          continue;
        }
      }
      if (ready > 0)
        return WAIT_OBJECT_0;
      if (ready == 0 && remaining != INFINITE && remaining <= static_cast<DWORD>(INT_MAX))
        return WAIT_TIMEOUT;
      if (ready < 0 && errno != EINTR) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
    }
  }

  const DWORD pid;
  const int pidfd;
  const DWORD access;
};

class SnapshotObject final : public PWinHandleObject {
 public:
  explicit SnapshotObject(std::vector<PWinProcessRecord> processes) : processes_(std::move(processes)) {}

  // The entry at the cursor, after moving it to the start when `first`;
  // false at the end.
  bool Take(bool first, PWinProcessRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first)
      next_ = 0;
    if (next_ >= processes_.size())
      return false;
    record = processes_[next_++];
    return true;
  }

 private:
  std::mutex mutex_;
  const std::vector<PWinProcessRecord> processes_;
  size_t next_ = 0;
};

template <class Entry>
void FillCommon(const PWinProcessRecord& record, Entry& entry) {
  entry.cntUsage = 0;
  entry.th32ProcessID = record.pid;
  entry.th32DefaultHeapID = 0;
  entry.th32ModuleID = 0;
  entry.cntThreads = record.threads;
  entry.th32ParentProcessID = record.parent;
  entry.pcPriClassBase = record.priorityBase;
  entry.dwFlags = 0;
}

void Fill(const PWinProcessRecord& record, PROCESSENTRY32W& entry) {
  FillCommon(record, entry);
  std::u16string name = PWinUtf16FromUtf8(record.name);
  if (name.size() > MAX_PATH - 1)
    name.resize(MAX_PATH - 1);
  name.copy(entry.szExeFile, name.size());
  entry.szExeFile[name.size()] = 0;
}

void Fill(const PWinProcessRecord& record, PROCESSENTRY32& entry) {
  FillCommon(record, entry);
  const std::u16string name = PWinUtf16FromUtf8(record.name);
  int length = name.empty() ? 0
                            : WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                                  entry.szExeFile, MAX_PATH - 1, "?", nullptr);
  if (length <= 0)
    length = 0;
  entry.szExeFile[length] = 0;
}

template <class Entry>
BOOL WalkSnapshot(HANDLE hSnapshot, Entry* entry, bool first) {
  std::shared_ptr<SnapshotObject> snapshot = PWinHandleFindAs<SnapshotObject>(hSnapshot);
  if (!snapshot)
    return Fail(ERROR_INVALID_HANDLE);
  if (entry == nullptr || entry->dwSize < sizeof(Entry))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  PWinProcessRecord record;
  if (!snapshot->Take(first, record))
    return Fail(ERROR_NO_MORE_FILES);
  Fill(record, *entry);
  return TRUE;
}

}  // namespace

PWinWaitable::~PWinWaitable() = default;

// ------------------------------------------------------------ /proc records

bool PWinReadProcess(DWORD pid, PWinProcessRecord& record, PWinProcessDetail detail) {
  const bool withUsers = detail == PWinProcessDetail::kWithUsers;
  std::string stat, status;
  if (pid == 0 || !ReadSmallFile(ProcPath(pid, "stat"), stat) ||
      (withUsers && !ReadSmallFile(ProcPath(pid, "status"), status)))
    return false;
  // "pid (name) state ppid ...": the name may itself hold parentheses.
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 2 > stat.size())
    return false;
  // The fields after the name, from the state on: ppid, nice and the thread
  // count are the 4th, 19th and 20th fields of the whole line.
  const char* fields[18];
  size_t count = 0;
  for (const char* at = stat.c_str() + close + 2; *at != 0 && count < 18;) {
    fields[count++] = at;
    const char* blank = std::strchr(at, ' ');
    if (blank == nullptr)
      break;
    at = blank + 1;
  }
  if (count < 18 || (withUsers && !ParseUids(status, record)))
    return false;
  record.pid = pid;
  record.ended = fields[0][0] == 'Z' || fields[0][0] == 'X';
  record.parent = static_cast<DWORD>(std::strtoul(fields[1], nullptr, 10));
  record.priorityBase = PriorityBaseOfNice(std::strtol(fields[16], nullptr, 10));
  record.threads = static_cast<DWORD>(std::strtoul(fields[17], nullptr, 10));
  record.name = ExecutableName(pid, stat.substr(open + 1, close - open - 1));
  return true;
}

bool PWinReadProcessUsers(DWORD pid, PWinProcessRecord& record) {
  std::string status;
  if (pid == 0 || !ReadSmallFile(ProcPath(pid, "status"), status) || !ParseUids(status, record))
    return false;
  record.pid = pid;
  const size_t state = status.find("\nState:");
  if (state != std::string::npos) {
    const size_t letter = status.find_first_not_of(" \t", state + 7);
    record.ended = letter != std::string::npos && (status[letter] == 'Z' || status[letter] == 'X');
  }
  return true;
}

namespace {

// The ids of the folders of /proc, in ascending order.
std::vector<DWORD> ListProcessIds() {
  std::vector<DWORD> ids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const char* name = entry->d_name;
      if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name))
        continue;
      ids.push_back(static_cast<DWORD>(std::strtoul(name, nullptr, 10)));
    }
    closedir(proc);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

std::vector<PWinProcessRecord> PWinListProcesses(PWinProcessDetail detail) {
  const std::vector<DWORD> ids = ListProcessIds();
  std::vector<PWinProcessRecord> processes;
  processes.reserve(ids.size());
  for (DWORD id : ids) {
    PWinProcessRecord record;
    if (PWinReadProcess(id, record, detail) && !record.ended)  // processes that ended meanwhile drop out
      processes.push_back(std::move(record));
  }
  return processes;
}

bool PWinMayOpenProcess(const PWinProcessRecord& record) {
  const uid_t self = geteuid();
  return self == 0 || (record.realUid == self && record.effectiveUid == self && record.savedUid == self);
}

namespace {

// Calls found(session) for the session of every process (the owner of its
// /proc folder is its effective user) until it returns true.
template <class Found>
void ForEachProcessSession(Found found) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return;
  const int folder = dirfd(proc);
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name))
      continue;
    struct stat status;
    if (fstatat(folder, name, &status, 0) == 0 && found(PWinSessionOfUser(status.st_uid)))
      break;
  }
  closedir(proc);
}

}  // namespace

namespace {

// A session list is a stat of every /proc folder; callers ask for it several
// times per job hand-off. Users log in and out far more seldom than that, so
// a list younger than this is answered again. A session that is asked about
// and missing from it is always looked for afresh.
constexpr ULONGLONG kSessionListLifetimeMs = 500;

struct SessionCache {
  std::mutex mutex;
  std::vector<DWORD> sessions;  // ascending
  ULONGLONG madeAt = 0;
  bool valid = false;
};

SessionCache& Sessions() {
  static SessionCache cache;
  return cache;
}

std::vector<DWORD> ScanSessions() {
  std::vector<DWORD> sessions{PWinSessionOfUser(geteuid())};
  ForEachProcessSession([&](DWORD session) {
    sessions.push_back(session);
    return false;
  });
  std::sort(sessions.begin(), sessions.end());
  sessions.erase(std::unique(sessions.begin(), sessions.end()), sessions.end());
  return sessions;
}

// The cached list when it is young enough (true), else nothing.
bool RecentSessions(std::vector<DWORD>& sessions) {
  SessionCache& cache = Sessions();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.valid || GetTickCount64() - cache.madeAt >= kSessionListLifetimeMs)
    return false;
  sessions = cache.sessions;
  return true;
}

std::vector<DWORD> FreshSessions() {
  std::vector<DWORD> sessions = ScanSessions();
  SessionCache& cache = Sessions();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.sessions = sessions;
  cache.madeAt = GetTickCount64();
  cache.valid = true;
  return sessions;
}

}  // namespace

std::vector<DWORD> PWinExistingSessions() {
  std::vector<DWORD> sessions;
  if (RecentSessions(sessions) && std::binary_search(sessions.begin(), sessions.end(), PWinSessionOfUser(geteuid())))
    return sessions;
  return FreshSessions();
}

bool PWinSessionExists(DWORD session) {
  if (session == PWinSessionOfUser(geteuid()))
    return true;
  std::vector<DWORD> sessions;
  if (RecentSessions(sessions) && std::binary_search(sessions.begin(), sessions.end(), session))
    return true;
  sessions = FreshSessions();
  return std::binary_search(sessions.begin(), sessions.end(), session);
}

DWORD PWinProcessOfHandle(HANDLE handle, DWORD required, DWORD anyOf, DWORD& pid) {
  if (handle == kCurrentProcess) {
    pid = static_cast<DWORD>(getpid());
    return ERROR_SUCCESS;
  }
  std::shared_ptr<ProcessObject> process = PWinHandleFindAs<ProcessObject>(handle);
  if (!process)
    return ERROR_INVALID_HANDLE;
  if ((process->access & required) != required || (anyOf != 0 && (process->access & anyOf) == 0))
    return ERROR_ACCESS_DENIED;
  pid = process->pid;
  return ERROR_SUCCESS;
}

// --------------------------------------------------------------- processes

HANDLE WINAPI GetCurrentProcess() { return kCurrentProcess; }

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
  if (dwProcessId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int pidfd = PidfdOpen(dwProcessId);
  if (pidfd < 0 && errno != ENOSYS) {
    SetLastError(errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Root may open every process: the pin alone says that it exists. Others
  // need the process's user ids, read after pinning, then the pin checked
  // again: the ids are then those of the pinned process, not of a later one
  // with the same id.
  if (geteuid() == 0) {
    if (pidfd < 0 && !StillThere(pidfd, dwProcessId)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else {
    PWinProcessRecord record;
    const bool found = PWinReadProcessUsers(dwProcessId, record);
    if (!found || !StillThere(pidfd, dwProcessId)) {
      if (pidfd >= 0)
        close(pidfd);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (!PWinMayOpenProcess(record)) {
      if (pidfd >= 0)
        close(pidfd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  if (dwDesiredAccess & MAXIMUM_ALLOWED)
    dwDesiredAccess = PROCESS_ALL_ACCESS;
  if (dwDesiredAccess & PROCESS_QUERY_INFORMATION)
    dwDesiredAccess |= PROCESS_QUERY_LIMITED_INFORMATION;
  return PWinHandleInsert(std::make_shared<ProcessObject>(dwProcessId, pidfd, dwDesiredAccess));
}

DWORD WINAPI K32GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  DWORD pid = 0;
  const DWORD error =
      PWinProcessOfHandle(hProcess, PROCESS_VM_READ, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  const bool self = pid == static_cast<DWORD>(getpid());
  if (hModule != nullptr) {
    if (self)
      return GetModuleFileNameW(hModule, lpFilename, nSize);
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  if (!ExecutablePath(pid, path)) {
    SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_PARTIAL_COPY);
    return 0;
  }
  if (!self) {
    std::shared_ptr<ProcessObject> process = PWinHandleFindAs<ProcessObject>(hProcess);
    if (!process || !StillThere(process->pidfd, pid)) {
      SetLastError(ERROR_PARTIAL_COPY);  // ended: the id may already name another process
      return 0;
    }
  }
  const std::u16string native = PWinNativeFromPosix(path);
  if (native.size() < nSize) {
    native.copy(lpFilename, native.size());
    lpFilename[native.size()] = 0;
    return static_cast<DWORD>(native.size());
  }
  native.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  return nSize;
}

BOOL WINAPI K32EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) {
  if (lpidProcess == nullptr || lpcbNeeded == nullptr)
    return Fail(ERROR_NOACCESS);
  const std::vector<DWORD> ids = ListProcessIds();
  const size_t count = std::min<size_t>(ids.size(), cb / sizeof(DWORD));
  std::copy(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count), lpidProcess);
  *lpcbNeeded = static_cast<DWORD>(count * sizeof(DWORD));
  return TRUE;
}

BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId) {
  if (pSessionId == nullptr)
    return Fail(ERROR_NOACCESS);
  if (dwProcessId == static_cast<DWORD>(getpid())) {
    *pSessionId = PWinSessionOfUser(geteuid());
    return TRUE;
  }
  PWinProcessRecord record;
  if (!PWinReadProcess(dwProcessId, record))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!PWinMayOpenProcess(record))
    return Fail(ERROR_ACCESS_DENIED);
  *pSessionId = PWinSessionOfUser(record.effectiveUid);
  return TRUE;
}

// --------------------------------------------------------------- snapshots

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
  if ((dwFlags & ~static_cast<DWORD>(TH32CS_INHERIT)) != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  return PWinHandleInsert(std::make_shared<SnapshotObject>(PWinListProcesses(PWinProcessDetail::kWithoutUsers)));
}

BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return WalkSnapshot(hSnapshot, lppe, true); }
BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) { return WalkSnapshot(hSnapshot, lppe, false); }
BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return WalkSnapshot(hSnapshot, lppe, true); }
BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return WalkSnapshot(hSnapshot, lppe, false); }
