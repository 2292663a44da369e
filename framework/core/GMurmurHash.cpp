#include "framework/core/GMurmurHash.h"

uint32_t GMurmurHash2(const void* key, size_t length, uint32_t seed) {
  const uint32_t m = 0x5BD1E995u;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  // The length enters the hash as a 32-bit value.
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  while (length >= 4) {
    uint32_t k = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
    data += 4;
    length -= 4;
  }
  switch (length) {
    case 3:
      h ^= uint32_t{data[2]} << 16;
      [[fallthrough]];
    case 2:
      h ^= uint32_t{data[1]} << 8;
      [[fallthrough]];
    case 1:
      h ^= data[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}
