// Process conformance: snapshot entries (sizes, this process, a child with
// its parent), OpenProcess rights and errors, the executable path of a
// process, and waiting for a process to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/platform/ObjectTestSupport.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using platformtest::kPoison;
using platformtest::KernelHandle;

namespace {

// Reads the process list in its wide, 8-bit and id-only forms, opens processes by id, and checks
// the rights, error codes and paths that come back. The tests that need a second long-lived
// process start this same program again, filtered to the part that stays until killed. They then
// poll snapshots for an entry whose parent is this process and whose name is this executable's,
// which gives the id to open. What is checked on a running child has to come before the kill, and
// what is checked on an ended one after it.
static_assert(sizeof(PROCESSENTRY32) == 304, "the 8-bit entry of 64-bit Windows");
// Both forms have 44 bytes before the name. 260 one-byte characters make 304; 260 two-byte units
// make 564, padded to 568 for the 8-byte alignment of the pointer-sized member.
static_assert(sizeof(PROCESSENTRY32W) == 568, "the UTF-16 entry of 64-bit Windows");

// The common form of both snapshot kinds; keeping the name in UTF-16 lets wide and narrow results
// be compared directly.
struct Entry {
  DWORD pid;
  DWORD parent;
  std::u16string name;
};

std::vector<Entry> SnapshotW() {
  std::vector<Entry> entries;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  if (snapshot == INVALID_HANDLE_VALUE)
    return entries;
  PROCESSENTRY32W entry = {};
  // The size must be filled in before the first call, which refuses an entry that claims to be too
  // small.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, PWinUtf16(entry.szExeFile)});
  // Read before CloseHandle can change the error: it tells a list that was walked to its end from
  // a walk that broke off early.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(CloseHandle(snapshot));
  return entries;
}

// Unlike SnapshotW, a failed snapshot is not reported here; the empty list shows up in the caller
// as a process that is not found.
std::vector<Entry> SnapshotA() {
  std::vector<Entry> entries;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return entries;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    const std::string name = entry.szExeFile;
    // Each byte becomes one UTF-16 unit without decoding, so the name is only right when it is
    // ASCII.
    entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, std::u16string(name.begin(), name.end())});
  }
  CloseHandle(snapshot);
  return entries;
}

// The result points into the given vector, so the vector must outlive it and stay unchanged. Null
// means that no entry has this id.
const Entry* Find(const std::vector<Entry>& entries, DWORD pid) {
  for (const Entry& entry : entries) {
    if (entry.pid == pid)
      return &entry;
  }
  return nullptr;
}

std::u16string OwnExecutablePath() {
  WCHAR buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::u16string(PWinUtf16(buffer), length);
}

// With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned. For "/tmp/a" the last separator is at 4 and the result is "a".
std::u16string LastComponent(const std::u16string& path) { return path.substr(path.find_last_of(u"\\/") + 1); }

TEST(ProcessSnapshotTest, ListsThisProcessByItsExecutableName) {
  const std::vector<Entry> entries = SnapshotW();
  const Entry* self = Find(entries, GetCurrentProcessId());
  ASSERT_NE(self, nullptr) << entries.size() << " processes, none of them this one";
  EXPECT_EQ(self->name, LastComponent(OwnExecutablePath()));
}

TEST(ProcessSnapshotTest, TheEightBitFormAgrees) {
  const std::vector<Entry> wide = SnapshotW();
  const std::vector<Entry> narrow = SnapshotA();
  const Entry* self = Find(narrow, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->name, Find(wide, GetCurrentProcessId())->name) << "an ASCII name reads the same in both forms";
}

