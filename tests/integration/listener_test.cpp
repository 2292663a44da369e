// The Connector application stand-in's listener against what a user or a
// broken peer may hand it: job paths that are no file (a FIFO, a link in a
// package, a drive, a folder holding the outbox), an outbox it cannot use,
// damaged shared memory, stop signals, entries left by killed listeners;
// and "send", which hands a job over as the plug-in does. The listeners
// share this program's object namespace, so that this process sees their
// registrations and sends to them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/job/GPrinterJob.h"
#include "framework/startup/GFrameworkCore.h"
#include "ipc/GIPCModules.h"
#include "ipc/GIPSharedMemory.h"
#include "ipc/GPPIPCManager.h"
#include "tests/integration/ProcessRunner.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using integration::Contains;
using integration::DescribeRun;
using integration::Lines;
using integration::NativePath;
using integration::ProcessResult;
using integration::ReadFileBytes;
using integration::WriteFileBytes;

namespace {

const std::string kApp = GFW_CONNECTOR_APP;

GPathName PathOf(const std::string& posix) {
  GPathName path;
  path.SetFromNativePath(GString::FromUTF8(NativePath(posix)));
  return path;
}

class ListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    GStartFrameworkCore();
    GStartIPCManagerModule();
    folder_ = gfwtest::MakeTempFolder("listener");
    appData_ = folder_ + "/AppData";
    fs::create_directories(appData_);
    outbox_ = folder_ + "/outbox";
  }
  void TearDown() override {
    GStopIPCManagerModule();
    GStopFrameworkCore();
  }

  // Starts "listen" with the outbox and options; true once it listens.
  bool Listen(integration::BackgroundProcess& process, const std::vector<std::string>& options,
              const std::string& ready) {
    std::vector<std::string> arguments = {"listen", "--outbox", outbox_, "--ready-file", ready, "--poll-ms", "20"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return process.Start(kApp, arguments, {{"APPDATA", appData_}}) && process.WaitForFile(ready, 20);
  }
  bool Listen(integration::BackgroundProcess& process, const std::vector<std::string>& options) {
    return Listen(process, options, folder_ + "/ready-" + std::to_string(readyFiles_++));
  }

  ProcessResult App(const std::vector<std::string>& arguments) {
    return integration::RunProgram(kApp, arguments, {{"APPDATA", appData_}});
  }

  // A ticket as the plug-in writes it, straight into the listener's queue.
  void SendTicket(uint32_t processId, const std::string& nativePath) {
    PrinterJob job;
    job.userName = GString("u");
    job.jobPath = PathOf("/");
    job.printerName = GString("Proof");
    job.portName = GetJobPortName();
    std::string ticket = BuildJobTicket(job).ToUTF8();
    // The job path as given, also where GPathName would normalise it.
    std::string quoted;
    for (char c : nativePath) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const size_t at = ticket.find("\"JobPath\" \"") + 11;
    ticket.replace(at, ticket.find('"', at) - at, quoted);
    GetIPCManager()->Send(processId, kJobMessageKind, GBuffer(ticket.data(), static_cast<int32_t>(ticket.size())));
  }

  std::string MakeFile(const std::string& relative, const std::string& bytes) {
    const std::string path = folder_ + "/" + relative;
    WriteFileBytes(path, bytes);
    return path;
  }

  // The process's queue ids in this session's registry.
  std::vector<uint32_t> QueuesOf(uint32_t processId) {
    std::vector<GIPCRegistryEntry> entries;
    GetIPCManager()->GetSessionRegistry()->ReadEntries(entries);
    std::vector<uint32_t> queues;
    for (const GIPCRegistryEntry& entry : entries) {
      if (entry.processId == processId)
        queues.push_back(entry.queueId);
    }
    return queues;
  }

  std::string folder_;
  std::string appData_;
  std::string outbox_;
  int readyFiles_ = 0;
};

