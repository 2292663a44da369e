#pragma once
// Equality of two byte ranges of the same length, inline: hash-map lookups
// of short text keys (pref sections and keys) compare one key after the hash
// matched, and a call to memcmp costs more than the comparison itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gbytes_detail {

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace gbytes_detail

// Whether the `length` bytes at a and at b are the same. Up to 16 bytes: two
// loads from each side, the second ending at the last byte (they overlap
// when the length is not 8 or 16), and no byte outside the ranges read.
inline bool GBytesEqual(const void* a, const void* b, size_t length) {
  using namespace gbytes_detail;
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  if (length >= 8) {
    if (length > 16) return std::memcmp(x, y, length) == 0;
    return ((Load64(x) ^ Load64(y)) | (Load64(x + length - 8) ^ Load64(y + length - 8))) == 0;
  }
  if (length >= 4) return ((Load32(x) ^ Load32(y)) | (Load32(x + length - 4) ^ Load32(y + length - 4))) == 0;
  if (length == 0) return true;
  // 1..3 bytes: the first, the middle and the last.
  return x[0] == y[0] && x[length / 2] == y[length / 2] && x[length - 1] == y[length - 1];
}
