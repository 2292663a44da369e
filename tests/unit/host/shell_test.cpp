// The plug-in shell through its dispatch, with an in-process host: which
// messages do something, start-up and shut-down with their counted modules,
// the menu registration and the menu command.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "framework/core/GSignal.h"
#include "framework/startup/GFrameworkCore.h"
#include "export/GCPTSmartPathName.h"
#include "host/GAICSSaveAsAction.h"
#include "host/GPluginModule.h"
#include "ipc/GIPCModules.h"
#include "host/GPluginShell.h"
#include "host/GflFlavorData.h"
#include "prefs/GPrefFileModule.h"
#include "prefs/GPrefs.h"
#include "tests/unit/host/FakeHost.h"
#include "tests/unit/host/HostTestSupport.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#ifdef GFW_HAS_UI
#include <QApplication>

#include "ui/GCSPUUserMessage.h"
#include "ui/GQUIRuntime.h"
#include "ui/GQUIWinWidget.h"
#endif

using hosttest::FakeHost;

namespace {

// The save-as action holds the action manager, folders, file path and
// document suites from start-up to shut-down.
constexpr int kActionSuites = 4;

// Reads the user module alone, so a value of the same key in another module cannot satisfy a test.
std::string UnitV3() {
  return GPrefs::GetFrom(GPrefs::kUserModule, GBuffer::Literal("General"), GBuffer::Literal("UnitV3")).ToUTF8();
}

// The framework, the services and the plug-in module keep start counts that outlive a single test,
// so every test has to begin and end with them at zero. SetUp checks this and TearDown restores it
// even after an assertion has cut a test short.
class ShellTest : public testing::Test {
 protected:
  // The assertion is fatal: with a count left over, the test body is skipped, while TearDown still
  // runs and brings the counts down for the next test.
  void SetUp() override {
    ASSERT_EQ(GFrameworkCoreStartCount(), 0u) << "an earlier test left the framework started";
    appData = std::make_unique<hosttest::PrivateAppData>();
  }
  void TearDown() override {
    // Whatever a failed test left started is stopped, so that the next one
    // starts from nothing.
    while (GPluginServicesStartCount() > 0) host.Shutdown();
    while (GFrameworkCoreStartCount() > 0) GStopFrameworkCore();
    // The private folder goes last, because the pref file module works on a path inside it until
    // the shut-downs above are done.
    appData.reset();
  }

