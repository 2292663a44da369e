#pragma once
// String files: the ".lng" files of one folder that hold translated or extra
// string tables. The registry (text/GStringTables.h) asks for a language's
// files the first time the language is used; GStartStringFiles installs the
// loader that answers, and ConfigureStringFiles says where the files are and
// how their names are built.
//
// A file of the folder itself (not of its sub-folders) is read for language L
// when its extension, upper-cased, is "LNG", its base name is plain ASCII and,
// upper-cased, starts with the prefix, contains L (upper-cased), is at least
// as long as prefix + L + the digit count, and the digit-count characters
// after the prefix, read as a decimal number, lie between the lowest and the
// highest accepted number. The product uses the prefix "CSP" and no digits.
#include <cstdint>

#include "files/GPathName.h"
#include "text/GBuffer.h"
#include "text/GString.h"

struct GStringFileSettings {
  GPathName folder;  // empty: no string files
  GString prefix;
  int32_t lowest = 0;
  int32_t highest = 0;
  int32_t digitCount = 0;
};

// Sets all string-file settings together. Languages already searched are not
// searched again.
void ConfigureStringFiles(const GPathName& folder, const GString& prefix, int32_t lowest, int32_t highest,
                          int32_t digitCount);
const GStringFileSettings& GetStringFileSettings();

// Whether a file name (name and extension, no folder) qualifies for the
// language under the settings.
bool IsStringFileName(const GString& fileName, const GBuffer& language, const GStringFileSettings& settings);

// Reads every qualifying file of the configured folder for the language, in
// the order of their upper-cased names, so that a later file's texts replace
// an earlier one's. Returns the number of files read; 0 when the folder is
// empty, missing or unreadable. A file that cannot be opened is skipped.
int32_t LoadStringFiles(const GBuffer& language);

// Counted start and stop, called by the framework core: the first start
// installs LoadStringFiles as the registry's string-file loader, the last stop
// removes it.
void GStartStringFiles();
void GStopStringFiles();
