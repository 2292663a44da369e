// Finding peers across users: the all-users process lookup that the hand-off
// uses leaves out the processes the caller may not open. A process of
// another user ("nobody", started by root) looks for processes named like
// this program and must see itself but not this process.
#include <gtest/gtest.h>

#include <string>

#include "connector/system/GProcessInfo.h"
#include "platform/PWin32Api.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

#ifndef _WIN32
TEST(PeerLookup, ProcessesOfAnotherUserAreNotSeen) {
  uint32_t uid = 0, gid = 0;
  if (!OtherUserAvailable(uid, gid))
    GTEST_SKIP() << "needs root and a user \"nobody\" to run a process of another user";
  // This process sees itself by its name, so the lookup itself works here.
  GString path;
  ASSERT_TRUE(GetProcessInfo().GetExecutablePath(path));
  GProcessIdList ids;
  GetProcessInfo().FindProcessesByName(GetLastPathComponent(path), ids, false);
  ASSERT_NE(std::find(ids.begin(), ids.end(), GetCurrentProcessId()), ids.end());
  EXPECT_EQ(RunChildAsUser(uid, gid, "lookup", "/tmp", {{kBaseVariable, std::to_string(GetCurrentProcessId())}}), 0);
}
#endif

}  // namespace