TEST_F(ListenerTest, OnlyAFileOrABoundedPackageFolderOutsideTheOutboxIsCopied) {
  const std::string fifo = folder_ + "/job.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  MakeFile("linked/Document.pdf", "pdf");
  fs::create_symlink("/", folder_ + "/linked/root");
  MakeFile("deep/x", "");
  std::string deep = folder_ + "/deep";
  for (int level = 0; level < 33; ++level) deep += "/d";
  fs::create_directories(deep);
  // The outbox lies inside this folder: a job naming it would copy the
  // outbox into itself.
  fs::create_directories(outbox_);
  struct Row {
    std::string name;
    std::string path;
    std::string rejection;  // after "job N rejected: "
  };
  const std::vector<Row> rows = {
      {"FIFO", NativePath(fifo), "the job path " + NativePath(fifo) + " is a FIFO (named pipe), not a file or package folder"},
      {"device", "Z:\\dev\\zero", "the job path Z:\\dev\\zero is a device, not a file or package folder"},
      {"folder holding the outbox", NativePath(folder_),
       "the package folder " + NativePath(folder_) + " holds the outbox " + NativePath(outbox_) +
           "; it is not copied into itself"},
      {"the outbox itself", NativePath(outbox_),
       "the package folder " + NativePath(outbox_) + " holds the outbox " + NativePath(outbox_) +
           "; it is not copied into itself"},
      {"the drive", "Z:\\",
       "the package folder Z:\\ holds the outbox " + NativePath(outbox_) + "; it is not copied into itself"},
      {"package with a link", NativePath(folder_ + "/linked"),
       "the package folder holds " + NativePath(folder_ + "/linked/root") +
           ", which is a symbolic link; only files and folders are copied"},
      {"package nested too deep", NativePath(folder_ + "/deep"), "the package folder is nested deeper than 32 levels at "},
  };
  integration::BackgroundProcess listener;
  ASSERT_TRUE(Listen(listener, {"--jobs", "1", "--timeout", "60"})) << listener.Err();
  for (const Row& row : rows) SendTicket(static_cast<uint32_t>(listener.ProcessId()), row.path);
  const std::string good = MakeFile("Good.pdf", "%PDF-1.4\n");
  ASSERT_TRUE(SubmitJob(GString("Proof"), PathOf(good)));
  // Refused jobs do not count towards --jobs: it stops after the good one.
  ASSERT_EQ(listener.Wait(), 0) << listener.Err();
  const std::vector<std::string> output = Lines(listener.Out());
  ASSERT_EQ(output.size(), rows.size() + 1) << listener.Out();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string expected = "job " + std::to_string(i + 1) + " rejected: " + rows[i].rejection;
    EXPECT_EQ(output[i].substr(0, expected.size()), expected) << rows[i].name;
  }
  EXPECT_EQ(output.back(), "job " + std::to_string(rows.size() + 1) + ": \"Proof\" " + NativePath(good) + " -> " +
                               NativePath(outbox_ + "/Proof/Good.pdf"));
  std::vector<std::string> arrived;
  for (const auto& entry : fs::recursive_directory_iterator(outbox_))
    arrived.push_back(entry.path().lexically_relative(outbox_).string());
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, (std::vector<std::string>{"Proof", "Proof/Good.pdf", "Proof/Good.pdf.ticket"}));
}

TEST_F(ListenerTest, AnOutboxThatCannotHoldJobsIsToldAtStartUp) {
  const std::string file = MakeFile("outbox-file", "x");
  struct Row {
    std::string name;
    std::vector<std::string> options;
    std::string message;  // a line of standard error, or its start
  };
  const std::vector<Row> rows = {
      {"a file", {"--outbox", file}, "listen: the outbox " + NativePath(file) + " is a file, not a folder"},
      {"below a file", {"--outbox", file + "/outbox"},
       "listen: can't make the outbox folder " + NativePath(file + "/outbox") + ": "},
      {"a device", {"--outbox", "/dev/null"}, "listen: the outbox Z:\\dev\\null is a device, not a folder"},
      {"ready file below a file", {"--outbox", outbox_, "--ready-file", file + "/ready"},
       "listen: can't write the ready file " + NativePath(file + "/ready") + ": "},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"listen", "--timeout", "5"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const ProcessResult result = App(arguments);
    EXPECT_EQ(result.exitCode, 1) << row.name << "\n" << DescribeRun(result);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_FALSE(lines.empty()) << row.name;
    EXPECT_EQ(lines.back().substr(0, row.message.size()), row.message) << row.name << "\n" << DescribeRun(result);
  }
}

