// "send": hands a job to the running Connector application instances the
// way the plug-in does after an export (the ticket of SubmitJob, to every
// listening "DivizarAzuvoviduWin.exe" but this process), and tells for
// each instance whether it took the job. A way to try "listen" without the
// plug-in and the host.
#include <algorithm>
#include <cstdio>
#include <string>

#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "tools/connector-app/CommandLine.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/FileKind.h"

namespace {

const CommandDescription kSend = {
    "send", "NAME FILE", "hand a job to the listening instances, as the plug-in does",
    "Sends the job ticket for FILE (a file, or a package folder) and the Connector NAME to\n"
    "every running DivizarAzuvoviduWin.exe that listens, as the plug-in's hand-off does after\n"
    "an export: the current user, the path, port \"10987\", one copy. Each instance gets about\n"
    "3 seconds to take it. Prints one line per instance found. FILE may be relative to the\n"
    "current folder; NAME need not be registered (the plug-in sends only registered names).",
    "0  at least one instance took the job\n"
    "1  none did: no instance runs or listens, FILE is unusable, or the message failed\n"
    "2  bad arguments"};

// The operands are checked before any IPC is started. Then each candidate process is tried in
// turn, and the count in `taken` decides the exit code: one instance that takes the job is enough
// for success.
int SendCommand(const std::vector<std::string>& operands) {
  // A count that is neither 2 nor below 2 is at least 3, so operands[2] exists where the second
  // message reads it.
  if (operands.size() != 2)
    BadArguments(operands.size() < 2 ? "send needs the Connector name and the file"
                                     : "send takes two operands, got also \"" + operands[2] + "\"");
  const GString name = GString::FromUTF8(operands[0]);
  if (name.IsEmpty())
    BadArguments("the Connector name is empty");
  const GPathName file = PathArgument("FILE", operands[1]);
  const PathInfo info = InspectPath(file, true);
  if (info.kind != PathKind::kFile && info.kind != PathKind::kFolder)
    Failed("the job file " + NativeText(file) + " " +
           (info.kind == PathKind::kMissing ? std::string("does not exist")
                                            : "is " + KindText(info) + ", not a file or package folder"));

  GStartIPCManagerModule();
  // Its destructor stops the IPC module on leaving the function, also when an exception passes
  // through. It stands right after the start, so the module runs for as long as `manager` is used.
  struct ModuleStop {
    ~ModuleStop() { GStopIPCManagerModule(); }
  } stopModule;
  GPPIPCManager* manager = GetIPCManager();
  if (manager == nullptr)
    Failed("the IPC registry cannot be reached");

  const PrinterJob job = MakeConnectorJob(name, file);

  GProcessInfo& processes = GetProcessInfo();
  GProcessIdList ids;
  processes.FindProcessesByName(GString(kConnectorApplicationName), ids, false);
  // This tool can run under the very name searched for; without this step it would try to send the
  // job to itself. An empty list from here on means that no other instance was found.
  ids.erase(std::remove(ids.begin(), ids.end(), processes.GetCurrentProcessId()), ids.end());
  int32_t taken = 0;
  for (uint32_t id : ids) {
    const int32_t state = manager->GetPeerState(id);
    if (state != kIPCPeerListening) {
      std::printf("process %u: not listening%s\n", static_cast<unsigned>(id),
                  state == kIPCPeerNotRunning ? " (its registration is left from an ended process)" : "");
      continue;
    }
    bool took = false;
    // A send can fail in two ways: false means that the time ran out for this instance and the
    // loop goes on, an exception ends the loop. Instances that took the job before the exception
    // still count, so the command can succeed after a failed delivery.
    try {
      took = SendJob(*manager, id, kJobMessageKind, job);
    } catch (const GException& error) {
      // As in the plug-in, a failed delivery ends the round.
      std::printf("process %u: sending failed: %s\n", static_cast<unsigned>(id),
                  GetExceptionText(error).ToUTF8().c_str());
      break;
    }
    if (!took) {
      std::printf("process %u: did not take the job in time (it stays queued for that instance)\n",
                  static_cast<unsigned>(id));
      continue;
    }
    std::printf("process %u: took the job\n", static_cast<unsigned>(id));
    ++taken;
  }
  // Pushes the lines per process out before anything goes to stderr, so that the order holds when
  // both streams end up in one terminal or file.
  std::fflush(stdout);
  if (taken == 0)
    Failed(std::string(ids.empty() ? "no Connector application instance runs"
                                   : "no Connector application instance took the job") +
           "; start one with \"" + kProgramName + " listen\"");
  // The summary goes to stderr; stdout holds just the lines per process.
  std::fprintf(stderr, "send: \"%s\" %s handed to %d instance%s\n", operands[0].c_str(), NativeText(file).c_str(),
               static_cast<int>(taken), taken == 1 ? "" : "s");
  return kExitDone;
}

}  // namespace

const CommandDescription& SendCommandDescription() { return kSend; }

int RunSendCommand(const ConnectorAppArguments& arguments) { return RunCommandLine(kSend, {}, arguments, &SendCommand); }
