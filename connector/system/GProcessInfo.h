#pragma once
// Which processes run on this machine, and who the current user is. The job
// hand-off finds the running Connector application instances by their
// executable file name; the IPC layer checks that a registered listener's
// process still exists before it trusts the registration.
//
// GProcessInfo is the interface, PWinProcessInfo its Win32 implementation.
// One object serves the process (GetProcessInfo); the framework start-up
// installs it, and it is made on first use when nobody did. Results are
// snapshots: a process found may end, and its id be reused, at any moment.
// Nothing here throws for a failed system call: failures give empty results.
//
// Under Windows the all-users lookup and IsProcessRunning walk a process
// snapshot. Over the Linux platform layer, where a snapshot reads two /proc
// files of every process, the lookup takes the ids from K32EnumProcesses and
// IsProcessRunning opens the one process: the same answers for a fraction of
// the time.
//
// The module path of a process is handed out as native text (backslash
// separators): this library sits below the path-name library, which itself
// asks the version code of this folder.
#include <cstdint>
#include <vector>

#include "text/GString.h"

using GProcessIdList = std::vector<uint32_t>;

class GProcessInfo {
 public:
  virtual ~GProcessInfo();

  // Clears `ids`, then appends, in enumeration order, the id of every
  // process whose executable file name equals `name` (case-sensitive).
  // All users (`currentUserOnly` false): processes this process may not
  // open for query and read are left out. Current user: the processes whose
  // owner is the current user, named as the system's process list names them.
  virtual void FindProcessesByName(const GString& name, GProcessIdList& ids, bool currentUserOnly) = 0;
  // The same enumeration, collecting every executable file name.
  virtual void ListProcessNames(GStringList& names, bool currentUserOnly) = 0;
  virtual uint32_t GetCurrentProcessId() = 0;
  virtual bool IsProcessRunning(uint32_t processId) = 0;
  // Clears `ids`, then appends the ids of the processes whose parent is
  // `parentId`.
  virtual void GetChildProcesses(GProcessIdList& ids, uint32_t parentId) = 0;
  // The full native path of the calling process's executable; false (and
  // an empty text) when the system does not give it.
  virtual bool GetExecutablePath(GString& nativePath) = 0;
};

class PWinProcessInfo : public GProcessInfo {
 public:
  PWinProcessInfo() = default;
  ~PWinProcessInfo() override;

  void FindProcessesByName(const GString& name, GProcessIdList& ids, bool currentUserOnly) override;
  void ListProcessNames(GStringList& names, bool currentUserOnly) override;
  uint32_t GetCurrentProcessId() override;
  bool IsProcessRunning(uint32_t processId) override;
  void GetChildProcesses(GProcessIdList& ids, uint32_t parentId) override;
  bool GetExecutablePath(GString& nativePath) override;
};

// The process-wide object: the one installed, else a PWinProcessInfo made
// on first use. Not synchronised (used from one thread).
GProcessInfo& GetProcessInfo();
// Installs `info` (owned; null goes back to a PWinProcessInfo made on next
// use) and deletes the one installed before. The framework start-up and
// tests call it.
void InstallProcessInfo(GProcessInfo* info);

// The current user's logon name (GetUserNameW). False, with `out` emptied,
// when the system cannot give it (for example a name longer than 254 units).
bool GetCurrentUserName(GString& out);

// The last component of a native or internal path: the text after the last
// backslash or slash (the whole text when there is none).
GString GetLastPathComponent(const GString& path);
