#pragma once
// Shared by the IPC tests: raw views of named mappings (read and written
// with the Win32 calls directly, so that the bytes in shared memory are
// checked without the code under test), unique base names, and the child
// processes that play listeners, mutex holders and other users.
//
// Children are second copies of this program running the test
// "IPCChild.Run" with a role in the environment. They share the parent's
// named-object namespace (the test main gives every run a private one).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "text/GBuffer.h"

namespace ipctest {

// A view of a named mapping, opened (or created, with default security)
// with the system calls alone.
class RawMapping {
 public:
  // Opens the mapping; IsOpen() tells whether that worked.
  explicit RawMapping(const std::string& fullName);
  // Creates a mapping of `totalSize` bytes (not existing before).
  RawMapping(const std::string& fullName, uint32_t totalSize);
  ~RawMapping();
  RawMapping(const RawMapping&) = delete;
  RawMapping& operator=(const RawMapping&) = delete;

  bool IsOpen() const { return view_ != nullptr; }
  uint32_t LastError() const { return error_; }
  uint8_t* Bytes() const { return view_; }
  // Little-endian words at mapping offsets (not data-area offsets).
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  // Data-area words (mapping offset + 4).
  uint32_t DataWord(uint32_t offset) const { return Word(offset + 4); }
  void SetDataWord(uint32_t offset, uint32_t value) { SetWord(offset + 4, value); }
  std::string DataBytes(uint32_t offset, uint32_t count) const;

 private:
  void* handle_ = nullptr;
  uint8_t* view_ = nullptr;
  uint32_t error_ = 0;
};

// This process's session namespace ("Session\N\" or empty) and the global one.
std::string SessionNamespace();
std::string GlobalNamespace();
GBuffer Bytes(const std::string& text);
std::string Text(const GBuffer& bytes);
// "T<pid>x<n>": a base name no other test uses, also when several test
// programs share the machine's namespace (under Windows).
std::string UniqueBaseName();

// Full mapping names of the registry (test mode) and of a queue.
std::string RegistryMappingName(const std::string& nameSpace);
std::string QueueMappingName(const std::string& nameSpace, uint32_t processId, uint32_t queueId);

// FNV-1a of the bytes: children log received payloads by size and hash.
uint32_t Fnv1a(const GBuffer& bytes);

// Files the children and the parent exchange through a folder.
std::string InFolder(const std::string& folder, const std::string& name);
bool FileExists(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
// Waits until the file exists (true) or the time is up.
bool WaitForFile(const std::string& path, int timeoutMs);

// Environment of the child roles.
extern const char kRoleVariable[];
extern const char kFolderVariable[];
extern const char kNamespaceVariable[];
extern const char kModeVariable[];
extern const char kBaseVariable[];
extern const char kSegmentVariable[];

// Starts a child with the role, the exchange folder and the extra variables.
bool SpawnChild(gfwtest::ChildProcess& child, const std::string& role, const std::string& folder,
                const gfwtest::ChildProcess::Environment& extra = {});

// A listener child: registered in test mode, with its process and queue id
// read from the file it writes when ready.
struct ListenerChild {
  gfwtest::ChildProcess process;
  uint32_t processId = 0;
  uint32_t sessionQueueId = 0;
  uint32_t globalQueueId = 0;  // 0 without a global registry
  std::string folder;

  // mode: "drain" (polls every 20 ms), "never" (never drains), "wait-go"
  // (drains once when the file "go" appears, then polls).
  bool Start(const std::string& mode);
  // The (kind, size, hash) of each message it received, in order.
  std::vector<std::string> Received() const;
};

// The queue in which a sender of this process puts the listener's messages.
// "Session\0\" names the global objects, so when the machine's sessions
// include 0 (a Windows 10 desktop: services in 0, the user in another one)
// and the listener is registered in the global registry, the lookup, which
// walks the sessions in order, meets that registration first under session
// 0's name and routes through the global namespace with the global queue id:
// the listener's global queue. Otherwise its session queue.
struct DeliveryQueue {
  int32_t session;  // -1: the global namespace
  uint32_t queueId;
  std::string mappingName;
};
DeliveryQueue DeliveryQueueOf(const ListenerChild& listener);

// A sender child: sends `count` messages of kind 145 with the payloads
// SenderPayload(seed, 0..count-1) to the listener process, one per round:
// round n starts when the file "go<n>" appears in its folder, waits a random
// 0 to `maxGapMs` (drawn from `seed`), sends, and ends with the file
// "done<n>" holding Send's result ("1" or "0").
bool StartSender(gfwtest::ChildProcess& child, const std::string& folder, uint32_t listener, uint32_t seed,
                 int count, int maxGapMs);
GBuffer SenderPayload(uint32_t seed, int index);

// The log line a listener writes for a message.
std::string LogLine(uint32_t kind, const GBuffer& payload);

#ifndef _WIN32
// Runs this program as another user with the role; returns its exit code
// (-1 when it could not be started). Only root may do that.
int RunChildAsUser(uint32_t uid, uint32_t gid, const std::string& role, const std::string& folder,
                   const gfwtest::ChildProcess::Environment& extra);
// The user and group of "nobody" when this process runs as root.
bool OtherUserAvailable(uint32_t& uid, uint32_t& gid);
#endif

}  // namespace ipctest
