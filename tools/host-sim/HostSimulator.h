#pragma once
// The host stand-in: loads one plug-in library as the drawing host does and
// plays the host's part of the plug-in interface (host/HostInterface.h). It
// keeps what the suites hand out (menu items, documents, Unicode strings,
// file paths, memory blocks, action parameter blocks, played events), offers
// its main window through the context suite and the platform's window
// table, and answers '!IMP' from every slot the plug-in is not known to call
// and '!Acq' for a suite or version it does not have.
//
// The commands of a script (main.cpp) map onto the public functions; each
// returns an exit status (kExitOk or the reason the run stops). Only one
// simulator exists at a time: the suites are plain functions and find it
// through a process-wide pointer.
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/HostInterface.h"
#include "tools/host-sim/HostWindow.h"
#include "tools/host-sim/DialogUser.h"
#include "tools/host-sim/PluginLibrary.h"
#include "tools/host-sim/SvgDocument.h"

namespace hostsim {

enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 2,          // a bad option or command
  kExitCannotLoad = 3,     // the library cannot be read or loaded, or lacks its entry point
  kExitBadPiPL = 4,        // the library carries no PiPL, or one this host cannot run
  kExitStartupFailed = 5,  // "Startup" returned an error; the plug-in is unloaded
  kExitCommandFailed = 6,  // a command could not be carried out (a document, a menu item)
};

struct Options {
  bool verbose = false;
  // Suites whose acquisition is refused with '!Acq': "name" (every version)
  // or "name:version".
  std::set<std::string> refusedSuites;
  // (suite name, slot) -> the code the operation returns without doing
  // anything.
  std::map<std::pair<std::string, int>, HostErr> failures;
  // Every "adobe_saveDocumentAs" is stopped by the user part-way ('STOP'),
  // or fails part-way with this code.
  bool cancelSave = false;
  HostErr failSave = 0;
  // A person uses the plug-in's dialogs on the display; otherwise queued
  // user steps play them and a dialog without steps is cancelled.
  bool interactive = false;
};

// 'DOC?' for a code of four printable characters, else the decimal number.
std::string HostErrText(HostErr code);
// A code written as four characters ("PARM") or a decimal number.
bool ParseHostErr(const std::string& text, HostErr& code);

class HostSimulator {
 public:
  HostSimulator(const Options& options, std::ostream& out, std::ostream& err);
  ~HostSimulator();
  HostSimulator(const HostSimulator&) = delete;
  HostSimulator& operator=(const HostSimulator&) = delete;

  int Load(const std::string& file);
  // Reports what the plug-in left behind, then unloads it.
  int Unload();
  // After a failed command: unloads without reporting what the plug-in
  // holds (it was never asked to give it back) and says so.
  void StopAfterFailure();
  bool IsStarted() const { return startups_ > shutdowns_; }
  int Startup();
  int Shutdown();
  int Open(const std::string& file, const std::string& rulerUnit);
  int Close();
  // Chooses the item; the plug-in's dialog is played by the queued user
  // steps (or by a person with --interactive).
  int Choose(const std::string& itemName);
  // Queues a step of the user of the next dialog (DialogUser.h).
  int QueueUserStep(const std::vector<std::string>& step);
  // A raw message; item is a menu item's name, "none" or "unknown" (a
  // handle this host never gave out).
  int Send(const std::string& caller, const std::string& selector, const std::string& item);
  int PrintMenu();
  int PrintStatus();
  int PrintEvents();
  // A second copy of the loaded plug-in library (SecondPlugin.cpp): "load",
  // "startup", "shutdown", "unload".
  int Second(const std::string& action);
  // Plays an event as if the plug-in had: "play EVENT KEY=TYPE:VALUE...".
  int Play(const std::string& event, const std::vector<std::string>& parameters);
  // The plug-in's scripted export (a test build's PluginRunScriptedExport):
  // the menu command with the Connector, an optional page range and the
  // package flag (-1 keep, 0, 1) chosen in the dialog's place. Runs also when
  // the menu item is disabled, so that the plug-in's own checks are reached.
  // Prints every alert; an alert fails the command.
  int ScriptedExport(const std::string& connector, const std::string* pageRange, int includePackage);

  // --- State kept for the suites (HostSuites.cpp) ---

