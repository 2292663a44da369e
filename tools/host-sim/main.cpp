// host-sim: the drawing host's stand-in. Loads a plug-in library, reads and
// checks its PiPL and drives it through a script of host actions, so that the
// plug-in runs, and is tested, without the host.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "platform/PWinArguments.h"
#include "tools/host-sim/FileInput.h"
#include "tools/host-sim/HostSimulator.h"
#include "tools/host-sim/PdfPresets.h"

namespace {

using hostsim::HostSimulator;
using hostsim::kExitCommandFailed;
using hostsim::kExitOk;
using hostsim::kExitUsage;

// What a command line asks of the run.
enum class Flow { kGoOn, kStop, kQuit };

// One row of the command table. RunCommand finds it by name and checks the argument count before
// calling run, so the functions in the table can index their words without checking again. In
// those words, index 0 is the command's own name.
struct Command {
  const char* name;
  // Both bounds leave the command name out: "open a.svg picas" counts as two arguments.
  size_t least;  // arguments
  size_t most;   // SIZE_MAX: any number
  const char* synopsis;
  const char* description;
  // Returns an exit status. A row with no function here ends the run, which is how "quit" works.
  std::function<int(HostSimulator&, const std::vector<std::string>&)> run;
};

// Gives an optional argument, or an empty string when the line has fewer words, so the caller
// cannot tell a missing argument from an empty one.
std::string Argument(const std::vector<std::string>& words, size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// Declared ahead because the "help" row calls it, while its body walks the table that holds that
// row.
std::string CommandHelp();

// The commands of a script, in the order the help lists them. A new
// command is one more row.
const std::vector<Command>& Commands() {
  // Built once, on the first call. The functions in the rows run later, so "help" may come back to
  // this table without entering its construction again.
  static const std::vector<Command> commands = {
      {"load", 1, 1, "load FILE", "load a plug-in library",
       [](HostSimulator& host, const std::vector<std::string>& w) { return host.Load(w[1]); }},
      {"startup", 0, 0, "startup", "send \"SP Interface\" \"Startup\" (a failure unloads the plug-in)",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.Startup(); }},
      {"shutdown", 0, 0, "shutdown", "send \"SP Interface\" \"Shutdown\"",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.Shutdown(); }},
      {"open", 1, 2, "open FILE [UNIT]",
       "open an SVG document; UNIT (inches, centimeters, points, picas,\n"
       "millimeters or a code) overrides the ruler unit of its width",
       [](HostSimulator& host, const std::vector<std::string>& w) { return host.Open(w[1], Argument(w, 2)); }},
      {"close", 0, 0, "close", "close the current document",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.Close(); }},
      {"menu", 0, 0, "menu", "list the menu items the plug-in added",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.PrintMenu(); }},
      {"choose", 1, 1, "choose NAME", "choose an enabled menu item: \"AI Menu\" \"AI Go\"",
       [](HostSimulator& host, const std::vector<std::string>& w) { return host.Choose(w[1]); }},
      {"send", 2, 3, "send CALLER SELECTOR [ITEM]", "send any message; ITEM is a menu item's name, none or unknown",
       [](HostSimulator& host, const std::vector<std::string>& w) {
         return host.Send(w[1], w[2], Argument(w, 3));
       }},
      {"play", 1, SIZE_MAX, "play EVENT [KEY=TYPE:VALUE]...",
       "play an action event as the plug-in would, with parameters of\n"
       "TYPE i (integer), s (string), b (boolean) or u (Unicode string):\n"
       "play adobe_saveDocumentAs 'frmt=s:PDF File Format' 'opnm=s:[Press]'\n"
       "'name=u:Z:\\tmp\\out.pdf' sall=b:false sran=s:1,3 btop=i:9",
       [](HostSimulator& host, const std::vector<std::string>& w) {
         // Skips the command name and the event. The row's minimum of one argument guarantees at
         // least two words, so the range is valid, and empty when there are no parameters.
         return host.Play(w[1], std::vector<std::string>(w.begin() + 2, w.end()));
       }},
      {"export", 1, 3, "export NAME [RANGE] [--package|--no-package]",
       "the test build's scripted export: the menu command with the\n"
       "Connector NAME (and page RANGE) chosen in the dialog's place",
       [](HostSimulator& host, const std::vector<std::string>& w) {
         std::vector<std::string> plain;
         // Three states: -1 when neither flag was given, 1 for --package, 0 for --no-package. With
         // both flags the later one wins.
         int includePackage = -1;
         // The flags may stand before, between or after the name and the range; what is left keeps
         // its order in plain.
         for (size_t i = 1; i < w.size(); ++i) {
           if (w[i] == "--package")
             includePackage = 1;
           else if (w[i] == "--no-package")
             includePackage = 0;
           else
             plain.push_back(w[i]);
         }
         // The table's limits count flags as well, so this second check is needed: "export
         // --package" has one argument but no name, and "export A 1 2" has three arguments but no
         // flag among them.
         if (plain.empty() || plain.size() > 2) {
           std::cerr << "host-sim: error: export wants NAME [RANGE] [--package|--no-package]\n";
           return static_cast<int>(hostsim::kExitUsage);
         }
         // A null range means that none was given, which differs from an empty one written as
         // "\"\"". The pointer refers into plain and is valid just for this call.
         return host.ScriptedExport(plain[0], plain.size() == 2 ? &plain[1] : nullptr, includePackage);
       }},
      {"user", 1, 3, "user STEP [ARGUMENT]...",
       "a step of the user of the next dialog, played while the plug-in\n"
       "runs it (queue them before \"choose\"): select NAME (list entry by\n"
       "text or Connector name), all, range TEXT, type FIELD TEXT,\n"
       "check BOX, uncheck BOX, click BUTTON, options (open the Options\n"
       "frame), alt-down, alt-up, wait MS, screenshot FILE.png, ok, cancel.\n"
       "Widgets are named by object name (mCropBox, mRangeEdit, ...).\n"
       "Message boxes are printed and answered with their default button;\n"
       "a dialog with no steps left is cancelled",
       [](HostSimulator& host, const std::vector<std::string>& w) {
         // Passes on the step and its arguments without the word "user".
         return host.QueueUserStep(std::vector<std::string>(w.begin() + 1, w.end()));
       }},
      {"status", 0, 0, "status", "documents, menu, host window, what the plug-in holds",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.PrintStatus(); }},
      {"events", 0, 0, "events", "the action events played, with their parameters",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.PrintEvents(); }},
      {"unload", 0, 0, "unload", "unload the plug-in (reporting what it did not give back)",
       [](HostSimulator& host, const std::vector<std::string>&) { return host.Unload(); }},
      {"second", 1, 1, "second load|startup|shutdown|unload",
       "a second copy of the plug-in library beside the first",
       [](HostSimulator& host, const std::vector<std::string>& w) { return host.Second(w[1]); }},
      {"help", 0, 0, "help", "show this text",
       [](HostSimulator&, const std::vector<std::string>&) {
         std::cout << CommandHelp();
         return kExitOk;
       }},
      {"quit", 0, 0, "quit", "end the run here (the commands after it are not run)", nullptr},
  };
  return commands;
}

