#pragma once
// Internal to the non-Windows platform layer: what the file calls report
// about a directory entry (attributes, times, shortcut or not), in one place
// for the attribute query, the directory listings and the shell.
#include <sys/stat.h>

#include <string>

#include "platform/PWin32Api.h"

// Whether a name ends in ".lnk" (without regard to case, as the shell sees it).
bool PWinIsShortcutName(const std::string& name);

// Whether a name is hidden: it starts with a dot and is not "." or "..".
bool PWinIsHiddenName(const std::string& name);

// Status of an entry as Windows sees it: a symbolic link named *.lnk is a
// shortcut file of its own (its own status, isShortcut true); any other
// symbolic link is followed. Returns 0 or the errno of the failure (a dangling
// link that is no shortcut is ENOENT).
int PWinStatEntry(const std::string& posix, struct stat& status, bool& isShortcut);

// Windows attributes of an entry with that status and last component.
DWORD PWinAttributesOf(const struct stat& status, const std::string& name, bool isShortcut);

// A FILETIME for a POSIX time.
FILETIME PWinFileTimeFromTimespec(const struct timespec& time);

// The creation time of the entry: its birth time where the file system keeps
// one, else its modification time. follow says whether a final symbolic link
// is followed.
FILETIME PWinCreationTimeOf(const std::string& posix, const struct stat& status, bool follow);