  // Stands in for the host application. It must outlive the last Shutdown, which TearDown sends
  // through it.
  FakeHost host;
  std::unique_ptr<hosttest::PrivateAppData> appData;
};

// --- Dispatch ---

TEST_F(ShellTest, MessagesThatAreNotForTheShellDoNothingAndGiveZero) {
  struct Row {
    const char* caller;
    const char* selector;
  };
  // Both strings have to match exactly and belong together. A trailing space on either side,
  // another case or a valid selector paired with the wrong caller all count as no match.
  const Row rows[] = {
      {"AI Menu", "Startup"},       // the start-up selector with another caller
      {"AI Menu", "Shutdown"},      //
      {"SP Interface", "AI Go"},    // the menu selector with the interface caller
      {"SP Interface", "Reload"},   // an interface selector the shell does not know
      {"SP Interface", "startup"},  // compared byte for byte
      {"SP Interface", "Startup "},
      {"SP Interface", ""},
      {"SP Interface ", "Startup"},
      {"sp interface", "Startup"},
      {"AI Menu", "AI Go "},
      {"AI Notifier", "Notify"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("caller \"") + row.caller + "\", selector \"" + row.selector + "\"");
    // Empties the log, so that the check below judges this row's message alone.
    host.ClearCalls();
    EXPECT_EQ(host.Send(row.caller, row.selector), 0);
    // Comparing with an empty list, rather than asking whether the log is empty, makes a failure
    // print the calls that were made.
    EXPECT_EQ(host.calls, std::vector<std::string>{}) << "no suite is touched";
    EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  }
  // These two go straight to the dispatch, past the fake host. The second pair of strings does
  // name the menu command, so there the missing message alone has to stop it.
  EXPECT_EQ(DispatchPluginMessage(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DispatchPluginMessage("AI Menu", "AI Go", nullptr), 0);
}

// --- Start-up and shut-down ---

TEST_F(ShellTest, StartupRegistersTheMenuItemAndGivesBackEverySuite) {
  // Fatal on failure, since the item taken from the list below exists only after a successful
  // start-up.
  ASSERT_EQ(host.Startup(), 0);

  ASSERT_EQ(host.items.size(), 1u);
  const FakeHost::Item& item = host.items[0];
  EXPECT_EQ(item.name, "SaveAsVorantidePDF");
  EXPECT_EQ(item.group, "Save For");
  EXPECT_EQ(item.text, "Export to Connector...");
  EXPECT_EQ(item.options, 0);
  EXPECT_EQ(item.update, (std::vector<int32_t>{1, 0, 0, 0, 0, 64, 0}));
  EXPECT_EQ(item.key, 'E');
  EXPECT_EQ(item.modifiers, 6);
  // The shell remembers the handle the host gave it; a later menu message is recognised by that
  // handle and not by the item's name.
  EXPECT_EQ(GetPluginMenuItem(), item.handle);

  EXPECT_EQ(host.accesses.size(), 1u) << "the plug-in keeps its access handle";
  EXPECT_EQ(GetPluginAccess(), reinterpret_cast<HostAccessRef>(*host.accesses.begin()));
  EXPECT_EQ(host.HeldSuites(), kActionSuites) << "the save-as action holds its four suites, nothing else is held";
  EXPECT_TRUE(host.strings.empty()) << "the item text is disposed of";
  EXPECT_EQ(host.unexpectedCalls, 0);

  // The save-as action takes its suites first; the access suite is used
  // and released before the menu is registered, the menu registration gives
  // its suites back in the reverse order, and last (with a user interface)
  // the context suite hands out the host's main window for the Qt windows.
  std::vector<std::string> expected = {
      "+AI Action Manager Suite", "+AI Folders Suite",      "+AI File Path Suite",      "+AI Document Suite",
      "+SP Access Suite",         "SP Access Suite:1",      "-SP Access Suite",         "+SP Blocks Suite",
      "+AI Unicode String Suite", "+AI Menu Suite",         "AI Unicode String Suite:1", "AI Menu Suite:1",
      "AI Menu Suite:10",         "AI Menu Suite:28",       "AI Unicode String Suite:4", "-AI Menu Suite",
      "-AI Unicode String Suite", "-SP Blocks Suite",
  };
#ifdef GFW_HAS_UI
  // Only a build with a user interface asks for the host's window, so these three calls are
  // expected there and would be a failure elsewhere.
  expected.insert(expected.end(), {"+AI Context Suite", "AI Context Suite:1", "-AI Context Suite"});
#endif
  // In this log "+" marks a suite being acquired, "-" one being released, and "name:n" a call
  // through slot n of that suite. The whole sequence is compared, so an extra, missing or moved
  // call fails the test.
  EXPECT_EQ(host.calls, expected);

  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_TRUE(host.accesses.empty()) << "shut-down releases the access handle";
  EXPECT_EQ(GetPluginAccess(), nullptr);
  // The four suites of the save-as action are given back here too, which takes the number from
  // four to zero.
  EXPECT_EQ(host.HeldSuites(), 0);
}

TEST_F(ShellTest, StartupSetsUpTheModulesTheFoldersAndThePrefFile) {
  // Asked for before start-up, to show that the folder is not there yet. Without that check,
  // finding it afterwards would not prove that start-up made it.
  const GPathName prefsFolder = appData->PluginPrefsFolder();
  ASSERT_FALSE(hosttest::IsFolder(prefsFolder));
  ASSERT_EQ(host.Startup(), 0);

#ifdef GFW_HAS_UI
  EXPECT_EQ(GFrameworkCoreStartCount(), 3u) << "the shell's own start, the Qt runtime's and the plug-in module's";
#else
  EXPECT_EQ(GFrameworkCoreStartCount(), 2u) << "the shell's own start and the plug-in module's";
#endif
  EXPECT_EQ(GPluginServicesStartCount(), 1u);
  EXPECT_EQ(GPluginModuleStartCount(), 1u);

  EXPECT_TRUE(hosttest::IsFolder(prefsFolder)) << "made with its missing parents on the first start-up";
  EXPECT_TRUE(GPathName(static_cast<int32_t>(kSpecialFolderPluginPrefs)) == prefsFolder);
  // The strings folder is found relative to the framework module: with the module at base/module,
  // the strings are expected in base/Resources/Strings.
  GPathName strings = GPathName(static_cast<int32_t>(kSpecialFolderFrameworkModule)).GetParent();
  strings.Append(GString("Resources/Strings"));
  EXPECT_TRUE(GPathName(static_cast<int32_t>(kSpecialFolderStrings)) == strings)
      << GPathName(static_cast<int32_t>(kSpecialFolderStrings)).GetPath().ToUTF8();

  // The cast checks two things at once, that a user module is registered and that it is of the
  // file-backed kind. The fatal check after it guards the uses of the pointer.
  const auto* prefs = dynamic_cast<const GPrefFileModule*>(GPrefs::GetModule(GPrefs::kUserModule));
  ASSERT_NE(prefs, nullptr) << "module -3 is the plug-in's pref file";
  EXPECT_TRUE(prefs->GetPath() == hosttest::Child(prefsFolder, "PontrelPlugins.pref"))
      << prefs->GetPath().GetPath().ToUTF8();
  EXPECT_TRUE(GIsUnicodeEncoding(prefs->GetEncoding()));

  EXPECT_EQ(GetString(30060014).ToUTF8(), "Export to Connector error") << "the plug-in's strings are registered";
  EXPECT_EQ(GetString(30060023).ToUTF8(), "No current book.");

  ASSERT_NE(GetFlavorData(), nullptr);
  EXPECT_EQ(GetFlavorData()->GetLongName().ToUTF8(), "Quarvin Pontrel_VE2023_64");
  EXPECT_EQ(GetFlavorData()->GetBundleIdentifier().ToUTF8(), kPluginBundleIdentifier);
  EXPECT_EQ(GetFlavorData()->GetFullVersionText().ToUTF8(), "23 Build 1462741 (64bit)");
  // The bundle identifier can also be had as a numbered string, and that route must agree with the
  // flavor data.
  EXPECT_EQ(GetString(2000002).ToUTF8(), kPluginBundleIdentifier);

  EXPECT_EQ(host.Shutdown(), 0);
  // A single shut-down has to take back every start made by the one start-up, including those the
  // Qt runtime and the plug-in module made for themselves.
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  EXPECT_EQ(GPluginServicesStartCount(), 0u);
  EXPECT_EQ(GPluginModuleStartCount(), 0u);
}

TEST_F(ShellTest, StartupStartsTheExportModulesAndMakesTheSaveAsActionOnce) {
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_EQ(GIPCModuleStartCount(), 2u) << "the shell's own start and the job hand-off's";
  EXPECT_EQ(GIPCManagerModuleStartCount(), 1u) << "the job hand-off";
  EXPECT_EQ(GTemporaryFileModuleStartCount(), 1u);
  // Kept for comparison with the pointer found after the second start-up.
  GAICSSaveAsAction* action = GetSaveAsAction();
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->HoldsSuites());
  EXPECT_EQ(action->GetMenuLabel().ToUTF8(), host.items.back().text) << "the item shows the action's label";

  // The counted modules start again, but the action does not: with a second one the number of held
  // suites would be eight and not four.
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_EQ(GetSaveAsAction(), action) << "made only when there is none";
  EXPECT_EQ(host.HeldSuites(), kActionSuites);

  // The action is not counted, so the first of the two shut-downs already deletes it although the
  // modules are still started once.
  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_EQ(GetSaveAsAction(), nullptr) << "every shut-down deletes it";
  EXPECT_EQ(host.HeldSuites(), 0);
  // One start is left at this point, so the user module is still registered and can take the unit.
  // The second shut-down below then brings the counts to zero.
  host.documentOpen = true;
  EXPECT_EQ(host.ChooseLastItem(), 0) << "the menu command without an action only stores the unit";
  EXPECT_EQ(UnitV3(), "pt");
  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_EQ(GIPCModuleStartCount(), 0u);
  EXPECT_EQ(GIPCManagerModuleStartCount(), 0u);
  EXPECT_EQ(GTemporaryFileModuleStartCount(), 0u);
}

TEST_F(ShellTest, TheFeatureFlagsOfferThePageRangeAlone) {
  GCPTFeatureFlags flags;
  MakeFeatureFlags(flags);
  EXPECT_EQ(flags.Count(), 6u);
  // Keys 0 to 5 must all be present, even those that are off: a flag that is missing and a flag
  // that is false are different results here.
  for (int32_t key = 0; key <= 5; ++key) {
    ASSERT_NE(flags.Find(key), nullptr) << key;
    EXPECT_EQ(*flags.Find(key), key == 5) << key;
  }
  // Keyed by the integer itself: key k sits in bucket k.
  uint32_t bucket = 0;
  // The walk has to give 0, 1, 2, 3, 4, 5 in that order. EXPECT_EQ evaluates each argument once,
  // so bucket moves on by exactly one per entry.
  for (const auto& entry : flags) EXPECT_EQ(static_cast<uint32_t>(entry.Key()), bucket++);
}

TEST_F(ShellTest, StartupReadsAnExistingPrefFile) {
  // The same folder and file name that start-up uses for module -3, so the file written here is
  // the one it will find.
  const GPathName file = hosttest::Child(appData->PluginPrefsFolder(), "PontrelPlugins.pref");
  {
    // Lives only in this block: the file is saved and its module gone before start-up opens the
    // same path.
    GPrefFileModule earlier(file, GetUnicodeEncoding());
    earlier.SetValue(GBuffer::Literal("CSPluginUI"), GBuffer::Literal("LastConnector"), GString("Proofs"));
    earlier.Save();
  }
  ASSERT_EQ(host.Startup(), 0);
  // No module is named here, so the value must also be found by the general lookup and not only in
  // module -3.
  EXPECT_EQ(GPrefs::Get(GBuffer::Literal("CSPluginUI"), GBuffer::Literal("LastConnector")).ToUTF8(), "Proofs");
  EXPECT_EQ(host.Shutdown(), 0);
}

TEST_F(ShellTest, TwoStartupsNeedTwoShutdowns) {
  ASSERT_EQ(host.Startup(), 0);
  // Used below only as an address to compare with. The object behind it has been replaced by then
  // and must not be read through this pointer.
  GflFlavorData* first = GetFlavorData();
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_NE(GetFlavorData(), first) << "the second start-up replaces the identity";
  EXPECT_EQ(host.items.size(), 2u) << "and registers the menu item again";
  EXPECT_EQ(GetPluginMenuItem(), host.items[1].handle);
  EXPECT_EQ(host.accesses.size(), 2u) << "with a new access handle";

  EXPECT_EQ(host.Shutdown(), 0);
  // The exact number depends on whether the build has a user interface, so only "above zero" is
  // checked.
  EXPECT_GT(GFrameworkCoreStartCount(), 0u) << "one shut-down leaves the modules started";
  EXPECT_EQ(GPluginServicesStartCount(), 1u);
  EXPECT_EQ(GPluginModuleStartCount(), 1u);
  EXPECT_NE(GPrefs::GetModule(GPrefs::kUserModule), nullptr);

  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u) << "the second one stops them";
  EXPECT_EQ(GPluginServicesStartCount(), 0u);
  EXPECT_EQ(GPluginModuleStartCount(), 0u);
  EXPECT_EQ(GPrefs::GetModule(GPrefs::kUserModule), nullptr) << "the pref registry is shut down with the core";
}