TEST(ProcessSnapshotTest, EntryRules) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry = {};
  // Claims 300 bytes instead of 304.
  entry.dwSize = sizeof entry - 4;
  // A marker set before the call shows that the error checked next was set by that call and is not
  // left over from an earlier one.
  SetLastError(kPoison);
  EXPECT_FALSE(Process32First(snapshot, &entry)) << "an entry smaller than the structure";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  entry.dwSize = sizeof entry;
  ASSERT_TRUE(Process32First(snapshot, &entry));
  // Kept to show that a later restart returns the same entry, not merely some entry.
  const DWORD first = entry.th32ProcessID;
  while (Process32Next(snapshot, &entry)) {
  }
  SetLastError(kPoison);
  EXPECT_FALSE(Process32Next(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << "past the end stays past the end";
  ASSERT_TRUE(Process32First(snapshot, &entry)) << "First starts over";
  EXPECT_EQ(entry.th32ProcessID, first);
  EXPECT_TRUE(CloseHandle(snapshot));
  // The entry still carries a valid size, so the failure can only come from the closed handle.
  SetLastError(kPoison);
  EXPECT_FALSE(Process32First(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ------------------------------------------------------------ OpenProcess

TEST(OpenProcessTest, ThisProcessWithQueryAndReadRights) {
  KernelHandle self(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId()));
  ASSERT_TRUE(self) << "error " << GetLastError();
  WCHAR path[32766];
  const DWORD length = K32GetModuleFileNameExW(self.get(), nullptr, path, 32766);
  ASSERT_GT(length, 0u) << "error " << GetLastError();
  EXPECT_EQ(std::u16string(PWinUtf16(path), length), OwnExecutablePath());

  // Room for four characters and the terminator: of "/tmp/x" the buffer keeps "/tmp", while the
  // call returns 5, not 4.
  WCHAR small[5];
  SetLastError(kPoison);
  EXPECT_EQ(K32GetModuleFileNameExW(self.get(), nullptr, small, 5), 5u) << "a cut path returns the buffer size";
  EXPECT_EQ(std::u16string(PWinUtf16(small)), OwnExecutablePath().substr(0, 4)) << "cut and terminated";
}

TEST(OpenProcessTest, ThePathNeedsReadRights) {
  // Opening with the limited right succeeds, so the refusal below comes from the path query and
  // not from OpenProcess.
  KernelHandle limited(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId()));
  ASSERT_TRUE(limited) << "error " << GetLastError();
  WCHAR path[MAX_PATH];
  SetLastError(kPoison);
  EXPECT_EQ(K32GetModuleFileNameExW(limited.get(), nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(OpenProcessTest, ProcessesThatDoNotExist) {
  SetLastError(kPoison);
  // 0x410 is PROCESS_QUERY_INFORMATION (0x400) with PROCESS_VM_READ (0x10). The temporary
  // KernelHandle owns the handle if the open succeeds against expectation.
  EXPECT_FALSE(KernelHandle(OpenProcess(0x410, FALSE, 0)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "process id 0";

  DWORD ended = 0;
  {
    // The inner block destroys the child object before the id is tried again, because Windows
    // keeps a process object alive while a handle to it is open.
    gfwtest::ChildProcess child;
    ASSERT_TRUE(child.SpawnSelf("ProcessChild.StaysAWhile", platformtest::ChildEnvironment({})));
    // The child's id as the snapshot tells it: the one whose parent is us.
    ASSERT_TRUE(platformtest::WaitUntil([&] {
      // A new snapshot is taken on each try, since a snapshot does not change once taken. The name
      // is compared as well, so that a child running another program is not mistaken for this one.
      for (const Entry& entry : SnapshotW()) {
        if (entry.parent == GetCurrentProcessId() && entry.name == LastComponent(OwnExecutablePath()))
          ended = entry.pid;
      }
      return ended != 0;
    }));
    child.Kill();
  }  // and its last handle closed
  if (platformtest::UnderWine()) {
    platformtest::NoteWineDifference("OpenProcess opens a process that has ended and whose handles are closed");
    return;
  }
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(OpenProcess(0x410, FALSE, ended)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "an ended process";
}

// The child's part: a process that lives until it is killed.
TEST(ProcessChild, StaysAWhile) {
  // Without this check, an ordinary run of the whole program would stop here and wait to be
  // killed.
  if (!platformtest::JoinParentRun())
    GTEST_SKIP() << "runs only as the child of the process tests";
  platformtest::StayUntilKilled();
}

TEST(OpenProcessTest, AChildIsFoundOpenedAndWaitedFor) {
  gfwtest::ChildProcess child;
  ASSERT_TRUE(child.SpawnSelf("ProcessChild.StaysAWhile", platformtest::ChildEnvironment({})));
  DWORD pid = 0;
  ASSERT_TRUE(platformtest::WaitUntil([&] {
    for (const Entry& entry : SnapshotW()) {
      if (entry.parent == GetCurrentProcessId() && entry.name == LastComponent(OwnExecutablePath()))
        pid = entry.pid;
    }
    return pid != 0;
  })) << "the snapshot never showed a child of this process";

  // SYNCHRONIZE is what the waits below need; the other two rights serve the path query.
  KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid));
  ASSERT_TRUE(process) << "error " << GetLastError();
  WCHAR path[32766];
  const DWORD length = K32GetModuleFileNameExW(process.get(), nullptr, path, 32766);
  EXPECT_EQ(std::u16string(PWinUtf16(path), length), OwnExecutablePath()) << "the same program";
  // A zero timeout asks for the state without blocking.
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";

  KernelHandle noSynchronize(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  ASSERT_TRUE(noSynchronize);
  SetLastError(kPoison);
  EXPECT_EQ(WaitForSingleObject(noSynchronize.get(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // The process handle was opened before the kill, so it still refers to this process afterwards
  // and the wait can see it end.
  child.Kill();
  EXPECT_EQ(WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "ended";
}

std::vector<DWORD> EnumProcessIds() {
  std::vector<DWORD> ids(4096);
  DWORD needed = 0;
  EXPECT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &needed))
      << "error " << GetLastError();
  EXPECT_EQ(needed % sizeof(DWORD), 0u);
  // A completely filled buffer could mean a cut list, so the byte count must stay below 4096 * 4 =
  // 16384.
  EXPECT_LT(needed, ids.size() * sizeof(DWORD)) << "more processes than the test expects";
  // The count is in bytes: 40 bytes leave 10 ids.
  ids.resize(needed / sizeof(DWORD));
  return ids;
}

bool Contains(const std::vector<DWORD>& ids, DWORD id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(EnumProcessesTest, ListsThisProcessAndAChildUntilItEnds) {
  EXPECT_TRUE(Contains(EnumProcessIds(), GetCurrentProcessId()));
  gfwtest::ChildProcess child;
  ASSERT_TRUE(child.SpawnSelf("ProcessChild.StaysAWhile", platformtest::ChildEnvironment({})));
  DWORD pid = 0;
  ASSERT_TRUE(platformtest::WaitUntil([&] {
    for (const Entry& entry : SnapshotW()) {
      if (entry.parent == GetCurrentProcessId() && entry.name == LastComponent(OwnExecutablePath()))
        pid = entry.pid;
    }
    return pid != 0;
  }));
  EXPECT_TRUE(Contains(EnumProcessIds(), pid));
  child.Kill();
  // Nothing waits between the kill and this check, so it relies on Kill returning only once the
  // child is gone from the list.
  EXPECT_FALSE(Contains(EnumProcessIds(), pid)) << "a process that ended and was collected";

  // A buffer of one id takes one and says so.
  DWORD one = 0, needed = 0;
  ASSERT_TRUE(K32EnumProcesses(&one, sizeof one, &needed)) << "error " << GetLastError();
  // The size reported is what was written, 4 bytes, not what the full list would need.
  EXPECT_EQ(needed, sizeof one);
  EXPECT_NE(one, 0u);
}

#ifndef _WIN32
// Linux only: the ids come in ascending order, and null pointers fail.
TEST(EnumProcessesTest, AscendingOrderAndNullPointers) {
  const std::vector<DWORD> ids = EnumProcessIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  DWORD needed = 0;
  SetLastError(kPoison);
  EXPECT_FALSE(K32EnumProcesses(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  DWORD id = 0;
  SetLastError(kPoison);
  EXPECT_FALSE(K32EnumProcesses(&id, sizeof id, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}
#endif

#ifndef _WIN32
// Linux only: a child that has ended but is not yet collected (a zombie) is
// no running process, although its id still names it.
TEST(ProcessSnapshotTest, LeavesOutProcessesThatHaveEnded) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit leaves the forked copy at once, without running the test framework's exit handlers or
  // flushing output buffers inherited from the parent.
  if (child == 0)
    _exit(0);
  ASSERT_TRUE(platformtest::WaitUntil([&] {
    std::string stat;
    FILE* file = std::fopen(("/proc/" + std::to_string(child) + "/stat").c_str(), "r");
    char buffer[512] = {};
    if (file != nullptr) {
      stat = std::fgets(buffer, sizeof buffer, file) != nullptr ? buffer : "";
      std::fclose(file);
    }
    // The program name stands in parentheses and may contain some itself, so the last one is
    // searched for. In "42 (a) b) Z" it is at 8, and the state letter is two further, at 10.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
  }));
  // Must come before waitpid: once collected, the id would be missing from the list anyway and the
  // check would prove nothing.
  EXPECT_EQ(Find(SnapshotW(), static_cast<DWORD>(child)), nullptr);
  int status = 0;
  waitpid(child, &status, 0);
}
#endif

}  // namespace
