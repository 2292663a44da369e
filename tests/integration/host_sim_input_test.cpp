// The host stand-in given input it cannot use: folders, devices and FIFOs
// as the plug-in, a document or a script; over-long script lines; typos in
// its failure options. Each gets a clear message and its exit status
// instead of a crash or a read without end; and a run that stops at a
// failed command says so instead of reporting the plug-in's holdings as
// leaks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/integration/ProcessRunner.h"

namespace fs = std::filesystem;
using integration::Lines;
using integration::PrivateRun;
using integration::ProcessResult;

namespace {

// Nothing in the source defines the two macros: the build has to pass them, as string literals
// with the paths of the programs under test.
const std::string kHostSim = GFW_HOST_SIM;
const std::string kPlugin = GFW_HOST_PLUGIN;

// Adds both streams unaltered, so standard output that lacks a final newline runs straight into
// the "--- stderr" heading.
std::string Describe(const ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout\n" + result.out + "--- stderr\n" + result.err;
}

// Compares whole lines, so a message with one extra word before or after it does not count. The
// tests need this to pin down the exact wording, including any leading spaces.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& candidate : Lines(text))
    if (candidate == line)
      return true;
  return false;
}

// Replaces {dir}, {fifo} and {long} in a text with the run's paths.
std::string Fill(std::string text, const std::string& folder) {
  // The three paths have to agree with what the test creates in its run folder: "folder", "fifo"
  // and "long.txt". Text without a placeholder comes back as it was, so "/dev/zero" passes through
  // unchanged.
  const std::pair<std::string, std::string> names[] = {
      {"{dir}", folder + "/folder"}, {"{fifo}", folder + "/fifo"}, {"{long}", folder + "/long.txt"}};
  // The search starts again from the beginning after a replacement, which handles a placeholder
  // that occurs twice. It ends only because the run's paths contain no placeholder themselves.
  for (const auto& name : names)
    for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
      text.replace(at, name.first.size(), name.second);
  return text;
}

