// Mutex conformance: ownership by a thread, recursion across handles,
// ERROR_NOT_OWNER, time-outs, waking, the rights a wait needs, and
// abandonment by a thread that ends and by a process that is killed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/unit/platform/ObjectTestSupport.h"

using platformtest::kPoison;
using platformtest::KernelHandle;
using platformtest::UniqueName;

namespace {

// A thread that runs one step at a time on request, for tests that need a
// second owner.
class OtherThread {
 public:
  // Runs fn on a new thread and waits for it.
  template <class Fn>
  static auto Run(Fn fn) -> decltype(fn()) {
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
  }
};

class MutexTest : public testing::Test {
 protected:
  void SetUp() override {
    name_ = UniqueName("mutex");
    mutex_.reset(CreateMutexA(nullptr, FALSE, name_.c_str()));
    ASSERT_TRUE(mutex_) << "error " << GetLastError();
  }
  std::string name_;
  KernelHandle mutex_;
};

TEST_F(MutexTest, RecursiveForTheOwnerAcrossHandles) {
  KernelHandle second(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name_.c_str()));
  ASSERT_TRUE(second) << "error " << GetLastError();
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the owner enters again";
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));

  EXPECT_EQ(OtherThread::Run([&] { return WaitForSingleObject(mutex_.get(), 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(second.get()));
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  EXPECT_EQ(OtherThread::Run([&] { return WaitForSingleObject(mutex_.get(), 0); }), static_cast<DWORD>(WAIT_TIMEOUT))
      << "one level is still held";
  EXPECT_TRUE(ReleaseMutex(second.get())) << "any handle of the mutex releases it";

  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(mutex_.get())) << "released once more than acquired";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_EQ(OtherThread::Run([&] {
              const DWORD result = WaitForSingleObject(mutex_.get(), 0);
              if (result == WAIT_OBJECT_0)
                ReleaseMutex(mutex_.get());
              return result;
            }),
            static_cast<DWORD>(WAIT_OBJECT_0))
      << "free again";
}

TEST_F(MutexTest, OnlyTheOwnerReleases) {
  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(mutex_.get())) << "nobody owns it";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  std::atomic<int> step{0};
  std::thread owner([&] {
    WaitForSingleObject(mutex_.get(), INFINITE);
    step = 1;
    while (step != 2)
      Sleep(1);
    ReleaseMutex(mutex_.get());
  });
  while (step != 1)
    Sleep(1);
  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(mutex_.get())) << "another thread owns it";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 20), static_cast<DWORD>(WAIT_TIMEOUT));
  step = 2;
  owner.join();
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
}

