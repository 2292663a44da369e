// The Connector application stand-in. It plays the outside peer of the
// plug-in with the project's own framework: it sets Connectors up (registry
// entries, packages, cache folders) and listens for the jobs the plug-in
// hands off. Built as "DivizarAzuvoviduWin.exe", the process name the
// plug-in looks for.
#include <cstdio>
#include <cstring>
#include <string>

#include "errors/GException.h"
#include "framework/startup/GFrameworkCore.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/setup.h"

#ifndef _WIN32
#include "platform/PWinPaths.h"
#endif

namespace {

const ConnectorAppCommand kCommands[] = {
    {"add", &RunAddCommand, kAddUsage, "set a Connector up: its package, cache folders and registry entry"},
    {"list", &RunListCommand, kListUsage, "list the registered Connectors"},
    {"show", &RunShowCommand, kShowUsage, "print one Connector's registry entry"},
    {"remove", &RunRemoveCommand, kRemoveUsage, "take a Connector out of the registry and delete its files"},
    {"listen", &RunListenCommand, kListenUsage, "register as IPC listener and process the jobs that arrive"},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: DivizarAzuvoviduWin.exe <command> [options]\n\ncommands:\n");
  for (const ConnectorAppCommand& command : kCommands)
    std::fprintf(out, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
}

}  // namespace

bool PathFromArgument(const std::string& argument, GPathName& path) {
  GString text = GString::FromUTF8(argument);
#ifndef _WIN32
  if (!argument.empty() && argument[0] == '/')
    text = GString::FromUTF16(PWinPosixToNativePath(text.ToStdU16()).c_str());
#endif
  path.SetFromNativePath(text);
  return !path.IsEmpty() && !path.IsRelative();
}

std::string NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return native.ToUTF8();
}

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const ConnectorAppCommand* chosen = nullptr;
  for (const ConnectorAppCommand& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0)
      chosen = &command;
  }
  if (chosen == nullptr) {
    std::fprintf(stderr, "unknown command \"%s\"\n\n", argv[1]);
    PrintUsage(stderr);
    return 2;
  }
  const ConnectorAppArguments arguments(argv + 2, argv + argc);
  GStartFrameworkCore();
  int status = 1;
  try {
    status = chosen->run(arguments);
  } catch (const GException& error) {
    std::fprintf(stderr, "%s: %s\n", chosen->name, GetExceptionText(error).ToUTF8().c_str());
  }
  GStopFrameworkCore();
  return status;
}
