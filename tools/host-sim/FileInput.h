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

// The characters that end a folder name in a path ("/", and "\\" on Windows).
#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The path against the current folder when it is relative.
std::string AbsolutePath(const std::string& path);

// True when the path names a folder.
bool IsFolder(const std::string& path);

// False when nothing is at the path; readOnly tells whether it is a regular
// file that may not be written.
bool FileExists(const std::string& path, bool& readOnly);

// A new folder of this process's own under the system's temporary folder,
// its name starting with prefix; false with the reason.
bool MakePrivateFolder(const std::string& prefix, std::string& folder, std::string& error);

// Whether standard input is a terminal (a console on Windows).
bool InputIsTerminal();

// A file written whole beside its target and then put in its place, so that
// the target is never seen half-written. The file is removed unless it was
// put in place.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // A new empty file in target's folder; false with the reason.
  bool Create(const std::string& target, std::string& error);
  // The C library's descriptor of the open file (for QFile::open).
  int Descriptor() const { return fd_; }
  // For when nobody took the descriptor over.
  void CloseDescriptor();
  const std::string& Path() const { return path_; }
  // While the descriptor is still open (whoever took it over, QFile, has
  // not closed it yet): the permissions a new file gets and the data on the
  // disk.
  bool Finish(std::string& error);
  // Once the descriptor is closed: the file replaces target.
  bool PutInPlace(const std::string& target, std::string& error);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace hostsim
