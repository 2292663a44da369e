// The Connector application stand-in. It plays the outside peer of the
// plug-in with the project's own framework: it sets Connectors up (registry
// entries, packages, cache folders), listens for the jobs the plug-in
// hands off, and sends jobs the way the plug-in does. Built as
// "DivizarAzuvoviduWin.exe", the process name the plug-in looks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "files/GSpecialFolders.h"
#include "framework/startup/GFrameworkCore.h"
#include "platform/PWinArguments.h"
#include "tools/connector-app/CommandLine.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/FileKind.h"
#include "tools/connector-app/setup.h"

#ifndef _WIN32
#include "platform/PWinPaths.h"
#endif

namespace {

const ConnectorAppCommand kCommands[] = {
    {&AddCommandDescription, &RunAddCommand},       {&ListCommandDescription, &RunListCommand},
    {&ShowCommandDescription, &RunShowCommand},     {&RemoveCommandDescription, &RunRemoveCommand},
    {&TidyCommandDescription, &RunTidyCommand},     {&ListenCommandDescription, &RunListenCommand},
    {&SendCommandDescription, &RunSendCommand},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: %s <command> [options]\n\ncommands:\n", kProgramName);
  for (const ConnectorAppCommand& command : kCommands) {
    const CommandDescription& description = command.describe();
    std::fprintf(out, "  %-8s %s\n", description.name, description.summary);
  }
  std::fprintf(out,
               "\n\"%s <command> --help\" tells a command's operands, options, defaults and exit\n"
               "statuses. Exit status 2 means bad arguments for every command.\n",
               kProgramName);
  PrintDataHelp(out);
}

const ConnectorAppCommand* FindCommand(const char* name) {
  for (const ConnectorAppCommand& command : kCommands) {
    if (std::strcmp(name, command.describe().name) == 0)
      return &command;
  }
  return nullptr;
}

// The commands keep their data below the roaming application data folder;
// on this system that is APPDATA when set. When it cannot be used, say
// what APPDATA names instead of the shell's bare error.
bool DataFolderUsable(const char* command) {
  try {
    GPathName folder(static_cast<int32_t>(kSpecialFolderAppData));
    (void)folder;
    return true;
  } catch (const GException& error) {
    std::string why = GetExceptionText(error).ToUTF8();
#ifndef _WIN32
    const char* appData = std::getenv("APPDATA");
    if (appData != nullptr && appData[0] != 0) {
      GPathName named;
      const bool absolute = PathFromArgument(appData, named);
      const PathInfo info = absolute ? InspectPath(named, true) : PathInfo();
      if (!absolute)
        why = std::string("APPDATA is \"") + appData + "\", which is no absolute folder path";
      else if (info.kind == PathKind::kMissing)
        why = std::string("APPDATA names ") + appData + ", which does not exist";
      else if (info.kind != PathKind::kFolder)
        why = std::string("APPDATA names ") + appData + ", which " +
"is " + KindText(info) + ", not a folder";
    }
#endif
    std::fprintf(stderr, "%s: the application data folder cannot be used: %s\n", command, why.c_str());
    return false;
  }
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

GPathName PathArgument(const std::string& option, const std::string& argument) {
  GPathName path;
  if (PathFromArgument(argument, path))
    return path;
  GPathName relative;
  relative.SetFromNativePath(GString::FromUTF8(argument));
  if (argument.empty() || relative.IsEmpty() || !relative.IsRelative())
    BadArguments(option + " needs a file path, not \"" + argument + "\"");
  GPathName current;
  GetCurrentFolder(current);
  return GPathName(current, relative);
}

std::string NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return native.ToUTF8();
}

int main(int argc, char** argv) {
  // Paths and names as UTF-8, whatever the system's code page.
  const std::vector<std::string> args = PWinUtf8Arguments(argc, argv);
  if (args.size() < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string& first = args[1];
  if (first == "--help" || first == "-h" || first == "help") {
    // "help COMMAND" is "COMMAND --help".
    if (first == "help" && args.size() > 2 && FindCommand(args[2].c_str()) != nullptr) {
      const ConnectorAppArguments help = {"--help"};
      return FindCommand(args[2].c_str())->run(help);
    }
    PrintUsage(stdout);
    return kExitDone;
  }
  const ConnectorAppCommand* chosen = FindCommand(first.c_str());
  if (chosen == nullptr) {
    std::fprintf(stderr, "%s: unknown command \"%s\"\n\n", kProgramName, first.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  const ConnectorAppArguments arguments(args.begin() + 2, args.end());
  bool helpAsked = false;
  for (const std::string& argument : arguments) {
    if (argument == "--")
      break;
    helpAsked = helpAsked || argument == "-h" || argument == "--help";
  }
  GStartFrameworkCore();
  int status = kExitFailed;
  try {
    if (helpAsked || DataFolderUsable(chosen->describe().name))
      status = chosen->run(arguments);
  } catch (const GException& error) {
    std::fprintf(stderr, "%s: %s\n", chosen->describe().name, GetExceptionText(error).ToUTF8().c_str());
  }
  GStopFrameworkCore();
  return status;
}
