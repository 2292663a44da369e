// The IPC layer on a machine with the sessions of a Windows 10 desktop:
// services in session 0, the user in a session of its own. The manager then
// keeps a session registry and a global one; "Session\0\" names the global
// objects, which the lookup meets first.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "connector/system/GSessionInfo.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

class DesktopSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GSetSessionInfoForTesting(new PWinDesktopSessionInfo);
    if (GetSessionInfo().GetSessionId() <= 0)
      GTEST_SKIP() << "this process runs in session " << GetSessionInfo().GetSessionId();
  }
  void TearDown() override { GSetSessionInfoForTesting(nullptr); }

  // Whether this user may create mappings in the global namespace (Windows:
  // SeCreateGlobalPrivilege; the Linux layer: root).
  static bool MayCreateGlobalMappings() {
    RawMapping probe("Global\\" + UniqueBaseName(), 4096);
    return probe.IsOpen();
  }
  static std::string OwnNamespace() { return "Session\\" + std::to_string(GetSessionInfo().GetSessionId()) + "\\"; }
};

TEST_F(DesktopSessionsTest, TheGlobalRegistryIsMadeBesideTheSessionRegistry) {
  if (!MayCreateGlobalMappings())
    GTEST_SKIP() << "this user may not create global mappings";
  GPPIPCManager manager(true);
  EXPECT_TRUE(manager.RegistryNamesDiffer());
  ASSERT_NE(manager.GetGlobalRegistry(), nullptr);
  EXPECT_TRUE(manager.GetGlobalRegistry()->WasCreated());
  EXPECT_EQ(Text(manager.GetGlobalRegistry()->GetNamespace()), "Global\\");
  EXPECT_EQ(Text(manager.GetSessionRegistry()->GetNamespace()), OwnNamespace());

  manager.StartListening();
  ASSERT_NE(manager.GetSessionQueueId(), 0u);
  ASSERT_NE(manager.GetGlobalQueueId(), 0u);
  // One entry in each registry: this process with the queue id of that registry.
  for (const auto& row : {std::make_pair(std::string("Global\\"), manager.GetGlobalQueueId()),
                          std::make_pair(OwnNamespace(), manager.GetSessionQueueId())}) {
    RawMapping raw(RegistryMappingName(row.first));
    ASSERT_TRUE(raw.IsOpen()) << row.first << ": " << raw.LastError();
    EXPECT_EQ(raw.DataWord(0), 1u) << row.first;
    EXPECT_EQ(raw.DataWord(8), 24u) << row.first;
    EXPECT_EQ(raw.DataWord(12), GetCurrentProcessId()) << row.first;
    EXPECT_EQ(raw.DataWord(16), row.second) << row.first;
  }
}

// "Session\0\" is the global namespace: the lookup, which walks sessions 0
// and then the own one, finds a listener registered in both registries
// through session 0 with its global queue id, and the message travels
// through the global namespace into the listener's global queue. The
// delivery works, but by that coincidence, not by the session registry.
TEST_F(DesktopSessionsTest, SessionZeroFindsTheGlobalRegistration) {
  if (!MayCreateGlobalMappings())
    GTEST_SKIP() << "this user may not create global mappings";
  GPPIPCManager sender(true);
  ASSERT_NE(sender.GetGlobalRegistry(), nullptr);
  // Which queue gets the message can only be told with two different queue
  // ids, and each registry draws its ids from a seed of its own: the
  // creation's clock() value, raised by every draw. Two registries made
  // within one clock tick (Windows counts milliseconds) start alike and hand
  // out the same ids, which the protocol allows: the queues' names differ by
  // namespace. Different seeds make the listener's first draws differ: 16838
  // from seed 0 and 908 from seed 1, the generator's outputs for 1 and 2.
  for (const auto& seed : {std::make_pair(OwnNamespace(), 0u), std::make_pair(std::string("Global\\"), 1u)}) {
    RawMapping raw(RegistryMappingName(seed.first));
    ASSERT_TRUE(raw.IsOpen()) << seed.first << ": " << raw.LastError();
    raw.SetDataWord(4, seed.second);
  }
  ListenerChild listener;
  ASSERT_TRUE(listener.Start("never"));
  ASSERT_NE(listener.globalQueueId, 0u);
  ASSERT_NE(listener.globalQueueId, listener.sessionQueueId);

  int32_t session = 77;
  GIPCQueueIdList ids;
  ASSERT_TRUE(sender.FindListeners(*sender.GetSessionRegistry(), listener.processId, session, ids));
  EXPECT_EQ(session, 0);
  EXPECT_EQ(ids, GIPCQueueIdList{listener.globalQueueId});
  EXPECT_EQ(sender.GetPeerState(listener.processId), kIPCPeerListening);

  sender.Send(listener.processId, 145, GBuffer("via session 0"));
  RawMapping global(QueueMappingName("Global\\", listener.processId, listener.globalQueueId));
  ASSERT_TRUE(global.IsOpen()) << global.LastError();
  EXPECT_EQ(global.DataWord(4), 8u + 20u + 13u);
  EXPECT_EQ(global.DataBytes(28, 13), "via session 0");
  RawMapping own(QueueMappingName(OwnNamespace(), listener.processId, listener.sessionQueueId));
  ASSERT_TRUE(own.IsOpen()) << own.LastError();
  EXPECT_EQ(own.DataWord(4), 8u) << "the session queue got a record";
}

// What a standard user meets when the global registry belongs to someone it
// may not open: the manager works with its session registry alone, and a
// listener in the same session still gets its messages.
TEST_F(DesktopSessionsTest, GlobalRegistryHeldByAnotherWithAnEmptyDacl) {
  const std::string folder = gfwtest::MakeTempFolder("emptydacl");
  gfwtest::ChildProcess holder;
  ASSERT_TRUE(SpawnChild(holder, "empty-dacl-holder", folder, {{kSegmentVariable, RegistryMappingName("Global\\")}}));
  ASSERT_TRUE(WaitForFile(InFolder(folder, "ready"), 20000));
  const std::string state = ReadTextFile(InFolder(folder, "ready"));
  if (state != "held\n")
    GTEST_SKIP() << "the global registry could not be taken: " << state;

  GPPIPCManager sender(true);
  EXPECT_TRUE(sender.RegistryNamesDiffer());
  EXPECT_EQ(sender.GetGlobalRegistry(), nullptr);
  ListenerChild listener;
  ASSERT_TRUE(listener.Start("drain"));
  EXPECT_EQ(listener.globalQueueId, 0u);
  EXPECT_EQ(sender.GetPeerState(listener.processId), kIPCPeerListening);
  const GBuffer ticket("session only");
  sender.Send(listener.processId, 145, ticket);
  EXPECT_EQ(listener.Received(), std::vector<std::string>{LogLine(145, ticket)});
  // Polling tries the global registry again and goes on without it.
  sender.StartListening();
  EXPECT_NO_THROW(sender.Poll());
  EXPECT_EQ(sender.GetGlobalQueueId(), 0u);
}

}  // namespace
