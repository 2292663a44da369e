// The save-as action and the export tool without a host: an action whose
// document export is scripted, the signals 106 and 107, the notifications,
// the target folder, the alerts the tool shows and the jobs it hands off
// (to made-up Connector application instances served by a thread).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "export/GCPTSaveAsAction.h"
#include "export/GCPTSaveAsTool.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "ipc/GIPCModules.h"
#include "ipc/GPPIPCManager.h"
#include "platform/PWin32Api.h"
#include "tests/support/FileTestSupport.h"
#include "tests/unit/connector/JobTestSupport.h"
#include "tests/unit/export/workflow/WorkflowTestSupport.h"
#ifndef _WIN32
#include <QUrl>
#include <QUrlQuery>
#endif

namespace {

// Title shared by the alerts checked here, whether the export or the hand-off failed.
const char kExportError[] = "Export to Connector error";
// Text for a hand-off that found no listening application. The export itself has succeeded by
// then.
const char kCantLaunch[] = "Unable to automatically launch Connector. Launch the Connector manually and try again.";

// The host's half, scripted: writes a PDF into the target folder and
// answers as told.
class ScriptedAction : public GCPTSaveAsAction {
 public:
  // The PDF, the cancelled mark and the error text are left on the action before returning,
  // because the caller reads them there; the return value tells only success or failure. The PDF
  // is written and recorded even when the script says failure.
  bool ExportDocument(const GCPTSaveAsProperties& properties, const GPathName& targetFolder) override {
    exports.push_back(targetFolder);
    // "(all)" stands for a request without a page range, so the recorded list also shows when a
    // range was dropped.
    pageRanges.push_back(properties.GetUsePageRange() ? properties.GetPageRange().ToUTF8() : "(all)");
    GPathName pdf = targetFolder;
    pdf.Append(GString("Poster.pdf"));
    gfwtest::WriteBytes(pdf, "%PDF-1.6");
    SetExportedPdf(pdf);
    // Set on each call from the script, independently of the result, so a test can combine a stop
    // with a failure.
    SetCancelled(stop);
    SetErrorText(GString(result ? "" : "Plug-in Error: Not Implemented"));
    return result;
  }
  // The folder asked for and the folder reported are kept apart: the first is recorded for
  // checking, the second comes from the test. The reported path need not exist, since only its
  // text goes into the job.
  bool ExportPackage(const GPathName& folder) override {
    packages.push_back(folder);
    SetPackageFolder(packageFolder);
    return true;
  }
  bool result = true;
  bool stop = false;
  GPathName packageFolder;
  std::vector<GPathName> exports;
  std::vector<std::string> pageRanges;
  std::vector<GPathName> packages;
};

// Records the notification codes in order. In these tests 11 follows a successful export, 12 a
// failed one and 13 a stopped one.
class Codes : public GObserverT<> {
 public:
  void Update(GSubjectT<>*, int32_t code) override { codes.push_back(code); }
  std::vector<int32_t> codes;
};

// Tests drive the action either through a GCPTSaveAsTool or by sending a signal directly. The
// results are read from three places: the calls recorded by the action, the codes seen by the
// observer and the captured alerts.
class SaveAsTest : public workflowtest::WorkflowTest {
 protected:
  void SetUp() override {
    WorkflowTest::SetUp();
    action.Attach(&codes, 5);
  }
  void TearDown() override {
    // Process information and the IPC module outlive a single test. The made-up processes are
    // taken out and each counted start of the module is undone, whoever made it, so the next test
    // begins with none.
    InstallProcessInfo(nullptr);
    while (GIPCManagerModuleStartCount() > 0) GStopIPCManagerModule();
    WorkflowTest::TearDown();
  }
  // Returns a copy, so a list taken earlier does not grow with later alerts.
  std::vector<std::pair<std::string, std::string>> Alerts() const { return alerts->alerts; }

