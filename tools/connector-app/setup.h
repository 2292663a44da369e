#pragma once
// The stand-in's setting-up commands. "add" sets a Connector up the way the
// Connector application does: the package with the project settings and
// the PDF settings file in a folder of its own below the settings cache
// folder, the application's folder below the cache folder named by its
// version, and the registry entry that points at both, written under the
// registry's lock file. "list" and "show" read the registry as the plug-in
// does; "remove" takes an entry out and deletes the files it made.
//
// Exit codes: 0 done, 2 bad arguments (usage), 1 anything else that failed
// (an unreadable PDF settings file, a name registered already, a name not
// found, a registry or package that cannot be written). "tidy" removes what
// an interrupted "add" left; "add" and "remove" do so after their work.
#include <string>

#include "files/GPathName.h"
#include "tools/connector-app/ConnectorApp.h"
#include "tools/connector-app/CommandLine.h"

class GPrefModule;

int RunAddCommand(const ConnectorAppArguments& arguments);
int RunListCommand(const ConnectorAppArguments& arguments);
int RunRemoveCommand(const ConnectorAppArguments& arguments);
int RunShowCommand(const ConnectorAppArguments& arguments);
int RunTidyCommand(const ConnectorAppArguments& arguments);
const CommandDescription& AddCommandDescription();
const CommandDescription& ListCommandDescription();
const CommandDescription& ShowCommandDescription();
const CommandDescription& RemoveCommandDescription();
const CommandDescription& TidyCommandDescription();

// Writes the Connector's package (password-protected, "Project/Project.prefs"
// from `settings` and "PrinterFiles/<file name>" with the PDF settings
// file's bytes). False with a message in `error` when it cannot. The package
// writer is built on Qt: a build without Qt has no package writer and always
// answers false, saying so (setup_package_qt.cpp, setup_package_none.cpp).
bool WriteSetupPackage(const GPathName& package, const GPrefModule& settings, const GPathName& pdfSettingsFile,
                       std::string& error);
