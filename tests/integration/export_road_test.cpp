// The export road through the host stand-in and the real plug-in library
// (its scripted test build, which takes the Connector dialog's choice from
// host-sim's "export" command): Connectors set up with the Connector
// application stand-in, the parameters the plug-in hands the host's
// "adobe_saveDocumentAs", the PDF presets in the host's settings folder, the
// messages of bad input, and the whole road to a listening stand-in.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/ProcessRunner.h"
#include "tests/support/PdfTools.h"

namespace fs = std::filesystem;
using integration::Contains;
using integration::DescribeRun;
using integration::Lines;
using integration::PrivateRun;
using integration::ProcessResult;

namespace {

// The GFW_ macros are not defined in this file, so the build has to supply them as string literals
// for the programs, libraries and example folder it uses.
const std::string kHostSim = GFW_HOST_SIM;
const std::string kPlugin = GFW_HOST_PLUGIN;
const std::string kScriptedPlugin = GFW_HOST_PLUGIN_SCRIPTED;
const std::string kConnectorApp = GFW_CONNECTOR_APP;
const std::string kJobOptions = std::string(GFW_EXAMPLES_DIR) + "/connectors/Demo.joboptions";
// Three A4 pages with 3 mm of document bleed.
const std::string kBrochure = std::string(GFW_EXAMPLES_DIR) + "/documents/Brochure.svg";
// PDF lengths are in points, 72 to the inch of 25.4 mm, so 210 mm comes to about 595.28 points.
constexpr double kMillimetre = 72.0 / 25.4;

// A plain char array: a message appended with + must already be a std::string, which is why
// literals and const char* texts are wrapped before they are added.
const char kExportError[] = "alert \"Export to Connector error\": ";



// The native form the plug-in gives the host.
std::string Native(const std::string& posix) { return integration::NativePath(posix); }

// Names the folder below the temporary folder that exports go to, and the "UserName" of the
// expected ticket. Without a password entry for the user id the result is empty rather than a null
// dereference.
std::string UserName() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "";
}

// Regular files below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  // The iterator would throw on a missing folder. An empty list also lets the "nothing is left"
  // checks hold whether the folder is empty or was not made at all.
  if (!fs::exists(folder))
    return files;
  // Folders themselves are not listed, so an empty subfolder left behind does not count as a
  // leftover.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), folder).string());
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Gives each test its own PrivateRun, named after the test. The helpers start both programs with
// that run's environment, so Connectors set up by AddConnector are there for the later HostSim
// sessions, and what one session leaves on disk meets the next one.
class ExportRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: Document() and the other path helpers read the run's folders.
    run = std::make_unique<PrivateRun>(testing::UnitTest::GetInstance()->current_test_info()->name());
    integration::WriteFileBytes(Document(),
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\">"
                                "<rect x=\"20\" y=\"20\" width=\"200\" height=\"100\" fill=\"#c03030\"/></svg>\n");
  }

  // The two dots in the name are deliberate test data: just the last extension may be replaced, so
  // the export must be called "Poster.final.pdf" and not "Poster.pdf".
  std::string Document() const { return run->folder + "/Poster.final.svg"; }
  std::string PresetFolder() const { return run->appData + "/Adobe/Adobe PDF/Settings"; }
  // An export goes to a subfolder of this one named after the Connector, for example
  // <temp>/<user>/Proof/Poster.final.pdf.
  std::string TargetRoot() const { return run->temp + "/" + UserName(); }
  std::string PrefFile() const {
    return run->appData + "/Quarvin Prefs Folder/Pontrel_VE2023_64_Illustrator/PontrelPlugins.pref";
  }

  ProcessResult ConnectorApp(const std::vector<std::string>& arguments) {
    return integration::RunProgram(kConnectorApp, arguments, run->environment);
  }
  // Sets the Connector up; its package file (POSIX path) in `package`.
  void AddConnector(const std::string& name, const std::vector<std::string>& options = {},
                    std::string* package = nullptr) {
    // Each Connector gets the same settings file, so an installed preset can be compared byte for
    // byte with kJobOptions.
    std::vector<std::string> arguments = {"add", name, "--pdf-settings", kJobOptions};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProcessResult result = ConnectorApp(arguments);
    // A failed ASSERT leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
    for (const std::string& line : Lines(result.out)) {
      // The marker ends after the drive, so the rest of the line starts at the root: "  package:
      // Z:\tmp\a" gives "\tmp\a", and turning the backslashes round gives "/tmp/a". If no line
      // matches, `package` keeps the caller's value.
      const std::string marker = "  package: Z:";
      if (package != nullptr && line.rfind(marker, 0) == 0) {
        *package = line.substr(marker.size());
        std::replace(package->begin(), package->end(), '\\', '/');
      }
    }
  }

  ProcessResult HostSim(const std::vector<std::string>& commands, const std::vector<std::string>& options = {},
                        const std::string& plugin = kScriptedPlugin) {
    // The order on the command line matters: options first, then the plug-in library, then the
    // commands in the order they are to run.
    std::vector<std::string> arguments = options;
    arguments.push_back(plugin);
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    return integration::RunProgram(kHostSim, arguments, run->environment);
  }
  // A session: start up, open the document, the export command, the events,
  // shut down; all of them also when the export fails.
  ProcessResult Export(const std::string& exportCommand, std::vector<std::string> options = {}) {
    // Without this option a failed export would end the session before "events" and "shutdown".
    // Tests that check the failure itself call HostSim directly when they need the session to stop
    // there.
    options.push_back("--keep-going");
    return HostSim({"startup", "open " + Document(), exportCommand, "events", "shutdown"}, options);
  }

  std::unique_ptr<PrivateRun> run;
};

