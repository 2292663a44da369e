// The Connector application stand-in's command line as a user meets it:
// the help of every command, the one style of usage errors, strict numbers,
// "--opt=value", the PDF settings check, errors that name their target and
// the tidying of what an interrupted "add" leaves. Each test runs the
// program with a private APPDATA (also its data folder setting), TEMP and
// object namespace.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/GFile.h"
#include "files/GPathName.h"
#include "framework/startup/GFrameworkCore.h"
#include "tests/integration/ProcessRunner.h"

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
const std::string kExampleJobOptions = std::string(GFW_EXAMPLES_DIR) + "/connectors/Demo.joboptions";
const std::string kExampleSvg = std::string(GFW_EXAMPLES_DIR) + "/documents/Flyer.svg";
const std::string kOrphan = "0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D";
const std::string kBusy = "1A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D";
const std::string kDataFolderSetting = "GFW_CONNECTOR_APP_DATA";

std::string Label(const std::vector<std::string>& arguments) {
  std::string label;
  for (const std::string& argument : arguments) label += "[" + argument + "] ";
  return label;
}

class ConnectorAppCommandLineTest : public testing::Test {
 protected:
  ConnectorAppCommandLineTest() : run_("cli") {}

  ProcessResult App(const std::vector<std::string>& arguments) {
    return integration::RunProgram(kApp, arguments, run_.environment);
  }
  // With `variable` set to `value`: the data folder setting, or APPDATA
  // without the setting.
  ProcessResult AppWith(const std::vector<std::string>& arguments, const std::string& variable,
                        const std::string& value) {
    integration::Environment environment = run_.environment;
    for (auto& pair : environment) {
      if (pair.first == variable)
        pair.second = value;
      else if (variable == "APPDATA" && pair.first == kDataFolderSetting)
        pair.second.clear();
    }
    return integration::RunProgram(kApp, arguments, environment);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = run_.folder + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }
  std::string Cache() const { return run_.appData + "/Quarvin/Connector/Cache"; }
  std::string RegistryFolder() const { return run_.appData + "/Quarvin Prefs Folder/Printer Processor"; }

  integration::PrivateRun run_;
};

TEST_F(ConnectorAppCommandLineTest, EveryCommandExplainsItselfWithHelp) {
  struct Row {
    std::string command;
    std::vector<std::string> mentions;  // options, defaults, statuses
  };
  const std::vector<Row> rows = {
      {"add",
       {"--pdf-settings FILE", "--preset NAME", "--connector-name TEXT", "--user-settings", "--include-file-package",
        "--not-plugin", "--virtual-printer", "--replace", "default: 700000", "at most 4 MiB"}},
      {"list", {"1  the registry is damaged"}},
      {"show", {"--raw", "NAME"}},
      {"remove", {"NAME"}},
      {"tidy", {"stopped half-way"}},
      {"listen",
       {"--outbox FOLDER", "default: <data>\\Quarvin\\Connector\\Outbox", "--jobs N", "--timeout SECONDS",
        "--poll-ms N", "default: 10", "--never-drain", "--ready-file FILE", "3  the time ran out", "SIGTERM"}},
      {"send", {"NAME FILE", "0  at least one instance took the job", "about\n3 seconds"}},
  };
  for (const Row& row : rows) {
    for (const char* help : {"--help", "-h"}) {
      const ProcessResult result = App({row.command, help});
      const std::string label = row.command + " " + help + "\n" + DescribeRun(result);
      EXPECT_EQ(result.exitCode, 0) << label;
      EXPECT_EQ(result.out.rfind("usage: DivizarAzuvoviduWin.exe " + row.command, 0), 0u) << label;
      for (const std::string& mention : row.mentions) EXPECT_TRUE(Contains(result.out, mention)) << mention << "\n" << label;
      for (const char* common : {"exit status:\n  0  ", "2  bad arguments", "-h, --help",
                                 "<data> is the folder GFW_CONNECTOR_APP_DATA names, when it is set",
#ifdef _WIN32
                                 "roaming application data folder (APPDATA)"})
#else
                                 "APPDATA names, or, when", "$XDG_DATA_HOME (else ~/.local/share)",
                                 "/tmp/x reads Z:\\tmp\\x"})
#endif
        EXPECT_TRUE(Contains(result.out, common)) << common << "\n" << label;
      EXPECT_TRUE(result.err.empty()) << label;
    }
  }
  // "help COMMAND" and help beside bad options answer the same.
  EXPECT_EQ(App({"help", "listen"}).out, App({"listen", "--help"}).out);
  EXPECT_EQ(App({"listen", "--jobs", "x", "--help"}).exitCode, 0);
  // A data folder that cannot be used does not stand in the way of help.
  EXPECT_EQ(AppWith({"add", "--help"}, kDataFolderSetting, File("not-a-folder", "x")).exitCode, 0);
}

