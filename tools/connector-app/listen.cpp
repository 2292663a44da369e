// "listen": the stand-in's receiving side. It registers the process as an
// IPC listener (GJobListener), ticks every 10 ms unless told otherwise (a
// sender ends its wait a few ms after the drain), and processes
// every job that arrives: the ticket is parsed, the file it names checked,
// copied into the outbox folder of its Connector (outbox/<Connector>/) and
// the ticket recorded beside the copy (<copy>.ticket, the UTF-8 bytes as
// received). One line per job goes to standard output; diagnostics go to
// standard error.
//
// Exit codes: 0 when it stopped as asked (job count or time), 3 when the
// time ran out before the asked number of jobs arrived, 2 for bad options,
// 1 for other failures.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "connector/job/GJobListener.h"
#include "connector/job/GPrinterJob.h"
#include "errors/GException.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
#include "files/GSpecialFolders.h"
#include "ipc/GIPCModules.h"
#include "platform/PWin32Api.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/JobPath.h"

const char kListenUsage[] =
    "[--outbox FOLDER] [--jobs N] [--timeout SECONDS] [--poll-ms N] [--never-drain] [--ready-file FILE]";

namespace {

struct ListenOptions {
  GPathName outbox;
  int32_t jobs = 0;         // 0: no limit
  double timeout = 0;       // seconds; 0: no limit
  int32_t pollMs = 10;
  bool neverDrain = false;
  GPathName readyFile;
};

bool ParseOptions(const ConnectorAppArguments& arguments, ListenOptions& options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    auto value = [&]() -> const std::string& { return arguments[++i]; };
    if (option == "--never-drain") {
      options.neverDrain = true;
    } else if (option == "--outbox" && hasValue) {
      if (!PathFromArgument(value(), options.outbox)) {
        std::fprintf(stderr, "listen: --outbox needs an absolute folder\n");
        return false;
      }
    } else if (option == "--ready-file" && hasValue) {
      if (!PathFromArgument(value(), options.readyFile)) {
        std::fprintf(stderr, "listen: --ready-file needs an absolute path\n");
        return false;
      }
    } else if (option == "--jobs" && hasValue) {
      options.jobs = std::atoi(value().c_str());
      if (options.jobs <= 0) {
        std::fprintf(stderr, "listen: --jobs needs a positive number\n");
        return false;
      }
    } else if (option == "--timeout" && hasValue) {
      options.timeout = std::atof(value().c_str());
      if (!(options.timeout > 0)) {
        std::fprintf(stderr, "listen: --timeout needs a positive number of seconds\n");
        return false;
      }
    } else if (option == "--poll-ms" && hasValue) {
      options.pollMs = std::atoi(value().c_str());
      if (options.pollMs <= 0 || options.pollMs > 1000) {
        std::fprintf(stderr, "listen: --poll-ms needs 1 to 1000\n");
        return false;
      }
    } else {
      std::fprintf(stderr, "listen: unknown or incomplete option \"%s\"\nusage: listen %s\n", option.c_str(),
                   kListenUsage);
      return false;
    }
  }
  if (options.outbox.IsEmpty()) {
    options.outbox = GPathName(static_cast<int32_t>(kSpecialFolderMaker));
    options.outbox.Append(GString("Connector/Outbox"));
  }
  return true;
}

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

void CopyFolder(const GPathName& source, const GPathName& target) {
  GFileSystem::CreateFolder(target);
  for (GFileSystemIterator it(source, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kIncludeHidden, 0);
       !it.IsAtEnd(); it.Advance()) {
    GString name;
    it.Current().GetName(name);
    GPathName child = target;
    child.Append(name);
    if (GFileSystem::FolderExists(it.Current()))
      CopyFolder(it.Current(), child);
    else
      GFileSystem::CopyItem(it.Current(), child, false, true);
  }
}

