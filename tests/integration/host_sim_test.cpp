// The plug-in library loaded and driven by the host stand-in, each run in a
// process of its own with private folders: the start-up and shut-down
// counting, the messages the plug-in ignores, the menu command, the
// preferences folder and file, failing start-ups, and the stand-in's own
// errors for libraries it cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/ProcessRunner.h"

namespace fs = std::filesystem;
using integration::Contains;
using integration::DescribeRun;
using integration::Lines;
using integration::PrivateRun;
using integration::ProcessResult;
using integration::ReadUTF16File;

namespace {

// Defaults for the runs below. Some tests pass another library to HostSim instead, for example a
// patched copy of the plug-in.
const std::string kHostSim = GFW_HOST_SIM;
const std::string kPlugin = GFW_HOST_PLUGIN;

// The PiPL as the published layout gives it (see the unit tests for the
// piece-by-piece form).
const std::string kPiPL = std::string(
    "\x01\x00\x00\x00\x00\x00\x04\x00\x00\x00"
    "EBDAdnik\x00\x00\x00\x00\x04\x00\x00\x00"
    "AEPS"
    "EBDAsrvi\x00\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00"
    "EBDA68xw\x00\x00\x00\x00\x0C\x00\x00\x00PluginMain\x00\x00"
    "EBDAmnip\x00\x00\x00\x00\x1C\x00\x00\x00"
    "Connector_VeduvuvozivAZ6\x00\x00\x00\x00",
    122);


// A test may call HostSim several times. Each call is a new process, but they share the run's
// folders, so a preferences file written by one is found by the next; several tests depend on
// that.
class HostSimTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    run = std::make_unique<PrivateRun>(test->name());
    // A picas document and a millimetre one.
    integration::WriteFileBytes(Document("poster.svg"),
                                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "width=\"51pc\" height=\"66pc\"><rect width=\"5\" height=\"5\"/></svg>\n");
    // The unit in the width and height is what matters: after the menu command the preferences
    // hold "mm" for this document and "p" for the one in "pc".
    integration::WriteFileBytes(Document("a4.svg"),
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\"/>\n");
  }

  // Only builds the path and creates nothing, so it serves for files that are meant to be missing
  // as well.
  std::string Document(const std::string& name) const { return run->folder + "/" + name; }
  // Must not create the folder: one test checks that the plug-in makes it, together with its
  // parent, at the first start-up.
  std::string PrefsFolder() const { return run->appData + "/Quarvin Prefs Folder/Pontrel_VE2023_64_Illustrator"; }
  // The file is UTF-16, so the tests read and write it with the UTF-16 helpers; a plain byte
  // search for a key would find nothing.
  std::string PrefFile() const { return PrefsFolder() + "/PontrelPlugins.pref"; }

  // host-sim with the plug-in and the commands (options first).
  ProcessResult HostSim(const std::vector<std::string>& options, const std::vector<std::string>& commands,
                        const std::string& plugin = kPlugin) {
    // The host expects this order: options, then the library, then the commands. An option placed
    // after the library would be taken for a command.
    std::vector<std::string> arguments = options;
    arguments.push_back(plugin);
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    // Reads the environment at the time of the call, so a test can change it between two runs.
    return integration::RunProgram(kHostSim, arguments, run->environment);
  }

  std::unique_ptr<PrivateRun> run;
};


