// Deliveries between real processes: a sender (this process, or two sender
// children) and listeners played by children of this program. The
// protocol's pauses stay real, so each case is its own test and the slow
// ones can run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "ipc/GIPMutex.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ipc/IPCTestSupport.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

using namespace ipctest;

class CountingManager : public GPPIPCManager {
 public:
  CountingManager() : GPPIPCManager(true) {}
  int pauses = 0;
  uint32_t longestPause = 0;

 protected:
  void Pause(uint32_t milliseconds) override {
    ++pauses;
    longestPause = std::max(longestPause, milliseconds);
    GPPIPCManager::Pause(milliseconds);
  }
};

using Clock = std::chrono::steady_clock;

// One step of the system's tick count (GetTickCount64), rounded up: whole
// milliseconds on the Linux layer, 15.6 ms on Windows.
#ifdef _WIN32
constexpr int64_t kTickStepMs = 16;
#else
constexpr int64_t kTickStepMs = 1;
#endif

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until the listener's log holds `count` lines (false when the time is up).
bool WaitForReceived(const ListenerChild& listener, size_t count, int timeoutMs) {
  const Clock::time_point start = Clock::now();
  while (listener.Received().size() < count) {
    if (MillisecondsSince(start) > timeoutMs)
      return false;
    Sleep(5);
  }
  return true;
}


// The sender's manager exists first, so that the registry outlives children
// that are killed.
class DeliveryTest : public ::testing::Test {
 protected:
  CountingManager sender_;
  ListenerChild listener_;
};

TEST_F(DeliveryTest, ListenerThatDrainsTakesTheMessage) {
  ASSERT_TRUE(listener_.Start("drain"));
  EXPECT_EQ(sender_.GetPeerState(listener_.processId), kIPCPeerListening);
  const GBuffer ticket("a ticket");
  EXPECT_TRUE(sender_.Send(listener_.processId, 145, ticket));
  // The sender looks again after short pauses, never longer than the longest.
  EXPECT_LE(sender_.longestPause, GPPIPCManager::kLongestPauseMs);
  EXPECT_FALSE(sender_.GetSessionRegistry()->HasMessageFlag(listener_.processId, listener_.sessionQueueId));
  ASSERT_TRUE(WaitForReceived(listener_, 1, 5000));
  EXPECT_EQ(listener_.Received(), std::vector<std::string>{LogLine(145, ticket)});
}

#ifndef _WIN32
// Stops the process with SIGSTOP at a moment when it holds none of the named
// mutexes (a listener stopped inside a locked step would block every sender).
bool StopOutsideLocks(uint32_t pid, const std::vector<std::string>& baseNames) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (kill(static_cast<pid_t>(pid), SIGSTOP) != 0)
      return false;
    bool free = true;
    for (const std::string& base : baseNames) {
      const std::string name = Text(MakeIPCMutexName(kIPCNameSharedLock, Bytes(base)));
      HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
      if (mutex == nullptr)
        continue;
      const DWORD waited = WaitForSingleObject(mutex, 0);
      if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ReleaseMutex(mutex);
      else
        free = false;
      CloseHandle(mutex);
    }
    if (free)
      return true;
    kill(static_cast<pid_t>(pid), SIGCONT);
    Sleep(3);
  }
  return false;
}
#endif

// Listeners that never take the message: one that never drains, and one
// stopped by the system right after registering. The sender waits its whole
// time, reports the message as not taken and leaves it queued with the flag
// cleared; the message goes with the next delivery that raises the flag.
TEST_F(DeliveryTest, MessageNotTakenWithinTheWaitIsReportedAndStaysQueued) {
  struct Row {
    const char* name;
    const char* mode;
    bool stop;
  };
  std::vector<Row> rows = {{"never drains", "never", false}};
#ifndef _WIN32
  rows.push_back({"stopped (SIGSTOP)", "drain", true});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CountingManager sender;
    ListenerChild listener;
    ASSERT_TRUE(listener.Start(row.mode));
#ifndef _WIN32
    if (row.stop) {
      ASSERT_TRUE(StopOutsideLocks(listener.processId,
                                   {Text(GIPCRegistry::BaseName(true)),
                                    Text(GIPCQueue::BaseName(listener.processId, listener.sessionQueueId))}));
    }
#endif
    const GBuffer ticket("left behind");
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(sender.Send(listener.processId, 145, ticket));
    // The wait is measured on the system's tick count, which moves in steps,
    // while this clock is cut to whole milliseconds: one step of slack, no
    // more.
    EXPECT_GE(MillisecondsSince(start), static_cast<int64_t>(GPPIPCManager::kWaitLimitMs) - kTickStepMs)
        << "the wait ended before its time";
    EXPECT_LE(sender.longestPause, GPPIPCManager::kLongestPauseMs);
    EXPECT_TRUE(sender.GetPending().empty()) << "a placed message is not pending";
    EXPECT_FALSE(sender.GetSessionRegistry()->HasMessageFlag(listener.processId, listener.sessionQueueId));
    // The listener keeps its queue open: the record is still there.
    RawMapping raw(DeliveryQueueOf(listener).mappingName);
    ASSERT_TRUE(raw.IsOpen()) << raw.LastError();
    EXPECT_EQ(raw.DataWord(4), 8u + 20u + 11u);
    EXPECT_EQ(raw.DataWord(12), 23u);
    EXPECT_EQ(raw.DataWord(16), GetCurrentProcessId());
    EXPECT_EQ(raw.DataBytes(28, 11), "left behind");
#ifndef _WIN32
    if (row.stop) {
      // Woken again, it sees no flag and leaves the queue alone until the
      // next delivery, which takes both.
      ASSERT_EQ(kill(static_cast<pid_t>(listener.processId), SIGCONT), 0);
      Sleep(100);
      EXPECT_TRUE(listener.Received().empty());
      const GBuffer next("the next one");
      EXPECT_TRUE(sender.Send(listener.processId, 145, next));
      ASSERT_TRUE(WaitForReceived(listener, 2, 5000));
      EXPECT_EQ(listener.Received(), (std::vector<std::string>{LogLine(145, ticket), LogLine(145, next)}));
    }
#endif
  }
}

