#pragma once
// The framework's process-wide block allocator. Strings, lists and tables take
// their memory from here; freed blocks are kept for reuse:
//   - 1..128 bytes: 16 pools (8, 16, ..., 128 bytes) cut from 1 MiB chunks;
//   - 129..2048 bytes: one list of cached blocks per size (136, 144, ..., 2048);
//   - above 2048 bytes: straight from and back to the system.
// Sizes are rounded up to a multiple of 8 and the caller passes the same size
// to GAllocBlock and GFreeBlock. Every operation is thread-safe.
//
// Each thread keeps a bounded cache of freed blocks up to 2048 bytes (up to
// 512 of each pool size, and up to 512 KiB of the larger sizes), so that most
// allocations and frees take no lock. Blocks move between a
// thread's cache and the shared pools and lists in batches; a block may be
// freed on any thread; a thread's cache goes back to the shared pools and
// lists when the thread ends. A thread also counts its frees and adds them
// to the shared count of frees in batches of up to 256 (at once when they
// would pass the full-trim limit as far as it can tell).
//
// The allocator is created on first use: it then allocates a 10 MiB reserve and
// installs the library's out-of-memory handler (std::set_new_handler),
// remembering the previous one. When a system allocation fails the handler
// frees the reserve, sends the empty-message signal 102 so that receivers can
// give memory back, trims every cache, asks the previous handler and, when
// that one returns normally, takes a new reserve and lets the allocation be
// retried. Otherwise it raises the out-of-memory exception through the raiser
// (GSetOutOfMemoryRaiser; errors/ registers the one that throws
// GMemoryException, the default throws std::bad_alloc).
#include <cstddef>
#include <cstdint>
#include <new>

// A block of at least `size` bytes (8-byte aligned; 16-byte aligned when the
// rounded size is a multiple of 16). Never null: raises out of memory instead.
[[nodiscard]] void* GAllocBlock(size_t size);
// Gives back a block of GAllocBlock(size); null is ignored. A block of 1..128
// bytes freed with the size of another pool is reported on stderr and the
// process is aborted: the caches would be corrupted otherwise.
void GFreeBlock(void* block, size_t size);
// Gives back up to n cached blocks of the size lists, largest sizes first, and
// then, when the size lists ran empty before n blocks were given back, every
// chunk of the small pools whose blocks are all free. n = -1 (or any negative
// n) gives back everything. The calling thread's cache goes back to the
// shared pools and lists first (other threads keep theirs). Returns the
// number of bytes given back to the system.
size_t GTrimBlocks(int32_t n);
// Gives the calling thread's cache back to the shared pools and lists, as
// its end would: for a thread that stops allocating for a long time.
void GReturnThreadBlockCache();

// The end of the allocator's service, for the framework core's last stop
// (in a plug-in, the library may be unloaded after it): restores the
// new-handler that was installed before the allocator's (when the
// allocator's is still the installed one), frees the reserve and gives
// every cached block and every chunk whose blocks are all free back to the
// system. Blocks still in use stay valid; from now on freeing one gives its
// memory back at once (a chunk with its last block). The next allocation
// makes the allocator again, reserve and handler included. Nothing when the
// allocator was not made.
void GReleaseBlockAllocator();

// The out-of-memory exception's raiser. It must not return; the allocator
// throws std::bad_alloc when it does. A null raiser restores the default.
// Returns the previous raiser.
using GOutOfMemoryRaiser = void (*)();
GOutOfMemoryRaiser GSetOutOfMemoryRaiser(GOutOfMemoryRaiser raiser);
// Raises the out-of-memory exception through the current raiser.
[[noreturn]] void GRaiseOutOfMemory();

// The library's out-of-memory handler (the std::new_handler it installs).
void GOutOfMemoryHandler();

// While an instance lives, a failing allocation on this thread does not run
// the out-of-memory handling (reserve, signal 102, trimming, previous handler)
// but raises the out-of-memory exception at once. For code that must not
// recurse into the handling, such as taking an exception's context.
class GOutOfMemoryHandlingOff {
 public:
  GOutOfMemoryHandlingOff();
  ~GOutOfMemoryHandlingOff();
  GOutOfMemoryHandlingOff(const GOutOfMemoryHandlingOff&) = delete;
  GOutOfMemoryHandlingOff& operator=(const GOutOfMemoryHandlingOff&) = delete;
};

// Figures for tests and diagnostics, of the shared pools and lists and of
// the calling thread's cache (other threads' caches are not seen).
struct GBlockAllocatorStats {
  size_t cachedBlocks;       // blocks waiting in the size lists (136..2048 bytes)
  size_t cachedBytes;        // their bytes
  uint32_t chunks;           // chunks of all small pools
  uint32_t poolChunks[16];   // chunks of the pool of (i + 1) * 8 bytes
  size_t poolFreeBlocks[16]; // free blocks in those chunks
  uint32_t freeCount;        // frees since the last full trim (the calling thread's own included)
  bool reserveHeld;          // the 10 MiB reserve is allocated
  int32_t budget;            // out-of-memory handling budget (1 when idle)
  // The calling thread's cache; its blocks are counted above too, as free
  // blocks of their pools and as cached blocks of their size lists.
  size_t threadCachedBlocks;
  size_t threadCachedBytes;
};
GBlockAllocatorStats GGetBlockAllocatorStats();

// Test hooks. The system allocation function (default std::malloc) is used for
// every block the allocator takes from the system, the reserve included; it
// returns null when it fails and its memory must be releasable with std::free.
// Each setter returns the previous value; null restores the default.
using GSystemAllocator = void* (*)(size_t);
GSystemAllocator GSetSystemAllocatorForTesting(GSystemAllocator allocator);
// The handler the out-of-memory handler treats as the previously installed one.
std::new_handler GSetPreviousNewHandlerForTesting(std::new_handler handler);
// Takes the reserve again when it was freed.
void GRestoreReserveForTesting();
// Sets the number of frees counted since the last full trim.
void GSetBlockFreeCountForTesting(uint32_t count);
