#pragma once
// What every fuzz target shares: the framework started once in a private run
// folder (APPDATA, TEMP and the named-object namespace of its own, removed at
// exit), a failed property reported and turned into a crash, and a reader
// that splits the fuzzer's bytes into small choices and the rest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/GBuffer.h"
#include "text/GString.h"

namespace gfwfuzz {

// Starts the framework core and the private surroundings, once.
void SetUp();

// The run's private folder (a POSIX path).
const std::string& Folder();

// A property that must hold: prints what failed and aborts, which the fuzzer
// and the replay driver report as a crash with this input.
void Check(bool holds, const char* what);
void Check(bool holds, const std::string& what);

// A UTF-8 view of a text for messages.
std::string Show(const GString& text);

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // One byte, 0 when none is left.
  uint8_t Byte();
  // Up to `count` bytes (fewer at the end).
  GBuffer Bytes(size_t count);
  // Everything not taken yet.
  GBuffer Rest();
  size_t Left() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace gfwfuzz
