// The IPC manager in one process: the registry and queue layouts byte by
// byte, the registry operations, queue capacity and pending messages, the
// listener half (register, poll, dispatch, unregister), damaged segments,
// and the search through the sessions of the machine.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "errors/GException.h"
#include "framework/core/GIdleServices.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

uint32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const GException& error) {
    return error.GetErrorCode();
  }
  return 0;
}

// Counts the sleeps of a delivery's wait (they stay real).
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

class Collector : public GReceiver<GIPCMessage> {
 public:
  std::vector<GIPCMessage> messages;
  void Receive(uint32_t, const GIPCMessage& message) override { messages.push_back(message); }
};

uint32_t Self() { return GetCurrentProcessId(); }
int32_t OwnSession() { return GetSessionInfo().GetSessionId(); }

class ManagerTest : public ::testing::Test {
 protected:
  std::string RegistryName() const { return RegistryMappingName(SessionNamespace()); }
  std::string QueueName(uint32_t pid, uint32_t id) const { return QueueMappingName(SessionNamespace(), pid, id); }
};

TEST_F(ManagerTest, RegistryCreatedByThisProcess) {
  const uint32_t before = static_cast<uint32_t>(clock());
  CountingManager manager;
  const uint32_t after = static_cast<uint32_t>(clock());
  ASSERT_TRUE(manager.GetSessionRegistry()->WasCreated());
  RawMapping raw(RegistryName());
  ASSERT_TRUE(raw.IsOpen()) << raw.LastError();
  EXPECT_EQ(raw.Word(0), 3088u);
  EXPECT_EQ(raw.DataWord(0), 1u);
  EXPECT_GE(raw.DataWord(4), before);
  EXPECT_LE(raw.DataWord(4), after);
  EXPECT_EQ(raw.DataWord(8), 12u);
  EXPECT_EQ(Text(GIPCRegistry::BaseName(false)), "GIPC_PP");
  EXPECT_EQ(Text(GIPCRegistry::BaseName(true)), "GIPCTest_PP");
}

TEST_F(ManagerTest, SessionRegistryOfAnotherVersionFails) {
  RawMapping raw(RegistryName(), 3088);
  ASSERT_TRUE(raw.IsOpen()) << raw.LastError();
  raw.SetWord(0, 3088);
  raw.SetDataWord(0, 2);
  raw.SetDataWord(8, 12);
  EXPECT_EQ(ErrorOf([] { CountingManager manager; }), kIPCUnknownVersionError);
}

TEST_F(ManagerTest, GlobalRegistryOfAnotherVersionIsIgnored) {
  if (SessionNamespace() == GlobalNamespace())
    GTEST_SKIP() << "this system has no session namespace of its own";
  RawMapping raw(RegistryMappingName(GlobalNamespace()), 3088);
  if (!raw.IsOpen())
    GTEST_SKIP() << "this user may not create global mappings (error " << raw.LastError() << ")";
  raw.SetWord(0, 3088);
  raw.SetDataWord(0, 2);
  raw.SetDataWord(8, 12);
  CountingManager manager;
  EXPECT_TRUE(manager.RegistryNamesDiffer());
  EXPECT_EQ(manager.GetGlobalRegistry(), nullptr);
  manager.StartListening();
  EXPECT_NE(manager.GetSessionQueueId(), 0u);
  EXPECT_EQ(manager.GetGlobalQueueId(), 0u);
}

TEST_F(ManagerTest, QueueBytesOfOneMessage) {
  bool created = false;
  GIPCQueue queue(OwnSession(), 4120, 17, &created);
  ASSERT_TRUE(created);
  EXPECT_EQ(Text(GIPCQueue::BaseName(4120, 17)), "P4120MQ17");
  ASSERT_TRUE(queue.AppendMessage(4120, 145, GBuffer("abc")));
  RawMapping raw(QueueName(4120, 17));
  ASSERT_TRUE(raw.IsOpen());
  EXPECT_EQ(raw.Word(0), 32772u);
  const std::string expected = std::string("\x01\0\0\0\x1F\0\0\0", 8) + std::string("\x01\0\0\0\x0F\0\0\0", 8) +
                               std::string("\x18\x10\0\0\x91\0\0\0\x03\0\0\0", 12) + "abc";
  EXPECT_EQ(raw.DataBytes(0, 31), expected);
  EXPECT_EQ(raw.DataBytes(31, 4), std::string(4, '\0'));

  ASSERT_TRUE(queue.AppendMessage(7, 9, GBuffer("12345")));
  EXPECT_EQ(raw.DataWord(4), 56u) << "a 5-byte payload takes 25 bytes";
  EXPECT_EQ(raw.DataWord(31 + 4), 17u);
  GIPCMessageList messages;
  queue.ReadMessages(messages);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].sender, 7u);
  EXPECT_EQ(messages[1].kind, 9u);
  EXPECT_EQ(Text(messages[1].payload), "12345");
}