TEST_F(ListenerTest, AStopSignalUnregistersTheListener) {
  for (int signal : {SIGTERM, SIGINT}) {
    integration::BackgroundProcess listener;
    ASSERT_TRUE(Listen(listener, {"--timeout", "60"})) << listener.Err();
    const uint32_t id = static_cast<uint32_t>(listener.ProcessId());
    EXPECT_EQ(GetIPCManager()->GetPeerState(id), kIPCPeerListening) << signal;
    kill(listener.ProcessId(), signal);
    EXPECT_EQ(listener.Wait(), 0) << signal << "\n" << listener.Err();
    EXPECT_TRUE(Contains(listener.Err(), "listen: stopped by signal " + std::to_string(signal) +
                                             " after 0 delivered jobs; unregistered\n"))
        << listener.Err();
    EXPECT_TRUE(QueuesOf(id).empty()) << signal;
  }
}

TEST_F(ListenerTest, EntriesOfKilledListenersGoWhenAListenerRegisters) {
  std::vector<uint32_t> killed;
  {
    integration::BackgroundProcess listeners[3];
    for (integration::BackgroundProcess& listener : listeners) {
      ASSERT_TRUE(Listen(listener, {"--timeout", "60"})) << listener.Err();
      killed.push_back(static_cast<uint32_t>(listener.ProcessId()));
    }
    for (integration::BackgroundProcess& listener : listeners) {
      kill(listener.ProcessId(), SIGKILL);
      listener.Wait();
    }
  }
  for (uint32_t id : killed) EXPECT_EQ(GetIPCManager()->GetPeerState(id), kIPCPeerNotRunning) << id;
  // Each left an entry in the session registry and one in the global one.
  size_t left = 0;
  for (GIPCRegistry* registry : {GetIPCManager()->GetSessionRegistry(), GetIPCManager()->GetGlobalRegistry()}) {
    std::vector<GIPCRegistryEntry> entries;
    if (registry != nullptr)
      registry->ReadEntries(entries);
    for (const GIPCRegistryEntry& entry : entries)
      left += std::count(killed.begin(), killed.end(), entry.processId);
  }
  EXPECT_EQ(left, 6u);
  integration::BackgroundProcess next;
  ASSERT_TRUE(Listen(next, {"--timeout", "60"})) << next.Err();
  for (uint32_t id : killed) EXPECT_TRUE(QueuesOf(id).empty()) << id;
  EXPECT_TRUE(Contains(next.Err(), "listen: removed 6 registry entries of processes that are gone\n")) << next.Err();
  EXPECT_EQ(QueuesOf(static_cast<uint32_t>(next.ProcessId())).size(), 1u);
}

// Writes one word of a segment under its lock; returns the word it held.
uint32_t Poke(GIPSharedMemory& segment, int32_t offset, uint32_t value) {
  GIPSharedMemoryLock hold(segment);
  segment.SetPosition(offset);
  const uint32_t old = segment.ReadU32();
  segment.SetPosition(offset);
  segment.WriteU32(value);
  return old;
}

bool WaitFor(integration::BackgroundProcess& process, const std::string& text) {
  for (int i = 0; i < 500 && !Contains(process.Err(), text); ++i) usleep(10000);
  return Contains(process.Err(), text);
}