TEST(HostSimInput, UnusableFilesAndOptionsGetAClearMessageAndTheirExitStatus) {
  PrivateRun run("input");
  fs::create_directories(run.folder + "/folder");
  // Stops the test when the FIFO cannot be made: the FIFO rows would otherwise meet a missing file
  // and get a different message. mkfifo also fails on a path that already exists, so the run
  // folder has to be fresh.
  ASSERT_EQ(mkfifo((run.folder + "/fifo").c_str(), 0600), 0);
  // 70000 bytes are more than 64 KiB (65536). The long line is the first in the script, which is
  // why the expected message names ":1:".
  integration::WriteFileBytes(run.folder + "/long.txt", std::string(70000, 'x') + "\n");
  // Two rows end their message with this list, one for --fail and one for --refuse-suite. As whole
  // lines are compared, the order, quotes and commas count too: a suite added to the host has to
  // be added here at the same place.
  const std::string menuSuites =
      "\"SP Access Suite\", \"AI Menu Suite\", \"AI Context Suite\", \"AI Document Suite\", "
      "\"AI Unicode String Suite\", \"SP Blocks Suite\", \"AI File Path Suite\", \"AI Folders Suite\", "
      "\"AI Action Manager Suite\"";
  // The expected status tells where the run ended: 3 when the plug-in cannot be loaded, 6 when a
  // command such as "open" fails while running, and 2 for a bad option, script or command syntax.
  // Options stand before the plug-in's path and commands after it.
  const struct {
    const char* name;
    // One element is one argument of the process. A command with its own arguments is a single
    // element, such as "open {dir}", which the host splits itself.
    std::vector<std::string> arguments;  // "{plugin}" is the plug-in library
    int exitCode;
    // May hold the same placeholders as the arguments. They are filled in before the comparison,
    // because the host prints the real path of the run.
    std::string message;  // a whole line of standard error
  } rows[] = {
      {"plug-in is a folder", {"{dir}", "startup"}, 3,
       "host-sim: error: cannot load the plug-in: {dir}: is a folder, not a file"},
      {"plug-in is a device", {"/dev/zero", "startup"}, 3,
       "host-sim: error: cannot load the plug-in: /dev/zero: is a device, not a file"},
      {"plug-in is a FIFO", {"{fifo}", "startup"}, 3,
       "host-sim: error: cannot load the plug-in: {fifo}: is a FIFO (named pipe), not a file"},
      {"document is a folder", {"{plugin}", "open {dir}"}, 6,
       "host-sim: error: cannot open {dir}: is a folder, not a file"},
      {"document is a device", {"{plugin}", "open /dev/zero"}, 6,
       "host-sim: error: cannot open /dev/zero: is a device, not a file"},
      {"document is a FIFO", {"{plugin}", "open {fifo}"}, 6,
       "host-sim: error: cannot open {fifo}: is a FIFO (named pipe), not a file"},
      {"script is a folder", {"--script", "{dir}", "{plugin}"}, 2,
       "host-sim: error: cannot read the script {dir}: is a folder, not a file"},
      {"script is a device", {"--script=/dev/zero", "{plugin}"}, 2,
       "host-sim: error: cannot read the script /dev/zero: is a device, not a file"},
      {"script is a FIFO", {"-s", "{fifo}", "{plugin}"}, 2,
       "host-sim: error: cannot read the script {fifo}: is a FIFO (named pipe), not a file"},
      {"script line too long", {"--script", "{long}", "{plugin}"}, 2,
       "host-sim: error: {long}:1: a line is longer than 64 KiB"},
      {"--fail on a suite this host lacks", {"--fail", "AI Menu Suit:1", "{plugin}"}, 2,
       "host-sim: error: --fail \"AI Menu Suit:1\": this host has no suite \"AI Menu Suit\"; its suites are " +
           menuSuites},
      {"--fail on a slot without an operation", {"--fail=AI Menu Suite:5=!MEM", "{plugin}"}, 2,
       "host-sim: error: --fail \"AI Menu Suite:5=!MEM\": \"AI Menu Suite\" has no operation at slot 5 (its "
       "operations are at slots 1, 10, 28)"},
      {"--fail on a suite without operations", {"--fail", "AI Folders Suite:1", "{plugin}"}, 2,
       "host-sim: error: --fail \"AI Folders Suite:1\": \"AI Folders Suite\" has no operation at slot 1 (it has "
       "none)"},
      {"--fail with a slot that is no number", {"--fail", "AI Menu Suite:1x", "{plugin}"}, 2,
       "host-sim: error: --fail wants SUITE:SLOT[=CODE], not \"AI Menu Suite:1x\""},
      {"--fail with a code that is none", {"--fail", "AI Menu Suite:1=TOOLONG", "{plugin}"}, 2,
       "host-sim: error: --fail wants SUITE:SLOT[=CODE], not \"AI Menu Suite:1=TOOLONG\""},
      {"--refuse-suite of another version", {"--refuse-suite", "AI Menu Suite:12", "{plugin}"}, 2,
       "host-sim: error: --refuse-suite \"AI Menu Suite:12\": this host has \"AI Menu Suite\" at version 11 "
       "only; other versions are refused anyway"},
      {"--refuse-suite misspelt", {"--refuse-suite", "SP Acces Suite", "{plugin}"}, 2,
       "host-sim: error: --refuse-suite \"SP Acces Suite\": this host has no suite \"SP Acces Suite\"; its "
       "suites are " + menuSuites},
      {"--fail-save without an error", {"--fail-save", "0", "{plugin}"}, 2,
       "host-sim: error: --fail-save wants a host error code (four characters such as '!MEM', or a number "
       "other than 0), not \"0\""},
      {"a switch given a value", {"--verbose=yes", "{plugin}"}, 2,
       "host-sim: error: --verbose takes no value (see host-sim --help)"},
      {"an option at the end", {"--fail"}, 2, "host-sim: error: --fail needs a value (see host-sim --help)"},
      {"play without an event", {"{plugin}", "play"}, 2,
       "host-sim: error: wrong number of arguments for play: play EVENT [KEY=TYPE:VALUE]... (see host-sim "
       "--help)"},
      {"play with a malformed parameter", {"{plugin}", "play adobe_saveDocumentAs btop=i:3x"}, 2,
       "host-sim: error: play: \"btop=i:3x\" is no parameter; write KEY=TYPE:VALUE with a four-character key "
       "and TYPE i (integer), s (string), b (boolean: true or false) or u (Unicode string)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments;
    // "{plugin}" is recognised only as a complete argument and is not known to Fill, so it would
    // stay as it is inside a longer text. "open {dir}" becomes "open " and the run's folder with
    // "/folder" behind it.
    for (const std::string& argument : row.arguments)
      arguments.push_back(argument == "{plugin}" ? kPlugin : Fill(argument, run.folder));
    const ProcessResult result = integration::RunProgram(kHostSim, arguments, run.environment);
    // A mismatch is recorded without ending the loop, so one run of the test shows the results of
    // the remaining rows as well.
    EXPECT_EQ(result.exitCode, row.exitCode) << Describe(result);
    EXPECT_TRUE(HasLine(result.err, Fill(row.message, run.folder))) << Describe(result);
    // Only the three plug-in rows ask for a start-up. There the load has to fail before the
    // message is sent; in the other rows the line would mean that the host started the plug-in
    // unasked.
    EXPECT_FALSE(HasLine(result.out, "\"SP Interface\" \"Startup\" -> 0")) << "nothing ran before the error";
  }
}

TEST(HostSimInput, ARunThatStopsAtAFailedCommandSaysSoAndReportsNoLeaks) {
  PrivateRun run("stop");
  // The file is never created, so the start-up succeeds, "open" fails and "shutdown" is left over.
  // That is the case in which the plug-in still holds its suites when the host ends.
  const ProcessResult result = integration::RunProgram(
      kHostSim, {kPlugin, "startup", "open " + run.folder + "/missing.svg", "shutdown"}, run.environment);
  EXPECT_EQ(result.exitCode, 6) << Describe(result);
  // Compares the complete list of lines instead of searching for the two. One further line, such
  // as a report of a suite still held, makes the test fail.
  EXPECT_EQ(Lines(result.err), (std::vector<std::string>{
                                   "host-sim: error: cannot open " + run.folder +
                                       "/missing.svg: No such file or directory",
                                   "host-sim: the run stopped at the failed command, before \"shutdown\": the "
                                   "plug-in is unloaded without its shut-down, so what it holds is not reported",
                               }))
      << Describe(result);
  // Makes sure that the skipped command was really not run, and not merely announced as skipped.
  EXPECT_FALSE(HasLine(result.out, "\"SP Interface\" \"Shutdown\" -> 0")) << Describe(result);
}

TEST(HostSimInput, QuitEndsTheRunWhereverTheCommandsComeFrom) {
  PrivateRun run("quit");
  // The second "startup" stands after "quit", so a script that was read on would show two start-up
  // answers.
  integration::WriteFileBytes(run.folder + "/session.txt", "startup\nshutdown\nquit\nstartup\n");
  // In both rows "dance" is the last command. The host rejects it as unknown with status 2, so a
  // run that went past "quit" could not end with 0. The script row also shows that "quit" in a
  // script drops the commands on the command line.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } rows[] = {
      {"script", {"--script", run.folder + "/session.txt", kPlugin, "dance"}},
      {"command line", {kPlugin, "startup", "shutdown", "quit", "dance"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ProcessResult result = integration::RunProgram(kHostSim, row.arguments, run.environment);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.err, "") << "nothing after quit runs: " << Describe(result);
    int startups = 0;
    // rfind with position 0 tests only the start of the line, and the comparison adds 0 or 1. The
    // answer behind the arrow is left out, so a start-up that failed would be counted as well.
    for (const std::string& line : Lines(result.out)) startups += line.rfind("\"SP Interface\" \"Startup\"", 0) == 0;
    EXPECT_EQ(startups, 1) << Describe(result);
  }
}

TEST(HostSimInput, HelpDescribesTheSaveOptionsAndThePresetFolder) {
  PrivateRun run("help");
  const ProcessResult result = integration::RunProgram(kHostSim, {"--help"}, run.environment);
  ASSERT_EQ(result.exitCode, 0) << Describe(result);
  // The list needs elements of one type for the loop to compile, hence the std::string around the
  // literals. The third line contains this run's own folder, so the help has to work out the
  // preset folder from the environment it was given rather than print a fixed path.
  for (const std::string& line :
       {std::string("      --cancel-save              the user stops every PDF save part-way: it answers 'STOP'"),
        std::string("      --fail-save CODE           every PDF save fails part-way with CODE"),
        "  " + run.appData + "/Adobe/Adobe PDF/Settings",
        std::string("  quit                           end the run here (the commands after it are not run)")})
    EXPECT_TRUE(HasLine(result.out, line)) << line << "\n" << result.out;
}

}  // namespace
