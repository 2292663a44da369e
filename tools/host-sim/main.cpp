// host-sim: the drawing host's stand-in. Loads a plug-in library, reads and
// checks its PiPL and drives it through a script of host actions, so that the
// plug-in runs, and is tested, without the host.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/host-sim/HostSimulator.h"

namespace {

using hostsim::HostSimulator;
using hostsim::kExitOk;
using hostsim::kExitUsage;

const char kUsage[] =
    "usage: host-sim [OPTIONS] [PLUGIN] [COMMAND]...\n"
    "\n"
    "Loads PLUGIN (a file name with a \".\" or \"/\" in it) as the host does, PiPL first and then\n"
    "the entry point the PiPL names, and runs the commands in order, each given as one argument\n"
    "(\"open poster.svg picas\"). Without commands they are read from standard input, one per\n"
    "line. The run stops at the first command that fails (unless --keep-going).\n"
    "\n"
    "Options:\n"
    "  -v, --verbose                  print every suite call the plug-in makes\n"
    "  -k, --keep-going               run the remaining commands after one fails (the exit status\n"
    "                                 is still the first failure's)\n"
    "  -s, --script FILE              run the commands of FILE (one per line, # starts a comment)\n"
    "                                 before those of the command line\n"
    "      --refuse-suite NAME[:VER]  answer '!Acq' when the plug-in acquires that suite\n"
    "      --fail SUITE:SLOT[=CODE]   operation SLOT (counted from 1) of SUITE fails with CODE\n"
    "                                 (four characters or a number; 'PARM' when not given)\n"
    "  -h, --help                     show this text\n"
    "\n"
    "Commands:\n"
    "  load FILE                      load a plug-in library\n"
    "  startup                        send \"SP Interface\" \"Startup\" (a failure unloads the plug-in)\n"
    "  shutdown                       send \"SP Interface\" \"Shutdown\"\n"
    "  open FILE [UNIT]               open an SVG document; UNIT (inches, centimeters, points, picas,\n"
    "                                 millimeters or a code) overrides the ruler unit of its width\n"
    "  close                          close the current document\n"
    "  menu                           list the menu items the plug-in added\n"
    "  choose NAME                    choose an enabled menu item: \"AI Menu\" \"AI Go\"\n"
    "  send CALLER SELECTOR [ITEM]    send any message; ITEM is a menu item's name, none or unknown\n"
    "  status                         documents, menu, host window, what the plug-in holds\n"
    "  events                         the action events the plug-in played, with their parameters\n"
    "  export NAME [RANGE] [--package|--no-package]\n"
    "                                 the test build's scripted export: the menu command with the\n"
    "                                 Connector NAME (and page RANGE) chosen in the dialog's place\n"
    "  unload                         unload the plug-in (reporting what it did not give back)\n"
    "\n"
    "Exit status: 0 done, 2 bad usage, 3 the library cannot be loaded, 4 bad PiPL,\n"
    "5 start-up failed, 6 a command failed.\n";

// Splits a command line into words: blanks separate, double or single quotes
// group, a backslash takes the next character as it is, # starts a comment.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < line.size())
        word += line[++i];
      else
        word += c;
      continue;
    }
    if (c == '#' && !inWord)
      break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '\\' && i + 1 < line.size())
      word += line[++i];
    else
      word += c;
  }
  if (quote != 0) {
    error = "unclosed quote";
    return false;
  }
  if (inWord)
    words.push_back(word);
  return true;
}

int RunCommand(HostSimulator& host, const std::vector<std::string>& words) {
  const std::string& command = words[0];
  const size_t arguments = words.size() - 1;
  auto wants = [&](size_t least, size_t most) {
    if (arguments >= least && arguments <= most)
      return true;
    std::cerr << "host-sim: error: wrong number of arguments for " << command << " (see host-sim --help)\n";
    return false;
  };
  if (command == "load")
    return wants(1, 1) ? host.Load(words[1]) : kExitUsage;
  if (command == "unload")
    return wants(0, 0) ? host.Unload() : kExitUsage;
  if (command == "startup")
    return wants(0, 0) ? host.Startup() : kExitUsage;
  if (command == "shutdown")
    return wants(0, 0) ? host.Shutdown() : kExitUsage;
  if (command == "open")
    return wants(1, 2) ? host.Open(words[1], arguments == 2 ? words[2] : std::string()) : kExitUsage;
  if (command == "close")
    return wants(0, 0) ? host.Close() : kExitUsage;
  if (command == "menu")
    return wants(0, 0) ? host.PrintMenu() : kExitUsage;
  if (command == "choose")
    return wants(1, 1) ? host.Choose(words[1]) : kExitUsage;
  if (command == "send")
    return wants(2, 3) ? host.Send(words[1], words[2], arguments == 3 ? words[3] : std::string()) : kExitUsage;
  if (command == "status")
    return wants(0, 0) ? host.PrintStatus() : kExitUsage;
  if (command == "events")
    return wants(0, 0) ? host.PrintEvents() : kExitUsage;
  if (command == "export") {
    std::vector<std::string> plain;
    int includePackage = -1;
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "--package")
        includePackage = 1;
      else if (words[i] == "--no-package")
        includePackage = 0;
      else
        plain.push_back(words[i]);
    }
    if (plain.empty() || plain.size() > 2) {
      std::cerr << "host-sim: error: export wants NAME [RANGE] [--package|--no-package]\n";
      return kExitUsage;
    }
    return host.ScriptedExport(plain[0], plain.size() == 2 ? &plain[1] : nullptr, includePackage);
  }
  if (command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  std::cerr << "host-sim: error: unknown command \"" << command << "\" (see host-sim --help)\n";
  return kExitUsage;
}

