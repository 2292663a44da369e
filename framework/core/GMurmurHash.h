#pragma once
// MurmurHash2, 32-bit (multiplier 0x5BD1E995, shift 24): the hash of the
// framework's hash map and of byte strings. The result is the same on every
// system: the key is read as little-endian 32-bit words.
#include <cstddef>
#include <cstdint>

uint32_t GMurmurHash2(const void* key, size_t length, uint32_t seed = 0);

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
