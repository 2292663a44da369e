/*
 * Reads input files within a size bound and writes output through a temporary file, using POSIX
 * calls. Reading opens the path first and then judges the open descriptor, so the file checked is
 * the file read. Writing runs in a fixed order: Create makes a hidden file beside the target,
 * Finish sets its mode and flushes it while the descriptor is open, and PutInPlace renames it over
 * the target. A non-empty path_ means that the temporary file is still to be removed.
 */
#include "tools/host-sim/FileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostsim {
namespace {

// An empty result means a regular file; both callers rely on that.
std::string WhatItIs(mode_t mode) {
  if (S_ISREG(mode))
    return std::string();
  if (S_ISDIR(mode))
    return "is a folder, not a file";
  if (S_ISFIFO(mode))
    return "is a FIFO (named pipe), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "is a device, not a file";
  if (S_ISSOCK(mode))
    return "is a socket, not a file";
  return "is not a regular file";
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a folder is reported as a folder.
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return std::string();
  return WhatItIs(status.st_mode);
}

bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error) {
  bytes.clear();
  // Non-blocking, so that a FIFO that appears between a check and the open
  // cannot stall here; the descriptor's own status decides.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  const std::string what = WhatItIs(status.st_mode);
  if (!what.empty()) {
    error = path + ": " + what;
    close(fd);
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > maxBytes) {
    error = path + ": is larger than " + SizeText(maxBytes) + " (" + std::to_string(status.st_size) + " bytes)";
    close(fd);
    return false;
  }
  // The size may change while reading: never take more than the bound.
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // A signal can interrupt read before any data arrives; that is no failure, so the read is
    // repeated.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      bytes.clear();
      return false;
    }
    if (got == 0)
      break;
    if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
      error = path + ": is larger than " + SizeText(maxBytes);
      close(fd);
      bytes.clear();
      return false;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/')
    return path;
  // With a null buffer getcwd allocates the text itself, hence the free below.
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr)
    return path;
  std::string absolute = std::string(cwd) + "/" + path;
  std::free(cwd);
  return absolute;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileExists(const std::string& path, bool& readOnly) {
  struct stat status;
  readOnly = false;
  if (stat(path.c_str(), &status) != 0)
    return false;
  // Judged by the owner's write bit alone: mode 0444 is read-only, 0644 is not, and a folder never
  // is.
  readOnly = S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
  return true;
}

bool MakePrivateFolder(const std::string& prefix, std::string& folder, std::string& error) {
  const char* temp = std::getenv("TMPDIR");
  folder = std::string(temp != nullptr && *temp ? temp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so folder then holds the real name.
  if (mkdtemp(&folder[0]) == nullptr) {
    error = folder + ": " + std::strerror(errno);
    folder.clear();
    return false;
  }
  return true;
}

bool InputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

ReplacementFile::~ReplacementFile() {
  if (!path_.empty())
    unlink(path_.c_str());
}

bool ReplacementFile::Create(const std::string& target, std::string& error) {
  // Without a slash, npos + 1 wraps to 0, so the folder part is empty: "out.pdf" becomes
  // ".out.pdf.XXXXXX". Staying in the target's folder keeps both names on one file system, which
  // rename needs.
  const size_t slash = target.rfind('/');
  std::string name = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  fd_ = mkstemp(&name[0]);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  path_ = name;
  return true;
}

void ReplacementFile::CloseDescriptor() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

bool ReplacementFile::Finish(std::string& error) {
  // mkstemp makes the file private; the PDF gets what any new file gets.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // file gets 0644.
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0 || fsync(fd_) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ReplacementFile::PutInPlace(const std::string& target, std::string& error) {
  if (rename(path_.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // The temporary name no longer exists; clearing it keeps the destructor from unlinking whatever
  // might take that name later. After a failed rename it stays set and the file is removed.
  path_.clear();
  return true;
}

}  // namespace hostsim