TEST_F(ConnectorAppCommandLineTest, UsageErrorsShareOneStyle) {
  struct Row {
    std::vector<std::string> arguments;
    std::string message;  // the first line of standard error
    std::string usage;    // the second
  };
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  const std::vector<Row> rows = {
      {{"listen", "--jobs", "2x"}, "listen: --jobs needs a whole number from 1 to 1000000, not \"2x\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--jobs=0"}, "listen: --jobs needs a whole number from 1 to 1000000, not \"0\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--jobs", "-3"}, "listen: --jobs needs a whole number from 1 to 1000000, not \"-3\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--timeout", "1s"},
       "listen: --timeout needs a number of seconds above 0 and at most 86400, such as 10 or 0.5 (no unit), not "
       "\"1s\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--timeout=1e3"},
       "listen: --timeout needs a number of seconds above 0 and at most 86400, such as 10 or 0.5 (no unit), not "
       "\"1e3\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--timeout", "0"},
       "listen: --timeout needs a number of seconds above 0 and at most 86400, such as 10 or 0.5 (no unit), not "
       "\"0\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--poll-ms", "1001"}, "listen: --poll-ms needs a whole number from 1 to 1000, not \"1001\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--outbox"}, "listen: --outbox needs a value", "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "--never-drain=yes"}, "listen: --never-drain takes no value (give it as --never-drain)",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"listen", "extra"}, "listen: listen takes no arguments, got \"extra\"",
       "usage: DivizarAzuvoviduWin.exe listen [options]"},
      {{"show", "X", "--raw=1"}, "show: --raw takes no value (give it as --raw)",
       "usage: DivizarAzuvoviduWin.exe show NAME [options]"},
      {{"add", "X", "--pdf-settings", pdf, "--version", "7x"}, "add: --version needs a decimal number, not \"7x\"",
       "usage: DivizarAzuvoviduWin.exe add NAME --pdf-settings FILE [options]"},
      {{"add", "X", "--colour=red"}, "add: unknown option \"--colour\"",
       "usage: DivizarAzuvoviduWin.exe add NAME --pdf-settings FILE [options]"},
      {{"send"}, "send: send needs the Connector name and the file",
       "usage: DivizarAzuvoviduWin.exe send NAME FILE [options]"},
      {{"send", "A", "b", "c"}, "send: send takes two operands, got also \"c\"",
       "usage: DivizarAzuvoviduWin.exe send NAME FILE [options]"},
      {{"tidy", "now"}, "tidy: tidy takes no arguments, got \"now\"", "usage: DivizarAzuvoviduWin.exe tidy [options]"},
      {{"frobnicate"}, "DivizarAzuvoviduWin.exe: unknown command \"frobnicate\"", ""},
      {{}, "usage: DivizarAzuvoviduWin.exe <command> [options]", ""},
  };
  for (const Row& row : rows) {
    const ProcessResult result = App(row.arguments);
    const std::string label = Label(row.arguments) + "\n" + DescribeRun(result);
    EXPECT_EQ(result.exitCode, 2) << label;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_GE(lines.size(), 2u) << label;
    EXPECT_EQ(lines[0], row.message) << label;
    if (!row.usage.empty()) {
      EXPECT_EQ(lines[1], row.usage) << label;
    }
    if (lines[1].rfind("usage: ", 0) == 0) {
      EXPECT_EQ(lines[2], "(\"DivizarAzuvoviduWin.exe " + row.arguments[0] + " --help\" explains the options)")
          << label;
    }
  }
}