// Lays the table out in two columns for both "help" and the usage text, so a new row appears in
// both.
std::string CommandHelp() {
  std::ostringstream text;
  text << "Commands:\n";
  for (const Command& command : Commands()) {
    std::string synopsis = command.synopsis;
    // Pads to 31 characters, or to one more than the synopsis when that is longer, so at least one
    // blank precedes the description. "load FILE" grows from 9 to 31, while the 44 characters of
    // the "export" synopsis become 45.
    synopsis.resize(std::max<size_t>(synopsis.size() + 1, 31), ' ');
    std::istringstream lines(command.description);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      // Further lines of a description are indented by the width of the padded synopsis, so they
      // stay aligned under the first even when that synopsis is a long one.
      text << "  " << (first ? synopsis : std::string(synopsis.size(), ' ')) << line << "\n";
      first = false;
    }
  }
  return text.str();
}

// An empty folder name means it could not be determined; the usage text then says so instead of
// showing a blank line.
std::string PresetFolderText() {
  const std::string folder = hostsim::PdfSettingsFolder();
  return folder.empty() ? "(unknown: the application-data folder cannot be found)" : folder;
}

// Put together at each call, because the command list comes from the table and the preset folder
// depends on the environment of this run.
std::string Usage() {
  return std::string(
             "usage: host-sim [OPTIONS] [PLUGIN] [COMMAND]...\n"
             "\n"
             "Loads PLUGIN (a file name with a \".\" or \"/\" in it) as the host does, PiPL first and then\n"
             "the entry point the PiPL names, and runs the commands in order, each given as one argument\n"
             "(\"open poster.svg picas\"). Without commands they are read from standard input, one per\n"
             "line (interactively with a prompt; \"quit\" ends). The run stops at the first command that\n"
             "fails (unless --keep-going).\n"
             "\n"
             "Options (a value may also follow an \"=\": --fail=SUITE:SLOT):\n"
             "  -v, --verbose                  print every suite call the plug-in makes\n"
             "  -k, --keep-going               run the remaining commands after one fails (the exit status\n"
             "                                 is still the first failure's)\n"
             "  -s, --script FILE              run the commands of FILE (one per line, # starts a comment;\n"
             "                                 \"-\" reads standard input) before those of the command line\n"
             "      --refuse-suite NAME[:VER]  answer '!Acq' when the plug-in acquires that suite\n"
             "      --fail SUITE:SLOT[=CODE]   operation SLOT (counted from 1) of SUITE fails with CODE\n"
             "                                 (four characters or a number; 'PARM' when not given)\n"
             "  -i, --interactive              a person uses the plug-in's dialogs on the display (DISPLAY);\n"
             "                                 without it queued \"user\" steps play them\n"
             "      --cancel-save              the user stops every PDF save part-way: it answers 'STOP'\n"
             "      --fail-save CODE           every PDF save fails part-way with CODE\n"
             "  -h, --help                     show this text\n"
             "\n") +
         CommandHelp() +
         "\n"
         "Documents are SVG files; each <hs:artboard> element (xmlns:hs=\"urn:host-sim\") is a page, and\n"
         "hs:bleed on the <svg> element is the document's bleed. \"adobe_saveDocumentAs\" writes a real PDF\n"
         "with a preset of the PDF settings folder:\n"
         "  " + PresetFolderText() + "\n"
         "(APPDATA, or the XDG data folder when it is unset, followed by Adobe/Adobe PDF/Settings).\n"
         "Paths the plug-in sees are the host's native form: on Linux drive Z: is the root, so\n"
         "/tmp/a.svg reads Z:\\tmp\\a.svg.\n"
         "\n"
         "Exit status: 0 done, 2 bad usage, 3 the library cannot be loaded, 4 bad PiPL,\n"
         "5 start-up failed, 6 a command failed.\n";
}