TEST_F(ListenerTest, DamagedSharedMemoryIsLoggedAndTheListenerGoesOn) {
  struct Row {
    std::string name;
    bool queue;        // the listener's queue, else the session registry
    bool beforeStart;  // damaged before the listener registers
    std::string logged;
  };
  const std::vector<Row> rows = {
      {"queue end offset", true, false, "listen: the IPC registry or message queue is damaged ("},
      {"registry end offset", false, false, "listen: the IPC registry or message queue is damaged ("},
      {"registry end offset at start-up", false, true, "listen: can't register as listener: "},
  };
  for (const Row& row : rows) {
    GIPSharedMemory& registry = GetIPCManager()->GetSessionRegistry()->Segment();
    integration::BackgroundProcess listener;
    const std::string ready = folder_ + "/ready-" + std::to_string(readyFiles_++);
    uint32_t kept = 0;
    if (row.beforeStart) {
      kept = Poke(registry, 8, 13);  // between two entries
      std::vector<std::string> arguments = {"listen", "--outbox", outbox_, "--ready-file", ready,
                                            "--poll-ms", "20", "--jobs", "1", "--timeout", "60"};
      ASSERT_TRUE(listener.Start(kApp, arguments, {{"APPDATA", appData_}})) << row.name;
      EXPECT_TRUE(WaitFor(listener, row.logged)) << row.name << "\n" << listener.Err();
      EXPECT_FALSE(fs::exists(ready)) << row.name;
      Poke(registry, 8, kept);
      ASSERT_TRUE(listener.WaitForFile(ready, 20)) << row.name << "\n" << listener.Err();
    } else {
      ASSERT_TRUE(Listen(listener, {"--jobs", "1", "--timeout", "60"}, ready)) << listener.Err();
      const uint32_t id = static_cast<uint32_t>(listener.ProcessId());
      const std::vector<uint32_t> queues = QueuesOf(id);
      ASSERT_EQ(queues.size(), 1u) << row.name;
      if (row.queue) {
        // An end offset past the segment and the flag raised, as a broken
        // sender would leave them.
        GIPCQueue queue(GetIPCManager()->GetOwnSession(), id, queues[0]);
        kept = Poke(queue.Segment(), 4, 0x7FFFFFF0u);
        GetIPCManager()->GetSessionRegistry()->SetMessageFlag(id, queues[0], true);
        EXPECT_TRUE(WaitFor(listener, row.logged)) << row.name << "\n" << listener.Err();
        GetIPCManager()->GetSessionRegistry()->SetMessageFlag(id, queues[0], false);
        Poke(queue.Segment(), 4, kept);
      } else {
        kept = Poke(registry, 8, 13);
        EXPECT_TRUE(WaitFor(listener, row.logged)) << row.name << "\n" << listener.Err();
        Poke(registry, 8, kept);
      }
    }
    EXPECT_TRUE(Contains(listener.Err(), "; still listening\n")) << row.name << "\n" << listener.Err();
    EXPECT_TRUE(listener.Running()) << row.name;
    const std::string file = MakeFile(std::to_string(readyFiles_) + "/After.pdf", "%PDF-1.4\n");
    ASSERT_TRUE(SubmitJob(GString("Proof"), PathOf(file))) << row.name;
    EXPECT_EQ(listener.Wait(), 0) << row.name << "\n" << listener.Err();
    EXPECT_EQ(Lines(listener.Out()).size(), 1u) << row.name << "\n" << listener.Out();
  }
}

TEST_F(ListenerTest, SendHandsTheJobToEveryListenerAndSaysWhichTookIt) {
  integration::BackgroundProcess first, second;
  ASSERT_TRUE(Listen(first, {"--jobs", "1", "--timeout", "60"})) << first.Err();
  ASSERT_TRUE(Listen(second, {"--jobs", "1", "--timeout", "60"})) << second.Err();
  const std::string file = MakeFile("Sent.pdf", "%PDF-1.4\nsent\n");
  const ProcessResult sent = App({"send", "Proof", file});
  EXPECT_EQ(sent.exitCode, 0) << DescribeRun(sent);
  for (integration::BackgroundProcess* listener : {&first, &second}) {
    EXPECT_TRUE(Contains(sent.out, "process " + std::to_string(listener->ProcessId()) + ": took the job\n"))
        << DescribeRun(sent);
    EXPECT_EQ(listener->Wait(), 0) << listener->Err();
  }
  EXPECT_EQ(sent.err, "send: \"Proof\" " + NativePath(file) + " handed to 2 instances\n");
  EXPECT_EQ(ReadFileBytes(outbox_ + "/Proof/Sent.pdf"), "%PDF-1.4\nsent\n");

  struct Row {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string fifo = folder_ + "/send.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Row> rows = {
      {"nobody listens", {"send", "Proof", file}, "; start one with \"DivizarAzuvoviduWin.exe listen\"\n"},
      {"missing file", {"send", "Proof", folder_ + "/missing.pdf"},
       "send: the job file " + NativePath(folder_ + "/missing.pdf") + " does not exist\n"},
      {"FIFO", {"send", "Proof", fifo},
       "send: the job file " + NativePath(fifo) + " is a FIFO (named pipe), not a file or package folder\n"},
  };
  for (const Row& row : rows) {
    const ProcessResult result = App(row.arguments);
    EXPECT_EQ(result.exitCode, 1) << row.name << "\n" << DescribeRun(result);
    EXPECT_TRUE(Contains(result.err, row.message)) << row.name << "\n" << DescribeRun(result);
  }
}

}  // namespace
