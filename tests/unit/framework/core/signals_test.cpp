#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/GBlockAllocator.h"
#include "framework/core/GCoreServices.h"
#include "framework/core/GSignal.h"

namespace {

using Log = std::vector<std::string>;

struct Recorder : GReceiver<int> {
  Recorder(Log& log, std::string name) : log(log), name(std::move(name)) {}
  void Receive(uint32_t id, const int& message) override {
    log.push_back(name + ":" + std::to_string(message));
    if (action) action(id, message);
  }
  Log& log;
  std::string name;
  std::function<void(uint32_t, int)> action;
};

void SendInt(uint32_t id, int message) { Send(GetSignal<int>(id), message); }

TEST(Signals, ReceiverUnsubscribingItselfIsNotCalledAgainAndTheNextStillIs) {
  const uint32_t id = 1001;
  Log log;
  Recorder a(log, "A"), b(log, "B"), c(log, "C");
  a.Subscribe(id);
  b.Subscribe(id);
  c.Subscribe(id);
  b.action = [&](uint32_t signal, int) { b.Unsubscribe(signal); };
  SendInt(id, 1);
  SendInt(id, 2);
  EXPECT_EQ((Log{"A:1", "B:1", "C:1", "A:2", "C:2"}), log);
}

TEST(Signals, ReceiverSubscribedDuringDeliveryIsCalledInThatDelivery) {
  const uint32_t id = 1002;
  Log log;
  Recorder a(log, "A"), b(log, "B"), late(log, "L");
  a.Subscribe(id);
  b.Subscribe(id);
  a.action = [&](uint32_t signal, int message) {
    if (message == 1) late.Subscribe(signal);
  };
  SendInt(id, 1);
  EXPECT_EQ((Log{"A:1", "B:1", "L:1"}), log);
}

TEST(Signals, ReceiversRemovedOrDestroyedBeforeTheyAreReachedAreSkipped) {
  const uint32_t id = 1003;
  Log log;
  Recorder a(log, "A"), c(log, "C"), d(log, "D");
  auto* b = new Recorder(log, "B");
  a.Subscribe(id);
  b->Subscribe(id);
  c.Subscribe(id);
  d.Subscribe(id);
  a.action = [&](uint32_t, int message) {
    if (message == 1) {
      delete b;             // destroyed before it is reached
      c.Unsubscribe(id);    // unsubscribed before it is reached
    }
  };
  SendInt(id, 1);
  EXPECT_EQ((Log{"A:1", "D:1"}), log);
}

TEST(Signals, ReceiverMayDeleteItselfInReceive) {
  const uint32_t id = 1004;
  Log log;
  auto* self = new Recorder(log, "S");
  Recorder after(log, "N");
  self->Subscribe(id);
  after.Subscribe(id);
  self->action = [self](uint32_t, int) { delete self; };
  SendInt(id, 1);
  SendInt(id, 2);
  EXPECT_EQ((Log{"S:1", "N:1", "N:2"}), log);
}

TEST(Signals, SubscribingTwiceReceivesTwiceAndUnsubscribeRemovesOne) {
  const uint32_t id = 1005;
  Log log;
  Recorder r(log, "R");
  r.Subscribe(id);
  r.Subscribe(id);
  SendInt(id, 1);
  r.Unsubscribe(id);
  SendInt(id, 2);
  r.Unsubscribe(id);
  r.Unsubscribe(id);  // not subscribed any more: nothing happens
  SendInt(id, 3);
  EXPECT_EQ((Log{"R:1", "R:1", "R:2"}), log);
  EXPECT_EQ(0, r.SubscribedIds().Count());
}

TEST(Signals, DestroyedReceiverLeavesEverySignal) {
  Log log;
  {
    Recorder r(log, "R");
    r.Subscribe(1006);
    r.Subscribe(1007);
    r.Subscribe(1006);
    EXPECT_EQ(2, GetSignal<int>(1006)->Receivers().Count());
  }
  EXPECT_EQ(0, GetSignal<int>(1006)->Receivers().Count());
  EXPECT_EQ(0, GetSignal<int>(1007)->Receivers().Count());
  SendInt(1006, 1);
  SendInt(1007, 1);
  EXPECT_TRUE(log.empty());
}

TEST(Signals, SendingOnAnUnusedIdCreatesTheSignalAndDeliversToNoOne) {
  const uint32_t id = 1008;
  EXPECT_EQ(nullptr, FindSignal<int>(id));
  uint32_t before = GCountSignals();
  SendInt(id, 1);
  GSignal<int>* signal = FindSignal<int>(id);
  ASSERT_NE(nullptr, signal);
  EXPECT_EQ(id, signal->Id());
  EXPECT_EQ(before + 1, GCountSignals());
  EXPECT_EQ(signal, GetSignal<int>(id));
}

TEST(Signals, OneIdBelongsToOneMessageType) {
  GetSignal<int>(1009);
  EXPECT_THROW(GetSignal<GEmptyMessage>(1009), std::logic_error);
  EXPECT_THROW(FindSignal<std::string>(1009), std::logic_error);
}

TEST(Signals, ReceiverMaySendAgainOnTheSameSignal) {
  const uint32_t id = 1010;
  Log log;
  Recorder a(log, "A"), b(log, "B");
  a.Subscribe(id);
  b.Subscribe(id);
  a.action = [&](uint32_t signal, int message) {
    if (message == 1) SendInt(signal, 2);
  };
  SendInt(id, 1);
  EXPECT_EQ((Log{"A:1", "A:2", "B:2", "B:1"}), log);
}

struct TextRecorder : GReceiver<std::string> {
  void Receive(uint32_t, const std::string& message) override {
    got.push_back(message);
    if (action) action();
  }
  std::vector<std::string> got;
  std::function<void()> action;
};

TEST(SignalsDelayed, DelayedReceiversGetACopyWhenTheQueueIsDelivered) {
  const uint32_t id = 1011;
  GCreateDelayedMessageQueue();
  ASSERT_EQ(0, GCountDelayedMessages());
  TextRecorder now, later;
  now.Subscribe(id);
  later.SubscribeDelayed(id);
  std::string text = "first";
  Send(GetSignal<std::string>(id), text);
  text = "changed";
  EXPECT_EQ((std::vector<std::string>{"first"}), now.got);
  EXPECT_TRUE(later.got.empty());
  EXPECT_EQ(1, GCountDelayedMessages());

  // Sent again while delivering: waits for the next call.
  later.action = [&] {
    later.action = nullptr;
    Send(GetSignal<std::string>(id), std::string("second"));
  };
  EXPECT_EQ(1, GDeliverDelayedMessages());
  EXPECT_EQ((std::vector<std::string>{"first"}), later.got);
  EXPECT_EQ(1, GCountDelayedMessages());
  EXPECT_EQ(1, GDeliverDelayedMessages());
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), later.got);
  EXPECT_EQ(0, GDeliverDelayedMessages());

  later.UnsubscribeDelayed(id);
  Send(GetSignal<std::string>(id), std::string("third"));
  EXPECT_EQ(0, GCountDelayedMessages());
}

