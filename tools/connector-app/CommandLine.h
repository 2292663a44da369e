#pragma once
// The command line of the stand-in's commands: each command describes its
// operands and options once (CommandDescription, CommandOption), and that one
// description reads the arguments, prints "--help" and the usage line of
// every error. All commands so answer alike:
//
//   <command>: <what is wrong>
//   usage: DivizarAzuvoviduWin.exe <command> <operands> [options]
//   ("DivizarAzuvoviduWin.exe <command> --help" explains the options)
//
// Options are "--name VALUE" or "--name=VALUE"; a switch given a value
// ("--raw=yes") is refused. "--" ends the options. "-h" and "--help" print
// the help wherever they stand among the options.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/connector-app/ConnectorApp.h"

// Exit statuses shared by the commands.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeUp = 3;

extern const char kProgramName[];  // "DivizarAzuvoviduWin.exe"
// The environment variable that names the data folder in place of the
// roaming application data folder (PrintDataHelp).
extern const char kDataFolderVariable[];  // "GFW_CONNECTOR_APP_DATA"

// A failure that ends a command with a message and an exit status.
class CommandError : public std::runtime_error {
 public:
  CommandError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

[[noreturn]] void BadArguments(const std::string& message);
[[noreturn]] void Failed(const std::string& message);

struct CommandOption {
  const char* name;   // "--jobs"
  const char* value;  // the value's placeholder ("N"); nullptr for a switch
  const char* help;   // lines separated by "\n"
  std::function<void(const std::string& value)> apply;
};

struct CommandDescription {
  const char* name;          // "listen"
  const char* operands;      // "NAME FILE", or ""
  const char* summary;       // one line for the program's command list
  const char* description;   // paragraphs for --help
  const char* exitStatuses;  // lines "N  meaning"
};

// The one-line usage: "DivizarAzuvoviduWin.exe send NAME FILE [options]".
std::string UsageLine(const CommandDescription& command);
void PrintCommandHelp(FILE* out, const CommandDescription& command, const std::vector<CommandOption>& options);
// What every help ends with: where the data lives and how paths read.
void PrintDataHelp(FILE* out);

// Reads the arguments: applies the options in their order and returns the
// operands. False when help was asked for (then nothing is applied). Bad
// options throw BadArguments.
bool ReadCommandLine(const ConnectorAppArguments& arguments, const std::vector<CommandOption>& options,
                     std::vector<std::string>& operands);

// Runs one command: reads its command line, prints the help when asked,
// else runs the body with the operands. CommandError and GException end it
// with the message on standard error ("<command>: ..."), usage errors with
// the usage line too.
int RunCommandLine(const CommandDescription& command, const std::vector<CommandOption>& options,
                   const ConnectorAppArguments& arguments,
                   const std::function<int(const std::vector<std::string>& operands)>& body);

// Strict numbers: the whole text, decimal digits only.
// A whole number from `min` to `max`.
int32_t CountArgument(const std::string& option, const std::string& text, int32_t min, int32_t max);
// A positive number of seconds ("10", "0.5"), at most `max`; no unit.
double SecondsArgument(const std::string& option, const std::string& text, double max);
