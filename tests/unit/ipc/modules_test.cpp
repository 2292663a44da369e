// The IPC modules: the identifier table, the counted starts and stops, the
// process-wide manager and the module texts.
#include <gtest/gtest.h>

#include "ipc/GIPCIdentifiers.h"
#include "ipc/GIPMutex.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "tests/unit/ipc/IPCTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "text/GStringTables.h"

namespace {

using namespace ipctest;

TEST(IPCIdentifiers, Table) {
  const struct {
    uint32_t number;
    const char* text;
  } rows[] = {{1, "P"},      {2, "G"},          {3, "M"}, {101, "MQ"}, {102, "PS"},
              {201, "GIPC"}, {202, "GIPCTest"}, {0, ""},  {4, ""},     {203, ""}};
  for (const auto& row : rows)
    EXPECT_EQ(Text(GetIPCIdentifier(row.number)), row.text) << "identifier " << row.number;
}

TEST(IPCModules, CountedStartsAndTheProcessWideManager) {
  EXPECT_EQ(GetIPCManager(), nullptr);
  GStartIPCManagerModule();
  GPPIPCManager* manager = GetIPCManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(GIPCModuleStartCount(), 1u);
  EXPECT_FALSE(manager->GetSessionRegistry()->IsTestMode()) << "the process-wide manager uses the normal names";
  EXPECT_EQ(GetString(30050000).ToUTF8(), "Could not create the semaphore (common resources lock)");
  EXPECT_EQ(GetString(30050003).ToUTF8(), "Named semaphore already exist but could not unlink");
  EXPECT_EQ(GetString(30050004).ToUTF8(), "Launch");
  EXPECT_EQ(GetString(30050008).ToUTF8(), "Reset");

  GStartIPCManagerModule();
  GStopIPCManagerModule();
  EXPECT_EQ(GetIPCManager(), manager) << "only the last stop destroys the manager";
  GStopIPCManagerModule();
  EXPECT_EQ(GetIPCManager(), nullptr);
  EXPECT_EQ(GIPCModuleStartCount(), 0u);
  EXPECT_EQ(GIPCManagerModuleStartCount(), 0u);
  GStopIPCManagerModule();  // unmatched: clamped
  EXPECT_EQ(GIPCManagerModuleStartCount(), 0u);
}

// The registry's mutex ("Global\QvnShLGIPC_PP", shared by every user) held
// by a process that does not let go: the start-up of the manager module
// goes on without IPC instead of hanging, the manager is missing while the
// mutex stays held, and comes as soon as it is free again.
TEST(IPCModules, StartGoesOnWhileTheRegistrysMutexIsHeld) {
  const std::string folder = gfwtest::MakeTempFolder("registry-holder");
  gfwtest::ChildProcess holder;
  ASSERT_TRUE(SpawnChild(holder, "holder", folder, {{kBaseVariable, "GIPC_PP"}}));
  ASSERT_TRUE(WaitForFile(InFolder(folder, "ready"), 20000)) << "the holder did not take the mutex";
  const uint32_t previous = SetIPMutexWaitBoundForTesting(300);

  ASSERT_NO_THROW(GStartIPCManagerModule());
  EXPECT_EQ(GIPCManagerModuleStartCount(), 1u) << "the start counts";
  EXPECT_EQ(GetIPCManager(), nullptr) << "a manager without its registry";
  holder.Kill();
  GPPIPCManager* manager = GetIPCManager();
  EXPECT_NE(manager, nullptr) << "the manager is made once the registry can be reached";
  EXPECT_EQ(GetIPCManager(), manager);
  SetIPMutexWaitBoundForTesting(previous);
  GStopIPCManagerModule();
  EXPECT_EQ(GetIPCManager(), nullptr);
  EXPECT_EQ(GIPCManagerModuleStartCount(), 0u);
}

}  // namespace