// The parameter lines of the first played event, without the 'name' and
// 'opnm' lines, which are checked apart.
std::vector<std::string> ParameterLines(const std::string& out, std::string& name, std::string& preset) {
  // Skips everything up to the "event 1 " line, then collects the indented lines that start with a
  // quoted key. `name` and `preset` stay as the caller passed them, normally empty, when no event
  // was played.
  std::vector<std::string> parameters;
  bool inEvent = false;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("event 1 ", 0) == 0) {
      inEvent = true;
      continue;
    }
    if (!inEvent)
      continue;
    // The first line that is not a parameter ends the event, so parameters of a later event are
    // not mixed in.
    if (line.rfind("  '", 0) != 0)
      break;
    if (line.rfind("  'name' ", 0) == 0)
      name = line;
    else if (line.rfind("  'opnm' ", 0) == 0)
      preset = line;
    // The 'name' and 'opnm' lines are copied to the out parameters and also kept in the list, so
    // their position can be compared. A caller that compares the whole list has to put both into
    // its expectation.
    parameters.push_back(line);
  }
  return parameters;
}

// --- The parameters of the host's event ---

TEST_F(ExportRoadTest, TheEventGetsTheParametersOfTheTableInItsOrder) {
  struct Row {
    const char* name;
    std::vector<std::string> options;  // of "add"
    const char* range;                 // or null
    std::vector<std::string> between;  // the lines between 'gprm' and 'name'
  };
  // The bleed row shows both the order and the rounding: "3.9,1,2.5,0" is read as top, bottom,
  // left, right and arrives as 3, 1, 2, 0. The offset 6.5 likewise becomes 6. A value of 0 is
  // still sent for a bleed side, while a mark offset of 0 leaves out 'post' altogether.
  const Row rows[] = {
      {"no bleed, no marks", {}, nullptr, {}},
      {"bleed amounts are truncated",
       {"--bleed", "3.9,1,2.5,0"},
       nullptr,
       {"  'btop' integer 3", "  'bbtm' integer 1", "  'blft' integer 2", "  'brht' integer 0"}},
      {"document bleed alone", {"--bleed", "document"}, nullptr, {"  'bdoc' boolean true"}},
      {"marks with an offset",
       {"--marks", "trim,registration,colorbars,pageinfo", "--mark-offset", "6.5"},
       nullptr,
       {"  'ptrm' boolean true", "  'preg' boolean true", "  'pclb' boolean true", "  'ppgi' boolean true",
        "  'post' integer 6"}},
      {"a mark offset of 0 sets no offset", {"--marks", "trim", "--mark-offset", "0"}, nullptr,
       {"  'ptrm' boolean true"}},
      {"a page range", {}, "1,3", {"  'smab' boolean true", "  'sall' boolean false", "  'sran' string \"1,3\""}},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new name for each row (Press1, Press2 and so on) gives each export an empty target folder.
    // With a shared one, a PDF from an earlier row could move the next export into a numbered
    // subfolder and change its 'name'.
    const std::string connector = "Press" + std::to_string(++index);
    AddConnector(connector, row.options);
    const ProcessResult result =
        Export("export " + connector + (row.range != nullptr ? std::string(" ") + row.range : ""));
    std::string name, preset;
    const std::vector<std::string> parameters = ParameterLines(result.out, name, preset);
    std::vector<std::string> expected = {"  'frmt' string \"PDF File Format\"", "  'gprm' boolean false"};
    expected.insert(expected.end(), row.between.begin(), row.between.end());
    // The lines found in the output are put in here, so the list comparison checks where they
    // stand; their contents are checked separately below. A missing line shows up as an empty
    // string and fails the comparison.
    expected.push_back(name);
    expected.push_back("  'optn' integer 0");
    expected.push_back(preset);
    EXPECT_EQ(parameters, expected) << DescribeRun(result);
    EXPECT_EQ(name, "  'name' unicode \"" + Native(TargetRoot() + "/" + connector + "/Poster.final.pdf") + "\"")
        << DescribeRun(result);
    // The five digits differ from preset to preset, so the line is matched by pattern. regex_match
    // needs the whole line to fit, which also fixes the square brackets around the preset name.
    EXPECT_TRUE(std::regex_match(preset, std::regex(R"(  'opnm' string "\[Quarvin_Connector_PDF[0-9]{5}\]")")))
        << preset << "\n" << DescribeRun(result);
    EXPECT_TRUE(Contains(result.out, "event 1 \"adobe_saveDocumentAs\" dialogs 3")) << DescribeRun(result);
  }
}

