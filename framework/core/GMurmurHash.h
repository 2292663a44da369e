#pragma once
// MurmurHash2, 32-bit (multiplier 0x5BD1E995, shift 24): the hash of the
// framework's hash map and of byte strings. The result is the same on every
// system: the key is read as little-endian 32-bit words.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gmurmur_detail {

inline uint32_t Load32(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t k;
  std::memcpy(&k, p, 4);  // one load
  return k;
#else
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
#endif
}

}  // namespace gmurmur_detail

// Inline: hash-map lookups of short keys spend much of their time here.
inline uint32_t GMurmurHash2(const void* key, size_t length, uint32_t seed = 0) {
  using gmurmur_detail::Load32;
  const uint32_t m = 0x5BD1E995u;
  const unsigned char* data = static_cast<const unsigned char*>(key);
  // The length enters the hash as a 32-bit value.
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  if (length >= 4) {
    const unsigned char* const end = data + (length & ~size_t{3});
    do {
      uint32_t k = Load32(data);
      k *= m;
      k ^= k >> 24;
      k *= m;
      h *= m;
      h ^= k;
      data += 4;
    } while (data != end);
    // The 1..3 bytes after the last whole word are the top bytes of the
    // key's last four: one load instead of one for each.
    if (const size_t rest = length & 3) {
      h ^= Load32(data + rest - 4) >> (32 - 8 * rest);
      h *= m;
    }
  } else {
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
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// GMurmurHash2 of the 4 bytes of value in little-endian order, inline for the
// integer keys of hash maps.
inline uint32_t GMurmurHash2Of32(uint32_t value, uint32_t seed = 0) {
  const uint32_t m = 0x5BD1E995u;
  uint32_t h = seed ^ 4u;
  uint32_t k = value * m;
  k ^= k >> 24;
  k *= m;
  h *= m;
  h ^= k;
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}
