// Critical sections, interlocked operations, thread-local last error, ids and
// clocks of the Win32 layer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::kPoison;

namespace {

class CriticalSectionTest : public testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&section_); }
  void TearDown() override { DeleteCriticalSection(&section_); }
  CRITICAL_SECTION section_;
};

TEST_F(CriticalSectionTest, SerialisesThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  long counter = 0;  // deliberately not atomic: only the section protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&section_);
        long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        LeaveCriticalSection(&section_);
        if (i % 1000 == 0)
          std::this_thread::yield();
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST_F(CriticalSectionTest, IsRecursiveForItsOwnerAndExcludesOthers) {
  EnterCriticalSection(&section_);
  EXPECT_TRUE(TryEnterCriticalSection(&section_));  // owner enters again
  LeaveCriticalSection(&section_);

  std::atomic<int> otherResult{-1};
  std::thread([&] { otherResult = TryEnterCriticalSection(&section_) ? 1 : 0; }).join();
  EXPECT_EQ(otherResult.load(), 0) << "another thread entered a held section";

  LeaveCriticalSection(&section_);  // released the last level
  std::thread([&] {
    otherResult = TryEnterCriticalSection(&section_) ? 1 : 0;
    if (otherResult == 1)
      LeaveCriticalSection(&section_);
  }).join();
  EXPECT_EQ(otherResult.load(), 1) << "a released section stayed held";
}

TEST(InterlockedTest, ReturnValuesFollowWindows) {
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);  // new value
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 42), 5);  // previous value
  EXPECT_EQ(value, 42);
  EXPECT_EQ(InterlockedExchangeAdd(&value, -2), 42);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, 39), 40);  // no match: unchanged
  EXPECT_EQ(value, 40);
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, 40), 40);
  EXPECT_EQ(value, 7);
  value = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&value), static_cast<LONG>(0x80000000u)) << "LONG must be 32 bits";
}

TEST(InterlockedTest, CountsExactlyAcrossThreads) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(counter, 4 * 50000 * 2);
}

// Starting and joining a thread may itself set the caller's last error, so
// the threads take turns between plain atomic flags and compare there.
TEST(LastErrorTest, BelongsToTheThread) {
  std::atomic<int> step{0};
  DWORD seenByOther = 1;
  DWORD otherAfterMainSet = 0;
  DWORD mainAfterOtherSet = 0;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
    step = 1;
    while (step.load() != 2) {
    }
    otherAfterMainSet = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
    step = 3;
  });
  while (step.load() != 1) {
  }
  SetLastError(kPoison);
  step = 2;
  while (step.load() != 3) {
  }
  mainAfterOtherSet = GetLastError();
  other.join();
  EXPECT_EQ(seenByOther, 0u) << "a new thread starts with error 0";
  EXPECT_EQ(otherAfterMainSet, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the main thread's error leaked";
  EXPECT_EQ(mainAfterOtherSet, kPoison) << "the other thread's error leaked";
}

TEST(LastErrorTest, KeepsTheNumberGiven) {
  SetLastError(kPoison);
  EXPECT_EQ(GetLastError(), kPoison);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(ProcessAndThreadTest, IdsIdentifyCallers) {
#ifdef _WIN32
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(_getpid()));
#else
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
#endif
  const DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(ClockTest, SleepAdvancesTheClocks) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  const ULONGLONG ticksBefore = GetTickCount64();
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  const ULONGLONG ticksAfter = GetTickCount64();
  // Lower bounds only: a slow machine may sleep longer, never shorter.
  EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 25);
  EXPECT_GE(ticksAfter - ticksBefore, 15u);  // the tick count may step by 15.6 ms on Windows
  // The 32-bit count is the low part of the 64-bit one.
  EXPECT_LE(static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(ticksAfter)), 1000u);
}

}  // namespace
