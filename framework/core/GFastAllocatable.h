#pragma once
// Base for small, frequently created objects: `new` and `delete` of a derived
// class take the memory from the block allocator. A class deleted through a
// base pointer needs a virtual destructor (as always), so that the size
// handed to GFreeBlock is that of the object's own class.
#include <cstddef>
#include <new>

#include "framework/core/GBlockAllocator.h"

class GFastAllocatable {
 public:
  static void* operator new(size_t size) { return GAllocBlock(size); }
  static void* operator new[](size_t size) { return GAllocBlock(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }

  static void operator delete(void* block, size_t size) noexcept { GFreeBlock(block, size); }
  static void operator delete[](void* block, size_t size) noexcept { GFreeBlock(block, size); }
  static void operator delete(void*, void*) noexcept {}
};
