// The inter-process mutex: its naming rules, one mutex shared by name across
// processes, take-over of a mutex whose owner died, release on destruction
// and the system error of a failed release.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "connector/system/GOSVersion.h"
#include "errors/GException.h"
#include "ipc/GIPCSystemError.h"
#include "ipc/GIPMutex.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

// Whether another thread could take the mutex of that name right now.
bool FreeForOtherThreads(const std::string& name) {
  bool free = false;
  std::thread other([&] {
    HANDLE handle = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(handle, nullptr) << "the mutex " << name << " does not exist";
    const DWORD result = WaitForSingleObject(handle, 0);
    free = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    if (free)
      ReleaseMutex(handle);
    CloseHandle(handle);
  });
  other.join();
  return free;
}

TEST(IPMutexNames, KindPrefixes) {
  const struct {
    int32_t kind;
    const char* prefix;
  } rows[] = {{0, "QvnDef"}, {1, "QvnMtx"}, {2, "QvnShD"}, {3, "QvnShL"}, {4, ""}, {-1, ""}};
  for (const auto& row : rows)
    EXPECT_STREQ(GetIPCNamePrefix(row.kind), row.prefix) << "kind " << row.kind;
}

TEST(IPMutexNames, GlobalPrefixByVersionCode) {
  const struct {
    int32_t code;
    const char* prefix;
  } rows[] = {{0, "Global\\"},    {3000, "Global\\"}, {3003, ""},         {3004, ""},
              {3005, ""},         {3006, ""},         {3007, ""},         {3008, ""},
              {3009, "Global\\"}, {3017, "Global\\"}, {3019, "Global\\"}, {3020, "Global\\"}};
  for (const auto& row : rows)
    EXPECT_EQ(Text(GIPCGlobalPrefixFor(row.code)), row.prefix) << "version code " << row.code;
}

TEST(IPMutexNames, FullNameOfTheRegistryLock) {
  // This system reports Windows 10.
  EXPECT_EQ(Text(MakeIPCMutexName(kIPCNameSharedLock, GBuffer("GIPC_PP"))), "Global\\QvnShLGIPC_PP");
  GIPMutex mutex(kIPCNameSharedLock, Bytes(UniqueBaseName() + "n"));
  EXPECT_EQ(Text(mutex.GetName()).substr(0, 13), "Global\\QvnShL");
}

// The prefix is decided once per process: a process that starts on a 5.x
// system names its mutexes without "Global\". Run in a child so that the
// decision of this process stays untouched.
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

TEST(IPMutexNames, XPChild) {
  if (std::getenv("IPCTEST_XP_CHILD") == nullptr)
    GTEST_SKIP() << "runs only as the child of IPMutexNames.NoGlobalPrefixOnXP";
  FakeXPQueries queries;
  GSetOSVersionQueriesForTesting(&queries);
  ASSERT_EQ(GetOSVersionCode(), 3005);
  GIPMutex mutex(kIPCNameSharedLock, GBuffer("XPName"));
  EXPECT_EQ(Text(mutex.GetName()), "QvnShLXPName");
  EXPECT_EQ(Text(GetIPCGlobalPrefix()), "");
  GSetOSVersionQueriesForTesting(nullptr);
}

TEST(IPMutexNames, NoGlobalPrefixOnXP) {
  gfwtest::ChildProcess child;
  ASSERT_TRUE(child.SpawnSelf("IPMutexNames.XPChild", {{"IPCTEST_XP_CHILD", "1"}}));
  EXPECT_EQ(child.Wait(), 0);
}

TEST(IPMutex, LockIsExclusiveAndDestructionReleases) {
  const std::string base = UniqueBaseName();
  const std::string name = "Global\\QvnShL" + base;
  // Keeps the mutex in existence while the others come and go.
  GIPMutex keeper(kIPCNameSharedLock, Bytes(base));
  {
    GIPMutex mutex(kIPCNameSharedLock, Bytes(base));
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(FreeForOtherThreads(name));
    mutex.Lock();
    EXPECT_TRUE(mutex.IsLocked());
    EXPECT_FALSE(FreeForOtherThreads(name));
    mutex.Unlock();
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(FreeForOtherThreads(name));
    mutex.Lock();
  }
  EXPECT_TRUE(FreeForOtherThreads(name)) << "destroying the locked object kept the mutex";
}