TEST_F(ShellTest, ASecondStartupKeepsWhatWasSetSinceTheFirst) {
  ASSERT_EQ(host.Startup(), 0);
  host.documentOpen = true;
  host.rulerUnit = kHostRulerMillimeters;
  // Stores "mm" in the module made by the first start-up. The second start-up puts a new module in
  // its place, and the value can reach that one only through the file.
  ASSERT_EQ(host.ChooseLastItem(), 0);
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_EQ(UnitV3(), "mm") << "the earlier module -3 was saved before it was replaced";
  // Two start-ups were made, so two shut-downs are needed to bring the counts back to zero.
  host.Shutdown();
  host.Shutdown();
}

#ifdef GFW_HAS_UI
TEST_F(ShellTest, StartupInstallsThePluginsUserInterfaceAndShutdownRemovesIt) {
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_EQ(GetQtUIStartCount(), 1u);
  // The cast gives null for a handler of any other type, so this fails if the framework's own
  // handler is still in place.
  EXPECT_NE(dynamic_cast<GCSPUUserMessage*>(&GetUserMessage()), nullptr)
      << "the plug-in's handler replaced the framework's";
  EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  ASSERT_NE(GetHostWindowWrapper(), nullptr) << "the host's main window is the native parent";
  EXPECT_EQ(static_cast<GQUIWinWidget*>(GetHostWindowWrapper())->HostWindow(), host.window);

  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_TRUE(IsUserMessageHandlerMissing());
  EXPECT_EQ(GetQtUIStartCount(), 0u);
  EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the plug-in made the application and deleted it";
  // There is nothing to compare: the call passes by returning. Code that reports an error late
  // must still get an object from GetUserMessage, although no handler is installed.
  GetUserMessage().ShowError(GString("T"), GString("after the shut-down nobody sees this"));
}
#endif