TEST_F(ExportRoadTest, AnExistingPdfStaysAndTheNewOneGoesIntoAFreshFolder) {
  AddConnector("Proof");
  const std::string old = TargetRoot() + "/Proof/Poster.final.pdf";
  // The old PDF is planted before the export, at the very path the export would otherwise use.
  integration::WriteFileBytes(old, "an earlier export");
  const ProcessResult result = Export("export Proof");
  std::string name, preset;
  ParameterLines(result.out, name, preset);
  const std::string folder = Native(TargetRoot() + "/Proof/");
  std::smatch match;
  // The pattern expects one extra folder of five digits between the Connector's folder and the
  // file, as in "...\Proof\01234\Poster.final.pdf". The four backslashes in the source stand for
  // one in the text. This is an ASSERT because the captures are used below.
  ASSERT_TRUE(std::regex_match(name, match, std::regex("  'name' unicode \"(.*)\\\\([0-9]{5})\\\\Poster\\.final\\.pdf\"")))
      << name << "\n" << DescribeRun(result);
  // The first capture stops before the separator, so it is added back to compare with `folder`.
  EXPECT_EQ(match[1].str() + "\\", folder);
  EXPECT_TRUE(fs::is_directory(TargetRoot() + "/Proof/" + match[2].str()));
  EXPECT_EQ(integration::ReadFileBytes(old), "an earlier export");
}

