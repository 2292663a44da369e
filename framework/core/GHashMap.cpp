#include "framework/core/GHashMap.h"

namespace {

const uint32_t kCapacities[] = {7,     13,    23,    41,    67,     89,     127,    173,     263,     307,
                                389,   467,   587,   751,   937,    1091,   1367,   1709,    2131,    2663,
                                3329,  4177,  5471,  8219,  10949,  13691,  16433,  19181,   21911,   27407,
                                32887, 38371, 43853, 87701, 175433, 350843, 701653, 1403309, 2806597, 5613217};
constexpr uint64_t kMaxCapacity = 0x7FFFFFFFu;

}  // namespace

uint32_t GHashCapacityFor(uint64_t n) {
  uint64_t wanted = n > (UINT64_MAX / 4) ? UINT64_MAX : n * 4 / 3;
  for (uint32_t capacity : kCapacities)
    if (capacity > wanted) return capacity;
  uint64_t capacity = kCapacities[sizeof(kCapacities) / sizeof(kCapacities[0]) - 1];
  while (capacity <= wanted) {
    capacity *= 2;
    if (capacity > kMaxCapacity) GRaiseOutOfMemory();
  }
  return static_cast<uint32_t>(capacity);
}

uint32_t GHashGrownCapacity(uint32_t capacity) {
  const uint32_t last = kCapacities[sizeof(kCapacities) / sizeof(kCapacities[0]) - 1];
  if (capacity < last) return GHashCapacityFor(uint64_t{capacity} * 2);
  if (uint64_t{capacity} * 2 > kMaxCapacity) GRaiseOutOfMemory();
  return capacity * 2;
}
