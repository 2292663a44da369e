// Writes the PiPL bytes to a file for the Windows resource script (the cross
// build runs it on the build machine): PiPLWriter <output file>.
#include <cstdio>

#include "host/PiPL.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(pipl::kBytes.data(), 1, pipl::kBytes.size(), file) == pipl::kBytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write the PiPL\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