// Splits a command line into words: blanks separate, double or single quotes
// group, a backslash takes the next character as it is, # starts a comment.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::string word;
  // Kept apart from word being empty, so that a quoted empty string still counts as a word: send A
  // B "" has four words.
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes blanks and # are ordinary characters. A backslash escapes in double quotes
    // only; in single quotes it stays, so 'name=u:Z:\tmp\out.pdf' keeps its path intact.
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < line.size())
        word += line[++i];
      else
        word += c;
      continue;
    }
    // Starts a comment only where a word could begin: a#b is one word, while in a #b the rest of
    // the line is dropped.
    if (c == '#' && !inWord)
      break;
    // The carriage return counts as a blank, so script lines ending in CR LF do not leave one on
    // their last word.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quote is looked at, which is what makes an empty pair of quotes a word. A
    // quote may also open in the middle of a word: a"b c"d gives ab cd.
    inWord = true;
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '\\' && i + 1 < line.size())
      word += line[++i];
    else
      word += c;
  }
  // The words finished before the open quote are still in the list, so the result is meaningful
  // only when this returns true.
  if (quote != 0) {
    error = "unclosed quote";
    return false;
  }
  // The last word has no blank after it to end it, so it is added here.
  if (inWord)
    words.push_back(word);
  return true;
}

// Needs at least one word; RunLine keeps blank lines away from it. The name must match a row
// exactly, case included. Sets quit for the row that ends the run and otherwise leaves it as it
// was, so the caller has to start it as false.
int RunCommand(HostSimulator& host, const std::vector<std::string>& words, bool& quit) {
  const std::string& name = words[0];
  const size_t arguments = words.size() - 1;
  for (const Command& command : Commands()) {
    if (name != command.name)
      continue;
    // Refused before the command runs, so a mistyped line has no effect on the host.
    if (arguments < command.least || arguments > command.most) {
      std::cerr << "host-sim: error: wrong number of arguments for " << name << ": " << command.synopsis
                << " (see host-sim --help)\n";
      return kExitUsage;
    }
    // An empty std::function compares equal to nullptr; calling it would throw.
    if (command.run == nullptr) {
      quit = true;
      return kExitOk;
    }
    return command.run(host, words);
  }
  std::cerr << "host-sim: error: unknown command \"" << name << "\" (see host-sim --help)\n";
  return kExitUsage;
}

