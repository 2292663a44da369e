// Process and session lookup against the real process list: this program and
// a second copy of it, found by file name in both enumeration methods, the
// snapshot queries, the user name, and the session rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "connector/system/GOSVersion.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "platform/PWin32Api.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

bool Contains(const GProcessIdList& ids, uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The process ids of a snapshot taken with the system calls alone, in the
// snapshot's order (which Windows does not promise to be by id: ids are
// reused, and a new process may get a lower one than an older process).
GProcessIdList RawSnapshotOrder() {
  GProcessIdList ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return ids;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

GString OwnName() {
  GString path;
  EXPECT_TRUE(GetProcessInfo().GetExecutablePath(path));
  return GetLastPathComponent(path);
}

// Stays alive until killed.
TEST(ProcessInfoChild, Waits) {
  if (std::getenv("PROCESS_INFO_CHILD") == nullptr)
    GTEST_SKIP() << "runs only as the child of the ProcessInfo tests";
  for (;;)
    Sleep(1000);
}

class ProcessInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.SpawnSelf("ProcessInfoChild.Waits", {{"PROCESS_INFO_CHILD", "1"}}));
    childId_ = ChildId();
    ASSERT_NE(childId_, 0u) << "the child did not show up among this process's children";
  }

  // The child's id, from the snapshot of this process's children.
  uint32_t ChildId() {
    for (int attempt = 0; attempt < 500; ++attempt) {
      GProcessIdList ids;
      GetProcessInfo().GetChildProcesses(ids, GetCurrentProcessId());
      // The test program may have other children (gtest does not), or a
      // loader in between under Windows emulation; the newest is ours.
      if (!ids.empty())
        return ids.back();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  gfwtest::ChildProcess child_;
  uint32_t childId_ = 0;
};

TEST_F(ProcessInfoTest, TwoInstancesAreFoundByNameInSnapshotOrder) {
  const uint32_t self = GetCurrentProcessId();
  for (bool currentUserOnly : {false, true}) {
    GProcessIdList ids = {12345};  // cleared first
    GetProcessInfo().FindProcessesByName(OwnName(), ids, currentUserOnly);
    EXPECT_TRUE(Contains(ids, self)) << "current user only: " << currentUserOnly;
    EXPECT_TRUE(Contains(ids, childId_)) << "current user only: " << currentUserOnly;
    EXPECT_FALSE(Contains(ids, 12345u));
    // A second snapshot lists the processes that still live in the same
    // order. Other copies of this program (parallel test runs) may have
    // ended in between: only those still listed are compared.
    const GProcessIdList order = RawSnapshotOrder();
    std::vector<ptrdiff_t> positions;
    for (uint32_t id : ids) {
      const auto at = std::find(order.begin(), order.end(), id);
      if (at != order.end())
        positions.push_back(at - order.begin());
    }
    EXPECT_TRUE(Contains(order, self) && Contains(order, childId_)) << "current user only: " << currentUserOnly;
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "not in the snapshot's order";

    GStringList names;
    GetProcessInfo().ListProcessNames(names, currentUserOnly);
    EXPECT_GE(std::count(names.begin(), names.end(), OwnName()), 2) << "current user only: " << currentUserOnly;
  }
}

TEST_F(ProcessInfoTest, NamesAreComparedWithCase) {
  GString upper = OwnName();
  upper.ToUpper();
  ASSERT_NE(upper, OwnName());
  GProcessIdList ids;
  GetProcessInfo().FindProcessesByName(upper, ids, false);
  EXPECT_TRUE(ids.empty());
  GetProcessInfo().FindProcessesByName(GString("DivizarAzuvoviduWin.exe").Mid(0, 10), ids, false);
  EXPECT_FALSE(Contains(ids, GetCurrentProcessId())) << "a prefix is not the name";
}

TEST_F(ProcessInfoTest, RunningAndChildren) {
  EXPECT_EQ(GetProcessInfo().GetCurrentProcessId(), GetCurrentProcessId());
  EXPECT_TRUE(GetProcessInfo().IsProcessRunning(GetCurrentProcessId()));
  EXPECT_TRUE(GetProcessInfo().IsProcessRunning(childId_));
  child_.Kill();
  EXPECT_FALSE(GetProcessInfo().IsProcessRunning(childId_));
  GProcessIdList ids;
  GetProcessInfo().GetChildProcesses(ids, GetCurrentProcessId());
  EXPECT_FALSE(Contains(ids, childId_));
  GProcessIdList found;
  GetProcessInfo().FindProcessesByName(OwnName(), found, false);
  EXPECT_FALSE(Contains(found, childId_));
}

#ifndef _WIN32
// A process that has ended but was not yet reaped by its parent is not running.
TEST(ProcessInfoZombie, EndedProcessIsNotRunning) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    _exit(0);
  const uint32_t id = static_cast<uint32_t>(child);
  siginfo_t info{};
  // Waits for the end without reaping the child.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(GetProcessInfo().IsProcessRunning(id));
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(GetProcessInfo().IsProcessRunning(id));
}
#endif

TEST(ProcessInfo, ExecutablePathAndUserName) {
  GString path;
  ASSERT_TRUE(GetProcessInfo().GetExecutablePath(path));
  EXPECT_NE(path.FindChar(u'\\'), -1) << "a native path: " << path.ToUTF8();
  EXPECT_EQ(OwnName().Find(GString("connector_tests")), 0) << OwnName().ToUTF8();

  GString user;
  ASSERT_TRUE(GetCurrentUserName(user));
  EXPECT_FALSE(user.IsEmpty());
  // The same user as the account lookup's "DOMAIN\user".
  WCHAR sam[257];
  ULONG length = 257;
  ASSERT_TRUE(GetUserNameExW(NameSamCompatible, sam, &length));
  EXPECT_EQ(GetLastPathComponent(GString::FromUTF16(PWinUtf16(sam))), user);
}