TEST_F(HostSimTest, RunsAWholeSession) {
  // The order matters. "menu" comes before "open", so the item is listed as disabled; "open" comes
  // before "choose", which needs a document; "user cancel" comes before "choose", so the answer is
  // ready when the dialog appears.
  const ProcessResult result = HostSim(
      {}, {"startup", "menu", "open " + Document("poster.svg"), "user cancel", "choose SaveAsVorantidePDF",
           "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  // These values are read from the PiPL, where the kind is stored back to front: the bytes "AEPS"
  // are shown as 'SPEA'.
  EXPECT_TRUE(Contains(result.out, "plug-in \"Connector_VeduvuvozivAZ6\" (kind 'SPEA', interface 2, entry PluginMain)"))
      << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "\"SP Interface\" \"Startup\" -> 0")) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out,
                       "\"SaveAsVorantidePDF\" in \"Save For\": \"Export to Connector...\", key E with modifiers 6, "
                       "automatic (action 1, masks 0 0 0 0 64 0), disabled (needs: a document is open)"))
      << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "user: cancel\n")) << "the Connector dialog came and was cancelled\n"
                                                     << DescribeRun(result);
  // "choose" reaches the plug-in as an "AI Go" message with the item's name. A cancelled dialog is
  // no error, so the answer is 0.
  EXPECT_TRUE(Contains(result.out, "\"AI Menu\" \"AI Go\" [SaveAsVorantidePDF] -> 0")) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "\"SP Interface\" \"Shutdown\" -> 0")) << DescribeRun(result);
  // Suites that the plug-in has not given back are listed on standard error when it is unloaded,
  // so an empty stream means that the shut-down returned them.
  EXPECT_EQ(result.err, "") << "nothing held, nothing left behind";
  // The setting is written at the shut-down, even though the dialog was cancelled. The lines of
  // the file end in CR LF.
  EXPECT_TRUE(Contains(ReadUTF16File(PrefFile()), "\"General\"\r\n#BEGINDICT\r\n\"UnitV3\" \"p\"\r\n"))
      << "picas are stored as \"p\":\n" << ReadUTF16File(PrefFile());
}

TEST_F(HostSimTest, TheMenuLabelFollowsTheUsersLanguage) {
  // The translations are installed beside the host stand-in (special folder
  // 22: "Resources/Strings" by the host's executable).
  struct Case {
    const char* langId;
    const char* label;
  };
  // The last row shows the fallback: a language without a translation gets the English label and
  // not an empty or missing one.
  const Case cases[] = {{"0x040C", "Exporter vers Connector..."},
                        {"0x0407", "An Connector exportieren..."},
                        {"0x0416", "Export to Connector..."}};  // Portuguese is not shipped
  // Kept so that each pass starts from the same list. Adding to the list of the pass before would
  // leave several values for GFW_UI_LANGUAGE in it.
  const integration::Environment base = run->environment;
  for (const Case& c : cases) {
    run->environment = base;
    run->environment.push_back({"GFW_UI_LANGUAGE", c.langId});
    const ProcessResult result = HostSim({}, {"startup", "menu", "shutdown"});
    ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
    // The text before the label ties it to the menu item, so the same words elsewhere in the
    // output do not count.
    EXPECT_TRUE(Contains(result.out, std::string("in \"Save For\": \"") + c.label + "\""))
        << c.langId << "\n" << DescribeRun(result);
  }
}

