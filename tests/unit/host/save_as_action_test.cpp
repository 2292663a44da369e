// The host's save-as action with the in-process host: its suites from
// creation to destruction, the error texts of the host's codes, and (where
// Connectors can be set up) exports whose host fails, stops part-way or
// writes nothing, and the name of the PDF.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/GCPTSaveAsTool.h"
#include "files/GFileSystem.h"
#include "host/AIWrappers.h"
#include "host/GAICSSaveAsAction.h"
#include "tests/support/FileTestSupport.h"
#include "tests/unit/export/workflow/WorkflowTestSupport.h"
#include "tests/unit/host/FakeHost.h"

namespace {

using hosttest::FakeHost;
using Alert = std::pair<std::string, std::string>;

const char kExportError[] = "Export to Connector error";

class SaveAsActionTest : public workflowtest::WorkflowTest {
 protected:
  void SetUp() override {
    WorkflowTest::SetUp();
    host.Send("AI Notifier", "Notify");  // the basic suite the action acquires through
    action = std::make_unique<GAICSSaveAsAction>();
  }
  void TearDown() override {
    action.reset();
    WorkflowTest::TearDown();
  }
  // Sets the action's Connector name as an export would.
  void Name(const char* connector) {
    Send(GetSignal<GCPTSaveAsProperties>(107), GCPTSaveAsProperties(GString(connector)));
  }