TEST_F(ShellTest, ShutdownStopsWhatAFailedStartupStarted) {
  // Start-up reaches the access suite only after the modules have started, so refusing it leaves a
  // start-up that failed halfway.
  host.refusedSuites.insert(kHostAccessSuite);
  ASSERT_EQ(host.Startup(), 1);
  EXPECT_GT(GFrameworkCoreStartCount(), 0u) << "nothing that was started is undone";
  // Shut-down needs the access suite as well; if it were still refused, the code of that failure
  // would come back in place of 0.
  host.refusedSuites.clear();
  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
}

// A failed step releases what it acquired itself, but the modules and the save-as action from
// earlier steps stay until a shut-down.
TEST_F(ShellTest, StartupFailsWithOneWhenAccessOrMenuRegistrationFails) {
  struct Row {
    const char* name;
    const char* refusedSuite;  // or null
    const char* failingCall;   // "suite:slot", or null
    bool itemAdded;
  };
  // The rows follow the order of the start-up steps. The item is added by slot 1 of the menu
  // suite, so only the two rows that fail after it, at slots 10 and 28, leave an item behind.
  const Row rows[] = {
      {"access suite refused", kHostAccessSuite, nullptr, false},
      {"access refused", nullptr, "SP Access Suite:1", false},
      {"blocks suite refused", kHostBlocksSuite, nullptr, false},
      {"Unicode string suite refused", kHostUnicodeStringSuite, nullptr, false},
      {"menu suite refused", kHostMenuSuite, nullptr, false},
      {"item text refused", nullptr, "AI Unicode String Suite:1", false},
      {"item refused", nullptr, "AI Menu Suite:1", false},
      {"automatic update refused", nullptr, "AI Menu Suite:10", true},
      {"command key refused", nullptr, "AI Menu Suite:28", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host.refusedSuites.clear();
    host.failures.clear();
    // Items from earlier rows would spoil the count below, which expects one item at the most.
    host.items.clear();
    host.calls.clear();
    if (row.refusedSuite != nullptr)
      host.refusedSuites.insert(row.refusedSuite);
    if (row.failingCall != nullptr)
      host.failures[row.failingCall] = kHostErrBadParameter;

    // The host's own error code is not passed on: kHostErrBadParameter from a call and a refused
    // suite both come out as 1.
    EXPECT_EQ(host.Startup(), 1);
    EXPECT_EQ(host.HeldSuites(), kActionSuites) << "whatever the failed step acquired is released";
    EXPECT_TRUE(host.strings.empty());
    EXPECT_EQ(host.items.size(), row.itemAdded ? 1u : 0u);
    // A std::string cannot be made from null, so rows without a failing call use an empty text
    // that matches none of the names compared below.
    const std::string failing = row.failingCall != nullptr ? row.failingCall : "";
    if (failing == "AI Menu Suite:10") {
      EXPECT_FALSE(host.Called("AI Menu Suite:28")) << "the steps after a failure are skipped";
    }
    // The suite is compared by address, which works because the rows hold the very constant it is
    // compared with.
    const bool accessFails = row.refusedSuite == kHostAccessSuite || failing == "SP Access Suite:1";
    // The blocks suite is the first thing the menu registration asks for, so its entry in the log
    // tells whether the registration began. The row that refuses this suite expects the entry too:
    // the attempt is logged, not the success.
    EXPECT_EQ(host.Called("+SP Blocks Suite"), !accessFails) << "no menu registration without access";

    // Taken back before the shut-down, which would otherwise run into the same refusal.
    host.refusedSuites.clear();
    host.failures.clear();
    EXPECT_EQ(host.Shutdown(), 0);
    EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  }
}

// Shut-down reports the host's code, unlike start-up, which gives 1 for every failure. The code
// does not cut the work short: the modules are stopped although the handle stays with the host.
TEST_F(ShellTest, ShutdownGivesTheCodeOfAcquiringTheAccessSuite) {
  ASSERT_EQ(host.Startup(), 0);
  host.refusedSuites.insert(kHostAccessSuite);
  EXPECT_EQ(host.Shutdown(), kHostErrCantAcquire);
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u) << "the modules stop all the same";
  EXPECT_EQ(host.accesses.size(), 1u) << "the handle could not be released";
}

