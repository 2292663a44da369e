#pragma once
// Reading the files host-sim is given (plug-in library, documents, scripts,
// PDF presets) so that no input can hang it or exhaust memory: only a
// regular file is read, and only up to a size that fits its kind. A folder,
// a device such as /dev/zero, a FIFO or a socket is refused with a message
// that names the path and says what it is, before anything blocks on it.
#include <cstdint>
#include <string>

namespace hostsim {

// Sizes host-sim reads at most.
constexpr uint64_t kMaxPluginBytes = 512ull << 20;
constexpr uint64_t kMaxDocumentBytes = 64ull << 20;
constexpr uint64_t kMaxScriptBytes = 4ull << 20;
constexpr uint64_t kMaxPresetBytes = 4ull << 20;
// Longest command line host-sim reads from a script or standard input.
constexpr size_t kMaxCommandLineBytes = 64u << 10;

// "is a folder, not a file", "is a device, not a file", ... for a path that
// exists but is no regular file; empty for a regular file (or a missing
// path: the opening then says why).
std::string NotARegularFile(const std::string& path);

// The whole file, when it is a regular file of at most maxBytes; otherwise
// false with a message that starts with the path ("poster.svg: is a folder,
// not a file").
bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error);

// "64 MiB" for a size limit.
std::string SizeText(uint64_t bytes);

}  // namespace hostsim
