#pragma once
// The Connector application stand-in: one program, several commands
// ("DivizarAzuvoviduWin.exe listen ..."). Each command is a function that
// gets the arguments after its name and returns the exit code; main.cpp
// dispatches by name and starts the framework around the command.
#include <string>
#include <vector>

#include "files/GPathName.h"

using ConnectorAppArguments = std::vector<std::string>;
struct CommandDescription;

struct ConnectorAppCommand {
  const CommandDescription& (*describe)();
  int (*run)(const ConnectorAppArguments& arguments);
};

// listen.cpp
int RunListenCommand(const ConnectorAppArguments& arguments);
const CommandDescription& ListenCommandDescription();
// send.cpp
int RunSendCommand(const ConnectorAppArguments& arguments);
const CommandDescription& SendCommandDescription();

// A path given on the command line: native text, or on POSIX systems also an
// absolute POSIX path. False when it is not an absolute path.
bool PathFromArgument(const std::string& argument, GPathName& path);
// A path argument: absolute, or relative to the current folder. Throws
// BadArguments naming the option when it is no path.
GPathName PathArgument(const std::string& option, const std::string& argument);
// The native text of a path, as UTF-8 for the console.
std::string NativeText(const GPathName& path);
