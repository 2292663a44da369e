// Deliveries between real processes: a sender (this process) and listeners
// played by children of this program. The protocol's sleeps stay real, so
// each case is its own test and the slow ones can run side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

class CountingManager : public GPPIPCManager {
 public:
  CountingManager() : GPPIPCManager(true) {}
  int pauses = 0;

 protected:
  void Pause(uint32_t milliseconds) override {
    ++pauses;
    GPPIPCManager::Pause(milliseconds);
  }
};

// The sender's manager exists first, so that the registry outlives children
// that are killed.
class DeliveryTest : public ::testing::Test {
 protected:
  CountingManager sender_;
  ListenerChild listener_;
};

TEST_F(DeliveryTest, ListenerThatDrainsEndsTheWaitAfterOneSleep) {
  ASSERT_TRUE(listener_.Start("drain"));
  EXPECT_EQ(sender_.GetPeerState(listener_.processId), kIPCPeerListening);
  const GBuffer ticket("a ticket");
  sender_.Send(listener_.processId, 145, ticket);
  // One look right after placing the message, one sleep, gone. (A listener
  // that happens to drain between the placing and the first look spares
  // even that sleep.)
  EXPECT_LE(sender_.pauses, 1);
  EXPECT_FALSE(sender_.GetSessionRegistry()->HasMessageFlag(listener_.processId, listener_.sessionQueueId));
  EXPECT_EQ(listener_.Received(), std::vector<std::string>{LogLine(145, ticket)});
}

TEST_F(DeliveryTest, ListenerThatNeverDrainsMakesTheSenderGiveUpAfterElevenSleeps) {
  ASSERT_TRUE(listener_.Start("never"));
  const GBuffer ticket("left behind");
  sender_.Send(listener_.processId, 145, ticket);
  EXPECT_EQ(sender_.pauses, 11);
  EXPECT_TRUE(sender_.GetPending().empty()) << "a placed message is not pending";
  EXPECT_FALSE(sender_.GetSessionRegistry()->HasMessageFlag(listener_.processId, listener_.sessionQueueId));
  // The listener keeps its queue open: the record is still there.
  RawMapping raw(DeliveryQueueOf(listener_).mappingName);
  ASSERT_TRUE(raw.IsOpen()) << raw.LastError();
  EXPECT_EQ(raw.DataWord(4), 8u + 20u + 11u);
  EXPECT_EQ(raw.DataWord(12), 23u);
  EXPECT_EQ(raw.DataWord(16), GetCurrentProcessId());
  EXPECT_EQ(raw.DataBytes(28, 11), "left behind");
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
  sender_.Send(listener_.processId, 145, ticket);
  EXPECT_LE(sender_.pauses, 1);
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
  sender_.Send(pid, 145, big);
  ASSERT_EQ(sender_.GetPending().size(), 1u);
  EXPECT_EQ(sender_.pauses, 0);

  // The listener empties its queue; the retry then places and waits.
  WriteTextFile(InFolder(listener_.folder, "go"), "\n");
  ASSERT_TRUE(WaitForFile(InFolder(listener_.folder, "drained"), 20000));
  sender_.RetryPending();
  EXPECT_TRUE(sender_.GetPending().empty());
  EXPECT_LE(sender_.pauses, 1);
  EXPECT_EQ(listener_.Received(), (std::vector<std::string>{LogLine(1, filler), LogLine(145, big)}));
}

}  // namespace
