// "listen": the stand-in's receiving side. It registers the process as an
// IPC listener (GJobListener), ticks every 10 ms unless told otherwise (a
// sender ends its wait a few ms after the drain), and processes
// every job that arrives: the ticket is parsed, the file it names checked,
// copied into the outbox folder of its Connector (outbox/<Connector>/) and
// the ticket recorded beside the copy (<copy>.ticket, the UTF-8 bytes as
// received). One line per job goes to standard output; diagnostics go to
// standard error.
//
// Only what a Connector application takes is copied: one regular file, or
// a package folder of bounded size that holds files and folders only and
// does not hold the outbox. A copy that fails half-way is removed again.
// Damage in the shared memory is logged and the listener keeps going; a
// stop signal (SIGINT, SIGTERM) ends it like its time limit, unregistered.
//
// Exit codes: 0 when it stopped as asked (job count, time or a stop
// signal), 3 when the time ran out before the asked number of jobs arrived,
// 2 for bad options, 1 for other failures.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "connector/job/GJobListener.h"
#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "errors/GException.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
#include "files/GSpecialFolders.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tools/connector-app/CommandLine.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/FileKind.h"
#include "tools/connector-app/JobPath.h"

namespace {

// What one job may bring: a file or a package folder of at most this many
// bytes, a package of at most this many entries and levels.
constexpr uint64_t kMaxJobBytes = 2ull << 30;
constexpr int32_t kMaxPackageEntries = 10000;
constexpr int32_t kMaxPackageDepth = 32;

struct ListenOptions {
  GPathName outbox;
  int32_t jobs = 0;         // 0: no limit
  double timeout = 0;       // seconds; 0: no limit
  int32_t pollMs = 10;
  bool neverDrain = false;
  GPathName readyFile;
};

std::vector<CommandOption> Options(ListenOptions& options) {
  return {
      {"--outbox", "FOLDER",
       "where delivered jobs are copied, in a folder per Connector; made when missing;\n"
       "default: <data>\\Quarvin\\Connector\\Outbox",
       [&options](const std::string& v) { options.outbox = PathArgument("--outbox", v); }},
      {"--jobs", "N", "stop after N delivered jobs (1 to 1000000; rejected jobs do not count);\ndefault: no limit",
       [&options](const std::string& v) { options.jobs = CountArgument("--jobs", v, 1, 1000000); }},
      {"--timeout", "SECONDS",
       "stop after this many seconds (a plain number, fractions allowed, at most 86400);\ndefault: no limit",
       [&options](const std::string& v) { options.timeout = SecondsArgument("--timeout", v, 86400); }},
      {"--poll-ms", "N",
       "milliseconds between two looks at the message flag (1 to 1000); a sender waits\n"
       "about 3 seconds for its job to be taken; default: 10",
       [&options](const std::string& v) { options.pollMs = CountArgument("--poll-ms", v, 1, 1000); }},
      {"--never-drain", nullptr,
       "register but never take a message: senders wait their whole time and give up\n"
       "(for trying the plug-in's side); default: off",
       [&options](const std::string&) { options.neverDrain = true; }},
      {"--ready-file", "FILE",
       "write this process's id to FILE once it listens (for scripts and tests); default: none",
       [&options](const std::string& v) { options.readyFile = PathArgument("--ready-file", v); }},
  };
}

const CommandDescription kListen = {
    "listen", "", "register as IPC listener and process the jobs that arrive",
    "Registers this process as a listener of the job hand-off (its session's IPC registry and\n"
    "the global one), first removing the entries of listeners whose process is gone, and\n"
    "processes each job that arrives: the file the ticket names, or the package folder, is\n"
    "copied to <outbox>\\<Connector>\\ (\"name-2\", ... when taken) with the ticket beside it as\n"
    "<copy>.ticket. One line per job on standard output. SIGINT and SIGTERM stop it cleanly.",
    "0  stopped as asked: after --jobs delivered jobs, at --timeout, or by a stop signal\n"
    "1  it could not listen (an unusable outbox, an IPC registry it cannot reach)\n"
    "2  bad arguments\n"
    "3  the time ran out before --jobs jobs were delivered"};

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

// A Connector name as one folder name: characters Windows does not allow in
// names become "_", trailing dots and blanks go.
GString FolderNameFor(const GString& connector) {
  std::u16string name = connector.ToStdU16();
  for (char16_t& c : name) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'\\' || c == u'|' ||
        c == u'?' || c == u'*')
      c = u'_';
  }
  while (!name.empty() && (name.back() == u'.' || name.back() == u' '))
    name.pop_back();
  if (name.empty())
    name.assign(1, u'_');
  return GString::FromUTF16(name.c_str(), static_cast<int32_t>(name.size()));
}

