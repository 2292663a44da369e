#pragma once
// How the stand-in reads the path of a job: a native path, or a "file" URL
// as package jobs name them ("file:///C:/x?isinddpkg=true", also with the
// hand-off's backslashes). Apart from the listener so that the fuzz targets
// reach it.
#include <string>

#include "files/GPathName.h"

bool StartsWithIgnoringCase(const std::u16string& text, const char* prefix);

// Percent-decoding of UTF-8 text; a "%" without two hex digits stays.
GString PercentDecoded(const std::u16string& text);

// The path of a "file" URL (text starting with "file:"). False when the path
// part is not absolute; `package` tells whether the query has "isinddpkg" =
// "true".
bool ParseFileUrl(const std::u16string& url, GPathName& path, bool& package);

// Whether the last component of a job path can name the job's copy in the
// outbox: not empty, "." or ".." (a job path "C:\.." would otherwise copy
// the drive over the outbox's parent).
bool IsCopyName(const GString& name);