TEST_F(ShellTest, ShutdownWithoutStartupStopsNothingBelowZero) {
  EXPECT_EQ(host.Shutdown(), 0);
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  EXPECT_EQ(GPluginServicesStartCount(), 0u);
  // A count that had slipped to minus one would be 0 after this start-up. Finding 1 shows that the
  // extra shut-down left nothing behind.
  ASSERT_EQ(host.Startup(), 0);
  EXPECT_EQ(GPluginServicesStartCount(), 1u);
  EXPECT_EQ(host.Shutdown(), 0);
}

// --- Menu command ---

class UnitWatcher : public GReceiver<GEmptyMessage> {
 public:
  // Counts instead of setting a flag, so that a signal sent twice is noticed.
  void Receive(uint32_t, const GEmptyMessage&) override { ++received; }
  int received = 0;
};

TEST_F(ShellTest, MenuCommandStoresTheRulerUnitAndSendsSignal105) {
  ASSERT_EQ(host.Startup(), 0);
  struct Row {
    int16_t ruler;
    const char* unit;
  };
  // The bare numbers at the end show the fallback: a code without a unit of its own is stored as
  // "pt".
  const Row rows[] = {
      {kHostRulerInches, "in"}, {kHostRulerCentimeters, "cm"}, {kHostRulerPoints, "pt"}, {kHostRulerPicas, "p"},
      {kHostRulerMillimeters, "mm"}, {0, "pt"}, {6, "pt"}, {-1, "pt"}, {9, "pt"},
  };
  host.documentOpen = true;
  for (const Row& row : rows) {
    SCOPED_TRACE("ruler code " + std::to_string(row.ruler));
    // A new watcher for each row starts at zero. Neighbouring rows such as 0 and 6 both store "pt"
    // and still expect one signal, so the signal follows the command and not a change of the
    // value.
    UnitWatcher watcher;
    watcher.Subscribe(kUnitChangedSignal);
    host.rulerUnit = row.ruler;
    host.calls.clear();
    EXPECT_EQ(host.ChooseLastItem(), 0);
    EXPECT_EQ(UnitV3(), row.unit);
    EXPECT_EQ(watcher.received, 1);
#ifdef GFW_HAS_UI
    // The loop never sets this number back, so the check relies on the fake host counting the
    // dialogs of one command at a time.
    EXPECT_EQ(host.dialogsShown, 1) << "the Connector dialog ran modally";
#endif
    // The ruler query acquires and releases the document suite for itself, although the save-as
    // action already holds it.
    const std::vector<std::string> expected = {"+AI Document Suite", "AI Document Suite:6", "-AI Document Suite"};
    EXPECT_EQ(host.calls, expected);
  }
  EXPECT_EQ(host.Shutdown(), 0);
}

