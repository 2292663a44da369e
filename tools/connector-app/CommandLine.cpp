#include "tools/connector-app/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "errors/GException.h"

const char kProgramName[] = "DivizarAzuvoviduWin.exe";
const char kDataFolderVariable[] = "GFW_CONNECTOR_APP_DATA";

void BadArguments(const std::string& message) { throw CommandError(kExitUsage, message); }
void Failed(const std::string& message) { throw CommandError(kExitFailed, message); }

std::string UsageLine(const CommandDescription& command) {
  std::string line = std::string(kProgramName) + " " + command.name;
  if (command.operands[0] != 0)
    line += std::string(" ") + command.operands;
  return line + " [options]";
}

namespace {

// Writes text indented, each line of it on a line of its own.
void PrintIndented(FILE* out, const char* text, int indent) {
  const char* line = text;
  while (*line != 0) {
    const char* end = std::strchr(line, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    std::fprintf(out, "%*s%.*s\n", indent, "", static_cast<int>(length), line);
    line += length + (end != nullptr ? 1 : 0);
  }
}

bool IsHelp(const std::string& argument) { return argument == "-h" || argument == "--help"; }

}  // namespace

void PrintDataHelp(FILE* out) {
  std::fprintf(out,
               "\nwhere the data lives:\n"
               "  The Connector registry is\n"
               "    <data>\\Quarvin Prefs Folder\\Printer Processor\\QuarvinDivizarAzuvovidu.prefs;\n"
               "  packages and application folders lie below <data>\\Quarvin\\Connector\\Cache, and\n"
               "  \"listen\" copies jobs to <data>\\Quarvin\\Connector\\Outbox unless told otherwise.\n"
               "  <data> is the folder %s names, when it is set; else\n",
               kDataFolderVariable);
#ifdef _WIN32
  std::fprintf(out,
               "  the user's roaming application data folder (APPDATA), where a Connector\n"
               "  application keeps its own data. Set %s to a scratch folder to keep\n"
               "  trials apart from it.\n",
               kDataFolderVariable);
#else
  std::fprintf(out,
               "  the roaming application data folder: the folder APPDATA names, or, when\n"
               "  APPDATA is unset, $XDG_DATA_HOME (else ~/.local/share). Set APPDATA (or\n"
               "  %s) to a scratch folder to keep trials apart from your own settings.\n"
               "\npaths:\n"
               "  The stand-in runs on the project's Win32 layer, in which drive Z: is the POSIX root:\n"
               "  /tmp/x reads Z:\\tmp\\x in its output. Arguments take either form.\n",
               kDataFolderVariable);
  const char* appData = std::getenv("APPDATA");
  if (appData != nullptr && appData[0] != 0)
    std::fprintf(out, "  (APPDATA is now %s)\n", appData);
  else
    std::fprintf(out, "  (APPDATA is not set now)\n");
#endif
}

void PrintCommandHelp(FILE* out, const CommandDescription& command, const std::vector<CommandOption>& options) {
  std::fprintf(out, "usage: %s\n\n", UsageLine(command).c_str());
  PrintIndented(out, command.description, 0);
  std::fprintf(out, "\noptions:\n");
  for (const CommandOption& option : options) {
    std::string head = option.name;
    if (option.value != nullptr)
      head += std::string(" ") + option.value;
    std::fprintf(out, "  %s\n", head.c_str());
    PrintIndented(out, option.help, 6);
  }
  std::fprintf(out, "  -h, --help\n      show this help\n");
  std::fprintf(out, "\nexit status:\n");
  PrintIndented(out, command.exitStatuses, 2);
  PrintDataHelp(out);
}

bool ReadCommandLine(const ConnectorAppArguments& arguments, const std::vector<CommandOption>& options,
                     std::vector<std::string>& operands) {
  // Help first, so that "add --help" answers even beside bad options.
  for (const std::string& argument : arguments) {
    if (argument == "--")
      break;
    if (IsHelp(argument))
      return false;
  }
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const CommandOption* chosen = nullptr;
    for (const CommandOption& option : options) {
      if (name == option.name)
        chosen = &option;
    }
    if (chosen == nullptr)
      BadArguments("unknown option \"" + name + "\"");
    if (chosen->value == nullptr) {
      if (equals != std::string::npos)
        BadArguments(name + " takes no value (give it as " + name + ")");
      chosen->apply(std::string());
    } else if (equals != std::string::npos) {
      chosen->apply(argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      chosen->apply(arguments[++i]);
    } else {
      BadArguments(name + " needs a value");
    }
  }
  return true;
}

int RunCommandLine(const CommandDescription& command, const std::vector<CommandOption>& options,
                   const ConnectorAppArguments& arguments,
                   const std::function<int(const std::vector<std::string>& operands)>& body) {
  try {
    std::vector<std::string> operands;
    if (!ReadCommandLine(arguments, options, operands)) {
      PrintCommandHelp(stdout, command, options);
      return kExitDone;
    }
    return body(operands);
  } catch (const CommandError& error) {
    std::fprintf(stderr, "%s: %s\n", command.name, error.what());
    if (error.code() == kExitUsage)
      std::fprintf(stderr, "usage: %s\n(\"%s %s --help\" explains the options)\n", UsageLine(command).c_str(),
                   kProgramName, command.name);
    return error.code();
  } catch (const GException& error) {
    std::fprintf(stderr, "%s: %s\n", command.name, GetExceptionText(error).ToUTF8().c_str());
    return kExitFailed;
  }
}

int32_t CountArgument(const std::string& option, const std::string& text, int32_t min, int32_t max) {
  const std::string expected = option + " needs a whole number from " + std::to_string(min) + " to " +
                               std::to_string(max) + ", not \"" + text + "\"";
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    BadArguments(expected);
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < min || value > max)
    BadArguments(expected);
  return static_cast<int32_t>(value);
}

double SecondsArgument(const std::string& option, const std::string& text, double max) {
  // Digits with at most one decimal point between or after them: no sign,
  // exponent, hexadecimal form or unit.
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  const bool digitsOnly = whole.find_first_not_of("0123456789") == std::string::npos &&
                          fraction.find_first_not_of("0123456789") == std::string::npos;
  const double value = digitsOnly && !whole.empty() && text.size() <= 20 ? std::strtod(text.c_str(), nullptr) : -1;
  if (!(value > 0) || value > max) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", max);
    BadArguments(option + " needs a number of seconds above 0 and at most " + limit +
                 ", such as 10 or 0.5 (no unit), not \"" + text + "\"");
  }
  return value;
}