bool Exists(const GPathName& path) { return GFileSystem::FileExists(path) || GFileSystem::FolderExists(path); }

// "name", else "name-2", "name-3", ... (before the extension of a file).
GPathName UniqueTarget(const GPathName& folder, const GPathName& source, bool isFolder) {
  GString name;
  source.GetName(name);
  GPathName target = folder;
  target.Append(name);
  GString base = name;
  GString extension;
  if (!isFolder) {
    source.GetBaseName(base);
    source.GetExtension(extension);
  }
  for (int32_t n = 2; Exists(target); ++n) {
    GString candidate = base;
    candidate.Append(GString("-")).Append(GString::FromInt(n));
    if (!extension.IsEmpty())
      candidate.Append(GString(".")).Append(extension);
    target = folder;
    target.Append(candidate);
  }
  return target;
}


// Sums up a package folder before it is copied; the first problem found,
// or empty.
struct PackageScan {
  uint64_t bytes = 0;
  int32_t entries = 0;
};

std::string ScanPackage(const GPathName& folder, int32_t depth, PackageScan& scan) {
  if (depth > kMaxPackageDepth)
    return "the package folder is nested deeper than " + std::to_string(kMaxPackageDepth) + " levels at " +
           NativeText(folder);
  for (GFileSystemIterator it(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kIncludeHidden, 0);
       !it.IsAtEnd(); it.Advance()) {
    if (++scan.entries > kMaxPackageEntries)
      return "the package folder holds more than " + std::to_string(kMaxPackageEntries) + " entries";
    const PathInfo info = InspectPath(it.Current(), false);
    if (info.kind == PathKind::kFolder) {
      const std::string problem = ScanPackage(it.Current(), depth + 1, scan);
      if (!problem.empty())
        return problem;
    } else if (info.kind == PathKind::kFile) {
      scan.bytes += info.size;
      if (scan.bytes > kMaxJobBytes)
        return "the package folder holds more than 2 GiB";
    } else if (info.kind != PathKind::kMissing) {
      return "the package folder holds " + NativeText(it.Current()) + ", which is " + KindText(info) +
             "; only files and folders are copied";
    }
  }
  return std::string();
}

void CopyFolder(const GPathName& source, const GPathName& target) {
  GFileSystem::CreateFolder(target);
  for (GFileSystemIterator it(source, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kIncludeHidden, 0);
       !it.IsAtEnd(); it.Advance()) {
    GString name;
    it.Current().GetName(name);
    GPathName child = target;
    child.Append(name);
    const PathInfo info = InspectPath(it.Current(), false);
    if (info.kind == PathKind::kFolder)
      CopyFolder(it.Current(), child);
    else if (info.kind == PathKind::kFile)
      GFileSystem::CopyItem(it.Current(), child, false, true);
  }
}

void WriteBytes(const GPathName& path, const GBuffer& bytes) {
  GFile file;
  file.Open(path, GFile::kWrite | GFile::kCreate | GFile::kTruncate);
  file.Write(bytes);
  file.Close();
}

void RemoveCopy(const GPathName& path) {
  try {
    if (GFileSystem::SafeFolderExists(path))
      (void)GFileSystem::RemoveFolderTree(path, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kIncludeHidden,
                                          GFileSystem::kFolders | GFileSystem::kIncludeHidden);
    else
      (void)GFileSystem::SafeRemoveFile(path);
  } catch (const GException&) {
  }
}

std::string Message(const GException& error) { return GetExceptionText(error).ToUTF8(); }

class JobProcessor {
 public:
  explicit JobProcessor(const GPathName& outbox) : outbox_(outbox) {}

  int32_t Received() const { return received_; }
  int32_t Delivered() const { return delivered_; }

  void Process(const GReceivedJob& received) {
    ++received_;
    std::string problem;
    try {
      problem = Handle(received);
    } catch (const GException& error) {
      problem = "failed: " + Message(error);
    } catch (const std::exception& error) {
      // Any process of the user can send a ticket: one that trips an error
      // below the framework ends this job, not the listener.
      problem = std::string("failed: ") + error.what();
    }
    if (problem.empty())
      ++delivered_;
    else
      std::printf("job %d rejected: %s\n", received_, problem.c_str());
    std::fflush(stdout);
  }