TEST_F(ShellTest, MenuCommandWithoutARulerStoresPoints) {
  ASSERT_EQ(host.Startup(), 0);
  struct Row {
    const char* name;
    bool documentOpen;
    const char* refusedSuite;
    const char* failingCall;
  };
  const Row rows[] = {
      {"no document", false, nullptr, nullptr},
      {"document suite refused", true, kHostDocumentSuite, nullptr},
      {"ruler query fails", true, nullptr, "AI Document Suite:6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host.documentOpen = true;
    host.rulerUnit = kHostRulerPicas;
    host.refusedSuites.clear();
    host.failures.clear();
    // A first command that works stores "p". The "pt" found later must therefore have been written
    // by the second command and cannot be a leftover.
    ASSERT_EQ(host.ChooseLastItem(), 0);
    ASSERT_EQ(UnitV3(), "p");

    host.documentOpen = row.documentOpen;
    if (row.refusedSuite != nullptr)
      host.refusedSuites.insert(row.refusedSuite);
    if (row.failingCall != nullptr)
      host.failures[row.failingCall] = kHostErrBadParameter;
    // Subscribed only now, so the signal of the preparing command is not counted.
    UnitWatcher watcher;
    watcher.Subscribe(kUnitChangedSignal);
    EXPECT_EQ(host.ChooseLastItem(), 0);
    EXPECT_EQ(UnitV3(), "pt");
    EXPECT_EQ(watcher.received, 1) << "the unit changed all the same";
    // Still four: a ruler query that fails after acquiring its suite has released it again.
    EXPECT_EQ(host.HeldSuites(), kActionSuites);
  }
  host.refusedSuites.clear();
  host.failures.clear();
  EXPECT_EQ(host.Shutdown(), 0);
}

TEST_F(ShellTest, MenuCommandForAnotherItemDoesNothing) {
  ASSERT_EQ(host.Startup(), 0);
  host.documentOpen = true;
  host.rulerUnit = kHostRulerCentimeters;
  UnitWatcher watcher;
  watcher.Subscribe(kUnitChangedSignal);
  // Neither handle belongs to an item. The second is an invented address, so the shell may compare
  // it but never follow it.
  const HostMenuItemHandle others[] = {nullptr, reinterpret_cast<HostMenuItemHandle>(static_cast<uintptr_t>(0x4242))};
  for (HostMenuItemHandle other : others) {
    host.calls.clear();
    EXPECT_EQ(host.SendMenu(kHostCallerMenu, kHostSelectorMenuGo, other), 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{});
  }
  EXPECT_EQ(watcher.received, 0);
  // The private folder began without a pref file, so a missing key proves that the command wrote
  // nothing, not even the fallback unit.
  EXPECT_FALSE(GPrefs::HasIn(GPrefs::kUserModule, GBuffer::Literal("General"), GBuffer::Literal("UnitV3")));
  EXPECT_EQ(host.Shutdown(), 0);
}

// With no item registered, a null handle must not pass as the plug-in's own just because there is
// no handle to compare it with.
TEST_F(ShellTest, MenuCommandBeforeAnyStartupDoesNothing) {
  host.calls.clear();
  EXPECT_EQ(host.SendMenu(kHostCallerMenu, kHostSelectorMenuGo, nullptr), 0);
  EXPECT_EQ(host.calls, std::vector<std::string>{});
}

// --- Native parent ---

TEST_F(ShellTest, HostMainWindowComesFromTheContextSuite) {
  // Messages store the basic suite the provider acquires through.
  host.Send("AI Notifier", "Notify");
  // This needs no start-up: the suite is acquired for this one question and released again.
  EXPECT_EQ(GetHostMainWindow(), host.window);
  EXPECT_EQ(host.HeldSuites(), 0);

  // Two ways to fail, the call itself and then the acquiring of its suite. Both give null, and
  // neither leaves a suite held.
  host.failures["AI Context Suite:1"] = kHostErrBadParameter;
  EXPECT_EQ(GetHostMainWindow(), nullptr);
  host.failures.clear();

  host.refusedSuites.insert(kHostContextSuite);
  EXPECT_EQ(GetHostMainWindow(), nullptr);
  EXPECT_EQ(host.HeldSuites(), 0);
}

}  // namespace