// Runs one line; blank lines and comments do nothing.
int RunLine(HostSimulator& host, const std::string& line, const std::string& where, bool& quit) {
  std::vector<std::string> words;
  std::string error;
  if (!SplitWords(line, words, error)) {
    std::cerr << "host-sim: error: " << where << ": " << error << "\n";
    return kExitUsage;
  }
  // A line of blanks or a comment yields no words and counts as success.
  return words.empty() ? kExitOk : RunCommand(host, words, quit);
}

// Takes SUITE:SLOT[=CODE] apart and records the failure in options; on a malformed or refused
// value options stays unchanged. "Some Suite:3=PARM" gives the suite "Some Suite", slot 3 and the
// code PARM.
bool ParseFailure(const std::string& text, hostsim::Options& options, std::string& error) {
  // Without an equals sign this is npos, and the substr below then takes the whole text as the
  // target.
  const size_t equals = text.find('=');
  const std::string target = text.substr(0, equals);
  // The last colon separates the slot, so a suite name may itself contain colons.
  const size_t colon = target.rfind(':');
  int slot = 0;
  // Both parts must be non-empty and the slot at most eight characters long: colon + 10 > size
  // leaves room for 8 after the colon, not 9. That keeps std::stoi below the limit of int.
  bool valid = colon != std::string::npos && colon != 0 && colon + 1 < target.size() && colon + 10 > target.size();
  if (valid) {
    const std::string digits = target.substr(colon + 1);
    // Digits only, so std::stoi cannot throw and a sign or blank is refused.
    valid = digits.find_first_not_of("0123456789") == std::string::npos;
    slot = valid ? std::stoi(digits) : 0;
    valid = valid && slot >= 1;
  }
  // Stays in force when no code is given; the condition below overwrites it just when there is an
  // equals sign.
  HostErr code = kHostErrBadParameter;
  if (!valid || (equals != std::string::npos && !hostsim::ParseHostErr(text.substr(equals + 1), code))) {
    error = "--fail wants SUITE:SLOT[=CODE], not \"" + text + "\"";
    return false;
  }
  std::string why;
  if (!hostsim::CheckFailureTarget(target.substr(0, colon), slot, why)) {
    error = "--fail \"" + text + "\": " + why;
    return false;
  }
  // Keyed by suite and slot, so repeating a target replaces its earlier code.
  options.failures[{target.substr(0, colon), slot}] = code;
  return true;
}

// Reads a stream line by line, bounded; false with a message when a line
// is too long or the input cannot be read.
class LineReader {
 public:
  // Keeps a reference, so the stream must outlive the reader.
  explicit LineReader(std::istream& in) : in_(in) {}
  // 1 a line, 0 the end, -1 an error (error says which).
  int Next(std::string& line, std::string& error) {
    line.clear();
    char c;
    // Tells a last line without a line break from the end of the input: "menu" with nothing after
    // it is returned as a line, and the next call returns 0.
    bool any = false;
    while (in_.get(c)) {
      any = true;
      if (c == '\n')
        return 1;
      // Checked before the character is added, so a line of exactly the limit passes if its line
      // break follows. The limit also bounds the memory used for input that has no line breaks.
      if (line.size() == hostsim::kMaxCommandLineBytes) {
        error = "a line is longer than " + hostsim::SizeText(hostsim::kMaxCommandLineBytes);
        return -1;
      }
      line += c;
    }
    return any ? 1 : 0;
  }

 private:
  std::istream& in_;
};