  FakeHost host;
  std::unique_ptr<GAICSSaveAsAction> action;
};

TEST(AIError, CarriesTheCodeAndDescribesItself) {
  const ai::Error error(kHostErrOutOfMemory);
  EXPECT_EQ(error.GetCode(), kHostErrOutOfMemory);
  EXPECT_STREQ(error.what(), "AI Exception");
  const std::exception& standard = error;
  EXPECT_STREQ(standard.what(), "AI Exception");
  EXPECT_NO_THROW(ai::Check(kHostNoError));
  EXPECT_THROW(ai::Check(kHostErrBadParameter), ai::Error);
}

TEST_F(SaveAsActionTest, HoldsItsFourSuitesUntilItIsDestroyed) {
  EXPECT_TRUE(action->HoldsSuites());
  EXPECT_EQ(host.HeldSuites(), 4);
  host.ClearCalls();
  action.reset();
  const std::vector<std::string> expected = {"-AI Document Suite", "-AI File Path Suite", "-AI Folders Suite",
                                             "-AI Action Manager Suite"};
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(host.HeldSuites(), 0);
}

TEST_F(SaveAsActionTest, HostCodesBecomeTheirTexts) {
  const struct {
    const char* name;
    HostErr code;
    const char* text;
    bool cancelled;
  } rows[] = {
      {"0", 0, "", false},
      {"DOC?", HostError("DOC?"), "Plug-in Error: No current document", false},
      {"!Acq", HostError("!Acq"), "Plug-in Error: Can't acquire plug-in", false},
      {"!IMP", HostError("!IMP"), "Plug-in Error: Not Implemented", false},
      {"!MEM", HostError("!MEM"), "Plug-in Error: Out of memory", false},
      {"PARM", HostError("PARM"), "Plug-in Error: Invalid value passed a parameter", false},
      {"TIni", HostError("TIni"), "Plug-in Error: An unknown error has occurred", false},
      {"ABCD", HostError("ABCD"), "Plug-in Error: An unknown error has occurred", false},
      {"1", 1, "Plug-in Error: An unknown error has occurred", false},
      {"STOP", HostError("STOP"), "", true},
      {"stop", HostError("stop"), "", true},
      {"EN?P without a preset entry", HostError("EN?P"), "Plug-in Error: An unknown error has occurred", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    action->ReportHostError(HostError("ABCD"));  // some earlier text
    ASSERT_TRUE(action->Run()) << "without a Connector: nothing to do, not cancelled";
    ASSERT_FALSE(action->IsCancelled());
    action->ReportHostError(row.code);
    EXPECT_EQ(action->GetErrorText().ToUTF8(), row.text);
    EXPECT_EQ(action->IsCancelled(), row.cancelled);
  }
  // A Connector's preset entry gives its own text, unwrapped.
  Name("Proof");
  auto* entry = new GCPTPresetEntry;
  entry->errorText = GString("Can't create folder Z:\\x.");
  action->GetPresetTable().Set(GString("Proof"), entry);
  action->ReportHostError(HostError("EN?P"));
  EXPECT_EQ(action->GetErrorText().ToUTF8(), "Can't create folder Z:\\x.");
  entry->errorText.Clear();
  action->ReportHostError(HostError("EN?P"));
  EXPECT_EQ(action->GetErrorText().ToUTF8(), "Unable to retrieve PDF setting: Proof")
      << "an installed preset the host did not find still says what is missing";
}

// --- Exports (the package writer is needed for a Connector) ---

class HostExportTest : public SaveAsActionTest {
 protected:
  void SetUp() override {
    SaveAsActionTest::SetUp();
    if (!CanWritePackages())
      GTEST_SKIP() << "no package writer in this build";
    AddConnector("Proof");
    host.documentPath = "Z:\\art\\Poster.final.ai";
  }
  void Export() {
    GCPTFeatureFlags features;
    GCPTSaveAsTool tool(*action, features);
    tool.SelectConnector(GString("Proof"));
    tool.SendProperties();
  }
  GPathName Target() const {
    GPathName pdf = GCPTSaveAsAction::GetTargetFolder(GString("Proof"));
    pdf.Append(GString("Poster.final.pdf"));
    return pdf;
  }
  void ExpectNothingHeldBack() {
    EXPECT_TRUE(host.paths.empty());
    EXPECT_TRUE(host.strings.empty());
    EXPECT_TRUE(host.blocks.empty());
    EXPECT_TRUE(host.parameterBlocks.empty());
  }
};

// The file the host is asked to write.
GPathName NameParameter(const std::map<std::string, std::string>& parameters) {
  GPathName path;
  path.SetFromNativePath(GString::FromUTF8(parameters.at("name").substr(2)));
  return path;
}

TEST_F(HostExportTest, TheDocumentsNameWithoutItsLastExtensionNamesThePdf) {
  std::string name;
  host.play = [&](const std::string&, const std::map<std::string, std::string>& parameters) {
    name = parameters.at("name");
    gfwtest::WriteBytes(NameParameter(parameters), "%PDF-1.6 complete");
    return kHostNoError;
  };
  Export();
  GString native;
  Target().GetNativePath(native);
  EXPECT_EQ(name, "u:" + native.ToUTF8());
  EXPECT_EQ(host.played, std::vector<std::string>{"adobe_saveDocumentAs"});
  EXPECT_EQ(action->GetExportedPdf().GetText().ToUTF8(), Target().GetText().ToUTF8());
  ExpectNothingHeldBack();
}

TEST_F(HostExportTest, AHostThatFailsPartWayLeavesNoPdf) {
  host.play = [&](const std::string&, const std::map<std::string, std::string>& parameters) {
    gfwtest::WriteBytes(NameParameter(parameters), "%PDF-1.6 half");
    return kHostErrOutOfMemory;
  };
  Export();
  EXPECT_EQ(alerts->alerts, (std::vector<Alert>{{kExportError, "Plug-in Error: Out of memory"}}));
  EXPECT_FALSE(gfwtest::Exists(Target())) << "the half-written file is removed";
  ExpectNothingHeldBack();
}

TEST_F(HostExportTest, AHostThatAnswersSuccessWithoutAPdfFails) {
  for (const char* written : std::vector<const char*>{"", nullptr}) {
    SCOPED_TRACE(written == nullptr ? "no file" : "an empty file");
    alerts->alerts.clear();
    host.play = [&](const std::string&, const std::map<std::string, std::string>& parameters) {
      if (written != nullptr)
        gfwtest::WriteBytes(NameParameter(parameters), written);
      return kHostNoError;
    };
    Export();
    EXPECT_EQ(alerts->alerts, (std::vector<Alert>{{kExportError, "Plug-in Error: An unknown error has occurred"}}))
        << "no job is handed off for it";
  }
}

TEST_F(HostExportTest, FailuresBeforeTheEventAreReportedAndGiveEverythingBack) {
  const struct {
    const char* name;
    const char* failing;  // "suite:slot" or null
    const char* refused;  // suite refused before the action is made, or null
    bool document;
    const char* alert;
  } rows[] = {
      {"no document", nullptr, nullptr, false, "Plug-in Error: No current document"},
      {"the document path has no text", "AI File Path Suite:21", nullptr, true, "Plug-in Error: Out of memory"},
      {"the document text cannot be read", "AI Unicode String Suite:38", nullptr, true,
       "Plug-in Error: Out of memory"},
      {"the target cannot be made a host path", "AI File Path Suite:16", nullptr, true,
       "Plug-in Error: Out of memory"},
      {"a parameter is refused", "AI Action Manager Suite:47", nullptr, true, "Plug-in Error: An unknown error has occurred"},
      {"no parameter block", "AI Action Manager Suite:32", nullptr, true, "Plug-in Error: Out of memory"},
      {"the Unicode string suite is refused", nullptr, kHostUnicodeStringSuite, true,
       "Plug-in Error: Can't acquire plug-in"},
      {"the folders suite was refused", nullptr, kHostFoldersSuite, true, "Plug-in Error: Can't acquire plug-in"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    alerts->alerts.clear();
    host.played.clear();
    host.failures.clear();
    host.refusedSuites.clear();
    host.documentPath = row.document ? "Z:\\art\\Poster.final.ai" : "";
    if (row.refused != nullptr) {
      host.refusedSuites.insert(row.refused);
      action = std::make_unique<GAICSSaveAsAction>();
    }
    if (row.failing != nullptr)
      host.failures[row.failing] = kHostErrOutOfMemory;
    Export();
    EXPECT_EQ(alerts->alerts, (std::vector<Alert>{{kExportError, row.alert}}));
    EXPECT_TRUE(host.played.empty()) << "the host is not asked to play the event";
    ExpectNothingHeldBack();
    host.refusedSuites.clear();
    action = std::make_unique<GAICSSaveAsAction>();
  }
}

}  // namespace
