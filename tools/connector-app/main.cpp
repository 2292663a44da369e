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

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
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

// Why the folder a variable names cannot hold the data ("APPDATA names
// /x, which does not exist"); empty when it is a folder, which is then in
// `named`.
std::string FolderProblem(const char* variable, const std::string& value, GPathName& named) {
  if (!PathFromArgument(value, named))
    return std::string(variable) + " is \"" + value + "\", which is no absolute folder path";
  const PathInfo info = InspectPath(named, true);
  if (info.kind == PathKind::kMissing)
    return std::string(variable) + " names " + value + ", which does not exist";
  if (info.kind != PathKind::kFolder)
    return std::string(variable) + " names " + value + ", which is " + KindText(info) + ", not a folder";
  return std::string();
}

// The data folder setting, as UTF-8; empty when it is not set.
std::string DataFolderSetting() {
#ifdef _WIN32
  const std::wstring name(kDataFolderVariable, kDataFolderVariable + std::strlen(kDataFolderVariable));
  const wchar_t* wide = _wgetenv(name.c_str());
  return wide != nullptr ? GString::FromUTF16(reinterpret_cast<const char16_t*>(wide)).ToUTF8() : std::string();
#else
  const char* value = std::getenv(kDataFolderVariable);
  return value != nullptr ? value : std::string();
#endif
}

// The commands keep their data below the roaming application data folder:
// the folder the data folder setting names, else the system's (on this
// system APPDATA when set). When it cannot be used, say what the setting or
// APPDATA names instead of the shell's bare error.
bool DataFolderUsable(const char* command) {
  const std::string setting = DataFolderSetting();
  if (!setting.empty()) {
    GPathName folder;
    const std::string why = FolderProblem(kDataFolderVariable, setting, folder);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: the application data folder cannot be used: %s\n", command, why.c_str());
      return false;
    }
    SetSpecialFolder(kSpecialFolderAppData, folder);
    SetSpecialFolder(kSpecialFolderUserAppData, folder);
    return true;
  }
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
      const std::string problem = FolderProblem("APPDATA", appData, named);
      if (!problem.empty())
        why = problem;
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
  // A root-relative path ("\x") lies below the root of the current
  // folder's volume, as Windows reads it.
  if (relative.HasRootSeparator() && !relative.HasVolume() && current.HasVolume()) {
    const std::u16string volume = current.GetPath().ToStdU16().substr(0, current.GetVolumeLength());
    return GPathName(GString::FromUTF16((volume + relative.GetPath().ToStdU16()).c_str()));
  }
  return GPathName(current, relative);
}

std::string NativeText(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return native.ToUTF8();
}

int main(int argc, char** argv) {
#ifdef _WIN32
  // The output is the same bytes on every system: UTF-8 text with LF line
  // ends (which the console takes too), and "show --raw" the registry's own
  // CR LF, not CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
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