TEST_F(ManagerTest, AnExistingQueueMustHaveVersionOne) {
  GIPCQueue queue(OwnSession(), 4120, 18);
  RawMapping raw(QueueName(4120, 18));
  raw.SetDataWord(0, 3);
  EXPECT_EQ(ErrorOf([] { GIPCQueue again(OwnSession(), 4120, 18); }), kIPCUnknownVersionError);
}

TEST_F(ManagerTest, UniqueAppendWritesOnce) {
  GIPCQueue queue(OwnSession(), 4121, 1);
  EXPECT_TRUE(queue.AppendMessageUnique(145, GBuffer("ticket")));
  EXPECT_TRUE(queue.AppendMessageUnique(145, GBuffer("ticket")));
  EXPECT_TRUE(queue.AppendMessageUnique(146, GBuffer("ticket")));
  EXPECT_TRUE(queue.AppendMessageUnique(145, GBuffer("ticket2")));
  GIPCMessageList messages;
  queue.ReadMessages(messages);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].sender, Self());
  EXPECT_TRUE(queue.IsMessageQueued(145, GBuffer("ticket")));
  EXPECT_FALSE(queue.IsMessageQueued(145, GBuffer("ticke")));
  EXPECT_FALSE(queue.IsMessageQueued(147, GBuffer("ticket")));
  queue.DrainQueue(messages);
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_FALSE(queue.IsMessageQueued(145, GBuffer("ticket")));
  RawMapping raw(QueueName(4121, 1));
  EXPECT_EQ(raw.DataWord(4), 8u);
}

TEST_F(ManagerTest, RecordsOfOtherTypesAreSkipped) {
  GIPCQueue queue(OwnSession(), 4122, 1);
  RawMapping raw(QueueName(4122, 1));
  // A record of type 2 with 4 bytes, then one of type 1.
  raw.SetDataWord(8, 2);
  raw.SetDataWord(12, 4);
  raw.SetDataWord(16, 0xDEADBEEF);
  raw.SetDataWord(4, 20);
  ASSERT_TRUE(queue.AppendMessage(1, 145, GBuffer("x")));
  GIPCMessageList messages;
  queue.ReadMessages(messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Text(messages[0].payload), "x");
}

TEST_F(ManagerTest, LargestPayloadThatFits) {
  EXPECT_EQ(GIPCQueue::kMaxPayload, 32740);
  GIPCQueue queue(OwnSession(), 4123, 1);
  EXPECT_FALSE(queue.AppendMessage(1, 145, GBuffer(std::string(32741, 'x').c_str())));
  ASSERT_TRUE(queue.AppendMessage(1, 145, GBuffer(std::string(32740, 'x').c_str())));
  RawMapping raw(QueueName(4123, 1));
  EXPECT_EQ(raw.DataWord(4), 32768u);
  EXPECT_FALSE(queue.AppendMessage(1, 145, GBuffer()));
}

TEST_F(ManagerTest, TooLargeMessageIsRefusedAndTheFlagCleared) {
  CountingManager manager;
  const uint32_t id = manager.GetSessionRegistry()->Register(4124);
  const GBuffer big(std::string(32741, 'x').c_str());
  EXPECT_EQ(ErrorOf([&] { manager.Send(4124, 145, big); }), kIPCMessageTooLargeError);
  EXPECT_TRUE(manager.GetPending().empty());
  EXPECT_FALSE(manager.GetSessionRegistry()->HasMessageFlag(4124, id));
  EXPECT_EQ(manager.pauses, 0);
}

