#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "framework/startup/GFrameworkCore.h"
#include "tests/support/TestEnvironment.h"

namespace gfwtest {
void RemoveRunFolder();
}

namespace gfwfuzz {

void SetUp() {
  static const bool done = [] {
    gfwtest::RunFolder();
    std::atexit(gfwtest::RemoveRunFolder);
    GStartFrameworkCore();
    return true;
  }();
  (void)done;
}

const std::string& Folder() {
  SetUp();
  return gfwtest::RunFolder();
}

void Check(bool holds, const char* what) {
  if (holds)
    return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void Check(bool holds, const std::string& what) { Check(holds, what.c_str()); }

std::string Show(const GString& text) { return "\"" + text.ToUTF8() + "\""; }

uint8_t Input::Byte() {
  if (size_ == 0)
    return 0;
  const uint8_t byte = *data_;
  ++data_;
  --size_;
  return byte;
}

GBuffer Input::Bytes(size_t count) {
  if (count > size_)
    count = size_;
  GBuffer bytes(data_, static_cast<int32_t>(count));
  data_ += count;
  size_ -= count;
  return bytes;
}

GBuffer Input::Rest() { return Bytes(size_); }

}  // namespace gfwfuzz