TEST_F(MutexTest, AReleaseWakesAWaitingThread) {
  ASSERT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  std::atomic<DWORD> waited{kPoison};
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    waiting = true;
    waited = WaitForSingleObject(mutex_.get(), INFINITE);
    if (waited == WAIT_OBJECT_0)
      ReleaseMutex(mutex_.get());
  });
  while (!waiting)
    Sleep(1);
  Sleep(20);
  EXPECT_EQ(waited.load(), kPoison) << "the waiter got a mutex that is owned";
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  waiter.join();
  EXPECT_EQ(waited.load(), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(MutexTest, InitialOwnershipOnlyForTheCreator) {
  const std::string name = UniqueName("initial");
  SetLastError(kPoison);
  KernelHandle owned(CreateMutexA(nullptr, TRUE, name.c_str()));
  ASSERT_TRUE(owned);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  struct Seen {
    DWORD error;
    DWORD wait;
  };
  const Seen seen = OtherThread::Run([&] {
    KernelHandle again(CreateMutexA(nullptr, TRUE, name.c_str()));
    const DWORD error = GetLastError();
    return Seen{error, WaitForSingleObject(again.get(), 0)};
  });
  EXPECT_EQ(seen.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(seen.wait, static_cast<DWORD>(WAIT_TIMEOUT)) << "the creator owns it; the second create does not";
  EXPECT_TRUE(ReleaseMutex(owned.get()));
  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(owned.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER)) << "initial ownership is one level";
}

TEST_F(MutexTest, AThreadThatEndsOwningAbandonsIt) {
  const DWORD taken = OtherThread::Run([&] {
    WaitForSingleObject(mutex_.get(), INFINITE);
    return WaitForSingleObject(mutex_.get(), INFINITE);  // two levels, neither released
  });
  ASSERT_EQ(taken, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 5000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "owned now, recursively";
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(mutex_.get())) << "the new owner holds one level per wait";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "abandoned only once";
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
}

TEST_F(MutexTest, AWaitNeedsSynchronize) {
  KernelHandle modifyOnly(OpenMutexA(MUTEX_MODIFY_STATE, FALSE, name_.c_str()));
  ASSERT_TRUE(modifyOnly) << "error " << GetLastError();
  SetLastError(kPoison);
  EXPECT_EQ(WaitForSingleObject(modifyOnly.get(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  KernelHandle synchronizeOnly(OpenMutexA(SYNCHRONIZE, FALSE, name_.c_str()));
  ASSERT_TRUE(synchronizeOnly);
  EXPECT_EQ(WaitForSingleObject(synchronizeOnly.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(synchronizeOnly.get())) << "releasing needs no right of its own";

  KernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr));
  ASSERT_TRUE(mapping);
  SetLastError(kPoison);
  EXPECT_EQ(WaitForSingleObject(mapping.get(), 0), WAIT_FAILED) << "a mapping cannot be waited for";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(kPoison);
  EXPECT_FALSE(ReleaseMutex(mapping.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(MutexHandleTest, ClosedHandlesAreRefused) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(CloseHandle(mutex));
  SetLastError(kPoison);
  EXPECT_FALSE(CloseHandle(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kPoison);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(MutexHandleTest, UnnamedMutexesAreSeparate) {
  KernelHandle first(CreateMutexA(nullptr, TRUE, nullptr));
  KernelHandle second(CreateMutexA(nullptr, FALSE, nullptr));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(OtherThread::Run([&] {
              const DWORD result = WaitForSingleObject(second.get(), 0);
              if (result == WAIT_OBJECT_0)
                ReleaseMutex(second.get());
              return result;
            }),
            static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(OtherThread::Run([&] { return WaitForSingleObject(first.get(), 0); }), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(first.get()));
}

// ---------------------------------------------------------- two processes

constexpr int kRounds = 1500;

// Adds kRounds to the counter at the start of the mapping, one unprotected
// read-modify-write at a time under the mutex; every thread and process
// opens its own handles.
void CountUnderTheMutex(const std::string& name) {
  KernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  KernelHandle counter(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (name + "-counter").c_str()));
  ASSERT_TRUE(mutex && counter) << "error " << GetLastError();
  auto* value = static_cast<volatile LONG*>(MapViewOfFile(counter.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(value, nullptr);
  for (int i = 0; i < kRounds; ++i) {
    const DWORD waited = WaitForSingleObject(mutex.get(), INFINITE);
    ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "round " << i;
    const LONG seen = *value;
    if (i % 64 == 0)
      Sleep(0);
    *value = seen + 1;
    ASSERT_TRUE(ReleaseMutex(mutex.get()));
  }
  UnmapViewOfFile(const_cast<LONG*>(value));
}

TEST(MutexCounterChild, Counts) {
  const bool child = platformtest::JoinParentRun();
  const std::string name = platformtest::Variable("GFW_TEST_MUTEX_COUNTER");
  if (!child || name.empty())
    GTEST_SKIP() << "runs only as the child of MutexTest.ExcludesThreadsAndProcesses";
  CountUnderTheMutex(name);
}

TEST_F(MutexTest, ExcludesThreadsAndProcesses) {
  KernelHandle counter(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, (name_ + "-counter").c_str()));
  ASSERT_TRUE(counter);
  gfwtest::ChildProcess child;
  ASSERT_TRUE(child.SpawnSelf("MutexCounterChild.Counts",
                              platformtest::ChildEnvironment({{"GFW_TEST_MUTEX_COUNTER", name_}})));
  std::thread first([&] { CountUnderTheMutex(name_); });
  std::thread second([&] { CountUnderTheMutex(name_); });
  CountUnderTheMutex(name_);
  first.join();
  second.join();
  EXPECT_EQ(child.Wait(), 0);
  auto* value = static_cast<LONG*>(MapViewOfFile(counter.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 4 * kRounds) << "every increment ran alone";
  UnmapViewOfFile(value);
}

constexpr const char* kRoleVariable = "GFW_TEST_MUTEX_ROLE";
constexpr const char* kNameVariable = "GFW_TEST_MUTEX_NAME";

// The child's part: takes the parent's mutex, tells so through a mapping
// (byte 0 = 1), then either stays until killed ("hold") or releases it when
// the parent sets byte 0 to 2 ("release").
TEST(MutexChild, TakesTheParentsMutex) {
  const bool child = platformtest::JoinParentRun();
  const std::string role = platformtest::Variable(kRoleVariable);
  const std::string name = platformtest::Variable(kNameVariable);
  if (!child || role.empty() || name.empty())
    GTEST_SKIP() << "runs only as the child of MutexProcessTest";
  KernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  ASSERT_TRUE(mutex) << "error " << GetLastError();
  KernelHandle signal(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (name + "-signal").c_str()));
  ASSERT_TRUE(signal) << "error " << GetLastError();
  auto* flag = static_cast<volatile char*>(MapViewOfFile(signal.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(flag, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  flag[0] = 1;
  if (role == "hold") {
    platformtest::StayUntilKilled();
    return;
  }
  platformtest::WaitUntil([&] { return flag[0] == 2; });
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  platformtest::StayUntilKilled();
}

class MutexProcessTest : public MutexTest {
 protected:
  void StartChild(const std::string& role) {
    signal_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                     (name_ + "-signal").c_str()));
    ASSERT_TRUE(signal_);
    flag_ = static_cast<volatile char*>(MapViewOfFile(signal_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(flag_, nullptr);
    ASSERT_TRUE(child_.SpawnSelf("MutexChild.TakesTheParentsMutex",
                                 platformtest::ChildEnvironment({{kRoleVariable, role}, {kNameVariable, name_}})));
    ASSERT_TRUE(platformtest::WaitUntil([&] { return flag_[0] == 1 || !child_.Running(); }));
    ASSERT_EQ(flag_[0], 1) << "the child never took the mutex; exit code " << child_.Wait();
  }
  void TearDown() override {
    if (flag_ != nullptr)
      UnmapViewOfFile(const_cast<char*>(flag_));
  }

  KernelHandle signal_;
  volatile char* flag_ = nullptr;
  gfwtest::ChildProcess child_;
};

TEST_F(MutexProcessTest, AKilledOwnerAbandonsTheMutex) {
  StartChild("hold");
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child owns it";
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 30), static_cast<DWORD>(WAIT_TIMEOUT));
  child_.Kill();
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 30000), static_cast<DWORD>(WAIT_ABANDONED));
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "abandoned only once";
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
}

TEST_F(MutexProcessTest, AWaiterBlockedOnAKilledOwnerWakes) {
  StartChild("hold");
  std::atomic<DWORD> waited{kPoison};
  std::thread waiter([&] {
    waited = WaitForSingleObject(mutex_.get(), INFINITE);
    if (waited == WAIT_ABANDONED || waited == WAIT_OBJECT_0)
      ReleaseMutex(mutex_.get());
  });
  Sleep(20);
  child_.Kill();
  waiter.join();
  EXPECT_EQ(waited.load(), static_cast<DWORD>(WAIT_ABANDONED));
}

TEST_F(MutexProcessTest, AReleaseInAnotherProcessIsNoAbandonment) {
  StartChild("release");
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  flag_[0] = 2;
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
  child_.Kill();
  EXPECT_EQ(WaitForSingleObject(mutex_.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "a killed process that owns nothing abandons nothing";
  EXPECT_TRUE(ReleaseMutex(mutex_.get()));
}

}  // namespace