TEST_F(ConnectorAppCommandLineTest, OptionsTakeTheirValueAfterAnEqualsSign) {
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  const ProcessResult added = App({"add", "Eq", "--pdf-settings=" + pdf, "--version=637640", "--preset=[Press]"});
  ASSERT_EQ(added.exitCode, 0) << DescribeRun(added);
  const ProcessResult shown = App({"show", "Eq"});
  EXPECT_TRUE(Contains(shown.out, "  application version: 637640\n")) << DescribeRun(shown);
  EXPECT_TRUE(Contains(shown.out, "  PDF preset: \"[Press]\"\n")) << DescribeRun(shown);
  // After "--" an operand may look like an option.
  EXPECT_EQ(App({"show", "--", "--raw"}).err, "show: no Connector named \"--raw\" is registered\n");
}

TEST_F(ConnectorAppCommandLineTest, PdfSettingsMustBeADictionaryInARegularFileOfSaneSize) {
  std::string random;
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 7919 + 13) % 256);
  const std::string big = File("big.joboptions", "<< /Key true >>\n" + std::string((4u << 20) + 1, ' '));
  fs::create_directories(run_.folder + "/folder.joboptions");
  struct Row {
    std::string name;
    std::string path;
    std::string why;    // after "add: the PDF settings file <path> "
    // For a path that is not absolute: the path the message names. The
    // program then runs in the test's folder.
    std::string shown;
  };
  // A root-relative path ("\x") lies below the root of the current folder's
  // drive, not below the current folder (on Linux "/" is drive Z:). The
  // test's folder may lie on another drive than the build (under Wine C:
  // and Z:), whose paths, POSIX ones, are root-relative on Windows.
  const std::string rooted = NativePath(run_.folder + "/empty.joboptions");
  ASSERT_EQ(rooted.compare(1, 2, ":\\"), 0) << rooted;
  std::vector<Row> rows = {
      {"random bytes", File("random.joboptions", random), "is not text (it holds binary bytes)"},
      {"SVG", kExampleSvg, "does not look like PDF settings (a PostScript dictionary \"<< ... >>\")"},
      {"dictionary never closed", File("open.joboptions", "% comment\n<< /Key true\n"),
       "does not look like PDF settings (a PostScript dictionary \"<< ... >>\")"},
      {"folder", run_.folder + "/folder.joboptions", "is a folder, not a file"},
      {"missing", run_.folder + "/missing.joboptions", "does not exist"},
      {"empty", File("empty.joboptions", ""), "is empty"},
      {"too large", big, "is larger than 4 MiB"},
      {"root-relative", rooted.substr(2), "is empty", rooted},
  };
#ifdef _WIN32
  // The device namespace's name and the DOS device name, which Windows
  // finds in every folder.
  rows.push_back({"device", "\\\\.\\NUL", "is a device, not a file"});
  rows.push_back({"device name in a folder", "C:\\NUL", "is a device, not a file"});
#else
  const std::string fifo = run_.folder + "/settings.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  rows.push_back({"device", "/dev/zero", "is a device, not a file"});
  rows.push_back({"FIFO", fifo, "is a FIFO (named pipe), not a file"});
