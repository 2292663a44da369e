#pragma once
// "Strings from run": a developer switch that writes every string table the
// run knows back into ".lng" files, so that translators see exactly which
// texts a session used. It is armed by a pref file "QuarvinStringFiles.prefs"
// beside the host application's executable (special folder -5); without that
// file nothing happens. The product identity runs the dump when it is
// destroyed and sets the prefix of the dumped files' names.
//
// The dump goes to OutputFolder (group "General" of that pref file; when
// empty, the pref file's own folder, which is then written back) /
// "StringFiles" / "strings from run <product> UTC_<ddmmyyyy>_<hhmm>_<pid>".
// Each language's entries, ordered by encoding and identifier, give one file
// per run of equal encoding: <prefix>__StringFile_<language>_<n>.lng, n
// counting the files of the dump from 0, written in that encoding (Shift-JIS
// and entries without encoding as UTF-16 with byte order mark).
#include <cstdint>

#include "files/GPathName.h"
#include "text/GString.h"

class GEncoding;

// The prefix of dumped file names (the product code).
void SetDumpNamePrefix(const GString& prefix);
const GString& GetDumpNamePrefix();

// Runs the dump when the switch file exists. Never throws (it runs from a
// destructor): a failure ends the dump and is reported by the result, false.
// `targetFolder`, when given, receives the folder written to. Returns true
// when the switch file was found and every file was written.
bool DumpStringsFromRun(const GString& productName, GPathName* targetFolder = nullptr);

// The name a string table gives the encoding ("WinAnsiEncoding", ...; one of
// the names EncodingByName knows), or null for none of them.
const char* StringTableEncodingName(const GEncoding* encoding);

// The text as a quoted ".lng" piece: backslash, double quote and tab escaped,
// and every line end (CR, LF or CR LF) written as \n, except a tab or line
// end right before a mark that would combine with the escape's letter
// (GEscapeLetterCombines), which is written as it is (a line end as CR LF).
GString QuoteStringFileText(const GString& text);
