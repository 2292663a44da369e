#include "tools/host-sim/FileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hostsim {
namespace {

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

std::string SizeText(uint64_t bytes) {
  if (bytes % (1ull << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1ull << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string NotARegularFile(const std::string& path) {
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

}  // namespace hostsim