#endif
  const fs::path current = fs::current_path();
  for (const Row& row : rows) {
    if (!row.shown.empty())
      fs::current_path(fs::u8path(run_.folder));
    const ProcessResult result = App({"add", "X", "--pdf-settings", row.path});
    fs::current_path(current);
    EXPECT_EQ(result.exitCode, 1) << row.name << "\n" << DescribeRun(result);
    const std::string shown = row.shown.empty() ? NativePath(row.path) : row.shown;
    EXPECT_EQ(result.err, "add: the PDF settings file " + shown + " " + row.why + "\n")
        << row.name << "\n" << DescribeRun(result);
  }
  EXPECT_FALSE(fs::exists(Cache())) << "nothing was made";
  // Comment lines before the dictionary are PostScript's own.
  const std::string commented = File("commented.joboptions", "%!\n% PDF settings\n<<\n  /Key true\n>> setdistillerparams\n");
  EXPECT_EQ(App({"add", "Commented", "--pdf-settings", commented}).exitCode, 0);
}

TEST_F(ConnectorAppCommandLineTest, ErrorsNameTheirTarget) {
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  // A name the registry's ASCII keys cannot hold is keyed by its folder;
  // addressed by that key, the Connector is still shown by its name.
  const ProcessResult added = App({"add", "\xC3\x89preuve", "--pdf-settings", pdf});
  ASSERT_EQ(added.exitCode, 0) << DescribeRun(added);
  const std::string first = Lines(added.out)[0];
  const size_t keyAt = first.find("(entry \"") + 8;
  const std::string key = first.substr(keyAt, first.size() - keyAt - 2);
  ASSERT_EQ(key.size(), 36u) << first;
  EXPECT_EQ(Lines(App({"show", key}).out)[0], "Connector \"\xC3\x89preuve\"");
  EXPECT_EQ(Lines(App({"remove", key}).out)[0], "removed Connector \"\xC3\x89preuve\" (entry \"" + key + "\")");

  const std::string file = File("appdata-file", "x");
  const std::string missing = run_.folder + "/missing";
  const std::string cannot = "list: the application data folder cannot be used: ";
  struct Row {
    std::string name;
    std::string variable;
    std::string value;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"the setting names a file", kDataFolderSetting, file,
       cannot + kDataFolderSetting + " names " + file + ", which is a file, not a folder"},
      {"the setting names nothing", kDataFolderSetting, missing,
       cannot + kDataFolderSetting + " names " + missing + ", which does not exist"},
      {"the setting is relative", kDataFolderSetting, "data",
       cannot + kDataFolderSetting + " is \"data\", which is no absolute folder path"},
#ifdef _WIN32
      {"the setting names a device", kDataFolderSetting, "\\\\.\\NUL",
       cannot + kDataFolderSetting + " names \\\\.\\NUL, which is a device, not a folder"},
#else
      {"APPDATA is a file", "APPDATA", file, cannot + "APPDATA names " + file + ", which is a file, not a folder"},
      {"APPDATA is a device", "APPDATA", "/dev/null",
       cannot + "APPDATA names /dev/null, which is a device, not a folder"},
#endif
  };
  for (const Row& row : rows) {
    const ProcessResult result = AppWith({"list"}, row.variable, row.value);
    EXPECT_EQ(result.exitCode, 1) << row.name << "\n" << DescribeRun(result);
    EXPECT_EQ(result.err, row.message + "\n") << row.name << "\n" << DescribeRun(result);
  }
}