TEST_F(ManagerTest, FullQueueKeepsTheMessagePending) {
  // The queue outlives the manager, whose destruction retries once more.
  std::unique_ptr<GIPCQueue> kept;
  CountingManager manager;
  const uint32_t id = manager.GetSessionRegistry()->Register(4125);
  kept.reset(new GIPCQueue(OwnSession(), 4125, id));
  GIPCQueue& queue = *kept;
  ASSERT_TRUE(queue.AppendMessage(1, 1, GBuffer("filler")));
  const GBuffer big(std::string(32740, 'y').c_str());
  EXPECT_TRUE(manager.Send(4125, 145, big)) << "a message kept for later counts as handed off";
  ASSERT_EQ(manager.GetPending().size(), 1u);
  const GIPCPendingMessage& pending = *manager.GetPending()[0];
  EXPECT_EQ(pending.session, OwnSession());
  EXPECT_EQ(pending.processId, 4125u);
  EXPECT_EQ(pending.queueId, id);
  EXPECT_EQ(pending.kind, 145u);
  EXPECT_TRUE(pending.payload == big);
  EXPECT_TRUE(pending.unique);
  EXPECT_FALSE(manager.GetSessionRegistry()->HasMessageFlag(4125, id));
  EXPECT_EQ(manager.pauses, 0) << "nothing was placed, so nothing was waited for";
  GIPCMessageList messages;
  queue.ReadMessages(messages);
  EXPECT_EQ(messages.size(), 1u);
  // Still full: the retry keeps it.
  manager.RetryPending();
  EXPECT_EQ(manager.GetPending().size(), 1u);
}

TEST_F(ManagerTest, RegisterAndUnregisterEntries) {
  CountingManager manager;
  GIPCRegistry& registry = *manager.GetSessionRegistry();
  const uint32_t a = registry.Register(100);
  const uint32_t b = registry.Register(200);
  const uint32_t c = registry.Register(300);
  RawMapping raw(RegistryName());
  EXPECT_EQ(raw.DataWord(8), 48u);
  const uint32_t expected[] = {100, a, 0, 200, b, 0, 300, c, 0};
  for (uint32_t i = 0; i < 9; ++i)
    EXPECT_EQ(raw.DataWord(12 + 4 * i), expected[i]) << "word " << i;
  EXPECT_TRUE(registry.IsRegistered(200));
  EXPECT_FALSE(registry.IsRegistered(400));

  registry.SetMessageFlag(300, c, true);
  EXPECT_EQ(raw.DataWord(12 + 32), 1u);
  EXPECT_TRUE(registry.HasMessageFlag(300, c));
  EXPECT_FALSE(registry.HasMessageFlag(300, a));
  registry.SetMessageFlag(300, a, true);  // no such entry: nothing changes
  EXPECT_EQ(raw.DataWord(12 + 8), 0u);

  registry.Unregister(100, a);
  EXPECT_EQ(raw.DataWord(8), 36u);
  EXPECT_EQ(raw.DataWord(12), 300u);
  EXPECT_EQ(raw.DataWord(16), c);
  EXPECT_EQ(raw.DataWord(20), 1u) << "the moved entry keeps its flag";
  EXPECT_EQ(raw.DataWord(24), 200u);
  ASSERT_EQ(registry.Registrations().size(), 2u);
  registry.Unregister(999, 1);  // unknown pair: nothing changes
  EXPECT_EQ(raw.DataWord(8), 36u);
}

TEST_F(ManagerTest, DestroyingTheRegistryUnregistersItsEntries) {
  CountingManager keeper;  // keeps the segment alive
  {
    GIPCRegistry registry(false, OwnSession(), true);
    registry.Register(100);
    registry.Register(200);
    EXPECT_TRUE(keeper.GetSessionRegistry()->IsRegistered(100));
  }
  EXPECT_FALSE(keeper.GetSessionRegistry()->IsRegistered(100));
  EXPECT_FALSE(keeper.GetSessionRegistry()->IsRegistered(200));
  RawMapping raw(RegistryName());
  EXPECT_EQ(raw.DataWord(8), 12u);
}

