// The job ticket and the hand-off: the ticket's exact text and bytes, reading
// it back, and SendJobToConnectorApplications over a made-up process list
// (no instance, only this process, listening instances served by a thread
// that plays their listener, a ticket too large for any queue).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connector/job/GJobListener.h"
#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "errors/GException.h"
#include "ipc/GIPCModules.h"
#include "ipc/GIPSharedMemory.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/unit/connector/JobTestSupport.h"

namespace {

using jobtest::FakeProcesses;
using jobtest::ListenerThread;

// The length comes from the buffer, not from a terminator, so a stray zero byte at the end of a
// payload would lengthen the string and fail a comparison with a literal.
std::string Bytes(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

// Sets neither the copy count nor the printer ID, so the "1" and the empty value in kExampleTicket
// also pin what is written when a caller leaves those out.
PrinterJob ExampleJob() {
  PrinterJob job;
  job.userName = GString("jdoe");
  job.jobPath = GPathName("C:/Users/jdoe/AppData/Local/Temp/Poster.pdf");
  job.printerName = GString("Proof");
  job.portName = GetJobPortName();
  return job;
}

// Compared as a whole, so key order, spacing and CRLF line ends all count. The path changes twice
// on its way here: "C:/Users" is written with a backslash, and the escaping doubles it, which
// takes four backslashes in this literal.
const char kExampleTicket[] =
    "#BEGINDICT\r\n"
    "\"UserName\" \"jdoe\"\r\n"
    "\"CopyCount\" \"1\"\r\n"
    "\"PrinterName\" \"Proof\"\r\n"
    "\"PrinterID\" \"\"\r\n"
    "\"JobPath\" \"C:\\\\Users\\\\jdoe\\\\AppData\\\\Local\\\\Temp\\\\Poster.pdf\"\r\n"
    "\"PortName\" \"10987\"\r\n"
    "#ENDDICT\r\n";

TEST(JobTicket, TextAndPayloadOfTheExample) {
  EXPECT_EQ(GetJobPortName().ToUTF8(), "10987");
  EXPECT_EQ(BuildJobTicket(ExampleJob()).ToUTF8(), kExampleTicket);
  EXPECT_EQ(Bytes(BuildJobTicketPayload(ExampleJob())), kExampleTicket) << "no byte order mark, no terminator";
}

// Quotes and tabs become backslash escapes, while characters beyond ASCII go out as plain UTF-8
// bytes: the euro sign stays the three bytes E2 82 AC.
TEST(JobTicket, TextIsEscapedAndUTF8) {
  PrinterJob job = ExampleJob();
  job.userName = GString::FromUTF8("J\xC3\xBCrgen \"JJ\"");
  job.printerName = GString::FromUTF8("Proof\t\xE2\x82\xAC");
  job.jobPath = GPathName("C:/Temp/a b.pdf");
  const std::string payload = Bytes(BuildJobTicketPayload(job));
  EXPECT_NE(payload.find("\"UserName\" \"J\xC3\xBCrgen \\\"JJ\\\"\"\r\n"), std::string::npos) << payload;
  EXPECT_NE(payload.find("\"PrinterName\" \"Proof\\t\xE2\x82\xAC\"\r\n"), std::string::npos) << payload;
  EXPECT_NE(payload.find("\"JobPath\" \"C:\\\\Temp\\\\a b.pdf\"\r\n"), std::string::npos) << payload;

  // Reading back yields the path in two forms: jobPath holds the internal one with forward
  // slashes, pathText the unescaped ticket text with its backslashes.
  PrinterJob read;
  GString pathText;
  ASSERT_TRUE(ParseJobTicket(BuildJobTicketPayload(job), read, &pathText));
  EXPECT_EQ(read.userName, job.userName);
  EXPECT_EQ(read.printerName, job.printerName);
  EXPECT_EQ(read.jobPath.GetPath().ToUTF8(), "C:/Temp/a b.pdf");
  EXPECT_EQ(pathText.ToUTF8(), "C:\\Temp\\a b.pdf");
  EXPECT_EQ(read.portName.ToUTF8(), "10987");
  EXPECT_EQ(read.copyCount, 1);
  EXPECT_TRUE(read.printerID.IsEmpty());
}

// The CRLF at the front of the searched text ties the key to the start of a line. An empty name
// keeps its line instead of dropping the key.
TEST(JobTicket, EmptyUserNameIsWrittenEmpty) {
  PrinterJob job = ExampleJob();
  job.userName = GString();
  EXPECT_NE(BuildJobTicket(job).ToUTF8().find("\r\n\"UserName\" \"\"\r\n"), std::string::npos);
}

// Text that is no dictionary is refused, but missing keys are not an error: a ticket with only a
// printer name parses, and the caller must check the other fields itself.
TEST(JobTicket, ReadingSomethingElse) {
  PrinterJob read;
  EXPECT_FALSE(ParseJobTicket(GBuffer("not a ticket"), read));
  ASSERT_TRUE(ParseJobTicket(GBuffer("#BEGINDICT\r\n\"PrinterName\" \"P\"\r\n#ENDDICT\r\n"), read));
  EXPECT_EQ(read.printerName.ToUTF8(), "P");
  EXPECT_EQ(read.copyCount, 0) << "an absent copy count stays recognisable";
  EXPECT_TRUE(read.jobPath.IsEmpty());
}

// Job paths of any shape read as tickets; those whose root once reached past
// the text among them.
TEST(JobTicket, OddJobPathsParse) {
  struct Row {
    const char* written;  // between the quotes of "JobPath"
    const char* text;     // the path's text as read
    const char* path;     // its internal form
    bool relative;
  };
  // In the first row the ticket holds two backslashes and a colon; unescaping leaves one
  // backslash, and the internal form is "/:". In the second, backslash-a is no known escape, so
  // the backslash stays. Two leading separators make a path absolute, one does not. The fifth row
  // loses its trailing separator and blank in the internal form only.
  const Row rows[] = {
      {"\\\\:", "\\:", "/:", true},
      {"\\a:", "\\a:", "/a:", true},
      {"\\\\\\\\a:", "\\\\a:", "//a:", false},
      {"x\\x\\a:", "x\\x\\a:", "x/x/a:", true},
      {"\\c:\\ ", "\\c:\\ ", "/c:", true},
      {":", ":", ":", true},
  };
  for (const Row& row : rows) {
    const std::string ticket = std::string("#BEGINDICT\r\n\"PrinterName\" \"P\"\r\n\"JobPath\" \"") + row.written +
                               "\"\r\n#ENDDICT\r\n";
    PrinterJob read;
    GString pathText;
    bool parsed = false;
    // If parsing throws, parsed stays false and the loop goes on, so one bad row does not hide the
    // results of the rest.
    EXPECT_NO_THROW(parsed = ParseJobTicket(GBuffer(ticket.c_str()), read, &pathText)) << row.written;
    EXPECT_TRUE(parsed) << row.written;
    EXPECT_EQ(pathText.ToUTF8(), row.text) << row.written;
    EXPECT_EQ(read.jobPath.GetText().ToUTF8(), row.path) << row.written;
    EXPECT_EQ(read.jobPath.IsRelative(), row.relative) << row.written;
  }
}

// Ids that no Windows process has (those are multiples of 4), so that the
// registrations below never meet a real process.
constexpr uint32_t kInstanceA = 4201;
constexpr uint32_t kInstanceB = 4203;

// The real sessions, with names of this test program's own. The hand-off
// uses the production base name; on Windows the namespaces are the
// machine's, where a running Connector application's registry lies, so every
// name gets a prefix no other program uses. (On Linux the test run's private
// object namespace does the same.)
class PrivateSessions : public GSessionInfo {
 public:
  // Only the exact value "desktop" selects the desktop sessions. The cast gives both branches of
  // the conditional one pointer type. The process id in the prefix keeps test programs running
  // side by side apart.
  PrivateSessions()
      : real_(std::getenv("GFW_SESSIONS") != nullptr && std::string(std::getenv("GFW_SESSIONS")) == "desktop"
                  ? static_cast<GSessionInfo*>(new PWinDesktopSessionInfo)
                  : new PWinSessionInfo),
        prefix_(("GfwJobTest" + std::to_string(GetCurrentProcessId()) + "_").c_str()) {}
  int32_t GetSessionId() override { return real_->GetSessionId(); }
  void GetSessionIds(GSessionIdList& ids) override { real_->GetSessionIds(ids); }
  // The prefix goes behind the session part, as in "Session\1\GfwJobTest77_", because the part up
  // to the last backslash selects the Windows namespace and must stay intact.
  void GetNamespace(GString& out, int32_t session) override {
    real_->GetNamespace(out, session);
    out.Append(prefix_);
  }

 private:
  std::unique_ptr<GSessionInfo> real_;
  GString prefix_;
};

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override { GSetSessionInfoForTesting(new PrivateSessions); }
  // Also runs after a failed ASSERT, so it stops the module as often as it was started, whatever
  // the test got to. The session object goes last: the module then stops while the names it was
  // started under still apply.
  void TearDown() override {
    InstallProcessInfo(nullptr);
    while (GIPCManagerModuleStartCount() > 0)
      GStopIPCManagerModule();
    GSetSessionInfoForTesting(nullptr);
  }
  // The caller does not own the returned object; read its counters before the next Install
  // replaces it.
  FakeProcesses* Install(GProcessIdList ids) {
    FakeProcesses* fake = new FakeProcesses(std::move(ids));
    InstallProcessInfo(fake);
    return fake;
  }
  static GBuffer RegistryNamespace() {
    GString text;
    GetSessionInfo().GetNamespace(text, GetSessionInfo().GetSessionId());
    return text.ToASCII();
  }
};

// The IPC module is deliberately not started here, so a registry found at the end could only come
// from the hand-off itself.
TEST_F(HandOffTest, NoInstanceGivesFalseAndTouchesNoSharedMemory) {
  FakeProcesses* fake = Install({});
  EXPECT_FALSE(SubmitJob(GString("Proof"), GPathName("C:/Temp/x.pdf")));
  EXPECT_EQ(fake->lookups, 1);
  // This process alone does not count either.
  Install({GetCurrentProcessId()});
  EXPECT_FALSE(SendJobToConnectorApplications(ExampleJob()));
  EXPECT_FALSE(GIPSharedMemory::Exists(RegistryNamespace(), GIPCRegistry::BaseName(false)))
      << "the hand-off made a registry";
}

// The instance is in the process list but was never registered, so it has no queue to send to.
TEST_F(HandOffTest, InstanceThatDoesNotListenGetsNothing) {
  GStartIPCManagerModule();
  Install({kInstanceA});
  EXPECT_FALSE(SendJobToConnectorApplications(ExampleJob()));
}

TEST_F(HandOffTest, EveryListeningInstanceGetsTheTicketOnce) {
  GStartIPCManagerModule();
  GIPCRegistry registrations(false, GetSessionInfo().GetSessionId(), false);
  const uint32_t queueA = registrations.Register(kInstanceA);
  const uint32_t queueB = registrations.Register(kInstanceB);
  ListenerThread listeners({{kInstanceA, queueA}, {kInstanceB, queueB}});
  // This process's own id stands between the two instances, so skipping it must not end the round
  // before kInstanceB is served.
  Install({kInstanceA, GetCurrentProcessId(), kInstanceB});
  ASSERT_TRUE(SubmitJob(GString("Proof"), GPathName("C:/Users/jdoe/AppData/Local/Temp/Poster.pdf")));

  GString user;
  GetCurrentUserName(user);
  PrinterJob expected = ExampleJob();
  // SubmitJob fills in the current user itself, so the example's "jdoe" has to be replaced before
  // comparing. The one-element vector then fails on a lost ticket as well as on a second one.
  expected.userName = user;
  const std::vector<std::string> once = {Bytes(BuildJobTicketPayload(expected))};
  EXPECT_EQ(listeners.Received(kInstanceA), once);
  EXPECT_EQ(listeners.Received(kInstanceB), once);
}

TEST_F(HandOffTest, TicketTooLargeForAQueueEndsTheRound) {
  GStartIPCManagerModule();
  GIPCRegistry registrations(false, GetSessionInfo().GetSessionId(), false);
  registrations.Register(kInstanceA);
  Install({kInstanceA});
  PrinterJob job = ExampleJob();
  // The path alone has 3 + 32740 + 4 = 32747 characters, before escaping and the other lines are
  // added.
  job.jobPath = GPathName(("C:/" + std::string(32740, 'n') + ".pdf").c_str());
  EXPECT_FALSE(SendJobToConnectorApplications(job));
  try {
    // The hand-off above reports the failure only as false. Calling SendJob directly shows the
    // error behind it; GetIPCManager can be dereferenced because the module was started at the top
    // of the test.
    SendJob(*GetIPCManager(), kInstanceA, kJobMessageKind, job);
    ADD_FAILURE() << "a ticket larger than a queue was sent";
  } catch (const GException& error) {
    EXPECT_EQ(error.GetErrorCode(), kIPCMessageTooLargeError);
  }
}

}  // namespace