TEST(IPMutex, UnlockWithoutOwnershipRaisesTheSystemError) {
  GIPMutex mutex(kIPCNameSharedLock, Bytes(UniqueBaseName()));
  try {
    mutex.Unlock();
    FAIL() << "releasing a mutex that is not owned succeeded";
  } catch (const GCustomException& error) {
    EXPECT_EQ(error.GetErrorCode(), kIPCGeneralErrorCode);
    ASSERT_TRUE(error.HasCustomText());
    const std::string text = GetExceptionText(error).ToUTF8();
    EXPECT_EQ(text, GetIPCSystemErrorText(ERROR_NOT_OWNER).ToUTF8());
    EXPECT_NE(text, std::to_string(ERROR_NOT_OWNER)) << "the system has a text for this error";
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the text keeps the system's line end";
  }
  EXPECT_FALSE(mutex.IsLocked());
}

TEST(IPMutex, SystemErrorTextWithoutSystemTextIsTheNumber) {
  EXPECT_EQ(GetIPCSystemErrorText(0x2FFFFFFFu).ToUTF8(), std::to_string(0x2FFFFFFFu));
}

TEST(IPMutex, OwnerThatDiedDoesNotBlockOthers) {
  const std::string base = UniqueBaseName();
  const std::string folder = gfwtest::MakeTempFolder("holder");
  GIPMutex mutex(kIPCNameSharedLock, Bytes(base));
  gfwtest::ChildProcess holder;
  ASSERT_TRUE(SpawnChild(holder, "holder", folder, {{kBaseVariable, base}}));
  ASSERT_TRUE(WaitForFile(InFolder(folder, "ready"), 20000)) << "the holder did not take the mutex";
  // The child opened what this process created and holds it.
  EXPECT_FALSE(FreeForOtherThreads("Global\\QvnShL" + base));
  holder.Kill();
  mutex.Lock();
  EXPECT_TRUE(mutex.IsLocked());
  mutex.Unlock();
}

// Another process (under Windows possibly another user: the null DACL lets
// everybody open the name) takes the mutex and never lets go. Lock waits for
// the bound and then raises 2450 with the system's text for a timed-out wait
// and the mutex's name, instead of waiting for ever.
TEST(IPMutex, HolderThatNeverLetsGoEndsTheWaitAtTheBound) {
  const std::string base = UniqueBaseName();
  const std::string folder = gfwtest::MakeTempFolder("holder");
  gfwtest::ChildProcess holder;
  ASSERT_TRUE(SpawnChild(holder, "holder", folder, {{kBaseVariable, base}}));
  ASSERT_TRUE(WaitForFile(InFolder(folder, "ready"), 20000)) << "the holder did not take the mutex";
  GIPMutex mutex(kIPCNameSharedLock, Bytes(base));
  const uint32_t previous = SetIPMutexWaitBoundForTesting(500);
  const ULONGLONG start = GetTickCount64();
  try {
    mutex.Lock();
    ADD_FAILURE() << "took a mutex that another process holds";
  } catch (const GCustomException& e) {
    EXPECT_EQ(e.GetErrorCode(), 2450u);
    const std::string text = e.GetMessage().GetText().ToUTF8();
    EXPECT_NE(text.find(GetIPCSystemErrorText(WAIT_TIMEOUT).ToUTF8()), std::string::npos) << text;
    EXPECT_NE(text.find("Global\\QvnShL" + base), std::string::npos) << text;
  }
  EXPECT_GE(GetTickCount64() - start, 500u);
  EXPECT_FALSE(mutex.IsLocked());
  SetIPMutexWaitBoundForTesting(previous);
  holder.Kill();
  mutex.Lock();
  EXPECT_TRUE(mutex.IsLocked()) << "the mutex is usable again once the holder is gone";
  mutex.Unlock();
}

}  // namespace
