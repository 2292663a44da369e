#pragma once
// Shared pieces of the named-object, process and session tests: a closing
// holder for handles that are null when absent, names that no other test
// run meets, and the plumbing for child processes that act on the parent's
// objects.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/PWin32Api.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/platform/PlatformTestSupport.h"

namespace platformtest {

// Tells a child which run's objects it works on.
constexpr const char* kParentRunVariable = "GFW_TEST_OBJECTS_PARENT";
constexpr const char* kParentNamespaceVariable = "GFW_TEST_OBJECTS_NAMESPACE";

class KernelHandle {
 public:
  explicit KernelHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~KernelHandle() { Close(); }
  KernelHandle(KernelHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(HANDLE handle = nullptr) {
    Close();
    handle_ = handle;
  }

 private:
  void Close() {
    if (handle_ != nullptr)
      CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_;
};

inline unsigned long OwnProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

// The run that owns the objects: this process, or the parent of a child.
inline std::string RunTag() {
  const char* parent = std::getenv(kParentRunVariable);
  return parent != nullptr ? parent : std::to_string(OwnProcessId());
}

// A name no other test or run uses (Wine's namespace is shared by every
// program of a prefix).
inline std::string UniqueName(const std::string& hint) {
  static std::atomic<unsigned> counter{0};
  return "gfwtest-" + RunTag() + "-" + hint + "-" + std::to_string(counter++);
}

// What a child needs to meet this run's objects, plus its own variables.
inline gfwtest::ChildProcess::Environment ChildEnvironment(gfwtest::ChildProcess::Environment extra) {
  const char* space = std::getenv("GFW_OBJECT_NAMESPACE");
  extra.emplace_back(kParentRunVariable, std::to_string(OwnProcessId()));
  extra.emplace_back(kParentNamespaceVariable, space != nullptr ? space : "");
  return extra;
}

// A variable's value, copied (changing the environment may move the
// strings getenv points to), empty when unset.
inline std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : std::string();
}

// In a child: true when started by one of the tests (then the parent's
// namespace is adopted), false when run on its own. Read the child's other
// variables after this call.
inline bool JoinParentRun() {
  const char* parent = std::getenv(kParentRunVariable);
  if (parent == nullptr)
    return false;
  const char* space = std::getenv(kParentNamespaceVariable);
  gfwtest::SetEnv("GFW_OBJECT_NAMESPACE", space != nullptr ? space : "");
  return true;
}

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 30000) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!condition()) {
    if (GetTickCount64() >= end)
      return false;
    Sleep(10);
  }
  return true;
}

inline bool MappingExists(const std::string& name) {
  HANDLE handle = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (handle == nullptr)
    return false;
  CloseHandle(handle);
  return true;
}

inline bool MutexExists(const std::string& name) {
  HANDLE handle = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (handle == nullptr)
    return false;
  CloseHandle(handle);
  return true;
}

// The terminal session of this process.
inline DWORD OwnSession() {
  DWORD session = kPoison;
  EXPECT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session)) << "error " << GetLastError();
  return session;
}

// True when the list of sessions (WTSEnumerateSessionsA) holds the session;
// `count`, when given, receives the number of sessions listed. A list that
// cannot be taken fails the calling test.
inline bool SessionListed(DWORD id, DWORD* count = nullptr) {
  PWTS_SESSION_INFOA sessions = nullptr;
  DWORD listed = 0;
  if (count != nullptr)
    *count = 0;
  if (!WTSEnumerateSessionsA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &listed)) {
    ADD_FAILURE() << "WTSEnumerateSessionsA: error " << GetLastError();
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < listed; ++i)
    found = found || sessions[i].SessionId == id;
  WTSFreeMemory(sessions);
  if (count != nullptr)
    *count = listed;
  return found;
}

// Keeps a child alive until it is killed; gives up after two minutes so
// that no orphan stays behind.
inline void StayUntilKilled() {
  for (int i = 0; i < 1200; ++i)
    Sleep(100);
}

}  // namespace platformtest