TEST_F(ExportRoadTest, ConnectorNamesBecomeOneSafeFolderInsideTheTargetFolder) {
  // The rows cover path steps and separators ("../../x" keeps its dots but loses its slashes), a
  // drive colon, reserved device names with and without an extension (these get a leading
  // underscore), characters not allowed in Windows file names, and trailing dots, which are
  // dropped. A name of dots alone becomes "_", not an empty name that would mean the target folder
  // itself.
  const struct {
    const char* connector;
    const char* folder;
  } rows[] = {
      {"../../x", ".._.._x"}, {"a/b", "a_b"},     {"C:\\x", "C__x"},          {"CON", "_CON"},
      {"lpt1.txt", "_lpt1.txt"}, {"What? *Now*", "What_ _Now_"}, {"dots...", "dots"}, {"..", "_"},
      {"Proof \"A\" <1|2>", "Proof _A_ _1_2_"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.connector);
    AddConnector(row.connector);
    // Single quotes keep a name with spaces, double quotes or backslashes together as one argument
    // of the command. No name in the table contains a single quote itself.
    const ProcessResult result = Export(std::string("export '") + row.connector + "'");
    std::string name, preset;
    ParameterLines(result.out, name, preset);
    EXPECT_EQ(name, "  'name' unicode \"" + Native(TargetRoot() + "/" + row.folder + "/Poster.final.pdf") + "\"")
        << DescribeRun(result);
    EXPECT_TRUE(fs::is_directory(TargetRoot() + "/" + row.folder)) << "the folder is made";
  }
}

// --- Bad input ---

TEST_F(ExportRoadTest, BadInputGetsAClearMessageAndNoEvent) {
  AddConnector("Proof");
  std::string package;
  AddConnector("Damaged", {}, &package);
  // Makes sure the path was found in the output and names a real file; otherwise the write below
  // would damage nothing and the row would test an intact package.
  ASSERT_TRUE(fs::is_regular_file(package)) << package;
  // Keeps the four signature bytes of a zip entry, so the package looks like an archive until it
  // is read further. The space after \x04 also ends the hex escape.
  integration::WriteFileBytes(package, "PK\x03\x04 this is no longer a zip archive");
  const struct {
    const char* name;
    std::vector<std::string> commands;
    std::string alert;
  } rows[] = {
      {"no document", {"startup", "export Proof"}, "Plug-in Error: No current document"},
      {"unknown Connector", {"startup", "open " + Document(), "export Nobody"},
       "Unable to retrieve PDF setting: Nobody"},
      {"damaged package", {"startup", "open " + Document(), "export Damaged"},
       "Unable to retrieve PDF setting: Damaged"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> commands = row.commands;
    const ProcessResult result = HostSim(commands);
    EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
    EXPECT_TRUE(Contains(result.out, kExportError + row.alert + "\n")) << DescribeRun(result);
    // The line count rises with the number of commands, so "startup" and "export Proof" must give
    // 5 lines. A second alert would make it 6.
    EXPECT_EQ(Lines(result.out).size(), commands.size() + 3) << "one alert, no more\n" << DescribeRun(result);
    commands.push_back("events");
    // A second run with --keep-going, because the first one stops at the failed export and would
    // not reach "events".
    const ProcessResult events = HostSim(commands, {"--keep-going"});
    EXPECT_TRUE(Contains(events.out, "events: none")) << DescribeRun(events);
  }
}

TEST_F(ExportRoadTest, HostErrorsBecomeTheirTextsAndAStopShowsNothing) {
  AddConnector("Proof");
  const struct {
    const char* code;
    const char* alert;  // null: no alert
  } rows[] = {
      {"PARM", "Plug-in Error: Invalid value passed a parameter"},
      {"!MEM", "Plug-in Error: Out of memory"},
      {"!Acq", "Plug-in Error: Can't acquire plug-in"},
      {"!IMP", "Plug-in Error: Not Implemented"},
      {"DOC?", "Plug-in Error: No current document"},
      {"TIni", "Plug-in Error: An unknown error has occurred"},
      {"XYZ!", "Plug-in Error: An unknown error has occurred"},
      // The preset was installed: the host not finding it still says what.
      {"EN?P", "Unable to retrieve PDF setting: Proof"},
      {"STOP", nullptr},
      {"stop", nullptr},
  };
  // Each row makes the same host call fail with another four-character code. The session runs
  // without --keep-going, so the exit code tells whether the export counted as a failure.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    const ProcessResult result =
        HostSim({"startup", "open " + Document(), "export Proof", "shutdown"},
                {"--fail", std::string("AI Action Manager Suite:26=") + row.code});
    // Both spellings of the stop code mean that the user ended the export: no alert, and the
    // session still ends with exit code 0.
    if (row.alert == nullptr) {
      EXPECT_EQ(result.exitCode, 0) << DescribeRun(result);
      EXPECT_FALSE(Contains(result.out, "alert")) << DescribeRun(result);
    } else {
      EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
      EXPECT_TRUE(Contains(result.out, kExportError + std::string(row.alert) + "\n")) << DescribeRun(result);
    }
    EXPECT_FALSE(fs::exists(TargetRoot() + "/Proof/Poster.final.pdf")) << "no PDF is left for a failed export";
  }
}