TEST_F(ManagerTest, NewQueueIdDrawsFromTheSeed) {
  CountingManager manager;
  GIPCRegistry& registry = *manager.GetSessionRegistry();
  RawMapping raw(RegistryName());
  raw.SetDataWord(4, 0);
  EXPECT_EQ(registry.NewQueueId(), 16838u);  // the first output of the generator started from 1
  EXPECT_EQ(raw.DataWord(4), 1u);
  // An id in use is passed over: the next output.
  raw.SetDataWord(12, 4126);
  raw.SetDataWord(16, 16838);
  raw.SetDataWord(20, 0);
  raw.SetDataWord(8, 24);
  raw.SetDataWord(4, 0);
  EXPECT_EQ(registry.NewQueueId(), 5758u);
  EXPECT_EQ(raw.DataWord(4), 1u);
}

TEST_F(ManagerTest, DamagedQueuesEndTheWalkWithABoundsError) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // data offset, value
  } rows[] = {
      {"end offset past the data", {{4, 40000}}},
      {"end offset inside the header", {{4, 4}}},
      {"record length that goes back to its own start", {{4, 28}, {8, 1}, {12, 0xFFFFFFF8u}}},
      {"record length past the end offset", {{4, 28}, {8, 1}, {12, 100}}},
      {"record too short for its fields", {{4, 28}, {8, 1}, {12, 4}}},
      {"payload size past its record", {{4, 28}, {8, 1}, {12, 12}, {24, 1}}},
      {"half a record before the end", {{4, 12}, {8, 1}}},
  };
  int n = 0;
  for (const auto& row : rows) {
    const uint32_t pid = 5000 + static_cast<uint32_t>(n++);
    GIPCQueue queue(OwnSession(), pid, 1);
    RawMapping raw(QueueName(pid, 1));
    for (const auto& word : row.words)
      raw.SetDataWord(word.first, word.second);
    GIPCMessageList messages;
    EXPECT_EQ(ErrorOf([&] { queue.IsMessageQueued(145, GBuffer("x")); }), kIPCNotEnoughDataError) << row.name;
    EXPECT_EQ(ErrorOf([&] { queue.ReadMessages(messages); }), kIPCNotEnoughDataError) << row.name;
    EXPECT_EQ(ErrorOf([&] { queue.DrainQueue(messages); }), kIPCNotEnoughDataError) << row.name;
    EXPECT_EQ(ErrorOf([&] { (void)queue.AppendMessageUnique(145, GBuffer("x")); }), kIPCNotEnoughDataError) << row.name;
    const uint32_t end = raw.DataWord(4);
    const uint32_t appendError = end < 8 || end > 32768 ? kIPCNoRoomToWriteError : kIPCNotEnoughDataError;
    EXPECT_EQ(ErrorOf([&] { (void)queue.AppendMessage(1, 145, GBuffer("x")); }), appendError) << row.name;
    EXPECT_EQ(queue.Segment().GetLockDepth(), 0) << row.name;
  }
  // A damaged end offset refuses appends with the write error.
  GIPCQueue queue(OwnSession(), 4999, 1);
  RawMapping raw(QueueName(4999, 1));
  for (uint32_t end : {0u, 7u, 32769u}) {
    raw.SetDataWord(4, end);
    EXPECT_EQ(ErrorOf([&] { (void)queue.AppendMessage(1, 145, GBuffer("x")); }), kIPCNoRoomToWriteError)
        << "end " << end;
  }
}

TEST_F(ManagerTest, AnEndWordInsideARecordRefusesAppends) {
  // One record of 31 bytes (8 to 39); end words that fall inside it.
  for (uint32_t end : {12u, 20u, 28u, 38u}) {
    const uint32_t pid = 5100 + end;
    GIPCQueue queue(OwnSession(), pid, 1);
    ASSERT_TRUE(queue.AppendMessage(7, 145, GBuffer("abc")));
    RawMapping raw(QueueName(pid, 1));
    const std::string record = raw.DataBytes(8, 31);
    raw.SetDataWord(4, end);
    EXPECT_EQ(ErrorOf([&] { (void)queue.AppendMessage(1, 145, GBuffer("xyz")); }), kIPCNotEnoughDataError)
        << "end " << end;
    EXPECT_EQ(raw.DataBytes(8, 31), record) << "end " << end;
    EXPECT_EQ(raw.DataWord(4), end) << "end " << end;
    EXPECT_EQ(queue.Segment().GetLockDepth(), 0) << "end " << end;
  }
}