// Two senders deliver into one listener's queue in rounds, a few random ms
// apart, so that one's wait often ends while the other's record is queued
// (and the first clears the flag): in every round both jobs are taken,
// reported taken, and arrive once.
TEST_F(DeliveryTest, TwoSendersToOneListenerBothGetTheirJobsTaken) {
  ASSERT_TRUE(listener_.Start("drain"));
  constexpr int kRounds = 30;
  const uint32_t seeds[] = {11, 12};
  gfwtest::ChildProcess senders[2];
  std::string folders[2];
  for (int i = 0; i < 2; ++i) {
    folders[i] = gfwtest::MakeTempFolder("sender");
    ASSERT_TRUE(StartSender(senders[i], folders[i], listener_.processId, seeds[i], kRounds, 25));
  }
  std::vector<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    const std::string go = "go" + std::to_string(round), done = "done" + std::to_string(round);
    for (const std::string& folder : folders)
      WriteTextFile(InFolder(folder, go), "\n");
    for (int i = 0; i < 2; ++i) {
      // Far more than the whole wait.
      ASSERT_TRUE(WaitForFile(InFolder(folders[i], done), 20000)) << "round " << round << ", sender " << seeds[i];
      EXPECT_EQ(ReadTextFile(InFolder(folders[i], done)), "1")
          << "round " << round << ": the job of sender " << seeds[i] << " was reported not taken";
      expected.push_back(LogLine(145, SenderPayload(seeds[i], round)));
    }
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(senders[i].Wait(), 0) << "sender " << seeds[i];
  ASSERT_TRUE(WaitForReceived(listener_, expected.size(), 5000)) << listener_.Received().size() << " received";
  std::vector<std::string> received = listener_.Received();
  std::sort(received.begin(), received.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(received, expected);
}

TEST_F(DeliveryTest, ListenerKilledWhileHoldingItsQueueDoesNotBlockTheSender) {
  ASSERT_TRUE(listener_.Start("drain"));
  // A third process takes the listener's queue lock and dies with it.
  const std::string folder = gfwtest::MakeTempFolder("holder");
  gfwtest::ChildProcess holder;
  const std::string base = "P" + std::to_string(listener_.processId) + "MQ" + std::to_string(listener_.sessionQueueId);
  ASSERT_TRUE(SpawnChild(holder, "holder", folder, {{kBaseVariable, base}}));
  ASSERT_TRUE(WaitForFile(InFolder(folder, "ready"), 20000));
  holder.Kill();
  const GBuffer ticket("after the crash");
  EXPECT_TRUE(sender_.Send(listener_.processId, 145, ticket));
  ASSERT_TRUE(WaitForReceived(listener_, 1, 5000));
  EXPECT_EQ(listener_.Received(), std::vector<std::string>{LogLine(145, ticket)});
}

TEST_F(DeliveryTest, RegistrationOfAProcessThatEndedGivesNotRunning) {
  ASSERT_TRUE(listener_.Start("drain"));
  const uint32_t pid = listener_.processId;
  EXPECT_EQ(sender_.GetPeerState(pid), kIPCPeerListening);
  listener_.process.Kill();  // no chance to unregister
  EXPECT_TRUE(sender_.GetSessionRegistry()->IsRegistered(pid));
  EXPECT_FALSE(GetProcessInfo().IsProcessRunning(pid));
  EXPECT_EQ(sender_.GetPeerState(pid), kIPCPeerNotRunning);
}

TEST_F(DeliveryTest, FullQueueKeepsTheMessageAndRetryPendingDeliversIt) {
  ASSERT_TRUE(listener_.Start("wait-go"));
  const uint32_t pid = listener_.processId;
  // Fill the listener's queue while nobody raises its flag.
  const DeliveryQueue target = DeliveryQueueOf(listener_);
  GIPCQueue queue(target.session, pid, target.queueId);
  const GBuffer filler("filler");
  ASSERT_TRUE(queue.AppendMessage(GetCurrentProcessId(), 1, filler));
  const GBuffer big(std::string(GIPCQueue::kMaxPayload, 'z').c_str());
  EXPECT_TRUE(sender_.Send(pid, 145, big)) << "a message kept for later counts as handed off";
  ASSERT_EQ(sender_.GetPending().size(), 1u);
  EXPECT_EQ(sender_.pauses, 0);

  // The listener empties its queue; the retry then places and waits.
  WriteTextFile(InFolder(listener_.folder, "go"), "\n");
  ASSERT_TRUE(WaitForFile(InFolder(listener_.folder, "drained"), 20000));
  sender_.RetryPending();
  EXPECT_TRUE(sender_.GetPending().empty());
  ASSERT_TRUE(WaitForReceived(listener_, 2, 5000));
  EXPECT_EQ(listener_.Received(), (std::vector<std::string>{LogLine(1, filler), LogLine(145, big)}));
}

}  // namespace