  ScriptedAction action;
  Codes codes;
  GCPTFeatureFlags features;
};

using Alert = std::pair<std::string, std::string>;

// The order of the identifiers is checked too: 106 starts an export and 107 stops one.
TEST_F(SaveAsTest, TheActionSubscribesToItsTwoSignalsAndHasItsTexts) {
  EXPECT_EQ(action.GetMenuLabel().ToUTF8(), "Export to Connector...");
  EXPECT_EQ(action.GetTitle().ToUTF8(), "Export to Connector");
  EXPECT_TRUE(action.IsEnabled());
  const GSafeList<uint32_t>& ids = action.SubscribedIds();
  ASSERT_EQ(ids.Count(), 2);
  EXPECT_EQ(ids[0], 106u);
  EXPECT_EQ(ids[1], 107u);
}

// Covers both ways to have no name: no selection at all, and a selection of the empty name.
// Neither counts as a failure, so there is no code 12 and no alert.
TEST_F(SaveAsTest, AnEmptyNameExportsAndNotifiesNothing) {
  GCPTSaveAsTool tool(action, features);
  tool.SendProperties();  // nothing selected yet
  tool.SelectConnector(GString());
  tool.SendProperties();
  EXPECT_TRUE(action.exports.empty());
  EXPECT_TRUE(codes.codes.empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(SaveAsTest, StopOnlyMarksTheActionCancelled) {
  // Sent without a tool, as a stop could come from elsewhere. The properties are still taken over,
  // as the name check shows, but code 13 is left to an export that really ends as stopped.
  Send(GetSignal<GCPTSaveAsProperties>(107), GCPTSaveAsProperties(GString("Proof")));
  EXPECT_TRUE(action.IsCancelled());
  EXPECT_EQ(action.GetConnectorName().ToUTF8(), "Proof");
  EXPECT_TRUE(action.exports.empty());
  EXPECT_TRUE(codes.codes.empty());
}

TEST_F(SaveAsTest, ADisabledActionIgnoresTheSignal) {
  action.SetEnabled(false);
  Send(GetSignal<GCPTSaveAsProperties>(106), GCPTSaveAsProperties(GString("Proof")));
  // Null shows that the signal was dropped before its properties were stored, not merely that no
  // export followed.
  EXPECT_EQ(action.GetProperties(), nullptr);
  EXPECT_TRUE(codes.codes.empty());
}

TEST_F(SaveAsTest, AConnectorWithoutReadablePdfSettingsFailsWithItsName) {
  GCPTSaveAsTool tool(action, features);
  tool.SelectConnector(GString("Nobody"));
  // An unregistered name still yields properties, with version 0, so the failure comes up when
  // they are sent and not when the Connector is selected.
  EXPECT_EQ(tool.GetProperties()->GetApplicationVersion(), 0);
  tool.SendProperties();
  EXPECT_TRUE(action.exports.empty()) << "the host is not asked";
  EXPECT_EQ(codes.codes, std::vector<int32_t>{12});
  EXPECT_EQ(Alerts(), (std::vector<Alert>{{kExportError, "Unable to retrieve PDF setting: Nobody"}}));
  // A disabled action ignores signal 106, so ending disabled after a failure would silently block
  // each later export.
  EXPECT_TRUE(action.IsEnabled()) << "ready for the next export";
}

// Connector names are free text and become a single folder name. Separators, colons and tabs turn
// into "_", so "../../x" gives ".._.._x", which climbs nowhere. Trailing dots and spaces are cut,
// so ".." is left empty and becomes "_". Names of Windows devices get a leading "_" in any case
// and with an extension, as in "_Com9.pdf", while "COM0" is no device and stays.
TEST_F(SaveAsTest, TheTargetFolderIsOneSafeFolderBelowTheUsersTemporaryFolder) {
  GString user;
  ASSERT_TRUE(GetCurrentUserName(user));
  GPathName root(static_cast<int32_t>(kSpecialFolderTemporary));
  // The user name passes through the same function, so it too adds exactly one level: temporary
  // folder, user, Connector.
  root.Append(GPathName(MakeSafeFolderName(user)));
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {
      {"Proof", "Proof"},       {"../../x", ".._.._x"},        {"a/b\\c", "a_b_c"},   {"C:\\x", "C__x"},
      {"..", "_"},              {"", "_"},                     {"aux", "_aux"},       {"Com9.pdf", "_Com9.pdf"},
      {"COM0", "COM0"},         {"tab\there", "tab_here"},     {"end. . ", "end"},    {"Größe ✓", "Größe ✓"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GPathName target = GCPTSaveAsAction::GetTargetFolder(GString::FromUTF8(row.name));
    // Comparing the parent catches a name that added or removed a level, which the last component
    // alone would not show.
    EXPECT_EQ(target.GetParent().GetText().ToUTF8(), root.GetText().ToUTF8());
    GString name;
    target.GetName(name);
    EXPECT_EQ(name.ToUTF8(), row.folder);
  }
  // Long names are cut to 120 characters, which leaves room for the file names below the folder.
  EXPECT_EQ(MakeSafeFolderName(GString::FromUTF8(std::string(300, 'n'))).Length(), 120);
}

// The form is not a plain threshold: 637640 and later use the URL, and so does the much smaller
// 666, while 665 and the unknown version 0 keep the native path.
TEST_F(SaveAsTest, PackageJobsNameAFileUrlFromTheRightVersionsOn) {
  GPathName folder;
  // The characters are chosen for the encoding: "ö" becomes its two UTF-8 bytes %C3%B6, the space
  // %20 and "#" %23. Left as it is, "#" would begin the fragment and cut off the path.
  folder.SetFromNativePath(GString::FromUTF8("C:\\Users\\jdö\\Pack 1#"));
  const struct {
    int32_t version;
    const char* text;
  } rows[] = {
      {637639, "C:\\Users\\jdö\\Pack 1#"},
      {637640, "file:C:%5CUsers%5Cjd%C3%B6%5CPack%201%23?isinddpkg=true"},
      {666, "file:C:%5CUsers%5Cjd%C3%B6%5CPack%201%23?isinddpkg=true"},
      {665, "C:\\Users\\jdö\\Pack 1#"},
      {0, "C:\\Users\\jdö\\Pack 1#"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    EXPECT_EQ(MakePackageJobText(folder, row.version).ToUTF8(), row.text);
  }
#ifndef _WIN32
  // Qt's own fully encoded form of such URLs.
  for (const char* native : {"Z:\\tmp\\pkg [1] {2}", "C:\\a'b(c)!$&+,;=:@~\\x^`|<>\"%", "C:\\"}) {
    SCOPED_TRACE(native);
    GPathName path;
    path.SetFromNativePath(GString::FromUTF8(native));
    GString text;
    // The expected URL is built from the path as GPathName gives it back, so any change it makes
    // to the text affects both sides alike.
    path.GetNativePath(text);
    QUrl url;
    url.setScheme("file");
    // DecodedMode takes the path literally, so the "%" at the end of the second sample is encoded
    // as a character and not read as the start of an escape.
    url.setPath(QString::fromStdU16String(text.ToStdU16()), QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem("isinddpkg", "true");
    url.setQuery(query);
    EXPECT_EQ(MakePackageJobText(path, 700000).ToUTF8(), url.toString(QUrl::FullyEncoded).toStdString());
  }
#endif
}

// --- With a Connector (the package writer is needed) ---

class SaveAsConnectorTest : public SaveAsTest {
 protected:
  // The skip sits in this derived fixture, so the tests above still run in builds without the
  // package writer.
  void SetUp() override {
    SaveAsTest::SetUp();
    if (!CanWritePackages())
      GTEST_SKIP() << "no package writer in this build";
  }
};

// No instance is registered in this test, so the export runs to its end and only the hand-off
// fails.
TEST_F(SaveAsConnectorTest, ASuccessfulExportWithoutAListeningApplicationAsksToStartIt) {
  AddConnector("Proof");
  GCPTSaveAsTool tool(action, features);
  tool.SelectConnector(GString("Proof"));
  EXPECT_EQ(tool.GetProperties()->GetApplicationVersion(), 700000);
  tool.SetPageRange(GString("2-3"));
  tool.SendProperties();
  ASSERT_EQ(action.exports.size(), 1u);
  EXPECT_EQ(action.exports[0].GetText().ToUTF8(), GCPTSaveAsAction::GetTargetFolder(GString("Proof")).GetText().ToUTF8());
  EXPECT_EQ(action.pageRanges, std::vector<std::string>{"2-3"});
  // Code 11 speaks for the export alone. It is sent even though the alert below reports that the
  // application could not be reached.
  EXPECT_EQ(codes.codes, std::vector<int32_t>{11});
  EXPECT_EQ(Alerts(), (std::vector<Alert>{{kExportError, kCantLaunch}}));
}

TEST_F(SaveAsConnectorTest, AFailedOrStoppedExportShowsItsTextOrNothing) {
  AddConnector("Proof");
  GCPTSaveAsTool tool(action, features);
  tool.SelectConnector(GString("Proof"));
  action.result = false;
  tool.SendProperties();
  EXPECT_EQ(codes.codes, std::vector<int32_t>{12});
  EXPECT_EQ(Alerts(), (std::vector<Alert>{{kExportError, "Plug-in Error: Not Implemented"}}));

  // The result is still false and an error text is still set, so this shows that a stop takes
  // precedence: code 13 instead of 12, and the text is not shown.
  action.stop = true;
  tool.SendProperties();
  EXPECT_EQ(codes.codes, (std::vector<int32_t>{12, 13}));
  EXPECT_EQ(Alerts().size(), 1u) << "a stopped export shows nothing";
  // A mark left in place would make the next export look stopped before it had begun.
  EXPECT_FALSE(action.IsCancelled()) << "cleared after the notification";
}

// Selecting a Connector starts from new properties, so the page range "1" set for the first export
// must not carry over. The second export records "(all)" with no call that clears the range.
TEST_F(SaveAsConnectorTest, TwoExportsReuseTheActionAndTheSecondReplacesTheProperties) {
  AddConnector("Proof");
  AddConnector("Press");
  GCPTSaveAsTool tool(action, features);
  tool.SelectConnector(GString("Proof"));
  tool.SetPageRange(GString("1"));
  tool.SendProperties();
  tool.SelectConnector(GString("Press"));
  tool.SendProperties();
  EXPECT_EQ(action.pageRanges, (std::vector<std::string>{"1", "(all)"}));
  ASSERT_NE(action.GetProperties(), nullptr);
  EXPECT_EQ(action.GetProperties()->GetConnectorName().ToUTF8(), "Press");
  EXPECT_FALSE(action.GetProperties()->GetUsePageRange());
  EXPECT_EQ(codes.codes, (std::vector<int32_t>{11, 11}));
}

TEST_F(SaveAsConnectorTest, PropertiesCarryTheSettingsAndKeepTheExtractedFileWhileACopyLives) {
  // The text is no valid PDF settings file, which does not matter here: the bytes are only
  // extracted and compared.
  AddConnector("Proof", {{"IncludeFilePackage", "true"}, {"BleedChoice", "BleedValueSet"}}, "preset bytes", 637640);
  GPathName file;
  {
    GCPTSaveAsProperties properties(GString("Proof"));
    EXPECT_EQ(properties.GetApplicationVersion(), 637640);
    EXPECT_TRUE(properties.GetSettings().GetIncludeFilePackage());
    EXPECT_EQ(properties.GetSettings().GetBleedChoice(), kBleedValueSet);
    file = properties.GetPdfSettingsFile();
    EXPECT_EQ(gfwtest::ReadBytes(file), "preset bytes");
    // Copies differ in what they share: the settings are separate for each, but the extracted file
    // is common to them and stays until the last one is destroyed.
    GCPTSaveAsProperties copy(properties);
    properties.GetSettings().SetIncludeFilePackage(false);
    EXPECT_TRUE(copy.GetSettings().GetIncludeFilePackage()) << "the copy has settings of its own";
    EXPECT_EQ(copy.GetApplicationVersion(), 637640);
    {
      // Destroying this copy leaves two others alive, so the file must survive it.
      const GCPTSaveAsProperties last = copy;
      (void)last;
    }
    EXPECT_TRUE(gfwtest::Exists(file)) << "while copies live";
  }
  EXPECT_FALSE(gfwtest::Exists(file)) << "the extraction folder goes with the last copy";
  EXPECT_EQ(TemporaryEntries(), std::vector<std::string>{});
}

// Made-up instances that listen, so that hand-offs succeed.
class HandOffSaveAsTest : public SaveAsConnectorTest {
 protected:
  static constexpr uint32_t kInstance = 4205;  // no Windows process id is odd
  // The steps build on each other: the IPC module is started before the registry is used, Register
  // returns the queue the listener has to read, and the made-up process list makes the instance
  // count as running.
  void Listen() {
    GStartIPCManagerModule();
    registrations = std::make_unique<GIPCRegistry>(false, GetSessionInfo().GetSessionId(), false);
    const uint32_t queue = registrations->Register(kInstance);
    listener = std::make_unique<jobtest::ListenerThread>(std::vector<std::pair<uint32_t, uint32_t>>{{kInstance, queue}});
    InstallProcessInfo(new jobtest::FakeProcesses({kInstance}));
  }
  // Undone in reverse: the thread stops reading before its registration goes, and both are gone
  // before the base class stops the IPC module.
  void TearDown() override {
    listener.reset();
    registrations.reset();
    SaveAsConnectorTest::TearDown();
  }
  // The job paths as the tickets wrote them.
  std::vector<std::string> JobPaths() {
    // Parses everything received since Listen, not just the newest job, so callers need to
    // remember how many there were before.
    std::vector<std::string> paths;
    for (const std::string& payload : listener->Received(kInstance)) {
      PrinterJob job;
      GString text;
      EXPECT_TRUE(ParseJobTicket(GBuffer(payload.data(), static_cast<int32_t>(payload.size())), job, &text));
      EXPECT_EQ(job.printerName.ToUTF8(), "Proof");
      EXPECT_EQ(job.portName.ToUTF8(), "10987");
      paths.push_back(text.ToUTF8());
    }
    return paths;
  }
  std::unique_ptr<GIPCRegistry> registrations;
  std::unique_ptr<jobtest::ListenerThread> listener;
};

TEST_F(HandOffSaveAsTest, TheExportedPdfAndWhenAskedThePackageAreHandedOff) {
  // Each row sets the flag and the version, then states how many jobs follow and in which form the
  // package is named. "TRUE" gives only the PDF job, because the flag counts only as exactly
  // "true".
  const struct {
    const char* name;
    const char* include;
    int32_t version;
    bool url;
    int jobs;
  } rows[] = {
      {"no package", "false", 700000, false, 1},      {"not exactly true", "TRUE", 700000, false, 1},
      {"plain path up to 637639", "true", 637639, false, 2}, {"URL from 637640", "true", 637640, true, 2},
      {"URL for 666", "true", 666, true, 2},
  };
  // One listener serves all rows, so its jobs add up: the rows begin at 0, 1, 2, 4 and 6 received
  // jobs, and the last one ends at 8.
  Listen();
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string connector = "Proof";
    // Registers the same name anew in each row, since the version and the flag belong to the
    // Connector. In the first row there is nothing to remove yet.
    RemoveConnector(connector);
    AddConnector(connector, {{"IncludeFilePackage", row.include}}, "x", row.version);
    GPathName package = GPathName(static_cast<int32_t>(kSpecialFolderTemporary));
    package.Append(GString::FromUTF8("package " + std::to_string(++index)));
    action.packageFolder = package;
    const size_t before = listener->Received(kInstance).size();
    {
      GCPTSaveAsTool tool(action, features);
      tool.SelectConnector(GString::FromUTF8(connector));
      tool.SendProperties();
    }
    // The first alert is read only if the check fails, because googletest evaluates the streamed
    // message only then; the list is not empty in that case.
    EXPECT_TRUE(Alerts().empty()) << Alerts()[0].second;
    // The listener thread drains within its polling interval.
    for (int wait = 0; wait < 200 && listener->Received(kInstance).size() < before + row.jobs; ++wait)
      Sleep(10);
    // The wait above ends after at most 200 pauses of 10 ms, about two seconds. A job that never
    // comes then shows up as a wrong count here instead of a hanging test.
    const std::vector<std::string> all = JobPaths();
    ASSERT_EQ(all.size(), before + row.jobs);
    GString pdf;
    action.GetExportedPdf().GetNativePath(pdf);
    // The PDF comes first and the package second, so this row's jobs are at before and before + 1.
    EXPECT_EQ(all[before], pdf.ToUTF8());
    if (row.jobs == 2) {
      GString native;
      package.GetNativePath(native);
      EXPECT_EQ(all[before + 1], row.url ? MakePackageJobText(package, row.version).ToUTF8() : native.ToUTF8());
      // rfind with position 0 looks only at the start of the text, so this tests for the prefix.
      EXPECT_EQ(all[before + 1].rfind("file:", 0) == 0, row.url);
      ASSERT_FALSE(action.packages.empty());
      // Checks the folder the tool asked for. The path in the job is the one the action reported,
      // which lies elsewhere in this test.
      EXPECT_EQ(action.packages.back().GetText().ToUTF8(), action.GetExportedPdf().GetParent().GetText().ToUTF8())
          << "the package goes beside the PDF";
    }
  }
}

// Nothing listens here, and the settings do ask for a package. A package hand-off would fail in
// the same way and add a second alert, so a single one shows that the tool stopped after the PDF.
TEST_F(SaveAsConnectorTest, AFailedPdfHandOffStopsBeforeThePackage) {
  AddConnector("Proof", {{"IncludeFilePackage", "true"}}, "x", 700000);
  action.packageFolder = gfwtest::TempFolder("package");
  GCPTSaveAsTool tool(action, features);
  tool.SelectConnector(GString("Proof"));
  tool.SendProperties();
  EXPECT_EQ(Alerts(), (std::vector<Alert>{{kExportError, kCantLaunch}})) << "one alert, for the PDF";
}

}  // namespace
