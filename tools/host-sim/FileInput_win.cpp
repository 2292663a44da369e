// Reading and writing host-sim's files on Windows. Paths are UTF-8 text and
// go to the system's wide-character functions.
#include "tools/host-sim/FileInput.h"
#include "tools/host-sim/WindowsText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace hostsim {
namespace {

// A name no one else picks: eight random hex digits.
std::wstring RandomSuffix() {
  // A clash is still possible, so both callers create their file or folder exclusively and try
  // another suffix when the name is taken.
  static std::random_device device;
  wchar_t text[16];
  swprintf(text, 16, L"%08x", static_cast<unsigned>(device()));
  return text;
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
  // A path whose attributes cannot be read gives an empty text, as a regular file does; the open
  // that follows then reports the reason.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return std::string();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return "is a folder, not a file";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
    return "is a device, not a file";
  return std::string();
}

bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error) {
  bytes.clear();
  // Folders are caught before the open because CreateFileW, called without backup semantics,
  // refuses them with a plain access error that would not say what the path is.
  const std::string what = NotARegularFile(path);
  if (!what.empty()) {
    error = path + ": " + what;
    return false;
  }
  // Sharing all three kinds of access lets the file be read while another program has it open for
  // writing, and does not stop others from renaming or deleting it meanwhile.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": " + ErrorText(GetLastError());
    return false;
  }
  // The handle's own kind decides: a name such as NUL or a pipe opens
  // without being a file on a disk.
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    error = path + ": " + (type == FILE_TYPE_PIPE ? "is a FIFO (named pipe), not a file" : "is a device, not a file");
    CloseHandle(file);
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    error = path + ": " + ErrorText(GetLastError());
    CloseHandle(file);
    return false;
  }
  if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    error = path + ": is larger than " + SizeText(maxBytes) + " (" + std::to_string(size.QuadPart) + " bytes)";
    CloseHandle(file);
    return false;
  }
  // The size may change while reading: never take more than the bound.
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      error = path + ": " + ErrorText(GetLastError());
      CloseHandle(file);
      bytes.clear();
      return false;
    }
    // A successful read of zero bytes is the end of the file.
    if (got == 0)
      break;
    if (bytes.size() + got > maxBytes) {
      error = path + ": is larger than " + SizeText(maxBytes);
      CloseHandle(file);
      bytes.clear();
      return false;
    }
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  return true;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty())
    return path;
  // The first call, with no buffer, returns the length including the closing null; the second
  // returns it without. For "C:\a" that is 5 and then 4, so a result that is not below length
  // means the path no longer fitted, and the given path is returned instead.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0)
    return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  if (written == 0 || written >= length)
    return path;
  // Cuts off the closing null, which would otherwise become part of the text.
  full.resize(written);
  return Utf8(full);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path, bool& readOnly) {
  readOnly = false;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return false;
  // On a folder the read-only attribute does not prevent writing, so it counts for files alone.
  readOnly = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool MakePrivateFolder(const std::string& prefix, std::string& folder, std::string& error) {
  wchar_t temp[MAX_PATH + 1];
  // On success the length leaves out the closing null; a value above MAX_PATH is the size a larger
  // buffer would need, and temp is then not filled. The path ends in a backslash, so the name is
  // appended directly.
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    error = "the temporary folder is unknown";
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = std::wstring(temp, length) + Wide(prefix) + RandomSuffix();
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      folder = Utf8(name);
      return true;
    }
    // Only a name already taken is worth another try; any other failure, such as a missing folder,
    // would repeat itself a hundred times.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      error = Utf8(name) + ": " + ErrorText(GetLastError());
      return false;
    }
  }
  error = "no free folder name in " + Utf8(std::wstring(temp, length));
  return false;
}

bool InputIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode fails for a handle that is no console, so redirected or piped input gives
  // false.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

ReplacementFile::~ReplacementFile() {
  // The descriptor belongs to whoever took it over (QFile closes it).
  if (!path_.empty())
    DeleteFileW(Wide(path_).c_str());
}

bool ReplacementFile::Create(const std::string& target, std::string& error) {
  // Both separators count, so "out/a.pdf" and "out\a.pdf" each get their temporary file inside
  // "out". A bare name leaves the folder empty and the file goes to the current folder.
  const size_t slash = target.find_last_of(kPathSeparators);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = Wide(folder + "." + base + ".") + RandomSuffix();
    // _O_EXCL makes the open fail on an existing file instead of reusing it, which the retry
    // depends on. _O_BINARY stops line feeds from being expanded, which would corrupt a PDF, and
    // _O_NOINHERIT keeps child processes from holding the file open and blocking the later move.
    const int fd = _wopen(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      fd_ = fd;
      path_ = Utf8(name);
      return true;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = "no free name for a temporary file";
  return false;
}

void ReplacementFile::CloseDescriptor() {
  if (fd_ >= 0)
    _close(fd_);
  // Resetting the descriptor makes a second call do nothing.
  fd_ = -1;
}

// _commit forces the written data to the disk and needs the descriptor still open, so this comes
// before the close and before PutInPlace.
bool ReplacementFile::Finish(std::string& error) {
  // The new file has the folder's inherited permissions already.
  if (_commit(fd_) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ReplacementFile::PutInPlace(const std::string& target, std::string& error) {
  // Replaces an existing target and returns only once the move has reached the disk. Copying
  // between volumes is not allowed by these flags; Create's choice of the target's own folder
  // means it is not needed.
  if (!MoveFileExW(Wide(path_).c_str(), Wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ErrorText(GetLastError());
    return false;
  }
  // From here the destructor has nothing to delete; after a failed move path_ stays set and the
  // temporary file is removed.
  path_.clear();
  return true;
}

}  // namespace hostsim