TEST_F(ManagerTest, DamagedRegistriesEndTheWalkWithABoundsError) {
  CountingManager manager;
  GIPCRegistry& registry = *manager.GetSessionRegistry();
  RawMapping raw(RegistryName());
  for (uint32_t end : {3096u, 0xFFFFFFF4u, 8u, 13u, 0u}) {
    raw.SetDataWord(8, end);
    EXPECT_EQ(ErrorOf([&] { registry.IsRegistered(1); }), kIPCNotEnoughDataError) << "end " << end;
    EXPECT_EQ(ErrorOf([&] { registry.Register(1); }), kIPCNotEnoughDataError) << "end " << end;
    int32_t session = 0;
    GIPCQueueIdList ids;
    EXPECT_EQ(ErrorOf([&] { manager.FindListeners(registry, 1, session, ids); }), kIPCNotEnoughDataError)
        << "end " << end;
  }
  // A full registry: 256 entries end at the data size; one more is refused.
  raw.SetDataWord(8, 3084);
  EXPECT_EQ(ErrorOf([&] { registry.IsRegistered(1); }), 0u);
  EXPECT_EQ(ErrorOf([&] { registry.Register(1); }), kIPCNoRoomToWriteError);
  EXPECT_EQ(raw.DataWord(8), 3084u);
  raw.SetDataWord(8, 12);
}

TEST_F(ManagerTest, PollDrainsFlaggedQueuesAndDispatchesByKind) {
  CountingManager manager;
  Collector jobs;
  manager.AddHandler(145, &jobs);
  manager.StartListening();
  const uint32_t id = manager.GetSessionQueueId();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(manager.GetSessionRegistry()->IsRegistered(Self()));
  GIPCQueue queue(OwnSession(), Self(), id);
  ASSERT_TRUE(queue.AppendMessage(4130, 145, GBuffer("job")));
  ASSERT_TRUE(queue.AppendMessage(4130, 99, GBuffer("unknown kind")));

  manager.Receive(kIdleTimeSignal, GEmptyMessage());
  EXPECT_TRUE(jobs.messages.empty()) << "drained without a raised flag";
  manager.GetSessionRegistry()->SetMessageFlag(Self(), id, true);
  manager.Receive(kIdleTimeSignal, GEmptyMessage());
  ASSERT_EQ(jobs.messages.size(), 1u);
  EXPECT_EQ(jobs.messages[0].sender, 4130u);
  EXPECT_EQ(jobs.messages[0].kind, 145u);
  EXPECT_EQ(Text(jobs.messages[0].payload), "job");
  EXPECT_FALSE(queue.IsMessageQueued(99, GBuffer("unknown kind"))) << "the whole queue was drained";

  manager.RemoveHandler(145, &jobs);
  ASSERT_TRUE(queue.AppendMessage(4130, 145, GBuffer("job")));
  manager.Poll();
  EXPECT_EQ(jobs.messages.size(), 1u);
  manager.StopListening();
  EXPECT_FALSE(manager.GetSessionRegistry()->IsRegistered(Self()));
}

TEST_F(ManagerTest, DestroyingTheManagerUnregisters) {
  CountingManager keeper;
  {
    CountingManager listener;
    listener.StartListening();
    EXPECT_TRUE(keeper.GetSessionRegistry()->IsRegistered(Self()));
  }
  EXPECT_FALSE(keeper.GetSessionRegistry()->IsRegistered(Self()));
}

TEST_F(ManagerTest, PeerStates) {
  CountingManager manager;
  EXPECT_EQ(manager.GetPeerState(Self()), kIPCPeerNotListening);
  manager.StartListening();
  EXPECT_EQ(manager.GetPeerState(Self()), kIPCPeerListening);
  // A registration of an id that no running process has.
  uint32_t gone = 0x7FFFFFF0u;
  while (GetProcessInfo().IsProcessRunning(gone))
    ++gone;
  manager.GetSessionRegistry()->Register(gone);
  EXPECT_EQ(manager.GetPeerState(gone), kIPCPeerNotRunning);
}