// The data folder setting takes the roaming folder's place (on Linux the
// one APPDATA names, on Windows the profile's), also when it is named in
// letters outside the ANSI code page.
TEST_F(ConnectorAppCommandLineTest, TheDataFolderSettingTakesTheRoamingFoldersPlace) {
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  const std::string other = run_.folder + "/Daten \xE6\x9D\xB1\xE4\xBA\xAC";
  fs::create_directories(fs::u8path(other));
  const ProcessResult added = AppWith({"add", "Elsewhere", "--pdf-settings", pdf}, kDataFolderSetting, other);
  ASSERT_EQ(added.exitCode, 0) << DescribeRun(added);
  EXPECT_TRUE(integration::PathExists(other + "/Quarvin Prefs Folder/Printer Processor/QuarvinDivizarAzuvovidu.prefs"));
  EXPECT_TRUE(Contains(added.out, NativePath(other + "/Quarvin/Connector/Cache/Settings/"))) << DescribeRun(added);
  EXPECT_FALSE(integration::PathExists(RegistryFolder())) << "written below APPDATA";
  EXPECT_EQ(Lines(AppWith({"list"}, kDataFolderSetting, other).out).at(0).find("Elsewhere\t"), 0u);
  EXPECT_EQ(App({"list"}).out, "");
}

TEST_F(ConnectorAppCommandLineTest, WhatAnInterruptedAddLeftIsTidiedAway) {
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  ASSERT_EQ(App({"add", "Kept", "--pdf-settings", pdf}).exitCode, 0);
  std::vector<std::string> kept;  // Kept's two folders
  for (const auto& entry : fs::recursive_directory_iterator(Cache())) {
    if (entry.is_directory() && entry.path().filename().string().size() == 36)
      kept.push_back(entry.path().string());
  }
  ASSERT_EQ(kept.size(), 2u);

  // Left as an "add" leaves them when it is killed, and what is not the
  // stand-in's to remove.
  struct Row {
    std::string name;
    std::string path;
    bool folder;
    bool stays;
  };
  const std::vector<Row> rows = {
      {"settings folder without entry", Cache() + "/Settings/" + kOrphan, true, false},
      {"its half-written package", Cache() + "/Settings/" + kOrphan + "/Context.zip.4242.tmp", false, false},
      {"application folder without entry", Cache() + "/700000/" + kOrphan, true, false},
      {"marker of a dead add", Cache() + "/Settings/" + kOrphan + ".adding", false, false},
      {"registry temporary file", RegistryFolder() + "/QuarvinDivizarAzuvovidu.prefs.3999999999.tmp", false, false},
      {"folder of a running add", Cache() + "/Settings/" + kBusy, true, true},
      {"application folder of a running add", Cache() + "/700001/" + kBusy, true, true},
      {"folder of another form", Cache() + "/Settings/Notes", true, true},
      {"another file beside the registry", RegistryFolder() + "/QuarvinDivizarAzuvovidu.prefs.old.tmp", false, true},
  };
  auto makeAll = [&] {
    for (const Row& row : rows) {
      if (row.folder)
        fs::create_directories(row.path);
      else
        WriteFileBytes(row.path, "x");
    }
  };
  // The running add holds its marker, as "add" does.
  GStartFrameworkCore();
  const std::string busyMarker = Cache() + "/Settings/" + kBusy + ".adding";
  WriteFileBytes(busyMarker, "");
  GFile held;
  held.Open(GPathName(GString::FromUTF8(NativePath(busyMarker))), GFile::kWrite);

  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"tidy"}, {"add", "Other", "--pdf-settings", pdf}, {"remove", "Other"}}) {
    makeAll();
    const ProcessResult result = App(command);
    EXPECT_EQ(result.exitCode, 0) << Label(command) << DescribeRun(result);
    for (const Row& row : rows) EXPECT_EQ(fs::exists(row.path), row.stays) << Label(command) << row.name;
    for (const std::string& folder : kept) EXPECT_TRUE(fs::exists(folder)) << Label(command) << folder;
    EXPECT_TRUE(Contains(result.out, "removed the unused " + NativePath(Cache() + "/Settings/" + kOrphan)))
        << Label(command) << DescribeRun(result);
    EXPECT_TRUE(fs::exists(busyMarker)) << Label(command);
  }
  held.Close();
  GStopFrameworkCore();
  EXPECT_EQ(App({"tidy"}).out.find("nothing to tidy"), std::string::npos) << "the running add has ended";
  EXPECT_EQ(App({"tidy"}).out, "nothing to tidy\n");
  EXPECT_EQ(App({"list"}).out.find("Kept\t"), 0u);
}