TEST_F(ExportRoadTest, AnUnwritablePresetFolderIsReportedAndTheNextExportTriesAgain) {
  AddConnector("Proof");
  // A file where the folder should be: not even the owner can make it.
  integration::WriteFileBytes(PresetFolder(), "in the way");
  ProcessResult result = Export("export Proof");
  EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, std::string(kExportError))) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, "Settings")) << "the message names the folder\n" << DescribeRun(result);
  EXPECT_FALSE(Contains(result.out, "event 1")) << "the host is not asked without a preset";

  // Each Export is a session of its own, so with the path free again the second run must be able
  // to make the folder and install the preset.
  fs::remove(PresetFolder());
  result = Export("export Proof");
  std::string name, preset;
  ParameterLines(result.out, name, preset);
  EXPECT_FALSE(preset.empty()) << "the preset is installed now\n" << DescribeRun(result);
}

TEST_F(ExportRoadTest, AnUnwritableTargetFolderIsReported) {
  AddConnector("Proof");
  integration::WriteFileBytes(TargetRoot(), "in the way");
  const ProcessResult result = Export("export Proof");
  EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
  // Either text is accepted: one that says what was being created, or one that names the folder.
  EXPECT_TRUE(Contains(result.out, kExportError + std::string("Creating")) ||
              Contains(result.out, Native(TargetRoot())))
      << DescribeRun(result);
  // The file in the way must survive; the export may not replace it to make its folder.
  EXPECT_EQ(integration::ReadFileBytes(TargetRoot()), "in the way");
}

TEST_F(ExportRoadTest, TheShippedLibraryHasNoScriptedExport) {
  // No Connector is set up, as the command is turned down before one is looked for. The text is
  // expected on the error output, not as an alert among the normal output.
  const ProcessResult result = HostSim({"startup", "export Proof"}, {}, kPlugin);
  EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.err, "has no scripted export (PluginRunScriptedExport)")) << DescribeRun(result);
}

// --- The presets and the temporary files ---