  struct MenuItem {
    uintptr_t handle = 0;
    std::string name;
    std::string group;
    std::string text;  // UTF-8
    int32_t options = 0;
    bool automatic = false;
    int32_t action = 0;
    int32_t masks[6] = {};  // required and refused, for condition groups 1 to 3
    uint16_t key = 0;
    int16_t modifiers = 0;
  };

  struct ParamValue {
    enum Kind { kInteger, kString, kBoolean, kUnicodeString } kind = kInteger;
    int32_t integer = 0;
    bool boolean = false;
    std::string text;  // kString as given, kUnicodeString as UTF-8
  };
  // Parameters in the order they were first set; setting a key again
  // replaces its value.
  using ParamList = std::vector<std::pair<uint32_t, ParamValue>>;

  struct PlayedEvent {
    std::string name;
    int32_t dialogStatus = 0;
    ParamList parameters;
    HostErr result = 0;
  };

  struct SuiteEntry {
    const char* name;
    int32_t version;
    const void* table;
    int acquisitions = 0;
  };

  void Trace(const std::string& line);
  void Warn(const std::string& line);
  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }
  const Options& GetOptions() const { return options_; }
  // The code an injected failure gives the operation; false when none.
  bool InjectedFailure(const char* suite, int slot, HostErr& code) const;
  bool IsRefused(const char* suite, int32_t version) const;

  HostPluginRef PluginRef() { return reinterpret_cast<HostPluginRef>(&pluginRecord_); }
  uintptr_t NewHandle() { return nextHandle_ += 0x10; }
  // Which object a handle names ("string#2"), for traces.
  std::string Describe(uintptr_t handle) const;

  // The condition groups' current states: group 3 bit 64 while a document
  // is open.
  bool IsEnabled(const MenuItem& item) const;
  std::string WhyDisabled(const MenuItem& item) const;

  const SvgDocument* CurrentDocument() const { return documents_.empty() ? nullptr : &documents_.back(); }
  void* MainWindow() const { return hostWindow_.Handle(); }

  std::vector<SuiteEntry> suites;
  std::vector<MenuItem> menuItems;
  std::map<uintptr_t, int> accesses;  // access handle -> serial number
  std::map<uintptr_t, std::string> unicodeStrings;
  std::map<uintptr_t, std::string> filePaths;  // native text, UTF-8
  std::map<void*, size_t> blocks;
  std::map<uintptr_t, ParamList> paramBlocks;
  std::vector<PlayedEvent> events;
  std::map<uintptr_t, std::string> names;  // handle -> "kind#n"
  std::map<std::string, int> serials;      // kind -> last n

  // Registers a handle under a kind for Describe.
  uintptr_t Name(uintptr_t handle, const std::string& kind);

 private:
  HostErr Deliver(const char* caller, const char* selector, HostMenuItemHandle item, const std::string& itemText);
  HostErr Deliver(HostPluginEntry entry, const char* caller, const char* selector, HostMenuItemHandle item,
                  const std::string& itemText);
  void UnloadSecond();
  void ReportLeftovers();
  // Drops what the plug-in holds (suites, handles, strings, paths, blocks).
  void ForgetHeld();
  const MenuItem* FindMenuItem(const std::string& name) const;

  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  PluginLibrary library_;
  char pluginRecord_ = 0;
  uintptr_t nextHandle_ = 0x1000;
  HostWindow hostWindow_;
  DialogUser user_;
  PluginLibrary second_;
  std::string secondFolder_;
  int secondStartups_ = 0;
  std::vector<SvgDocument> documents_;
  int startups_ = 0;
  int shutdowns_ = 0;
};

// The Qt application the plug-ins share: "none", or its class and count of
// users (QtStatus.cpp).
std::string QtApplicationStatus();

// The simulator the suites serve (null when none exists).
HostSimulator* CurrentHost();
// The basic suite handed out in every message.
const HostBasicSuite* HostBasicSuiteTable();
// Fills the simulator's suite list.
void RegisterHostSuites(std::vector<HostSimulator::SuiteEntry>& suites);
// Records an action event and runs it when this host can (else '!IMP');
// outcome says which.
HostErr PlayEvent(const std::string& name, int32_t dialogStatus, const HostSimulator::ParamList& parameters,
                  std::string& outcome);

// Checks the targets of --fail (a suite and a slot that has an operation)
// and --refuse-suite ("name" or "name:version" of a suite this host has);
// false with a message that says what there is.
bool CheckFailureTarget(const std::string& suite, int slot, std::string& error);
bool CheckRefusedSuite(const std::string& text, std::string& error);

}  // namespace hostsim