TEST_F(HostSimTest, TwoCopiesOfThePluginShareOneQtApplication) {
  // The first copy is shut down while the second still uses the application, which is the risky
  // order: had the first deleted it, the second would be left without one. "second unload" comes
  // last, after the second copy has let go.
  const ProcessResult result =
      HostSim({}, {"startup", "status", "second load", "second startup", "status", "shutdown", "status",
                   "second shutdown", "status", "second unload"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  const std::vector<std::string> expected = {
      "Qt application: QApplication, shared by 1 user(s)",  // the first copy made it
      "Qt application: QApplication, shared by 2 user(s)",  // the second adopted it
      "Qt application: QApplication, shared by 1 user(s)",  // the first let go
      "Qt application: none",                               // the last user deleted it
  };
  // Collects only the lines that the four "status" commands print about Qt. Comparing the complete
  // list checks the order and that no status line is missing.
  std::vector<std::string> seen;
  for (const std::string& line : Lines(result.out))
    if (line.rfind("Qt application: ", 0) == 0)
      seen.push_back(line);
  EXPECT_EQ(seen, expected) << DescribeRun(result);
  // Both copies register their item; nothing else is amiss.
  EXPECT_EQ(result.err, "host-sim: warning: a second menu item is named \"SaveAsVorantidePDF\"\n") << DescribeRun(result);
}

// Under the private X server only (the "ui" run of this program): host-sim's
// main window is a real X11 window and the plug-in's host window wrapper
// lives inside it.
TEST_F(HostSimTest, WithADisplayThePluginEmbedsIntoTheHostWindow) {
  // Looks for the variable that the private server's script sets and not for DISPLAY, so the test
  // does not open windows on a developer's own screen. GTEST_SKIP returns from the test at once.
  if (std::getenv("GFW_PRIVATE_DISPLAY") == nullptr)
    GTEST_SKIP() << "needs the private X server (tests/support/with-xvfb.sh)";
  const ProcessResult result = HostSim({}, {"status", "startup", "status", "shutdown", "status"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  std::vector<std::string> seen;
  // Cuts off what stands before "X11 window", so only the count of embedded windows is compared.
  for (const std::string& line : Lines(result.out))
    if (line.find("X11 window") != std::string::npos)
      seen.push_back(line.substr(line.find("X11 window")));
  // The three "status" commands stand before the start-up, after it and after the shut-down. The
  // last 0 shows that the wrapper is taken out again and not left in the host's window.
  const std::vector<std::string> expected = {"X11 window with 0 embedded window(s)",
                                             "X11 window with 1 embedded window(s)",
                                             "X11 window with 0 embedded window(s)"};
  EXPECT_EQ(seen, expected) << DescribeRun(result);
}

TEST_F(HostSimTest, TheMenuItemNeedsAnOpenDocument) {
  const ProcessResult result = HostSim({}, {"startup", "choose SaveAsVorantidePDF", "shutdown"});
  // The disabled item makes "choose" a failed command, so the host ends with 6 instead of sending
  // the plug-in a message it should not get.
  EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.err, "menu item \"SaveAsVorantidePDF\" is disabled (needs: a document is open)"))
      << DescribeRun(result);
}

TEST_F(HostSimTest, TwoStartupsAndOneShutdownLeaveTheModulesStarted) {
  // One shut-down after two start-ups: the framework keeps running, so the
  // unit is not saved yet when the host goes away.
  ProcessResult result = HostSim({}, {"startup", "startup", "open " + Document("a4.svg"),
                                      "choose SaveAsVorantidePDF", "shutdown"});
  // The host ends normally although the plug-in is still started once: an unbalanced count is no
  // failure of the run.
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  // The settings are written when the framework stops, that is, when the count of start-ups
  // returns to zero. Here it goes 1, 2, 1. The file is read for the message only if the check
  // fails.
  EXPECT_FALSE(integration::PathExists(PrefFile())) << ReadUTF16File(PrefFile());

  // Between the two shut-downs the menu command still works; the second
  // shut-down stops the framework, which saves the settings.
  result = HostSim({}, {"startup", "startup", "shutdown", "open " + Document("a4.svg"), "choose SaveAsVorantidePDF",
                        "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  // Now the count goes 1, 2, 1, 0. The document is opened between the two shut-downs, so "mm" can
  // only come from a menu command that was handled at count 1.
  EXPECT_TRUE(Contains(ReadUTF16File(PrefFile()), "\"UnitV3\" \"mm\"")) << ReadUTF16File(PrefFile());
}

TEST_F(HostSimTest, UnknownCallersAndSelectorsGiveZeroAndTouchNothing) {
  // Besides unknown names the list mixes known ones: 'Startup' is a real selector but belongs to
  // 'SP Interface', and 'AI Go' belongs to 'AI Menu'. The plug-in has to check the caller and the
  // selector as a pair.
  const std::vector<std::string> sends = {
      "send 'AI Menu' Startup", "send 'SP Interface' Reload", "send 'SP Interface' 'AI Go'",
      "send 'AI Menu' 'AI Update'", "send 'AI Notifier' Notify", "send '' ''",
  };
  std::vector<std::string> commands = {"startup"};
  commands.insert(commands.end(), sends.begin(), sends.end());
  commands.push_back("shutdown");
  // Without --verbose the suite calls are not printed, and the check for them below would pass
  // whatever the plug-in did.
  const ProcessResult result = HostSim({"--verbose"}, commands);
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  const std::vector<std::string> lines = Lines(result.out);
  int answered = 0;
  // Starts at 1 because the loop looks at the line before. An answer starts with a quote, while
  // the suite calls that led to it stand above it and start with "  | ".
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The answers to the messages, other than those to start-up and shut-down.
    if (line.empty() || line[0] != '"' || line.rfind("\"SP Interface\" \"Startup\"", 0) == 0 ||
        line.rfind("\"SP Interface\" \"Shutdown\"", 0) == 0)
      continue;
    SCOPED_TRACE(line);
    ++answered;
    EXPECT_TRUE(Contains(line, " -> 0"));
    // One line is enough to look at: if the message had made calls, the last of them would stand
    // directly above its answer.
    EXPECT_TRUE(lines[i - 1].rfind("  | ", 0) != 0) << "the message made suite calls: " << lines[i - 1];
  }
  // Guards the loop itself: if the answers changed their form, it would skip them and pass without
  // having checked one. Six messages have to give six answers.
  EXPECT_EQ(answered, static_cast<int>(sends.size())) << DescribeRun(result);
}

TEST_F(HostSimTest, AMenuCommandForAnotherItemDoesNothing) {
  // A document is open, so the plug-in's own item could be carried out; only the name in the
  // message keeps it from acting.
  const ProcessResult result =
      HostSim({"--verbose"}, {"startup", "open " + Document("poster.svg"), "send 'AI Menu' 'AI Go' unknown",
                              "send 'AI Menu' 'AI Go' none", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "\"AI Menu\" \"AI Go\" [unknown] -> 0")) << DescribeRun(result);
  // The plug-in asks the host for the ruler when it handles its own command, and --verbose would
  // show that call by name.
  EXPECT_FALSE(Contains(result.out, "GetDocumentRulerUnits")) << "the ruler was never asked for\n" << DescribeRun(result);
  // The shut-down saves the settings, but without the command there is no unit to save.
  EXPECT_FALSE(Contains(ReadUTF16File(PrefFile()), "UnitV3")) << ReadUTF16File(PrefFile());
}

TEST_F(HostSimTest, TheFirstStartupCreatesThePrefsFolderAndOpensThePrefFileThere) {
  // Makes sure that the folder found later was made by the plug-in and not by the fixture or the
  // test helper.
  ASSERT_FALSE(integration::PathExists(run->appData + "/Quarvin Prefs Folder"));
  ProcessResult result = HostSim({}, {"startup", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  // PrefsFolder lies two levels below the application data folder, so both levels have to be
  // created.
  EXPECT_TRUE(fs::is_directory(PrefsFolder())) << "made with the maker's folder above it";

  // A pref file that is there is read at start-up and kept when the plug-in
  // saves its own setting into it.
  integration::WriteUTF16File(PrefFile(),
                              "#BEGINPREFS\r\n\r\n\"CSPluginUI\"\r\n#BEGINDICT\r\n\"LastConnector\" \"Proofs\"\r\n"
                              "#ENDDICT\r\n\r\n#ENDPREFS\r\n");
  result = HostSim({}, {"startup", "open " + Document("a4.svg"), "choose SaveAsVorantidePDF", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  // Both values are needed: the entry of another dictionary has to survive, and the plug-in's own
  // has to be added. A plug-in that wrote the file anew would lose "LastConnector".
  const std::string prefs = ReadUTF16File(PrefFile());
  EXPECT_TRUE(Contains(prefs, "\"LastConnector\" \"Proofs\"")) << prefs;
  EXPECT_TRUE(Contains(prefs, "\"UnitV3\" \"mm\"")) << prefs;
}

TEST_F(HostSimTest, AFailingStartupReturnsOneAndShowsNothing) {
  // The number behind the colon differs in meaning: for --refuse-suite it is the version of the
  // suite, for --fail the slot of an operation. "=!IMP" picks the error to return; without it the
  // host uses one of its own.
  const std::vector<std::vector<std::string>> cases = {
      {"--refuse-suite", "SP Access Suite"},
      {"--fail", "SP Access Suite:1"},
      {"--refuse-suite", "SP Blocks Suite:2"},
      {"--refuse-suite", "AI Menu Suite"},
      {"--fail", "AI Menu Suite:1"},
      {"--fail", "AI Menu Suite:10=!IMP"},
      {"--fail", "AI Menu Suite:28"},
  };
  for (const std::vector<std::string>& options : cases) {
    // Reads two elements, so a case needs an option and its value.
    SCOPED_TRACE(options[0] + " " + options[1]);
    // "status" is there to be skipped: had the host gone on after the failed start-up, its
    // "plug-in: " line would be in the output.
    const ProcessResult result = HostSim(options, {"startup", "status"});
    // A failed start-up has a status of its own, different from the 3 and 4 of a plug-in that
    // cannot be loaded or is refused.
    EXPECT_EQ(result.exitCode, 5) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.out, "\"SP Interface\" \"Startup\" -> 1")) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.err, "the plug-in's start-up failed with 1; the host unloads it")) << DescribeRun(result);
    EXPECT_FALSE(Contains(result.out, "changed the state of the host's windows")) << DescribeRun(result);
    // Nothing that was started is undone: the save-as action made before
    // the failing step keeps its four suites; the others went back.
    for (const char* suite : {"SP Access Suite", "SP Blocks Suite", "AI Unicode String Suite", "AI Menu Suite"})
      EXPECT_FALSE(Contains(result.err, std::string("\"") + suite + "\" version")) << suite << "\n" << DescribeRun(result);
    // These suites are expected in the report of what is still held, whichever step failed. A
    // change that undoes the start-up on failure has to move them to the list above.
    for (const char* suite : {"AI Action Manager Suite", "AI Folders Suite", "AI File Path Suite", "AI Document Suite"})
      EXPECT_TRUE(Contains(result.err, std::string("\"") + suite + "\" version")) << suite << "\n" << DescribeRun(result);
    EXPECT_FALSE(Contains(result.out, "plug-in: ")) << "the run stops at the failed start-up";
  }
}

TEST_F(HostSimTest, ShutdownAnswersWithTheCodeOfTheAccessSuite) {
  // Slot 1 of this suite fails the start-up in the test above; slot 2 comes into play when the
  // suite is released. The injected 'PARM' therefore leaves the start-up alone and is not passed
  // on by the shut-down.
  const ProcessResult result = HostSim({"--fail", "SP Access Suite:2=PARM"}, {"startup", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "\"SP Interface\" \"Shutdown\" -> 0"))
      << "the release's own error does not count\n" << DescribeRun(result);
}

// --- The stand-in's errors ---

TEST_F(HostSimTest, ALibraryThatCannotBeLoaded) {
  // An existing file with the right ending but plain text inside, so the failure comes from the
  // loader and not from a missing path.
  integration::WriteFileBytes(Document("notes.so"), "not a library\n");
  const struct {
    std::string file;
    const char* message;
  } cases[] = {
      {Document("missing.so"), "cannot load the plug-in: "},
      {Document("notes.so"), "not an ELF shared object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The third argument takes the place of the default plug-in, so the library under test is the
    // one the host loads.
    const ProcessResult result = HostSim({}, {"startup"}, c.file);
    EXPECT_EQ(result.exitCode, 3) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.err, c.message)) << DescribeRun(result);
    EXPECT_FALSE(Contains(result.out, "Startup")) << "nothing is sent";
  }
}

TEST_F(HostSimTest, ALibraryWithoutAPiPLIsNoPlugin) {
  // The library used here can be loaded but was not built as a plug-in. The status is therefore 4,
  // for a missing or bad PiPL, and not the 3 of a failed load.
  const ProcessResult result = HostSim({}, {"startup"}, GFW_WINDOW_TABLE_LIBRARY);
  EXPECT_EQ(result.exitCode, 4) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.err, "carries no PiPL")) << DescribeRun(result);
}