// Runs the lines of a stream; the status of the first failing one. Without
// stopping, a failure is noted in `firstFailure` (when given) and the lines
// go on.
int RunLines(HostSimulator& host, std::istream& in, const std::string& name, bool stopOnFailure, bool prompt,
             bool& quit, int* firstFailure = nullptr) {
  LineReader reader(in);
  std::string line;
  std::string error;
  // Counts blank and comment lines too, so the number in a message matches the line in the script.
  for (int number = 1;; ++number) {
    if (prompt)
      std::cout << "host-sim> " << std::flush;
    const int got = reader.Next(line, error);
    if (got == 0)
      return kExitOk;
    // Ends the stream even when failures are otherwise passed over: the long line is only partly
    // read, and going on would run its remainder as a command.
    if (got < 0) {
      std::cerr << "host-sim: error: " << name << ":" << number << ": " << error << "\n";
      return kExitUsage;
    }
    const int status = RunLine(host, line, name + ":" + std::to_string(number), quit);
    // Looked at before the status, so "quit" also ends a stream in which earlier lines failed;
    // those failures remain in firstFailure.
    if (quit)
      return kExitOk;
    if (status != kExitOk && stopOnFailure)
      return status;
    // Later failures do not replace the first. The caller passes the same variable for each
    // script, so the first failure is kept across scripts as well.
    if (status != kExitOk && firstFailure != nullptr && *firstFailure == kExitOk)
      *firstFailure = status;
  }
}

// The run's end after a failed command: the plug-in is not asked to shut
// down, and what it holds is not reported as left behind.
int Stop(HostSimulator& host, int status) {
  host.StopAfterFailure();
  return status;
}

}  // namespace

// Qt's offscreen platform says at every window it shows that it cannot pass
// size hints on, and Qt that it picks a runtime folder of its own when the
// session has none: no news about the plug-in, so they are not passed on.
static QtMessageHandler gQtDefaultHandler = nullptr;
// Drops the two known messages and passes the others to the handler that was in place before. That
// pointer is null until main has stored what the installation returned, hence the check.
static void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
      message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
    return;
  if (gQtDefaultHandler)
    gQtDefaultHandler(type, context, message);
}

