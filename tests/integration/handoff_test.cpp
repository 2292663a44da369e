// The job hand-off end to end: this program is the plug-in's side
// (SubmitJob over the process-wide IPC manager, the real process list), the
// built Connector application stand-in "DivizarAzuvoviduWin.exe listen" the
// other. The stand-ins share this program's named-object namespace and get
// a private APPDATA each; the test checks their outbox and their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "framework/startup/GFrameworkCore.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "platform/PWinPaths.h"
#include "tests/integration/ProcessRunner.h"
#include "tests/support/TestEnvironment.h"


namespace fs = std::filesystem;

namespace {

using integration::Lines;
using integration::ReadFileBytes;
using integration::WriteFileBytes;

// "Z:\tmp\x" for "/tmp/x": how the framework names a POSIX path.
// (On Windows the test's paths are Windows paths joined with "/".)
std::string Native(const std::string& posix) {
  const std::u16string native = PWinPosixToNativePath(GString::FromUTF8(posix).ToStdU16());
  std::string text = GString::FromUTF16(native.c_str(), static_cast<int32_t>(native.size())).ToUTF8();
#ifdef _WIN32
  for (char& c : text)
    if (c == '/')
      c = '\\';
#endif
  return text;
}

// A queue mapping read with the system calls alone: its end offset and its
// first record's payload (empty when the queue does not exist or is empty).
struct QueueContent {
  bool exists = false;
  uint32_t end = 0;
  std::string firstPayload;
};

QueueContent ReadQueue(const std::string& nameSpace, uint32_t processId, uint32_t queueId) {
  QueueContent content;
  const std::string name = nameSpace + "QvnShDP" + std::to_string(processId) + "MQ" + std::to_string(queueId);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr)
    return content;
  const auto* view = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (view != nullptr) {
    auto word = [view](uint32_t offset) {
      return static_cast<uint32_t>(view[offset]) | static_cast<uint32_t>(view[offset + 1]) << 8 |
             static_cast<uint32_t>(view[offset + 2]) << 16 | static_cast<uint32_t>(view[offset + 3]) << 24;
    };
    // The data area follows the segment's 4-byte header: version, end, then
    // records of type, length, sender, kind, size and payload.
    content.exists = true;
    content.end = word(4 + 4);
    if (content.end > 8 && content.end <= 32768) {
      const uint32_t size = word(4 + 24);
      if (28 + size <= content.end)
        content.firstPayload.assign(reinterpret_cast<const char*>(view + 4 + 28), size);
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return content;
}

GPathName PathOf(const std::string& posix) {
  GPathName path;
  path.SetFromNativePath(GString::FromUTF8(Native(posix)));
  return path;
}

// One stand-in running in the background.
class StandIn {
 public:
  // Starts "listen" with the options; true once it has registered.
  bool Listen(const std::vector<std::string>& options) {
    folder_ = gfwtest::MakeTempFolder("standin");
    outbox_ = folder_ + "/outbox";
    fs::create_directories(fs::u8path(folder_ + "/AppData"));
    const std::string ready = folder_ + "/ready";
    std::vector<std::string> arguments = {"listen", "--outbox", Native(outbox_), "--ready-file", Native(ready)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The object namespace stays this program's; the data folder is a
    // private one on Windows too.
    const std::string appData = folder_ + "/AppData";
    if (!process_.Start(GFW_CONNECTOR_APP, arguments, {{"APPDATA", appData}, {"GFW_CONNECTOR_APP_DATA", appData}}))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ReadyFileComplete(ready)) {
      if (std::chrono::steady_clock::now() > deadline || !process_.Running())
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::istringstream fields(ReadFileBytes(ready));
    fields >> processId_ >> sessionQueueId_ >> globalQueueId_;
    return processId_ == ProcessId();
  }

  bool Running() { return process_.Running(); }
  int Wait() { return process_.Wait(); }
  uint32_t ProcessId() const { return static_cast<uint32_t>(process_.ProcessId()); }
  uint32_t SessionQueueId() const { return sessionQueueId_; }
  uint32_t GlobalQueueId() const { return globalQueueId_; }  // 0 without a global registry
  const std::string& Outbox() const { return outbox_; }
  std::vector<std::string> Output() const { return Lines(process_.Out()); }
  std::string Errors() const { return process_.Err(); }

 private:
  // The stand-in writes its ready file in one go; three numbers when done.
  static bool ReadyFileComplete(const std::string& path) {
    std::istringstream fields(ReadFileBytes(path));
    uint32_t a = 0, b = 0, c = 0;
    return static_cast<bool>(fields >> a >> b >> c);
  }

  integration::BackgroundProcess process_;
  uint32_t processId_ = 0;
  uint32_t sessionQueueId_ = 0;
  uint32_t globalQueueId_ = 0;
  std::string folder_;
  std::string outbox_;
};

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GStartFrameworkCore();
    GStartIPCManagerModule();
    folder_ = gfwtest::MakeTempFolder("handoff");
  }
  void TearDown() override {
    GStopIPCManagerModule();
    GStopFrameworkCore();
  }

  // A file to hand off.
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // The ticket SubmitJob sends for the path and Connector.
  static std::string TicketFor(const std::string& connector, const std::string& posixPath) {
    PrinterJob job;
    GetCurrentUserName(job.userName);
    job.jobPath = PathOf(posixPath);
    job.printerName = GString::FromUTF8(connector);
    job.portName = GetJobPortName();
    const GBuffer payload = BuildJobTicketPayload(job);
    return std::string(reinterpret_cast<const char*>(payload.Data()), static_cast<size_t>(payload.Length()));
  }

  std::string folder_;
};

TEST_F(HandOffTest, NoConnectorApplicationGivesFalse) {
  GProcessIdList ids;
  GetProcessInfo().FindProcessesByName(GString(kConnectorApplicationName), ids, false);
  const std::string file = MakeFile("Poster.pdf", "%PDF-1.4\n");
  // Stand-ins of other tests may run, but never in this program's namespace.
  EXPECT_FALSE(SubmitJob(GString("Proof"), PathOf(file)));
}

TEST_F(HandOffTest, OneListenerReceivesTheTicketOnce) {
  StandIn standIn;
  ASSERT_TRUE(standIn.Listen({"--jobs", "1", "--timeout", "20"})) << standIn.Errors();
  const std::string file = MakeFile("Poster.pdf", "%PDF-1.4\nposter\n");
  ASSERT_TRUE(SubmitJob(GString("Proof"), PathOf(file)));
  ASSERT_EQ(standIn.Wait(), 0) << standIn.Errors();

  const std::string copy = standIn.Outbox() + "/Proof/Poster.pdf";
  EXPECT_EQ(ReadFileBytes(copy), "%PDF-1.4\nposter\n");
  EXPECT_EQ(ReadFileBytes(copy + ".ticket"), TicketFor("Proof", file));
  EXPECT_EQ(standIn.Output(), std::vector<std::string>{"job 1: \"Proof\" " + Native(file) + " -> " + Native(copy)});
}

TEST_F(HandOffTest, TwoListenersEachReceiveTheTicketOnce) {
  // Both listen on for a while after the hand-off, so that a second
  // delivery to either would show in its output.
  StandIn first, second;
  ASSERT_TRUE(first.Listen({"--timeout", "2"})) << first.Errors();
  ASSERT_TRUE(second.Listen({"--timeout", "2"})) << second.Errors();
  const std::string file = MakeFile("Flyer.pdf", "%PDF-1.4\nflyer\n");
  ASSERT_TRUE(SubmitJob(GString("Proof"), PathOf(file)));
  EXPECT_EQ(first.Wait(), 0) << first.Errors();
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  for (StandIn* standIn : {&first, &second}) {
    EXPECT_EQ(standIn->Output().size(), 1u) << standIn->Errors();
    EXPECT_EQ(ReadFileBytes(standIn->Outbox() + "/Proof/Flyer.pdf"), "%PDF-1.4\nflyer\n");
    EXPECT_FALSE(fs::exists(standIn->Outbox() + "/Proof/Flyer-2.pdf")) << "received twice";
  }
}

TEST_F(HandOffTest, ListenerThatNeverDrainsHasNotTakenTheJob) {
  StandIn standIn;
  ASSERT_TRUE(standIn.Listen({"--never-drain", "--timeout", "10"})) << standIn.Errors();
  const std::string file = MakeFile("Late.pdf", "%PDF-1.4\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(SubmitJob(GString("Proof"), PathOf(file)));
  // The sender gave up after its whole wait of 3.3 seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3300));
  EXPECT_FALSE(fs::exists(standIn.Outbox() + "/Proof"));
}

// Which of the stand-in's queues gets the ticket. With the sessions of a
// Windows 10 desktop (0 for services, the user's own; the Windows run) and a
// global registry, the lookup meets the stand-in's global registration
// first, under session 0's name ("Session\0\" names the global objects),
// and the ticket goes to its global queue under the global queue id. The
// delivery works by that coincidence. Otherwise the ticket goes to its
// session queue.
TEST_F(HandOffTest, TheTicketLandsInTheQueueTheLookupMeetsFirst) {
  StandIn standIn;
  ASSERT_TRUE(standIn.Listen({"--never-drain", "--timeout", "10"})) << standIn.Errors();
  const std::string file = MakeFile("Queue.pdf", "%PDF-1.4\n");
  // Placed, but never taken: the sender reports so after its whole wait.
  EXPECT_FALSE(SubmitJob(GString("Proof"), PathOf(file)));

  GSessionInfo& sessions = GetSessionInfo();
  GSessionIdList ids;
  sessions.GetSessionIds(ids);
  const bool viaSessionZero = sessions.GetSessionId() > 0 && std::find(ids.begin(), ids.end(), 0) != ids.end() &&
                              standIn.GlobalQueueId() != 0;
  GString own, global;
  sessions.GetNamespace(own, sessions.GetSessionId());
  sessions.GetNamespace(global, -1);
  const QueueContent sessionQueue = ReadQueue(own.ToUTF8(), standIn.ProcessId(), standIn.SessionQueueId());
  const QueueContent globalQueue =
      standIn.GlobalQueueId() != 0 ? ReadQueue(global.ToUTF8(), standIn.ProcessId(), standIn.GlobalQueueId())
                                   : QueueContent();
  const QueueContent& expected = viaSessionZero ? globalQueue : sessionQueue;
  const QueueContent& other = viaSessionZero ? sessionQueue : globalQueue;
  SCOPED_TRACE(viaSessionZero ? "global queue, found through session 0" : "session queue");
  ASSERT_TRUE(expected.exists);
  EXPECT_EQ(expected.firstPayload, TicketFor("Proof", file));
  EXPECT_EQ(expected.end, 8u + 20u + expected.firstPayload.size());
  EXPECT_TRUE(!other.exists || other.end == 8u) << "the other queue got a record as well";
}

// Raw tickets sent to one stand-in: package jobs as "file" URLs, and jobs
// the stand-in must refuse.
class TicketTest : public HandOffTest {
 protected:
  void Send(StandIn& standIn, const std::string& jobPath, const std::string& connector = "Proof") {
    const std::string ticket = "#BEGINDICT\r\n\"UserName\" \"u\"\r\n\"CopyCount\" \"1\"\r\n\"PrinterName\" \"" +
                               connector + "\"\r\n\"PrinterID\" \"\"\r\n\"JobPath\" \"" + jobPath +
                               "\"\r\n\"PortName\" \"10987\"\r\n#ENDDICT\r\n";
    GetIPCManager()->Send(standIn.ProcessId(), kJobMessageKind,
                          GBuffer(ticket.data(), static_cast<int32_t>(ticket.size())));
  }
  // Doubles the backslashes, as a quoted dict value has them.
  static std::string Quoted(std::string text) {
    for (size_t i = 0; (i = text.find('\\', i)) != std::string::npos; i += 2)
      text.insert(i, 1, '\\');
    return text;
  }
};

TEST_F(TicketTest, PackageFolderGivenAsAFileURL) {
  const std::string package = folder_ + "/My Package";
  WriteFileBytes(package + "/Links/photo.jpg", "jpeg");
  WriteFileBytes(package + "/Document.pdf", "pdf");
  StandIn standIn;
  // Refused jobs do not count towards --jobs: the listener runs for its
  // time, long after the three sends have been taken.
  ASSERT_TRUE(standIn.Listen({"--timeout", "4"})) << standIn.Errors();
  // As the export writes it, with backslashes after the path conversion,
  // and in the URL's own form.
  std::string encoded = Native(package);
  encoded.replace(encoded.find(' '), 1, "%20");
  std::string url = "file:///" + encoded + "?isinddpkg=true";
  Send(standIn, Quoted(url));
  for (char& c : url)
    if (c == '\\')
      c = '/';
  Send(standIn, url);
  Send(standIn, "file:" + url.substr(8, url.find('?') - 8));  // no isinddpkg: refused
  ASSERT_EQ(standIn.Wait(), 0) << standIn.Errors();

  const std::vector<std::string> output = standIn.Output();
  ASSERT_EQ(output.size(), 3u);
  EXPECT_EQ(output[0],
            "job 1: \"Proof\" package " + Native(package) + " -> " + Native(standIn.Outbox() + "/Proof/My Package"));
  EXPECT_EQ(output[1].substr(0, 24), "job 2: \"Proof\" package " + Native(package).substr(0, 1));
  EXPECT_EQ(output[2].substr(0, 15), "job 3 rejected:");
  for (const char* copy : {"/Proof/My Package", "/Proof/My Package-2"}) {
    EXPECT_EQ(ReadFileBytes(standIn.Outbox() + copy + "/Links/photo.jpg"), "jpeg") << copy;
    EXPECT_EQ(ReadFileBytes(standIn.Outbox() + copy + "/Document.pdf"), "pdf") << copy;
    EXPECT_TRUE(fs::exists(standIn.Outbox() + copy + ".ticket")) << copy;
  }
}

TEST_F(TicketTest, JobsThatCannotBeProcessedAreRefused) {
  StandIn standIn;
  ASSERT_TRUE(standIn.Listen({"--timeout", "4"})) << standIn.Errors();
  Send(standIn, Quoted(Native(folder_ + "/missing.pdf")));
  Send(standIn, "relative\\\\name.pdf");
  Send(standIn, Quoted(Native(MakeFile("x.pdf", "x"))), "");
  ASSERT_EQ(standIn.Wait(), 0) << standIn.Errors();
  const std::vector<std::string> output = standIn.Output();
  ASSERT_EQ(output.size(), 3u);
  EXPECT_EQ(output[0], "job 1 rejected: the job file does not exist: " + Native(folder_ + "/missing.pdf"));
  EXPECT_EQ(output[1], "job 2 rejected: the job path \"relative\\name.pdf\" is not absolute");
  EXPECT_EQ(output[2], "job 3 rejected: the ticket names no Connector");
  // The outbox is made when the listener starts; nothing arrived in it.
  EXPECT_TRUE(fs::is_empty(standIn.Outbox()));
}

// Any process of the user can send a ticket: odd path texts are refused one
// by one and the stand-in goes on to take the next job.
TEST_F(TicketTest, OddJobPathsAreRefusedAndListeningGoesOn) {
  StandIn standIn;
  // Only the last is delivered (refused jobs do not count towards --jobs).
  ASSERT_TRUE(standIn.Listen({"--jobs", "1", "--timeout", "20"})) << standIn.Errors();
  Send(standIn, "\\\\:");
  Send(standIn, "\\a:");
  Send(standIn, "file:///:");
  Send(standIn, "file:/a:?isinddpkg=true");
  // ".." above the root stays in the path and names no copy: it would land
  // beside the outbox (and take the whole drive with it).
  Send(standIn, "Z:\\\\..");
  Send(standIn, Quoted(Native(MakeFile("y.pdf", "y"))));
  ASSERT_EQ(standIn.Wait(), 0) << standIn.Errors();
  const std::vector<std::string> output = standIn.Output();
  ASSERT_EQ(output.size(), 6u);
  EXPECT_EQ(output[0], "job 1 rejected: the job path \"\\:\" is not absolute");
  EXPECT_EQ(output[1], "job 2 rejected: the job path \"\\a:\" is not absolute");
  EXPECT_EQ(output[2].substr(0, 15), "job 3 rejected:");
  EXPECT_EQ(output[3].substr(0, 15), "job 4 rejected:");
  EXPECT_EQ(output[4], "job 5 rejected: the job path \"Z:\\..\" names no file or folder");
  EXPECT_EQ(output[5].substr(0, 14), "job 6: \"Proof\"");
  EXPECT_EQ(ReadFileBytes(standIn.Outbox() + "/Proof/y.pdf"), "y");
}

TEST_F(TicketTest, StopsWhenTheTimeIsUpBeforeTheJobs) {
  StandIn standIn;
  ASSERT_TRUE(standIn.Listen({"--jobs", "2", "--timeout", "0.5"})) << standIn.Errors();
  EXPECT_EQ(standIn.Wait(), 3);
  EXPECT_TRUE(standIn.Output().empty());
}

}  // namespace
