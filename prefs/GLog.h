#pragma once
// The framework's log: a text file in the debug folder that the log
// settings (prefs/GLogSettings.h) switch on, meant to go with a support
// request. Off by default; then GLog costs one check of a flag.
//
//   if (GIsLogging("ZipDE")) GLog("ZipDE", GString::Literal("opened ").Append(name));
//
// NEVER log secrets: no passwords (package passwords included), keys, tokens
// or the content of documents. The file sits in the temporary folder, is
// readable by whoever can read that folder and is sent to support as it is.
//
// The file is "<base name of the host's executable>.log" beside the settings
// file ("QuarvinDebug/Illustrator.log"), made with its folder when the first
// line is written, and appended to by every process that logs, one line per
// message:
//
//   2024-05-01 12:34:56.789Z 4242 IPCDE *** text
//
// the UTC time (left out when "LogTime" is off), the process id, the
// category, the prefix (" *** " unless "Prefix" says otherwise) and the text;
// further lines of a text start with the indent (" " unless "Indent" says
// otherwise). The file is in the platform encoding (the prefix and indent
// are kept in it); characters it lacks become "@". With "AlwaysUseNewFile"
// each process starts the file anew when it first writes to it. Writing the
// log never fails its caller: a line that cannot be written is dropped.
//
// Categories are ASCII names; the ending picks the global switch that turns
// them on: "...AS" LogAssert, "...DE" LogDetail, any other Log. Safe to call
// from any thread; lines from several threads and processes never mix.
#include "files/GPathName.h"
#include "text/GString.h"

class GLogSettings;

// Creates the log settings and reads the settings file (counted: only the
// first start and the last stop do work). Read errors of an existing
// settings file pass through; the settings then keep what was read before.
// Part of the framework core's start.
void GStartLogSettings();
// Closes the log file and destroys the settings.
void GStopLogSettings();

// The settings while started, else null. Used on the thread that starts and
// stops them.
const GLogSettings* GetLogSettings();

// The category is switched on for logging (false while not started).
bool GIsLogging(const char* category);
// Writes one message when the category is switched on.
void GLog(const char* category, const GString& text);

// The log file ("<debug folder>/<base name>.log").
GPathName GetLogFilePath();
