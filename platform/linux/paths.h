#pragma once
// Internal to the non-Windows platform layer: native (Windows) path text to
// POSIX paths and back, and the UTF-8 / UTF-16 conversions file names need.
// Every file call turns its path into a POSIX path here, so the rules for
// drives, prefixes, normalisation and length limits live in one place.
#include <string>

#include "platform/PWin32Api.h"

// What the path is for; decides the length limit and whether the last
// component may hold wildcards.
enum class PWinPathUse {
  kFile,             // below MAX_PATH units without the \\?\ prefix
  kCreateDirectory,  // below 248 units without the prefix (room for an 8.3 name)
  kFindPattern,      // as kFile, the last component may hold * and ?
  kAny,              // no limit (folders reported by the layer itself)
};

// The POSIX path for a native path, after Windows' normalisation (relative
// paths against the current folder, "." and "..", separators, trailing dots
// and spaces of the last component; none of that with the \\?\ prefix). A
// trailing separator is kept. Returns ERROR_SUCCESS or the Windows error the
// calls report for such a path: ERROR_PATH_NOT_FOUND (no such drive, empty
// path, too long), ERROR_BAD_NETPATH (network paths), ERROR_INVALID_NAME
// (characters Windows does not allow in names), ERROR_FILENAME_EXCED_RANGE (a
// folder path too long to create).
DWORD PWinPosixFromNative(LPCWSTR native, PWinPathUse use, std::string& posix);

// The native Z: path for an absolute POSIX path (a relative one keeps its
// form with backslashes). No prefix is added.
std::u16string PWinNativeFromPosix(const std::string& posix);

// UTF-8 of UTF-16 text; unpaired surrogates are kept (as three-byte forms), so
// that every Windows name has a POSIX name.
std::string PWinUtf8FromUtf16(const char16_t* text, size_t length);
inline std::string PWinUtf8FromUtf16(const std::u16string& text) { return PWinUtf8FromUtf16(text.data(), text.size()); }
// UTF-16 of UTF-8 text; the three-byte forms of surrogates come back as
// surrogates, invalid bytes as U+FFFD.
std::u16string PWinUtf16FromUtf8(const std::string& text);

// The last component of a POSIX path ("" for "/").
std::string PWinBaseName(const std::string& posix);
// The folder that holds a POSIX path ("/" for top-level entries).
std::string PWinParentPath(const std::string& posix);

// The error for a path that the system reported as missing (ENOENT or
// ENOTDIR): ERROR_FILE_NOT_FOUND when its folder exists, ERROR_PATH_NOT_FOUND
// when the folder is missing too.
DWORD PWinMissingPathError(const std::string& posix);

// The error for a path the system refused with ENOTDIR: ERROR_INVALID_NAME
// when a file is named with a trailing separator ("a.txt\"), else
// ERROR_PATH_NOT_FOUND (a file stands where a folder of the path should be).
DWORD PWinNotAFolderError(const std::string& posix);

// Copies text with its terminator into a caller's buffer under the size
// protocol of GetTempPath and GetCurrentDirectory: the length without the
// terminator when it fits, else the size needed with the terminator.
DWORD PWinCopyOutWithSizeProtocol(const std::u16string& text, LPWSTR buffer, DWORD bufferLength);
