#pragma once
// The Windows session of this process, the sessions of the machine and the
// object-name prefix of each: the IPC layer keeps its registries and queues
// in "Session\N\" (one session) and "Global\" (every session). On the NT 5.x
// generation without the 5.2 server edition (version codes 3003 to 3007)
// the framework uses no sessions: the session is -1 and every prefix is
// empty.
//
// GSessionInfo is the interface, PWinSessionInfo its Win32 implementation;
// GetSessionInfo gives the one object of the process, made on first use and
// kept until the process ends. Nothing here throws.
#include <cstdint>
#include <vector>

#include "text/GString.h"

using GSessionIdList = std::vector<int32_t>;

class GSessionInfo {
 public:
  virtual ~GSessionInfo();
  // This process's session; -1 when unknown or unused.
  virtual int32_t GetSessionId() = 0;
  // Clears `ids` and lists -1 (the global namespace) first, then the
  // sessions the system reports, in its order.
  virtual void GetSessionIds(GSessionIdList& ids) = 0;
  // The object-name prefix of a session: "Session\N\" for N >= 0, "Global\"
  // for a negative session, empty on the systems without sessions.
  virtual void GetNamespace(GString& out, int32_t session) = 0;
};

class PWinSessionInfo : public GSessionInfo {
 public:
  // Asks the system for the current session (unless the version code says
  // the system has none).
  PWinSessionInfo();
  ~PWinSessionInfo() override;

  int32_t GetSessionId() override { return sessionId_; }
  void GetSessionIds(GSessionIdList& ids) override;
  void GetNamespace(GString& out, int32_t session) override;

 private:
  int32_t sessionId_;
};

// Sessions as a Windows 10 desktop reports them, for test runs on systems
// whose terminal services answer nothing (Wine gives no session number and
// lists no sessions, so the two-registry mode of the IPC layer would never
// run there): the own session is ProcessIdToSessionId's, the sessions are
// 0 (the services' session) and the own one. GetSessionInfo makes this
// object instead of a PWinSessionInfo when the environment variable
// GFW_SESSIONS is "desktop" at its first use; nothing else reads it.
class PWinDesktopSessionInfo : public GSessionInfo {
 public:
  PWinDesktopSessionInfo();

  int32_t GetSessionId() override { return sessionId_; }
  void GetSessionIds(GSessionIdList& ids) override;
  void GetNamespace(GString& out, int32_t session) override;

 private:
  int32_t sessionId_;
};

GSessionInfo& GetSessionInfo();
// Test hook: replaces the process's object (owned; null: a PWinSessionInfo
// made on next use).
void GSetSessionInfoForTesting(GSessionInfo* info);

// The prefix rule of GetNamespace for a given version code.
GString GSessionNamespaceFor(int32_t versionCode, int32_t session);