void WriteBytes(const GPathName& path, const GBuffer& bytes) {
  GFile file;
  file.Open(path, GFile::kWrite | GFile::kCreate | GFile::kTruncate);
  file.Write(bytes);
  file.Close();
}

class JobProcessor {
 public:
  explicit JobProcessor(const GPathName& outbox) : outbox_(outbox) {}

  int32_t Processed() const { return processed_; }

  void Process(const GReceivedJob& received) {
    ++processed_;
    std::string problem;
    try {
      problem = Handle(received);
    } catch (const GException& error) {
      problem = "failed: " + GetExceptionText(error).ToUTF8();
    } catch (const std::exception& error) {
      // Any process of the user can send a ticket: one that trips an error
      // below the framework ends this job, not the listener.
      problem = std::string("failed: ") + error.what();
    }
    if (!problem.empty())
      std::printf("job %d rejected: %s\n", processed_, problem.c_str());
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
    GString sourceName;
    source.GetName(sourceName);
    if (!IsCopyName(sourceName))
      return "the job path \"" + received.jobPathText.ToUTF8() + "\" names no file or folder";
    const bool isFolder = GFileSystem::FolderExists(source);
    if (!isFolder && !GFileSystem::FileExists(source))
      return "the job file does not exist: " + NativeText(source);

    GPathName folder = outbox_;
    folder.Append(FolderNameFor(job.printerName));
    if (!GFileSystem::FolderExists(folder))
      GFileSystem::CreateFolder(folder);
    const GPathName target = UniqueTarget(folder, source, isFolder);
    if (isFolder)
      CopyFolder(source, target);
    else
      GFileSystem::CopyItem(source, target, false, true);
    GPathName ticket = target.GetParent();
    GString name;
    target.GetName(name);
    ticket.Append(name.Append(GString(".ticket")));
    WriteBytes(ticket, received.payload);

    std::printf("job %d: \"%s\"%s %s -> %s\n", processed_, job.printerName.ToUTF8().c_str(),
                package ? " package" : "", NativeText(source).c_str(), NativeText(target).c_str());
    return std::string();
  }

  GPathName outbox_;
  int32_t processed_ = 0;
};

}  // namespace

int RunListenCommand(const ConnectorAppArguments& arguments) {
  ListenOptions options;
  if (!ParseOptions(arguments, options))
    return 2;
  GStartIPCManagerModule();
  struct ModuleStop {
    ~ModuleStop() { GStopIPCManagerModule(); }
  } stopModule;

  GPPIPCManager* manager = GetIPCManager();
  if (manager == nullptr) {
    std::fprintf(stderr, "listen: the IPC registry cannot be reached (its lock is held, or it belongs to another "
                         "user or version); not listening\n");
    return 1;
  }
  JobProcessor processor(options.outbox);
  GJobListener listener(*manager,
                        [&processor](const GReceivedJob& job) { processor.Process(job); });
  listener.Start(!options.neverDrain);
  std::fprintf(stderr, "listen: process %u listening%s, outbox %s\n", static_cast<unsigned>(GetCurrentProcessId()),
               options.neverDrain ? " (never draining)" : "", NativeText(options.outbox).c_str());
  if (!options.readyFile.IsEmpty())
    WriteBytes(options.readyFile, GBuffer(std::to_string(GetCurrentProcessId()).c_str()));

  const ULONGLONG started = GetTickCount64();
  const ULONGLONG limit = static_cast<ULONGLONG>(options.timeout * 1000.0);
  for (;;) {
    listener.Tick();
    if (options.jobs > 0 && processor.Processed() >= options.jobs)
      break;
    if (limit > 0 && GetTickCount64() - started >= limit) {
      if (options.jobs > 0) {
        std::fprintf(stderr, "listen: time is up after %d of %d jobs\n", processor.Processed(), options.jobs);
        return 3;
      }
      break;
    }
    Sleep(static_cast<DWORD>(options.pollMs));
  }
  return 0;
}