// Runs one line; blank lines and comments do nothing.
int RunLine(HostSimulator& host, const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  std::string error;
  if (!SplitWords(line, words, error)) {
    std::cerr << "host-sim: error: " << where << ": " << error << "\n";
    return kExitUsage;
  }
  return words.empty() ? kExitOk : RunCommand(host, words);
}

bool ParseFailure(const std::string& text, hostsim::Options& options) {
  const size_t equals = text.find('=');
  const std::string target = text.substr(0, equals);
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  int slot = 0;
  try {
    size_t used = 0;
    slot = std::stoi(target.substr(colon + 1), &used);
    if (used != target.size() - colon - 1 || slot < 1)
      return false;
  } catch (const std::exception&) {
    return false;
  }
  HostErr code = kHostErrBadParameter;
  if (equals != std::string::npos && !hostsim::ParseHostErr(text.substr(equals + 1), code))
    return false;
  options.failures[{target.substr(0, colon), slot}] = code;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  hostsim::Options options;
  bool keepGoing = false;
  std::vector<std::string> scripts;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "host-sim: error: " << arg << " needs a value\n";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return kExitOk;
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "-k" || arg == "--keep-going") {
      keepGoing = true;
    } else if (arg == "-s" || arg == "--script") {
      if (!value(text))
        return kExitUsage;
      scripts.push_back(text);
    } else if (arg == "--refuse-suite") {
      if (!value(text))
        return kExitUsage;
      options.refusedSuites.insert(text);
    } else if (arg == "--fail") {
      if (!value(text))
        return kExitUsage;
      if (!ParseFailure(text, options)) {
        std::cerr << "host-sim: error: --fail wants SUITE:SLOT[=CODE], not \"" << text << "\"\n";
        return kExitUsage;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
      std::cerr << "host-sim: error: unknown option " << arg << " (see host-sim --help)\n";
      return kExitUsage;
    } else {
      positional.push_back(arg);
    }
  }

  HostSimulator host(options, std::cout, std::cerr);
  int failed = kExitOk;
  size_t next = 0;
  // A first argument that is no command is the plug-in to load.
  if (!positional.empty()) {
    std::vector<std::string> words;
    std::string ignored;
    SplitWords(positional[0], words, ignored);
    if (words.size() == 1 && words[0].find_first_of("/.") != std::string::npos) {
      if (const int status = host.Load(positional[0]))
        return status;
      next = 1;
    }
  }
  for (const std::string& script : scripts) {
    std::ifstream in(script == "-" ? "/dev/stdin" : script);
    if (!in) {
      std::cerr << "host-sim: error: cannot read the script " << script << "\n";
      return kExitUsage;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (const int status = RunLine(host, line, script + ":" + std::to_string(number))) {
        if (!keepGoing)
          return status;
        failed = failed != kExitOk ? failed : status;
      }
  }
  for (size_t i = next; i < positional.size(); ++i)
    if (const int status = RunLine(host, positional[i], "command " + std::to_string(i + 1))) {
      if (!keepGoing)
        return status;
      failed = failed != kExitOk ? failed : status;
    }
  if (scripts.empty() && next == positional.size()) {
    const bool interactive = isatty(STDIN_FILENO) != 0;
    std::string line;
    for (;;) {
      if (interactive)
        std::cout << "host-sim> " << std::flush;
      if (!std::getline(std::cin, line))
        break;
      const int status = RunLine(host, line, "input");
      if (status != kExitOk && !interactive)
        return status;
    }
  }
  return failed;
}