TEST_F(ExportRoadTest, EachPluginConnectorGetsAReadOnlyPresetUntilShutdown) {
  AddConnector("Proof");
  AddConnector("Press");
  // The third Connector is kept out of the plug-in, so three Connectors must give two presets.
  AddConnector("Hidden", {"--not-plugin"});
  const std::regex presetName("Quarvin_Connector_PDF[0-9]{5}\\.joboptions");
  // A session that ends without a shut-down, as after a crash.
  ProcessResult result = HostSim({"startup", "status"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  std::vector<std::string> presets = FilesBelow(PresetFolder());
  ASSERT_EQ(presets.size(), 2u) << DescribeRun(result);
  for (const std::string& preset : presets) {
    SCOPED_TRACE(preset);
    EXPECT_TRUE(std::regex_match(preset, presetName));
    // Masks the permissions so that just the owner's write bit is tested; the read bits may be
    // anything.
    EXPECT_EQ(fs::status(PresetFolder() + "/" + preset).permissions() & fs::perms::owner_write, fs::perms::none)
        << "read-only";
    EXPECT_EQ(integration::ReadFileBytes(PresetFolder() + "/" + preset), integration::ReadFileBytes(kJobOptions));
  }
  EXPECT_TRUE(Contains(integration::ReadUTF16File(PrefFile()), "\"SmartFileList\""));

  // The next start-up removes what the crash left; the shut-down removes the
  // presets it made itself, and the extracted package files are gone too.
  result = HostSim({"startup", "status"});
  std::vector<std::string> again = FilesBelow(PresetFolder());
  EXPECT_EQ(again.size(), 2u);
  // The count is 2 before and after, so it cannot show a sweep by itself. The new presets carry
  // new numbers, so finding none of the old names proves that the old files were removed and not
  // just kept.
  for (const std::string& preset : presets)
    EXPECT_EQ(std::count(again.begin(), again.end(), preset), 0) << preset << " was swept";
  result = HostSim({"startup", "shutdown"});
  // No application is listening here, so the export ends in an error after the PDF is made;
  // --keep-going lets the shut-down run all the same.
  result = HostSim({"startup", "open " + Document(), "export Proof", "shutdown"}, {"--keep-going"});
  result = HostSim({"startup", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  EXPECT_EQ(FilesBelow(PresetFolder()), std::vector<std::string>{});
  // Anything outside the user's export folder, such as a file extracted from a package, fails this
  // prefix check.
  for (const std::string& file : FilesBelow(run->temp))
    EXPECT_EQ(file.rfind(UserName() + "/", 0), 0u) << file << ": only exports stay in the temporary folder";
  const std::string prefs = integration::ReadUTF16File(PrefFile());
  // The list of files to sweep must be empty again, in its count and in its entries, or the next
  // start-up would still look for presets that are gone.
  EXPECT_TRUE(Contains(prefs, "\"MaxCount\" \"0\"")) << prefs;
  EXPECT_FALSE(Contains(prefs, "FilePathName_")) << prefs;
}

TEST_F(ExportRoadTest, AfterACrashAndAnUnregisteredConnectorOnlyTheListedOneHasAPreset) {
  AddConnector("Proof");
  AddConnector("Press");
  // A session that ends without a shut-down.
  ProcessResult result = HostSim({"startup", "status"});
  ASSERT_EQ(FilesBelow(PresetFolder()).size(), 2u) << DescribeRun(result);
  // Removed between two sessions, so no plug-in is running that could delete the preset of
  // "Press"; that is left to the next start-up.
  ASSERT_EQ(ConnectorApp({"remove", "Press"}).exitCode, 0);
  // The next start-up sweeps the crashed session's presets and installs one.
  result = HostSim({"startup", "open " + Document(), "export Proof", "events"}, {"--keep-going"});
  // There is no shut-down in this session, so its own preset is still there to be counted. Without
  // the sweep there would be 3: two old ones and the new one.
  EXPECT_EQ(FilesBelow(PresetFolder()).size(), 1u) << DescribeRun(result);
}

// --- The whole road ---

class WholeRoadTest : public ExportRoadTest {
 protected:
  // The Connector application stand-in, listening in the test's namespace.
  void Listen() {
    outbox = run->folder + "/outbox";
    const std::string ready = run->folder + "/listening";
    ASSERT_TRUE(listener.Start(kConnectorApp,
                               {"listen", "--outbox", outbox, "--ready-file", ready, "--timeout", "60"},
                               run->environment));
    ASSERT_TRUE(listener.WaitForFile(ready, 20)) << listener.Err();
  }
  // The file, once the stand-in has recorded it (false after 20 seconds).
  bool Arrived(const std::string& file) {
    // Polls 2000 times at 10 ms, about 20 seconds. The check is repeated after the loop, so a file
    // that appears during the last pause still counts.
    for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
  }

  integration::BackgroundProcess listener;
  // Empty until Listen() sets it, so a test has to call Listen() before it builds paths from it.
  std::string outbox;
};

TEST_F(WholeRoadTest, ThePdfAndItsTicketArriveAtTheListeningConnectorApplication) {
  AddConnector("Proof", {"--bleed", "document"});
  Listen();
  const ProcessResult result =
      HostSim({"startup", "open " + kBrochure, "export Proof 1,3", "events", "shutdown"});
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result) << listener.Err();
  EXPECT_TRUE(Contains(result.out, "export \"Proof\" pages \"1,3\" -> done")) << DescribeRun(result);
  EXPECT_FALSE(Contains(result.out, "alert")) << DescribeRun(result);

  const std::string exported = TargetRoot() + "/Proof/Brochure.pdf";
  const std::string copy = outbox + "/Proof/Brochure.pdf";
  ASSERT_TRUE(Arrived(copy + ".ticket")) << listener.Out() << listener.Err();
  EXPECT_EQ(integration::ReadFileBytes(copy), integration::ReadFileBytes(exported));

  // Two of the three pages, each grown by the document's 3 mm on every side.
  const gfwtest::PdfInfo info = gfwtest::ReadPdfInfo(copy);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.pages, 2);
  for (const gfwtest::PdfPageSize& page : info.sizes) {
    EXPECT_NEAR(page.trimWidth, 210 * kMillimetre, 0.05);
    EXPECT_NEAR(page.trimHeight, 297 * kMillimetre, 0.05);
    // The page is larger than its trim size by the bleed on two opposite sides: 2 x 3 mm = 6 mm,
    // about 17.01 points.
    EXPECT_NEAR(page.width - page.trimWidth, 6 * kMillimetre, 0.05);
    EXPECT_NEAR(page.height - page.trimHeight, 6 * kMillimetre, 0.05);
  }

  std::string jobPath = Native(exported);
  std::string escaped;
  // Quoted values in the ticket have their backslashes doubled: "Z:\tmp" is written as "Z:\\tmp".
  for (char c : jobPath) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string expected = "#BEGINDICT\r\n\"UserName\" \"" + UserName() +
                               "\"\r\n\"CopyCount\" \"1\"\r\n\"PrinterName\" \"Proof\"\r\n\"PrinterID\" \"\"\r\n"
                               "\"JobPath\" \"" + escaped + "\"\r\n\"PortName\" \"10987\"\r\n#ENDDICT\r\n";
  // Compared byte for byte, including the CR LF line ends and the order of the keys. "JobPath"
  // names the exported file, not the copy in the outbox.
  EXPECT_EQ(integration::ReadFileBytes(copy + ".ticket"), expected);
}

TEST_F(WholeRoadTest, WithoutAListeningApplicationTheUserIsAskedToStartItAndThePdfStays) {
  AddConnector("Proof");
  const ProcessResult result = HostSim({"startup", "open " + Document(), "export Proof"});
  EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, std::string(kExportError) +
                                       "Unable to automatically launch Connector. Launch the Connector manually "
                                       "and try again.\n"))
      << DescribeRun(result);
  // Reading a page count of 1 shows that the PDF is complete and not merely present. A hand-off
  // that fails keeps the file, unlike a save that fails.
  EXPECT_EQ(gfwtest::ReadPdfInfo(TargetRoot() + "/Proof/Poster.final.pdf").pages, 1) << "nothing is lost";
}