TEST_F(ConnectorAppCommandLineTest, AnAddKilledPartWayLeavesNothingAfterTheNextTidy) {
  const std::string pdf = File("Demo.joboptions", ReadFileBytes(kExampleJobOptions));
  for (int round = 0; round < 12; ++round) {
    integration::BackgroundProcess add;
    ASSERT_TRUE(add.Start(kApp, {"add", "Killed" + std::to_string(round), "--pdf-settings", pdf}, run_.environment))
        << round << ": " << add.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 4));
    add.Kill();
    const ProcessResult tidy = App({"tidy"});
    ASSERT_EQ(tidy.exitCode, 0) << round << "\n" << DescribeRun(tidy);
    const ProcessResult list = App({"list"});
    ASSERT_EQ(list.exitCode, 0) << round << "\n" << DescribeRun(list);
    std::error_code absent;  // an add killed early made no folders yet
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(Cache() + "/Settings", absent)) {
      EXPECT_TRUE(entry.is_directory()) << round << " " << entry.path();
      ++folders;
    }
    EXPECT_EQ(folders, Lines(list.out).size()) << round << "\n" << list.out;
    for (const auto& entry : fs::directory_iterator(RegistryFolder(), absent))
      EXPECT_NE(entry.path().extension(), ".tmp") << round << " " << entry.path();
  }
}

// The script and the example session are bash scripts of the Linux machine.
#ifndef _WIN32
TEST(RunScript, WithoutOrWithAnUnknownCommandItPrintsItsUsage) {
  struct Row {
    std::vector<std::string> arguments;
    std::string first;  // the first line of standard error
  };
  const std::vector<Row> rows = {
      {{}, "usage: ./run <command>"},
      {{"frobnicate"}, "./run: unknown command \"frobnicate\""},
  };
  for (const Row& row : rows) {
    const ProcessResult result = integration::RunProgram(GFW_RUN_SCRIPT, row.arguments, {});
    const std::string label = Label(row.arguments) + "\n" + DescribeRun(result);
    EXPECT_EQ(result.exitCode, 2) << label;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_FALSE(lines.empty()) << label;
    EXPECT_EQ(lines[0], row.first) << label;
    EXPECT_TRUE(Contains(result.err, "    ./run test           build and run every test\n")) << label;
    EXPECT_FALSE(Contains(result.err, "set -e")) << label;
    EXPECT_TRUE(result.out.empty()) << label;
  }
}

TEST_F(ConnectorAppCommandLineTest, TheExampleSessionShowsAJobArriving) {
  const std::string build = kApp.substr(0, kApp.rfind("/tools/connector-app/"));
  integration::Environment environment = run_.environment;
  environment.emplace_back("BUILD", build);
  const std::string session = run_.folder + "/session";
  const ProcessResult result = integration::RunProgram(
      "/bin/bash", {std::string(GFW_EXAMPLES_DIR) + "/connector-app/send-a-job.sh", session}, environment);
  ASSERT_EQ(result.exitCode, 0) << DescribeRun(result);
  const std::string copy = session + "/outbox/Demo/Flyer.svg";
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(kExampleSvg));
  EXPECT_TRUE(Contains(ReadFileBytes(copy + ".ticket"), "\"PrinterName\" \"Demo\""));
  EXPECT_TRUE(Contains(result.out, "job 1: \"Demo\" " + NativePath(kExampleSvg) + " -> " + NativePath(copy) + "\n"))
      << DescribeRun(result);
  EXPECT_TRUE(Contains(result.out, ": took the job\n")) << DescribeRun(result);
}
#endif

}  // namespace