// Reads the options, then checks the scripts and picks the display before the host is created, so
// bad usage ends the run with nothing loaded. After that come the plug-in, the scripts and the
// commands of the command line, in this order.
int main(int argc, char** argv) {
  // Installed first, so that it also covers messages Qt gives while the display platform is set
  // up.
  gQtDefaultHandler = qInstallMessageHandler(FilterQtMessage);
  // Paths and commands as UTF-8, whatever the system's code page.
  const std::vector<std::string> args = PWinUtf8Arguments(argc, argv);
  hostsim::Options options;
  bool keepGoing = false;
  std::vector<std::string> scripts;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string attached;
    bool hasAttached = false;
    // Splits at the first equals sign, so --fail=SUITE:3=PARM becomes --fail with the value
    // SUITE:3=PARM. Once a positional argument has been seen nothing is split, since the rest are
    // commands.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos && positional.empty()) {
      attached = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasAttached = true;
    }
    // Takes the attached value if there is one, even an empty one, and otherwise the next
    // argument, moving i on so that the loop does not read it again as an option.
    auto value = [&](std::string& out) {
      if (hasAttached) {
        out = attached;
        return true;
      }
      if (i + 1 >= args.size()) {
        std::cerr << "host-sim: error: " << arg << " needs a value (see host-sim --help)\n";
        return false;
      }
      out = args[++i];
      return true;
    };
    // For options that are mere switches: --verbose=1 is refused instead of the value being
    // silently dropped.
    auto noValue = [&]() {
      if (hasAttached)
        std::cerr << "host-sim: error: " << arg << " takes no value (see host-sim --help)\n";
      return !hasAttached;
    };
    std::string text;
    std::string error;
    // The first positional argument ends the options: in "-v plugin.so --help" the last word is
    // taken as a command. An empty argument or a lone "-" is positional too.
    if (!positional.empty() || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(args[i]);
    } else if (arg == "-h" || arg == "--help") {
      if (!noValue())
        return kExitUsage;
      // Ends at once, so options after this one are not checked.
      std::cout << Usage();
      return kExitOk;
    } else if (arg == "-v" || arg == "--verbose") {
      if (!noValue())
        return kExitUsage;
      options.verbose = true;
    } else if (arg == "-k" || arg == "--keep-going") {
      if (!noValue())
        return kExitUsage;
      keepGoing = true;
    } else if (arg == "-i" || arg == "--interactive") {
      if (!noValue())
        return kExitUsage;
      options.interactive = true;
    } else if (arg == "--cancel-save") {
      if (!noValue())
        return kExitUsage;
      options.cancelSave = true;
    } else if (arg == "-s" || arg == "--script") {
      if (!value(text))
        return kExitUsage;
      scripts.push_back(text);
    } else if (arg == "--refuse-suite") {
      if (!value(text))
        return kExitUsage;
      if (!hostsim::CheckRefusedSuite(text, error)) {
        std::cerr << "host-sim: error: --refuse-suite \"" << text << "\": " << error << "\n";
        return kExitUsage;
      }
      options.refusedSuites.insert(text);
    } else if (arg == "--fail") {
      if (!value(text))
        return kExitUsage;
      if (!ParseFailure(text, options, error)) {
        std::cerr << "host-sim: error: " << error << "\n";
        return kExitUsage;
      }
    } else if (arg == "--fail-save") {
      if (!value(text))
        return kExitUsage;
      // Zero is the code for success and would make no save fail, so it is refused along with text
      // that is no code.
      if (!hostsim::ParseHostErr(text, options.failSave) || options.failSave == kHostNoError) {
        std::cerr << "host-sim: error: --fail-save wants a host error code (four characters such as '!MEM', "
                     "or a number other than 0), not \""
                  << text << "\"\n";
        return kExitUsage;
      }
    } else {
      std::cerr << "host-sim: error: unknown option " << arg << " (see host-sim --help)\n";
      return kExitUsage;
    }
  }

  // Scripts are checked before anything runs: a folder, a device or a FIFO
  // would run nothing or never end.
  std::vector<std::string> scriptTexts;
  // Standard input is not read here; "-" gets an empty text, which keeps scriptTexts in step with
  // scripts by index.
  for (const std::string& script : scripts) {
    std::string text;
    std::string error;
    if (script != "-" && !hostsim::ReadRegularFile(script, hostsim::kMaxScriptBytes, text, error)) {
      std::cerr << "host-sim: error: cannot read the script " << error << "\n";
      return kExitUsage;
    }
    scriptTexts.push_back(text);
  }

  // Without a display the plug-in's Qt windows go to Qt's offscreen platform.
  std::string displayError;
  // Qt fixes its platform when the application object is created, so the choice has to come before
  // that.
  if (!hostsim::HostWindow::ChooseQtPlatform(options.interactive, displayError)) {
    std::cerr << "host-sim: error: " << displayError << "\n";
    return kExitUsage;
  }
  HostSimulator host(options, std::cout, std::cerr);
  // Index of the first positional argument that is a command; 1 once the plug-in has been taken
  // from the front.
  size_t next = 0;
  // A first argument that is no command is the plug-in to load.
  if (!positional.empty()) {
    std::vector<std::string> words;
    std::string ignored;
    SplitWords(positional[0], words, ignored);
    // "build/plugin.so" is one word with a dot and a slash, so it is loaded; "open poster.svg" has
    // two words and "menu" has neither character, so both are left to run as commands.
    if (words.size() == 1 && words[0].find_first_of("/.") != std::string::npos) {
      if (const int status = host.Load(positional[0]))
        return status;
      next = 1;
    }
  }
  bool quit = false;
  // With --keep-going the first failure's status, once everything ran.
  int failed = kExitOk;
  // Scripts run in the order given, and "quit" in one of them also skips the remaining scripts and
  // the commands below.
  for (size_t i = 0; i < scripts.size() && !quit; ++i) {
    std::istringstream text(scriptTexts[i]);
    // Standard input is read while its commands run, unlike the files, whose text was taken in
    // beforehand.
    std::istream& in = scripts[i] == "-" ? std::cin : text;
    if (const int status = RunLines(host, in, scripts[i], !keepGoing, false, quit, &failed))
      return Stop(host, status);
  }
  // The position in a message counts from 1 and includes the plug-in, so the first command after
  // it is "command 2".
  for (size_t i = next; i < positional.size() && !quit; ++i)
    if (const int status = RunLine(host, positional[i], "command " + std::to_string(i + 1), quit)) {
      if (!keepGoing)
        return Stop(host, status);
      // Keeps an earlier failure, whether it came from a script or a command.
      failed = failed != kExitOk ? failed : status;
    }
  if (failed != kExitOk)
    return failed;
  // Reads standard input only when neither a script nor a command was given, with or without a
  // plug-in.
  if (scripts.empty() && next == positional.size() && !quit) {
    const bool interactive = hostsim::InputIsTerminal();
    // At a terminal a failed line does not end the session, and as no variable is passed for
    // failures, it does not change the exit status either. Piped input stops at its first failure.
    if (const int status = RunLines(host, std::cin, "input", !interactive, interactive, quit))
      return Stop(host, status);
  }
  return kExitOk;
}
