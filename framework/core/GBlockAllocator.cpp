#include "framework/core/GBlockAllocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/core/GSignal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GFW_POISON_POOLED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define GFW_POISON_POOLED_BLOCKS 1
#endif
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define GFW_HAVE_SINGLE_THREADED 1
#endif
#endif

namespace {

constexpr size_t kChunkSize = 1048576;
// Each chunk's bookkeeping sits in the bytes before its 1 MiB area, and the
// area is aligned to 1 MiB, so the chunk of a pooled block is found by masking
// the block's address. The header's distance from the area varies with the
// area's address (16 colours of 64 bytes): headers at one fixed offset from
// 1 MiB boundaries would all compete for the same cache set.
constexpr size_t kChunkHeaderSpace = 64;
constexpr size_t kHeaderColours = 16;
constexpr size_t kChunkAllocation = 2 * kChunkSize + kHeaderColours * kChunkHeaderSpace;
constexpr size_t kSmallLimit = 128;
constexpr size_t kListLimit = 2048;
constexpr int kPoolCount = 16;
constexpr int kListCount = static_cast<int>((kListLimit - kSmallLimit) / 8);  // 136..2048
constexpr uint32_t kFullTrimAfter = 10000000;
constexpr size_t kReserveSize = 10485760;

// Pooled and cached blocks are never returned to the system while the process
// uses them, so the sanitizer cannot see faults inside them by itself: in a
// sanitizer build every block that is not handed out is poisoned.
void Poison(const void* p, size_t n) {
#ifdef GFW_POISON_POOLED_BLOCKS
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void Unpoison(const void* p, size_t n) {
#ifdef GFW_POISON_POOLED_BLOCKS
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// In a sanitizer build a block that is not handed out is poisoned from its
// first byte on, so freeing it again is seen here.
void CheckNotFreeAlready(const void* firstPoisoned, size_t size) {
#ifdef GFW_POISON_POOLED_BLOCKS
  if (__asan_address_is_poisoned(firstPoisoned)) {
    std::fprintf(stderr, "GFreeBlock: block at %p of %zu bytes is freed twice\n", firstPoisoned, size);
    std::abort();
  }
#else
  (void)firstPoisoned;
  (void)size;
#endif
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// The allocator's lock: every hold is a few dozen instructions (the full trim
// after ten million frees aside) and nothing that could call back into the
// allocator runs under it, so a test-and-set lock that yields after a short
// spin is enough, and an uncontended pass costs one atomic exchange.
class SpinLock {
 public:
  void Lock() {
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
    LockSlow();
  }
  void Unlock() { locked_.store(false, std::memory_order_release); }

 private:
  void LockSlow() {
    for (int spins = 0;; ++spins) {
      if (!locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire)) return;
      if (spins < 64)
        CpuRelax();
      else
        std::this_thread::yield();
    }
  }
  std::atomic<bool> locked_{false};
};

// Whether the process has never started a second thread, as the C library
// keeps it (it never turns true again). Then nobody else can be inside the
// allocator, and the lock's atomic exchange, most of the cost of a small
// allocation, is skipped: the C library's malloc and the C++ library's shared
// pointers do the same.
inline bool SingleThreaded() {
#ifdef GFW_HAVE_SINGLE_THREADED
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

class SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock& lock) : lock_(SingleThreaded() ? nullptr : &lock) {
    if (lock_) lock_->Lock();
  }
  ~SpinLockHolder() {
    if (lock_) lock_->Unlock();
  }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;

 private:
  SpinLock* lock_;
};

struct FreeBlock {
  FreeBlock* next;
};

struct Pool;

struct Chunk {
  Pool* pool;
  Chunk* next;
  void* raw;             // what the system allocation returned
  FreeBlock* freeChain;  // freed blocks, most recent first
  uint32_t freeBlocks;   // blocks not handed out (in the chain or never used)
  uint32_t blockCount;
  // Blocks from this index on have never been handed out. Taking them in
  // address order after the chain is exactly what threading all of them into
  // the chain up front would give, without touching the whole megabyte.
  uint32_t firstUnused;
  unsigned char* area;
};
static_assert(sizeof(Chunk) <= kChunkHeaderSpace, "chunk header too large");

struct Pool {
  Chunk* chain;
  Chunk* lastAllocated;
  Chunk* lastFreed;
  uint32_t chunkCount;
  // Chunks with at least one free block; when 0 the search for one is skipped.
  uint32_t chunksWithFreeBlocks;
};

struct AllocatorState {
  SpinLock lock;
  Pool pools[kPoolCount];
  FreeBlock* lists[kListCount];
  size_t cachedBlocks;
  size_t cachedBytes;
  uint32_t freeCount;
};

// Constant-initialised (all zero), never destroyed: usable from any static
// constructor or destructor of the process.
AllocatorState g_state;

std::atomic<bool> g_created{false};
// Set by GReleaseBlockAllocator until the allocator is made again: frees
// then give memory straight back instead of caching it.
std::atomic<bool> g_released{false};
SpinLock g_creationLock;
std::atomic<GSystemAllocator> g_systemAllocator{nullptr};
std::atomic<GOutOfMemoryRaiser> g_raiser{nullptr};
std::atomic<std::new_handler> g_previousHandler{nullptr};
std::atomic<void*> g_reserve{nullptr};
std::atomic<int32_t> g_budget{1};
thread_local int t_handlingOff = 0;

void* RawSystemAllocate(size_t size) {
  GSystemAllocator allocator = g_systemAllocator.load(std::memory_order_acquire);
  return allocator ? allocator(size) : std::malloc(size);
}

// A system allocation that, like operator new, calls the installed new
// handler while the allocation fails; without a handler it raises.
void* SystemAllocate(size_t size) {
  for (;;) {
    if (void* p = RawSystemAllocate(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) GRaiseOutOfMemory();
    handler();
  }
}

void TakeReserve() {
  if (g_reserve.load(std::memory_order_acquire)) return;
  // A reserve that cannot be had now is simply not held; the allocation that
  // needs memory is what matters.
  void* reserve = RawSystemAllocate(kReserveSize);
  void* expected = nullptr;
  if (reserve && !g_reserve.compare_exchange_strong(expected, reserve)) std::free(reserve);
}

void FreeReserve() {
  if (void* reserve = g_reserve.exchange(nullptr)) std::free(reserve);
}

void CreateAllocator() {
  SpinLockHolder hold(g_creationLock);
  if (g_created.load(std::memory_order_relaxed)) return;
  TakeReserve();
  std::new_handler previous = std::set_new_handler(&GOutOfMemoryHandler);
  if (previous != &GOutOfMemoryHandler) g_previousHandler.store(previous);
  g_released.store(false, std::memory_order_relaxed);
  g_created.store(true, std::memory_order_release);
}

// Under the lock: unlinks a chunk whose blocks are all free and gives it back.
void ReleaseChunk(Pool& pool, Chunk* chunk) {
  for (Chunk** link = &pool.chain; *link; link = &(*link)->next) {
    if (*link != chunk) continue;
    *link = chunk->next;
    --pool.chunkCount;
    --pool.chunksWithFreeBlocks;
    if (pool.lastAllocated == chunk) pool.lastAllocated = nullptr;
    if (pool.lastFreed == chunk) pool.lastFreed = nullptr;
    Unpoison(chunk->area, kChunkSize);
    std::free(chunk->raw);
    return;
  }
}

void EnsureCreated() {
  if (!g_created.load(std::memory_order_acquire)) CreateAllocator();
}

[[noreturn]] void WrongBlock(const void* block, size_t size) {
  std::fprintf(stderr, "GFreeBlock: block %p of %zu bytes does not belong to the block allocator's pool of that size\n",
               block, size);
  std::abort();
}

Chunk* HeaderOf(uintptr_t area) {
  size_t colour = (area / kChunkSize) % kHeaderColours;
  return reinterpret_cast<Chunk*>(area - kChunkHeaderSpace * (1 + colour));
}

Chunk* ChunkOf(const void* block) {
  return HeaderOf(reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(kChunkSize - 1));
}

void* TakeFrom(Chunk* chunk, Pool& pool, uint32_t blockSize) {
  void* block;
  if (FreeBlock* b = chunk->freeChain) {
    Unpoison(b, sizeof(FreeBlock));
    chunk->freeChain = b->next;
    block = b;
  } else {
    block = chunk->area + static_cast<size_t>(chunk->firstUnused) * blockSize;
    ++chunk->firstUnused;
  }
  if (--chunk->freeBlocks == 0) --pool.chunksWithFreeBlocks;
  pool.lastAllocated = chunk;
  return block;
}

// Under the lock: the chunk last used for allocating when it has a free block,
// else the first chunk in the chain that has one; null when none has.
Chunk* ChunkWithFreeBlock(Pool& pool) {
  Chunk* chunk = pool.lastAllocated;
  if (chunk && chunk->freeBlocks) return chunk;
  if (pool.chunksWithFreeBlocks == 0) return nullptr;
  for (chunk = pool.chain; chunk; chunk = chunk->next)
    if (chunk->freeBlocks) return chunk;
  return nullptr;
}

Chunk* NewChunk(Pool& pool, uint32_t blockSize) {
  void* raw = SystemAllocate(kChunkAllocation);
  uintptr_t area = (reinterpret_cast<uintptr_t>(raw) + kHeaderColours * kChunkHeaderSpace + kChunkSize - 1) &
                   ~static_cast<uintptr_t>(kChunkSize - 1);
  Chunk* chunk = HeaderOf(area);
  chunk->area = reinterpret_cast<unsigned char*>(area);
  chunk->pool = &pool;
  chunk->next = nullptr;
  chunk->raw = raw;
  chunk->freeChain = nullptr;
  chunk->blockCount = static_cast<uint32_t>(kChunkSize / blockSize);
  chunk->freeBlocks = chunk->blockCount;
  chunk->firstUnused = 0;
  Poison(chunk->area, kChunkSize);
  return chunk;
}

// Leaves exactly the asked-for bytes addressable in a sanitizer build (at
// least one, so that a live block is told from a free one).
void HandOut(void* block, size_t rounded, size_t size) {
  Poison(block, rounded);
  Unpoison(block, size ? size : 1);
}

void* AllocateSmall(size_t rounded, size_t size) {
  int index = static_cast<int>(rounded / 8) - 1;
  uint32_t blockSize = static_cast<uint32_t>(rounded);
  Pool& pool = g_state.pools[index];
  void* block;
  {
    SpinLockHolder hold(g_state.lock);
    Chunk* chunk = ChunkWithFreeBlock(pool);
    if (chunk) block = TakeFrom(chunk, pool, blockSize);
    else block = nullptr;
  }
  if (!block) {
    // The system allocation runs outside the lock: when it fails, the
    // out-of-memory handler trims this allocator.
    Chunk* chunk = NewChunk(pool, blockSize);
    SpinLockHolder hold(g_state.lock);
    chunk->next = pool.chain;
    pool.chain = chunk;
    ++pool.chunkCount;
    ++pool.chunksWithFreeBlocks;
    block = TakeFrom(chunk, pool, blockSize);
  }
  HandOut(block, rounded, size);
  return block;
}

// Under the lock.
size_t TrimLocked(int32_t n) {
  size_t given = 0;
  int64_t blocks = 0;
  if (n == 0) return 0;
  for (int i = kListCount - 1; i >= 0; --i) {
    size_t size = kSmallLimit + 8 * static_cast<size_t>(i + 1);
    while (FreeBlock* b = g_state.lists[i]) {
      Unpoison(b, size);
      g_state.lists[i] = b->next;
      --g_state.cachedBlocks;
      g_state.cachedBytes -= size;
      std::free(b);
      given += size;
      if (n > 0 && ++blocks >= n) return given;
    }
  }
  for (Pool& pool : g_state.pools) {
    Chunk** link = &pool.chain;
    while (Chunk* chunk = *link) {
      if (chunk->freeBlocks != chunk->blockCount) {
        link = &chunk->next;
        continue;
      }
      *link = chunk->next;
      --pool.chunkCount;
      --pool.chunksWithFreeBlocks;
      pool.lastAllocated = nullptr;
      pool.lastFreed = nullptr;
      Unpoison(chunk->area, kChunkSize);
      std::free(chunk->raw);
      given += kChunkSize;
    }
  }
  return given;
}

// Under the lock.
void CountFree() {
  if (++g_state.freeCount > kFullTrimAfter) {
    g_state.freeCount = 0;
    TrimLocked(-1);
  }
}

[[noreturn]] void DefaultRaiser() { throw std::bad_alloc(); }

// Keeps the budget for nested out-of-memory handling: taken on entry to the
// handler, given back however the handler is left.
class BudgetUse {
 public:
  BudgetUse() : remaining_(g_budget.fetch_sub(1) - 1) {}
  ~BudgetUse() { g_budget.fetch_add(1); }
  BudgetUse(const BudgetUse&) = delete;
  BudgetUse& operator=(const BudgetUse&) = delete;
  bool Exhausted() const { return remaining_ < 0; }

 private:
  int32_t remaining_;
};

}  // namespace

void* GAllocBlock(size_t size) {
  EnsureCreated();
  if (size > SIZE_MAX - 7) GRaiseOutOfMemory();
  size_t rounded = size == 0 ? 8 : (size + 7) & ~static_cast<size_t>(7);
  if (rounded <= kSmallLimit) return AllocateSmall(rounded, size);
  if (rounded <= kListLimit) {
    int index = static_cast<int>((rounded - kSmallLimit) / 8) - 1;
    FreeBlock* b;
    {
      SpinLockHolder hold(g_state.lock);
      b = g_state.lists[index];
      if (b) {
        Unpoison(b, sizeof(FreeBlock));
        g_state.lists[index] = b->next;
        --g_state.cachedBlocks;
        g_state.cachedBytes -= rounded;
      }
    }
    if (b) {
      HandOut(b, rounded, size);
      return b;
    }
  }
  return SystemAllocate(rounded);
}

void GFreeBlock(void* block, size_t size) {
  if (!block) return;
  size_t rounded = size == 0 ? 8 : (size + 7) & ~static_cast<size_t>(7);
  if (rounded <= kSmallLimit) {
    Pool& pool = g_state.pools[rounded / 8 - 1];
    Chunk* chunk = ChunkOf(block);
    SpinLockHolder hold(g_state.lock);
    if (chunk->pool != &pool) WrongBlock(block, size);
    CheckNotFreeAlready(block, size);
    pool.lastFreed = chunk;
    Unpoison(block, sizeof(FreeBlock));
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = chunk->freeChain;
    chunk->freeChain = b;
    Poison(block, rounded);
    if (chunk->freeBlocks++ == 0) ++pool.chunksWithFreeBlocks;
    // After the last stop nothing will trim again: the chunk goes with its
    // last block.
    if (g_released.load(std::memory_order_relaxed) && chunk->freeBlocks == chunk->blockCount)
      ReleaseChunk(pool, chunk);
    CountFree();
    return;
  }
  if (rounded <= kListLimit && !g_released.load(std::memory_order_relaxed)) {
    int index = static_cast<int>((rounded - kSmallLimit) / 8) - 1;
    SpinLockHolder hold(g_state.lock);
    // A cached block keeps its link addressable: the leak checker ignores
    // pointers in poisoned memory and would take the cached blocks behind
    // the first for leaks.
    CheckNotFreeAlready(static_cast<char*>(block) + sizeof(FreeBlock), size);
    Unpoison(block, sizeof(FreeBlock));
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = g_state.lists[index];
    g_state.lists[index] = b;
    Poison(static_cast<char*>(block) + sizeof(FreeBlock), rounded - sizeof(FreeBlock));
    ++g_state.cachedBlocks;
    g_state.cachedBytes += rounded;
    CountFree();
    return;
  }
  std::free(block);
  SpinLockHolder hold(g_state.lock);
  CountFree();
}

size_t GTrimBlocks(int32_t n) {
  SpinLockHolder hold(g_state.lock);
  return TrimLocked(n < 0 ? -1 : n);
}

GOutOfMemoryRaiser GSetOutOfMemoryRaiser(GOutOfMemoryRaiser raiser) { return g_raiser.exchange(raiser); }

void GRaiseOutOfMemory() {
  GOutOfMemoryRaiser raiser = g_raiser.load();
  if (raiser) raiser();
  DefaultRaiser();
}

void GOutOfMemoryHandler() {
  if (t_handlingOff > 0) GRaiseOutOfMemory();
  BudgetUse budget;
  if (budget.Exhausted()) GRaiseOutOfMemory();
  FreeReserve();
  Send(GetSignal<GEmptyMessage>(102), GEmptyMessage());
  GTrimBlocks(-1);
  std::new_handler previous = g_previousHandler.load();
  bool helped = false;
  if (previous) {
    try {
      previous();
      helped = true;
    } catch (const std::bad_alloc&) {
      // The previous handler could not help either.
    }
  }
  if (!helped) GRaiseOutOfMemory();
  TakeReserve();
}

void GReleaseBlockAllocator() {
  SpinLockHolder creation(g_creationLock);
  if (!g_created.load(std::memory_order_acquire)) return;
  // Only the handler this allocator installed is taken back; one that was
  // installed over it belongs to somebody else.
  if (std::get_new_handler() == &GOutOfMemoryHandler) std::set_new_handler(g_previousHandler.exchange(nullptr));
  FreeReserve();
  {
    SpinLockHolder hold(g_state.lock);
    g_released.store(true, std::memory_order_relaxed);
    TrimLocked(-1);
  }
  g_created.store(false, std::memory_order_release);
}

GOutOfMemoryHandlingOff::GOutOfMemoryHandlingOff() { ++t_handlingOff; }
GOutOfMemoryHandlingOff::~GOutOfMemoryHandlingOff() { --t_handlingOff; }

GBlockAllocatorStats GGetBlockAllocatorStats() {
  GBlockAllocatorStats stats{};
  SpinLockHolder hold(g_state.lock);
  stats.cachedBlocks = g_state.cachedBlocks;
  stats.cachedBytes = g_state.cachedBytes;
  for (int i = 0; i < kPoolCount; ++i) {
    const Pool& pool = g_state.pools[i];
    stats.poolChunks[i] = pool.chunkCount;
    stats.chunks += pool.chunkCount;
    for (Chunk* chunk = pool.chain; chunk; chunk = chunk->next) stats.poolFreeBlocks[i] += chunk->freeBlocks;
  }
  stats.freeCount = g_state.freeCount;
  stats.reserveHeld = g_reserve.load() != nullptr;
  stats.budget = g_budget.load();
  return stats;
}

GSystemAllocator GSetSystemAllocatorForTesting(GSystemAllocator allocator) {
  EnsureCreated();
  return g_systemAllocator.exchange(allocator);
}

std::new_handler GSetPreviousNewHandlerForTesting(std::new_handler handler) {
  EnsureCreated();
  return g_previousHandler.exchange(handler);
}

void GRestoreReserveForTesting() {
  EnsureCreated();
  TakeReserve();
}

void GSetBlockFreeCountForTesting(uint32_t count) {
  SpinLockHolder hold(g_state.lock);
  g_state.freeCount = count;
}