TEST_F(ManagerTest, SendToAnUnregisteredProcessDoesNothing) {
  CountingManager manager;
  EXPECT_FALSE(manager.Send(4140, 145, GBuffer("ticket")));
  EXPECT_EQ(manager.pauses, 0);
  EXPECT_TRUE(manager.GetPending().empty());
}

// Sessions of a made-up machine: this process in session 5, another
// session 77, and the global namespace; names in the caller's namespace so
// that every user may create them.
class FakeSessions : public GSessionInfo {
 public:
  int32_t GetSessionId() override { return 5; }
  void GetSessionIds(GSessionIdList& ids) override { ids = {-1, 5, 77, 78}; }
  void GetNamespace(GString& out, int32_t session) override {
    out = GString(session < 0 ? "Local\\G" : ("Local\\S" + std::to_string(session)).c_str());
  }
};

class CrossSessionTest : public ManagerTest {
 protected:
  void SetUp() override { GSetSessionInfoForTesting(new FakeSessions); }
  void TearDown() override { GSetSessionInfoForTesting(nullptr); }
};

TEST_F(CrossSessionTest, FindListenersSearchesTheSessionsInOrder) {
  CountingManager manager;
  ASSERT_TRUE(manager.RegistryNamesDiffer());
  ASSERT_NE(manager.GetGlobalRegistry(), nullptr);
  EXPECT_EQ(Text(manager.GetSessionRegistry()->GetNamespace()), "Local\\S5");
  EXPECT_EQ(Text(manager.GetGlobalRegistry()->GetNamespace()), "Local\\G");

  int32_t session = 0;
  GIPCQueueIdList ids;
  EXPECT_FALSE(manager.FindListeners(*manager.GetSessionRegistry(), Self(), session, ids));

  // Session 78 has a registry with this process; 77 has none and is skipped.
  GIPCRegistry other(false, 78, true);
  const uint32_t id = other.Register(Self());
  ASSERT_TRUE(manager.FindListeners(*manager.GetSessionRegistry(), Self(), session, ids));
  EXPECT_EQ(session, 78);
  EXPECT_EQ(ids, GIPCQueueIdList{id});
  // Listed in another session only, and not in the global registry: the
  // peer is not reachable from here.
  EXPECT_EQ(manager.GetPeerState(Self()), kIPCPeerNotListening);

  // Found in this session as well: the own session comes first.
  const uint32_t own = manager.GetSessionRegistry()->Register(Self());
  ASSERT_TRUE(manager.FindListeners(*manager.GetSessionRegistry(), Self(), session, ids));
  EXPECT_EQ(session, 5);
  EXPECT_EQ(ids, GIPCQueueIdList{own});
  EXPECT_EQ(manager.GetPeerState(Self()), kIPCPeerListening);
}

}  // namespace

// A system that does not tell the session (as Wine's terminal services do):
// the session is -1, the session registry lies in the global namespace, and
// listeners registered there are found.
class UnknownSession : public GSessionInfo {
 public:
  int32_t GetSessionId() override { return -1; }
  void GetSessionIds(GSessionIdList& ids) override { ids = {-1}; }
  void GetNamespace(GString& out, int32_t session) override {
    out = GString(session < 0 ? "Local\\G" : ("Local\\S" + std::to_string(session)).c_str());
  }
};

TEST_F(ManagerTest, ListenersAreFoundWhenTheSessionIsUnknown) {
  GSetSessionInfoForTesting(new UnknownSession);
  {
    CountingManager manager;
    EXPECT_FALSE(manager.RegistryNamesDiffer());
    EXPECT_EQ(manager.GetGlobalRegistry(), nullptr);
    EXPECT_EQ(Text(manager.GetSessionRegistry()->GetNamespace()), "Local\\G");
    manager.StartListening();
    int32_t session = 0;
    GIPCQueueIdList ids;
    ASSERT_TRUE(manager.FindListeners(*manager.GetSessionRegistry(), Self(), session, ids));
    EXPECT_EQ(session, -1);
    EXPECT_EQ(ids, GIPCQueueIdList{manager.GetSessionQueueId()});
    EXPECT_EQ(manager.GetPeerState(Self()), kIPCPeerListening);
  }
  GSetSessionInfoForTesting(nullptr);
}