TEST(SignalsDelayed, ReceiverDestroyedBeforeDeliveryIsNotCalled) {
  const uint32_t id = 1012;
  GCreateDelayedMessageQueue();
  auto* later = new TextRecorder;
  TextRecorder other;
  later->SubscribeDelayed(id);
  other.SubscribeDelayed(id);
  Send(GetSignal<std::string>(id), std::string("m"));
  delete later;
  EXPECT_EQ(1, GDeliverDelayedMessages());
  EXPECT_EQ((std::vector<std::string>{"m"}), other.got);
}

TEST(SignalsThreads, SendsFromSeveralThreadsWhileReceiversComeAndGo) {
  const uint32_t id = 1013;
  struct Counter : GReceiver<int> {
    void Receive(uint32_t, const int&) override { ++count; }
    std::atomic<int> count{0};
  };
  Counter stable, flapping;
  stable.Subscribe(id);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      flapping.Subscribe(id);
      flapping.Unsubscribe(id);
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) SendInt(id, i);
    });
  for (auto& s : senders) s.join();
  stop = true;
  churn.join();
  EXPECT_EQ(6000, stable.count.load());
  EXPECT_EQ(1, GetSignal<int>(id)->Receivers().Count());
}

// Start and stop of the core services. Kept last in this file's order of
// concerns: stopping deletes every signal.
TEST(CoreServices, CountedStartAndStopCreateAndDeleteTheServices) {
  ASSERT_EQ(0, GCoreServicesStartCount());
  GStartCoreServices();
  GStartCoreServices();
  EXPECT_EQ(2, GCoreServicesStartCount());
  GIdleTimeManager* manager = GGetIdleTimeManager();
  ASSERT_NE(nullptr, manager);
  EXPECT_NE(nullptr, FindSignal<GEmptyMessage>(kOutOfMemorySignal));
  EXPECT_EQ(1, GetSignal<GEmptyMessage>(kIdleSignal)->Receivers().Count()) << "the allocator idler";

  // The idler trims on 100.
  void* blocks[5];
  for (void*& b : blocks) b = GAllocBlock(500);
  for (void* b : blocks) GFreeBlock(b, 500);
  ASSERT_GE(GGetBlockAllocatorStats().cachedBlocks, 5u);
  Send(GetSignal<GEmptyMessage>(kIdleSignal), GEmptyMessage());
  EXPECT_EQ(0u, GGetBlockAllocatorStats().cachedBlocks);

  // Queued messages are deleted at the stop (the leak check sees them otherwise).
  TextRecorder later;
  later.SubscribeDelayed(1014);
  Send(GetSignal<std::string>(1014), std::string(100, 'x'));
  Send(GetSignal<std::string>(1014), std::string(200, 'y'));
  EXPECT_EQ(2, GCountDelayedMessages());

  GStopCoreServices();
  EXPECT_EQ(manager, GGetIdleTimeManager()) << "only the last stop does work";
  GStopCoreServices();
  EXPECT_EQ(nullptr, GGetIdleTimeManager());
  EXPECT_EQ(0u, GCountSignals());
  EXPECT_EQ(0, GCountDelayedMessages());
  GStopCoreServices();  // unmatched stop: nothing
  EXPECT_EQ(0, GCoreServicesStartCount());

  // Without a queue, messages for delayed receivers are dropped.
  TextRecorder dropped;
  dropped.SubscribeDelayed(1015);
  Send(GetSignal<std::string>(1015), std::string("gone"));
  EXPECT_EQ(0, GCountDelayedMessages());
  EXPECT_EQ(0, GDeliverDelayedMessages());
}

}  // namespace