TEST(ProcessInfo, LastPathComponent) {
  const struct {
    const char* path;
    const char* name;
  } rows[] = {{"C:\\Program Files\\App\\DivizarAzuvoviduWin.exe", "DivizarAzuvoviduWin.exe"},
              {"\\\\?\\C:\\x\\y.exe", "y.exe"},
              {"Z:/usr/bin/tool", "tool"},
              {"plain", "plain"},
              {"C:\\dir\\", ""}};
  for (const auto& row : rows)
    EXPECT_EQ(GetLastPathComponent(GString(row.path)).ToUTF8(), row.name) << row.path;
}

// An installed object replaces the system's; null goes back to it.
TEST(ProcessInfo, InstalledObjectIsUsed) {
  class Fixed : public PWinProcessInfo {
   public:
    uint32_t GetCurrentProcessId() override { return 42; }
  };
  InstallProcessInfo(new Fixed);
  EXPECT_EQ(GetProcessInfo().GetCurrentProcessId(), 42u);
  InstallProcessInfo(nullptr);
  EXPECT_EQ(GetProcessInfo().GetCurrentProcessId(), GetCurrentProcessId());
}

TEST(SessionInfo, NamespacesByVersionCode) {
  const struct {
    int32_t code;
    int32_t session;
    const char* text;
  } rows[] = {{3017, 1, "Session\\1\\"}, {3017, 0, "Session\\0\\"}, {3019, 123, "Session\\123\\"},
              {3017, -1, "Global\\"},    {3008, 2, "Session\\2\\"}, {3008, -1, "Global\\"},
              {3003, 1, ""},             {3005, -1, ""},            {3007, 4, ""}};
  for (const auto& row : rows)
    EXPECT_EQ(GSessionNamespaceFor(row.code, row.session).ToUTF8(), row.text)
        << "code " << row.code << ", session " << row.session;
}

TEST(SessionInfo, ThisSystemHasSessions) {
  PWinSessionInfo info;
  GSessionIdList ids;
  info.GetSessionIds(ids);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], -1);
  if (info.GetSessionId() >= 0) {
    EXPECT_NE(std::find(ids.begin() + 1, ids.end(), info.GetSessionId()), ids.end());
    GString text;
    info.GetNamespace(text, info.GetSessionId());
    EXPECT_EQ(text.ToUTF8(), "Session\\" + std::to_string(info.GetSessionId()) + "\\");
  }
  if (dynamic_cast<PWinDesktopSessionInfo*>(&GetSessionInfo()) == nullptr) {
    EXPECT_EQ(GetSessionInfo().GetSessionId(), info.GetSessionId());
  }
}

// The sessions of a Windows 10 desktop for systems that report none: the
// own one from ProcessIdToSessionId, beside session 0 and the global -1.
TEST(SessionInfo, DesktopSessionsFromTheProcessSession) {
  DWORD own = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &own));
  PWinDesktopSessionInfo info;
  EXPECT_EQ(info.GetSessionId(), static_cast<int32_t>(own));
  GSessionIdList ids;
  info.GetSessionIds(ids);
  const GSessionIdList expected = own == 0 ? GSessionIdList{-1, 0} : GSessionIdList{-1, 0, static_cast<int32_t>(own)};
  EXPECT_EQ(ids, expected);
  GString text;
  info.GetNamespace(text, info.GetSessionId());
  EXPECT_EQ(text.ToUTF8(), "Session\\" + std::to_string(own) + "\\");
  info.GetNamespace(text, -1);
  EXPECT_EQ(text.ToUTF8(), "Global\\");
}

TEST(SessionInfo, EnvironmentChoosesTheDesktopSessions) {
  const char* before = std::getenv("GFW_SESSIONS");
  const std::string saved = before != nullptr ? before : "";
  const struct {
    const char* value;
    bool desktop;
  } rows[] = {{"desktop", true}, {"", false}, {"Desktop", false}, {"desktops", false}};
  for (const auto& row : rows) {
    gfwtest::SetEnv("GFW_SESSIONS", row.value);
    GSetSessionInfoForTesting(nullptr);
    EXPECT_EQ(dynamic_cast<PWinDesktopSessionInfo*>(&GetSessionInfo()) != nullptr, row.desktop) << row.value;
  }
  gfwtest::SetEnv("GFW_SESSIONS", saved);
  GSetSessionInfoForTesting(nullptr);
}

class FakeXPQueries : public GOSVersionQueries {
 public:
  bool QueryVersion(uint32_t& platformId, uint32_t& major, uint32_t& minor, uint32_t& build) override {
    platformId = 2;
    major = 5;
    minor = 1;
    build = 2600;
    return true;
  }
  bool VerifyWorkstation() override { return true; }
  bool ReadRegistryVersion(uint32_t&, uint32_t&) override { return false; }
  bool VerifyVersion(uint32_t, uint32_t) override { return false; }
};

TEST(SessionInfo, NoSessionsOnTheOldGeneration) {
  FakeXPQueries queries;
  GSetOSVersionQueriesForTesting(&queries);
  {
    PWinSessionInfo info;
    EXPECT_EQ(info.GetSessionId(), -1);
    GSessionIdList ids;
    info.GetSessionIds(ids);
    EXPECT_EQ(ids, GSessionIdList{-1});
    for (int32_t session : {-1, 0, 1}) {
      GString text("x");
      info.GetNamespace(text, session);
      EXPECT_TRUE(text.IsEmpty()) << "session " << session;
    }
  }
  GSetOSVersionQueriesForTesting(nullptr);
}

}  // namespace
