#pragma once
// A small in-process host for the shell's tests: the suites the start-up,
// shut-down and menu command use, recording every call, keeping count of
// what is held, and failing on request. (The full stand-in, tools/host-sim,
// loads the real library; these tests link the shell directly and also run
// under Wine.) One FakeHost exists at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/HostInterface.h"

namespace hosttest {

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Messages go to `entry` (a loaded library's PluginMain) instead of the
  // shell linked into the test; null goes back to the shell.
  using Entry = HostErr (*)(const char* caller, const char* selector, void* message);
  void SetEntry(Entry entry) { entry_ = entry; }

  // Messages through the shell's dispatch, as PluginMain receives them.
  HostErr Send(const char* caller, const char* selector);
  HostErr SendMenu(const char* caller, const char* selector, HostMenuItemHandle item);
  HostErr Startup() { return Send(kHostCallerInterface, kHostSelectorStartup); }
  HostErr Shutdown() { return Send(kHostCallerInterface, kHostSelectorShutdown); }
  // Chooses the last menu item; a dialog it opens is cancelled (dialogsShown).
  HostErr ChooseLastItem();
  int dialogsShown = 0;

  HostPluginRef PluginRef() { return reinterpret_cast<HostPluginRef>(&pluginRecord_); }

  // --- Configuration ---
  std::set<std::string> refusedSuites;
  // "suite:slot" -> the code the operation returns without doing anything.
  std::map<std::string, HostErr> failures;
  bool documentOpen = false;
  int16_t rulerUnit = kHostRulerPoints;
  HostPlatformWindow window = reinterpret_cast<HostPlatformWindow>(static_cast<uintptr_t>(0x5150));
  // The current document's native path ('DOC?' when empty).
  std::string documentPath;
  // Plays an action event with its parameters (key -> value as text: "i:3",
  // "s:text", "b:1", "u:text"); answers 0 without doing anything by default.
  std::function<HostErr(const std::string& event, const std::map<std::string, std::string>& parameters)> play;

  // --- Observations ---
  struct Item {
    HostMenuItemHandle handle = nullptr;
    std::string name;
    std::string group;
    std::string text;
    int32_t options = -1;
    std::vector<int32_t> update;  // action and the six masks, once set
    uint16_t key = 0;
    int16_t modifiers = 0;
  };
  // Every suite call as "suite:slot", acquisitions as "+name" and releases
  // as "-name", in order.
  std::vector<std::string> calls;
  std::map<std::string, int> held;  // suite name -> acquisitions not given back
  std::vector<Item> items;
  std::set<uintptr_t> accesses;   // access handles not released
  std::map<uintptr_t, std::string> strings;  // Unicode strings not disposed
  std::map<uintptr_t, std::string> paths;    // file paths not disposed
  std::set<void*> blocks;                    // memory blocks not freed
  std::map<uintptr_t, std::map<std::string, std::string>> parameterBlocks;  // not disposed
  std::vector<std::string> played;           // events, in order
  int unexpectedCalls = 0;        // calls of slots the plug-in should not use

  // Calls recorded since the last ClearCalls, and whether any was made.
  void ClearCalls() { calls.clear(); }
  int HeldSuites() const;
  bool Called(const std::string& call) const;

  // --- Used by the suites ---
  static FakeHost& Current();
  bool Fails(const char* suite, int slot, HostErr& code);
  uintptr_t NewHandle() { return next_ += 0x10; }

 private:
  Entry entry_ = nullptr;
  char pluginRecord_ = 0;
  uintptr_t next_ = 0x7000;
};

}  // namespace hosttest