 private:
  // The empty text when the job was taken, else why not.
  std::string Handle(const GReceivedJob& received) {
    if (!received.valid)
      return "the message of process " + std::to_string(received.sender) + " is not a job ticket";
    const PrinterJob& job = received.job;
    if (job.printerName.IsEmpty())
      return "the ticket names no Connector";
    const std::u16string pathText = received.jobPathText.ToStdU16();
    GPathName source;
    bool package = false;
    if (StartsWithIgnoringCase(pathText, "file:")) {
      if (!ParseFileUrl(pathText, source, package))
        return "the job URL \"" + received.jobPathText.ToUTF8() + "\" names no absolute path";
      if (!package)
        return "a file URL is taken only for a package (isinddpkg=true): " + received.jobPathText.ToUTF8();
    } else {
      source = job.jobPath;
      if (source.IsEmpty() || source.IsRelative())
        return "the job path \"" + received.jobPathText.ToUTF8() + "\" is not absolute";
    }
    // "." and ".." name no copy (".." above the root stays in the path and
    // would land beside the outbox); a root, whose name is empty, is refused
    // as a folder below.
    GString sourceName;
    source.GetName(sourceName);
    if (!sourceName.IsEmpty() && !IsCopyName(sourceName))
      return "the job path \"" + received.jobPathText.ToUTF8() + "\" names no file or folder";
    const PathInfo info = InspectPath(source, true);
    if (info.kind == PathKind::kMissing)
      return "the job file does not exist: " + NativeText(source);
    const bool isFolder = info.kind == PathKind::kFolder;
    if (!isFolder && info.kind != PathKind::kFile)
      return "the job path " + NativeText(source) + " is " + KindText(info) + ", not a file or package folder";
    if (isFolder) {
      if (source.GetParent().IsEmpty())
        return "the job path " + NativeText(source) + " names a whole drive, not a package folder";
      if (outbox_.IsSameOrInside(source))
        return "the package folder " + NativeText(source) + " holds the outbox " + NativeText(outbox_) +
               "; it is not copied into itself";
      PackageScan scan;
      const std::string problem = ScanPackage(source, 1, scan);
      if (!problem.empty())
        return problem;
    } else if (info.size > kMaxJobBytes) {
      return "the job file " + NativeText(source) + " is larger than 2 GiB";
    }

    if (sourceName.IsEmpty())
      return "the job path \"" + received.jobPathText.ToUTF8() + "\" names no file or folder";

    GPathName folder = outbox_;
    folder.Append(FolderNameFor(job.printerName));
    try {
      if (!GFileSystem::FolderExists(folder))
        GFileSystem::CreateFolder(folder);
    } catch (const GException& error) {
      return "can't make the folder " + NativeText(folder) + ": " + Message(error);
    }
    const GPathName target = UniqueTarget(folder, source, isFolder);
    GPathName ticket = target.GetParent();
    GString name;
    target.GetName(name);
    ticket.Append(name.Append(GString(".ticket")));
    try {
      if (isFolder)
        CopyFolder(source, target);
      else
        GFileSystem::CopyItem(source, target, false, true);
    } catch (const GException& error) {
      RemoveCopy(target);
      return "copying " + NativeText(source) + " to " + NativeText(target) + " failed: " + Message(error);
    }
    try {
      WriteBytes(ticket, received.payload);
    } catch (const GException& error) {
      RemoveCopy(target);
      RemoveCopy(ticket);
      return "writing the ticket " + NativeText(ticket) + " failed: " + Message(error);
    }

    std::printf("job %d: \"%s\"%s %s -> %s\n", received_, job.printerName.ToUTF8().c_str(),
                package ? " package" : "", NativeText(source).c_str(), NativeText(target).c_str());
    return std::string();
  }

  GPathName outbox_;
  int32_t received_ = 0;
  int32_t delivered_ = 0;
};

// The outbox is made (with its missing folders) before anything listens,
// so that a path that cannot hold jobs is told at once.
bool PrepareOutbox(const GPathName& outbox) {
  const PathInfo info = InspectPath(outbox, true);
  if (info.kind == PathKind::kFolder)
    return true;
  if (info.kind != PathKind::kMissing) {
    std::fprintf(stderr, "listen: the outbox %s is %s, not a folder\n", NativeText(outbox).c_str(),
                 KindText(info).c_str());
    return false;
  }
  try {
    GFileSystem::CreateFolder(outbox);
  } catch (const GException& error) {
    std::fprintf(stderr, "listen: can't make the outbox folder %s: %s\n", NativeText(outbox).c_str(),
                 Message(error).c_str());
    return false;
  }
  return true;
}

// Entries of listeners that ended without unregistering (killed, crashed)
// would pile up until the registry is full; they go before this process
// registers.
void PruneEntriesOfEndedProcesses(GPPIPCManager& manager) {
  int32_t pruned = 0;
  for (GIPCRegistry* registry : {manager.GetSessionRegistry(), manager.GetGlobalRegistry()}) {
    if (registry == nullptr)
      continue;
    std::vector<GIPCRegistryEntry> entries;
    registry->ReadEntries(entries);
    for (const GIPCRegistryEntry& entry : entries) {
      if (!GetProcessInfo().IsProcessRunning(entry.processId)) {
        registry->Unregister(entry.processId, entry.queueId);
        ++pruned;
      }
    }
  }
  if (pruned > 0)
    std::fprintf(stderr, "listen: removed %d registry entr%s of processes that are gone\n", pruned,
                 pruned == 1 ? "y" : "ies");
}