TEST_F(WholeRoadTest, ASaveThatFailsOrIsStoppedPartWayLeavesNoPdfAndSendsNoJob) {
  AddConnector("Proof");
  Listen();
  const struct {
    const char* option;
    const char* value;
    const char* alert;  // null: none
  } rows[] = {
      {"--fail-save", "!MEM", "Plug-in Error: Out of memory"},
      {"--fail-save", "ABCD", "Plug-in Error: An unknown error has occurred"},
      {"--cancel-save", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.option);
    std::vector<std::string> options = {row.option};
    // The cancel option takes no value, and building a std::string from a null pointer is
    // undefined.
    if (row.value != nullptr)
      options.push_back(row.value);
    const ProcessResult result = HostSim({"startup", "open " + Document(), "export Proof", "shutdown"}, options);
    if (row.alert != nullptr) {
      EXPECT_EQ(result.exitCode, 6) << DescribeRun(result);
      EXPECT_TRUE(Contains(result.out, kExportError + std::string(row.alert) + "\n")) << DescribeRun(result);
    } else {
      EXPECT_EQ(result.exitCode, 0) << DescribeRun(result);
      EXPECT_FALSE(Contains(result.out, "alert")) << "a stopped export shows nothing\n" << DescribeRun(result);
    }
    // An empty Connector folder may remain, since FilesBelow lists files alone.
    EXPECT_EQ(FilesBelow(TargetRoot()), std::vector<std::string>{}) << "no half-written PDF stays";
  }
  // There is no event to wait for when nothing should arrive, so a wrongly sent job gets a short
  // time to show up before the outbox is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(FilesBelow(outbox), std::vector<std::string>{}) << listener.Out();
}

}  // namespace