TEST_F(HostSimTest, ThePluginCarriesThePiPLAndABadOneIsRefused) {
  const std::string image = integration::ReadFileBytes(kPlugin);
  // Besides the section, the constant the section is made from may have
  // copies in the file (read-only data, debug information); each patch
  // below goes into every copy, and the host's refusal shows that it hit
  // the section.
  std::vector<size_t> copies;
  // Goes on one byte after a match, so no further copy can be missed. The find is binary: kPiPL is
  // built with its length of 122, as its zero bytes would otherwise end it at the second byte.
  for (size_t at = image.find(kPiPL); at != std::string::npos; at = image.find(kPiPL, at + 1)) copies.push_back(at);
  // Without a match the patches would change nothing, and the failures below would hide the real
  // cause.
  ASSERT_FALSE(copies.empty()) << "the library holds the PiPL's bytes";

  struct Patch {
    const char* name;
    // Follows from the layout: 10 bytes of header, then properties with 16 bytes before their
    // data. The kind's data starts at 10 + 16 = 26; with its 4 bytes the next property starts at
    // 30, and its data at 46. The third starts at 50, with its length at 62 and its data at 66.
    size_t offset;  // into the PiPL
    // Replaces as many bytes as it has, so nothing behind it moves. The number bytes are built
    // with a length of 1, and only the lowest byte of the little-endian number changes: 4
    // properties become 5, and a length of 12 becomes 11.
    std::string bytes;
    // A misspelt entry point gives 3, since the PiPL itself is well formed and the library just
    // lacks the function. The other patches make the PiPL unacceptable, which gives 4.
    int exitCode;
    const char* message;
  };
  const Patch patches[] = {
      {"kind", 26, "XXXX", 4, "the PiPL's kind is 'XXXX', not 'SPEA'"},
      {"interface version", 46, std::string("\x03", 1), 4, "interface version 3; this host offers version 2"},
      {"entry point", 66, "PluginMaim", 3, "exports no entry point PluginMaim"},
      {"marker", 0, std::string("\x02", 1), 4, "the PiPL starts with 2, not 1"},
      {"property count", 6, std::string("\x05", 1), 4, "the PiPL ends inside property 5 of 5"},
      {"padding", 62, std::string("\x0B", 1), 4, "not padded to a multiple of 4"},
  };
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.name);
    std::string patched = image;
    // The positions found in the unpatched image stay valid during the loop, because the length of
    // the file does not change.
    for (size_t at : copies) patched.replace(at + patch.offset, patch.bytes.size(), patch.bytes);
    // The pointer difference is the row's index, which gives the files different names, from
    // "patched-0.so" to "patched-5.so".
    const std::string file = Document(std::string("patched-") + std::to_string(&patch - patches) + ".so");
    integration::WriteFileBytes(file, patched);
    const ProcessResult result = HostSim({}, {"startup"}, file);
    EXPECT_EQ(result.exitCode, patch.exitCode) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.err, patch.message)) << DescribeRun(result);
    EXPECT_FALSE(Contains(result.out, "\"Startup\"")) << "a plug-in that cannot run gets no message";
  }
}

TEST_F(HostSimTest, BadCommandsAreUsageErrors) {
  // Status 2 is for commands that cannot be understood: an unknown name, a missing argument or an
  // open quote. Status 6 is for well-formed ones that fail when run, such as opening a missing
  // file or choosing an item when no plug-in has been started.
  const struct {
    std::vector<std::string> commands;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"dance"}, 2, "unknown command \"dance\""},
      {{"open"}, 2, "wrong number of arguments for open"},
      {{"open " + std::string("missing.svg")}, 6, "cannot open"},
      {{"choose Nothing"}, 6, "there is no menu item \"Nothing\""},
      {{"open '" + std::string("unclosed")}, 2, "unclosed quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands[0]);
    // No case sends "startup", so the errors come from the host alone and the plug-in has no part
    // in them.
    const ProcessResult result = HostSim({}, c.commands);
    EXPECT_EQ(result.exitCode, c.exitCode) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.err, c.message)) << DescribeRun(result);
  }
}

}  // namespace
