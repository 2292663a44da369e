#pragma once
// Native paths and the paths that the C library and Qt open. The framework
// speaks native (Windows) paths everywhere; the few places that hand a path
// to Qt or to the C library turn it into the local form here. On Windows both
// forms are the same text. Elsewhere drive Z: is the POSIX root: Z:\home\x
// (or \\?\Z:\home\x) is /home/x, and /home/x is Z:\home\x.
#include <string>

#ifdef _WIN32

inline std::u16string PWinNativeToPosixPath(const std::u16string& native) { return native; }
inline std::u16string PWinPosixToNativePath(const std::u16string& posix) { return posix; }

#else

// The POSIX path for a native path, normalised as Windows normalises it
// (relative paths against the current folder). Empty for paths that name
// nothing on this system: other drives, network paths, invalid names.
std::u16string PWinNativeToPosixPath(const std::u16string& native);

// The Z: path for an absolute POSIX path; a relative path keeps its form with
// backslashes. No \\?\ prefix is added.
std::u16string PWinPosixToNativePath(const std::u16string& posix);

#endif
