// What host-sim's file input says the same way on every system; the system's
// own part is in FileInput_posix.cpp and FileInput_win.cpp.
#include "tools/host-sim/FileInput.h"

namespace hostsim {

std::string SizeText(uint64_t bytes) {
  if (bytes % (1ull << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1ull << 10) == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace hostsim