// A tick that fails on damaged shared memory is reported once per kind of
// damage, not on every tick, and the listener goes on.
class DamageLog {
 public:
  void Report(const std::string& problem) {
    if (problem == last_)
      return;
    last_ = problem;
    std::fprintf(stderr, "listen: %s; still listening\n", problem.c_str());
  }
  void Clear() {
    if (!last_.empty())
      std::fprintf(stderr, "listen: the shared memory reads again\n");
    last_.clear();
  }

 private:
  std::string last_;
};

int Listen(ListenOptions& options, const std::vector<std::string>& operands) {
  if (!operands.empty())
    BadArguments("listen takes no arguments, got \"" + operands[0] + "\"");
  if (options.outbox.IsEmpty()) {
    options.outbox = GPathName(static_cast<int32_t>(kSpecialFolderMaker));
    options.outbox.Append(GString("Connector/Outbox"));
  }
  if (!PrepareOutbox(options.outbox))
    return kExitFailed;
  GStartIPCManagerModule();
  struct ModuleStop {
    ~ModuleStop() { GStopIPCManagerModule(); }
  } stopModule;

  GPPIPCManager* manager = GetIPCManager();
  if (manager == nullptr) {
    std::fprintf(stderr, "listen: the IPC registry cannot be reached (its lock is held, or it belongs to another "
                         "user or version); not listening\n");
    return kExitFailed;
  }
  JobProcessor processor(options.outbox);
  GJobListener listener(*manager, [&processor](const GReceivedJob& job) { processor.Process(job); });
  std::signal(SIGINT, &OnStopSignal);
  std::signal(SIGTERM, &OnStopSignal);

  // Registering fails on a damaged or full registry; it is tried again on
  // every tick, so that the listener serves as soon as it can.
  DamageLog damage;
  auto startListening = [&] {
    try {
      PruneEntriesOfEndedProcesses(*manager);
      listener.Start(!options.neverDrain);
    } catch (const GException& error) {
      damage.Report("can't register as listener: " + Message(error));
      return;
    }
    damage.Clear();
    std::fprintf(stderr, "listen: process %u listening%s, outbox %s\n", static_cast<unsigned>(GetCurrentProcessId()),
                 options.neverDrain ? " (never draining)" : "", NativeText(options.outbox).c_str());
    // The ready file: process id, session queue id, global queue id (0
    // without a global registry).
    if (!options.readyFile.IsEmpty()) {
      const std::string ready = std::to_string(GetCurrentProcessId()) + " " +
                                std::to_string(manager->GetSessionQueueId()) + " " +
                                std::to_string(manager->GetGlobalQueueId());
      try {
        WriteBytes(options.readyFile, GBuffer(ready.c_str()));
      } catch (const GException& error) {
        Failed("can't write the ready file " + NativeText(options.readyFile) + ": " + Message(error));
      }
    }
  };
  bool listening = false;
  const ULONGLONG started = GetTickCount64();
  const ULONGLONG limit = static_cast<ULONGLONG>(options.timeout * 1000.0);
  for (;;) {
    if (!listening) {
      startListening();
      listening = manager->IsListening();
    } else {
      try {
        listener.Tick();
        damage.Clear();
      } catch (const GException& error) {
        damage.Report("the IPC registry or message queue is damaged (" + Message(error) + ")");
      }
    }
    if (stopSignal != 0) {
      std::string unregistered = "unregistered";
      try {
        listener.Stop();
      } catch (const GException& error) {
        unregistered = "unregistering failed: " + Message(error);
      }
      std::fprintf(stderr, "listen: stopped by signal %d after %d delivered jobs; %s\n", static_cast<int>(stopSignal),
                   processor.Delivered(), unregistered.c_str());
      return kExitDone;
    }
    if (options.jobs > 0 && processor.Delivered() >= options.jobs)
      break;
    if (limit > 0 && GetTickCount64() - started >= limit) {
      if (options.jobs > 0) {
        std::fprintf(stderr, "listen: time is up after %d of %d jobs\n", processor.Delivered(), options.jobs);
        return kExitTimeUp;
      }
      break;
    }
    Sleep(static_cast<DWORD>(options.pollMs));
  }
  return kExitDone;
}

}  // namespace

const CommandDescription& ListenCommandDescription() { return kListen; }

int RunListenCommand(const ConnectorAppArguments& arguments) {
  ListenOptions options;
  return RunCommandLine(kListen, Options(options), arguments,
                        [&](const std::vector<std::string>& operands) { return Listen(options, operands); });
}
