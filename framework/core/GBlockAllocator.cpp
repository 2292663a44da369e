#include "framework/core/GBlockAllocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/core/GSignal.h"

#if defined(_WIN32)
#include "platform/PWin32Api.h"
#endif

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
// The sizes up to kListLimit, one class per multiple of 8: the pools first,
// then the size lists. A block's class is rounded / 8 - 1.
constexpr int kClassCount = kPoolCount + kListCount;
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

// A size list, with its last block and length so that a thread's cache can
// take it or give its own back whole.
struct SizeList {
  FreeBlock* head;
  FreeBlock* tail;  // while count > 0
  size_t count;
};

struct AllocatorState {
  SpinLock lock;
  Pool pools[kPoolCount];
  SizeList lists[kListCount];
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

// Out of line: the fast paths of allocating and freeing stay small without
// it (and without the others marked so below).
#if defined(__GNUC__)
#define GFW_NOINLINE __attribute__((noinline))
#else
#define GFW_NOINLINE
#endif

void MakeCacheSlot();

GFW_NOINLINE void CreateAllocator() {
  SpinLockHolder hold(g_creationLock);
  if (g_created.load(std::memory_order_relaxed)) return;
  TakeReserve();
  MakeCacheSlot();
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

inline void EnsureCreated() {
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

// Under the lock.
size_t TrimLocked(int32_t n) {
  size_t given = 0;
  int64_t blocks = 0;
  if (n == 0) return 0;
  for (int i = kListCount - 1; i >= 0; --i) {
    size_t size = kSmallLimit + 8 * static_cast<size_t>(i + 1);
    SizeList& list = g_state.lists[i];
    while (FreeBlock* b = list.head) {
      Unpoison(b, size);
      list.head = b->next;
      --list.count;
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

// Under the lock: puts a block of a small pool back into its chunk.
void PutSmallLocked(Pool& pool, Chunk* chunk, void* block, size_t rounded) {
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
}

// Under the lock: puts a block of 136..2048 bytes on its size list, or back
// to the system after the last stop.
void PutListedLocked(void* block, size_t rounded) {
  if (g_released.load(std::memory_order_relaxed)) {
    std::free(block);
    return;
  }
  // A cached block keeps its link addressable: the leak checker ignores
  // pointers in poisoned memory and would take the cached blocks behind
  // the first for leaks.
  Unpoison(block, sizeof(FreeBlock));
  FreeBlock* b = static_cast<FreeBlock*>(block);
  SizeList& list = g_state.lists[(rounded - kSmallLimit) / 8 - 1];
  b->next = list.head;
  if (rounded > kSmallLimit && list.head == nullptr) list.tail = b;  // only these are spliced
  list.head = b;
  ++list.count;
  Poison(static_cast<char*>(block) + sizeof(FreeBlock), rounded - sizeof(FreeBlock));
  ++g_state.cachedBlocks;
  g_state.cachedBytes += rounded;
}

// Under the lock: counts frees, and after more than ten million since the
// last full trim resets the count and trims everything.
void CountFreesLocked(uint32_t frees) {
  g_state.freeCount += frees;
  if (g_state.freeCount > kFullTrimAfter) {
    g_state.freeCount = 0;
    TrimLocked(-1);
  }
}

// Each thread keeps freed blocks of the sizes up to 2 KiB for itself (a
// thread cache): most allocations and frees then touch no lock and no atomic
// variable at all, which is what the lock exchange costs once a second
// thread has ever run. Blocks move between a cache and the shared pools and
// lists in batches, under the lock: a cache that runs empty takes several at
// once (in the order the shared pool gives them out, without a new chunk
// while any chunk has a free block), one that is full gives half back (a
// pool size) or, over its bytes, that size's whole list (the larger sizes).
// Memory freed by another thread than the one that allocated it simply goes
// into the freeing thread's cache. When a thread ends, its cache goes back
// to the shared pools and lists. The frees a thread counts are added to the
// shared count in batches too.
constexpr uint32_t kSmallCacheBound = 512;        // blocks of each pool size
constexpr uint32_t kSmallTakenAtOnce = kSmallCacheBound / 2;
// The blocks of 136..2048 bytes have no bound of their own size but one on
// the bytes of them all: with 240 sizes, a few blocks of each would be taken
// and given back all the time. A cache over it gives all of them back, each
// size's list spliced onto the shared one whole: the blocks themselves are
// not touched (with many of them, each one a likely cache miss).
constexpr size_t kListedCacheBytes = 512 * 1024;
constexpr uint32_t kFreesPerFold = 256;

struct CacheList {
  FreeBlock* head;  // linked like the shared lists, poisoned like them
  FreeBlock* tail;  // the last block while count > 0 (136..2048 bytes only)
  uint32_t count;
};

enum CacheState : uint32_t { kCacheUnused = 0, kCacheLive, kCacheGone };

struct ThreadCache {
  CacheList lists[kClassCount];
  size_t listedBytes;     // in the lists of 136..2048 bytes
  uint32_t pendingFrees;  // counted here, not yet in the shared count
  uint32_t foldAt;        // pendingFrees at which they are added
  CacheState state;
};

FreeBlock* PopCached(CacheList& list) {
  FreeBlock* b = list.head;
  Unpoison(b, sizeof(FreeBlock));
  list.head = b->next;
  --list.count;
  return b;
}

void PushCached(CacheList& list, void* block, size_t rounded) {
  Unpoison(block, sizeof(FreeBlock));
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = list.head;
  if (rounded > kSmallLimit && list.head == nullptr) list.tail = b;  // only these are spliced
  list.head = b;
  ++list.count;
  if (rounded <= kSmallLimit)
    Poison(block, rounded);
  else
    Poison(static_cast<char*>(block) + sizeof(FreeBlock), rounded - sizeof(FreeBlock));
}

size_t ClassSize(int index) { return static_cast<size_t>(index + 1) * 8; }

// Hands out the thread's most recently cached block of the class.
inline void* TakeCached(ThreadCache& cache, int index, size_t rounded, size_t size) {
  FreeBlock* b = PopCached(cache.lists[index]);
  if (rounded > kSmallLimit) cache.listedBytes -= rounded;
  HandOut(b, rounded, size);
  return b;
}

// Keeps a freed block in the thread's cache.
inline void KeepCached(ThreadCache& cache, int index, void* block, size_t rounded) {
  PushCached(cache.lists[index], block, rounded);
  if (rounded > kSmallLimit) cache.listedBytes += rounded;
}

// Under the lock: gives up to n blocks of a class back to the shared pool or
// list, the most recently cached first.
void ReturnCachedLocked(ThreadCache& cache, int index, uint32_t n) {
  CacheList& list = cache.lists[index];
  const size_t rounded = ClassSize(index);
  for (; n > 0 && list.head != nullptr; --n) {
    FreeBlock* b = PopCached(list);
    if (rounded <= kSmallLimit) {
      Chunk* chunk = ChunkOf(b);
      PutSmallLocked(*chunk->pool, chunk, b, rounded);
    } else {
      cache.listedBytes -= rounded;
      PutListedLocked(b, rounded);
    }
  }
}

// Under the lock: gives a cache's blocks of one size of 136..2048 bytes back,
// its list put in front of the shared list as it is.
void ReturnListedLocked(ThreadCache& cache, int index) {
  CacheList& list = cache.lists[index];
  if (list.count == 0) return;
  if (g_released.load(std::memory_order_relaxed)) {
    ReturnCachedLocked(cache, index, UINT32_MAX);
    return;
  }
  const size_t rounded = ClassSize(index);
  SizeList& shared = g_state.lists[index - kPoolCount];
  list.tail->next = shared.head;  // a cached block's link stays addressable
  if (shared.head == nullptr) shared.tail = list.tail;
  shared.head = list.head;
  shared.count += list.count;
  g_state.cachedBlocks += list.count;
  g_state.cachedBytes += list.count * rounded;
  cache.listedBytes -= list.count * rounded;
  list.head = nullptr;
  list.count = 0;
}

// When the shared count is next brought up to date: after kFreesPerFold
// frees, or at the free that makes it pass the full-trim limit as far as
// this thread can tell.
void SetFoldPointLocked(ThreadCache& cache) {
  const uint32_t left = g_state.freeCount < kFullTrimAfter + 1 ? kFullTrimAfter + 1 - g_state.freeCount : 0;
  cache.foldAt = left < kFreesPerFold ? left : kFreesPerFold;
}

// Under the lock: the whole cache back to the shared pools and lists, its
// count of frees into the shared count.
void ReturnCacheLocked(ThreadCache& cache) {
  for (int index = 0; index < kPoolCount; ++index) ReturnCachedLocked(cache, index, UINT32_MAX);
  for (int index = kPoolCount; index < kClassCount; ++index) ReturnListedLocked(cache, index);
  const uint32_t frees = cache.pendingFrees;
  cache.pendingFrees = 0;
  CountFreesLocked(frees);
  SetFoldPointLocked(cache);
}

void ReturnCache(ThreadCache& cache) {
  if (cache.state != kCacheLive) return;
  SpinLockHolder hold(g_state.lock);
  ReturnCacheLocked(cache);
}

#if defined(_WIN32)
// The cache lives on the heap, its address in a fiber-local slot whose
// callback gives it back when the thread ends: this toolchain frees a
// thread's thread-local variables before it runs their destructors, which
// would find the cache gone. Made with the allocator (and again after its
// last stop, which frees it).
std::atomic<DWORD> g_cacheSlot{FLS_OUT_OF_INDEXES};

void WINAPI ReturnCacheOfEndingThread(void* cache) {
  if (cache == nullptr) return;
  ReturnCache(*static_cast<ThreadCache*>(cache));
  std::free(cache);
}

void MakeCacheSlot() {
  if (g_cacheSlot.load(std::memory_order_acquire) == FLS_OUT_OF_INDEXES)
    g_cacheSlot.store(FlsAlloc(&ReturnCacheOfEndingThread), std::memory_order_release);
}

// Under the creation lock, after the calling thread's cache went back: the
// other threads' caches go back too (their callbacks run now; by the last
// stop no other thread allocates any more), and no callback is left behind
// in a library that may be unloaded next.
void FreeCacheSlot() {
  const DWORD slot = g_cacheSlot.exchange(FLS_OUT_OF_INDEXES);
  if (slot == FLS_OUT_OF_INDEXES) return;
  const DWORD lastError = GetLastError();
  if (void* cache = FlsGetValue(slot)) {
    FlsSetValue(slot, nullptr);
    std::free(cache);
  }
  FlsFree(slot);
  SetLastError(lastError);
}

// Reading the slot clears the thread's last error, which callers of the
// allocator may be about to read (an allocation between a failed call and
// GetLastError): it is kept as it was.
inline ThreadCache* LiveCache() {
  const DWORD slot = g_cacheSlot.load(std::memory_order_relaxed);
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  const DWORD lastError = GetLastError();
  void* cache = FlsGetValue(slot);
  SetLastError(lastError);
  return static_cast<ThreadCache*>(cache);
}

// The calling thread's cache, made on first use; null when none can be had.
ThreadCache* Cache() {
  if (ThreadCache* cache = LiveCache()) return cache;
  const DWORD slot = g_cacheSlot.load(std::memory_order_acquire);
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  auto* cache = static_cast<ThreadCache*>(std::calloc(1, sizeof(ThreadCache)));
  if (cache == nullptr) return nullptr;
  cache->state = kCacheLive;
  const DWORD lastError = GetLastError();
  const bool set = FlsSetValue(slot, cache) != 0;
  SetLastError(lastError);
  if (!set) {
    std::free(cache);
    return nullptr;
  }
  return cache;
}
#else
// Constant-initialised (all zero) and trivially destructible, so that every
// access is a plain thread-local one; the owner below gives it back.
thread_local ThreadCache t_cache;

// Gives the thread's cache back when the thread ends. Blocks freed on the
// thread after that (by later thread-local destructors, or at the process's
// exit on the main thread) go to the shared pools directly.
struct ThreadCacheOwner {
  ~ThreadCacheOwner() {
    ReturnCache(t_cache);
    t_cache.state = kCacheGone;
  }
};
thread_local ThreadCacheOwner t_cacheOwner;

void MakeCacheSlot() {}
void FreeCacheSlot() {}

inline ThreadCache* LiveCache() { return t_cache.state == kCacheLive ? &t_cache : nullptr; }

// The calling thread's cache, set up on first use; null once the thread is
// ending.
ThreadCache* Cache() {
  ThreadCache& cache = t_cache;
  if (cache.state == kCacheLive) return &cache;
  if (cache.state == kCacheGone) return nullptr;
  (void)&t_cacheOwner;  // constructed now: its destructor runs at the thread's end
  cache.state = kCacheLive;
  return &cache;
}
#endif

// Brings the shared count up to date with the thread's frees.
GFW_NOINLINE void FoldFrees(ThreadCache& cache) {
  SpinLockHolder hold(g_state.lock);
  if (g_state.freeCount + cache.pendingFrees > kFullTrimAfter) {
    // The full trim these frees bring takes this thread's cache along.
    ReturnCacheLocked(cache);
    return;
  }
  CountFreesLocked(cache.pendingFrees);
  cache.pendingFrees = 0;
  SetFoldPointLocked(cache);
}

inline void CountFree(ThreadCache* cache) {
  if (cache == nullptr) {
    SpinLockHolder hold(g_state.lock);
    CountFreesLocked(1);
    return;
  }
  if (++cache->pendingFrees >= cache->foldAt) FoldFrees(*cache);
}

// Under the lock: takes up to n blocks of a small pool as allocating them one
// by one would, without making a chunk; returns how many.
uint32_t TakeSmallLocked(Pool& pool, uint32_t blockSize, uint32_t n, void** blocks) {
  uint32_t taken = 0;
  while (taken < n) {
    Chunk* chunk = ChunkWithFreeBlock(pool);
    if (!chunk) break;
    blocks[taken++] = TakeFrom(chunk, pool, blockSize);
  }
  return taken;
}

// Hands out the first of the taken blocks of a small pool and caches the
// others, so that they are handed out in the order they were taken.
void* HandOutTaken(ThreadCache* cache, int index, void** blocks, uint32_t taken, size_t rounded, size_t size) {
  if (cache != nullptr) {
    CacheList& list = cache->lists[index];
    for (uint32_t i = taken; i-- > 1;) PushCached(list, blocks[i], rounded);
  }
  HandOut(blocks[0], rounded, size);
  return blocks[0];
}

void* AllocateSmall(ThreadCache* cache, int index, size_t rounded, size_t size) {
  const uint32_t blockSize = static_cast<uint32_t>(rounded);
  Pool& pool = g_state.pools[index];
  const uint32_t wanted = cache != nullptr ? kSmallTakenAtOnce : 1;
  void* blocks[kSmallTakenAtOnce];
  uint32_t taken;
  {
    SpinLockHolder hold(g_state.lock);
    taken = TakeSmallLocked(pool, blockSize, wanted, blocks);
  }
  if (taken == 0) {
    // The system allocation runs outside the lock: when it fails, the
    // out-of-memory handler trims this allocator.
    Chunk* chunk = NewChunk(pool, blockSize);
    SpinLockHolder hold(g_state.lock);
    chunk->next = pool.chain;
    pool.chain = chunk;
    ++pool.chunkCount;
    ++pool.chunksWithFreeBlocks;
    taken = TakeSmallLocked(pool, blockSize, wanted, blocks);
  }
  return HandOutTaken(cache, index, blocks, taken, rounded, size);
}

// The first block of a shared size list, or null; the caller holds the lock.
FreeBlock* PopSharedLocked(SizeList& shared, size_t rounded) {
  FreeBlock* b = shared.head;
  if (b == nullptr) return nullptr;
  Unpoison(b, sizeof(FreeBlock));
  shared.head = b->next;
  --shared.count;
  --g_state.cachedBlocks;
  g_state.cachedBytes -= rounded;
  return b;
}

// A thread's cache takes the whole shared list of the size at once while it
// fits into the cache's bytes (all but the first block untouched), else
// just the block it hands out.
void* AllocateListed(ThreadCache* cache, int index, size_t rounded, size_t size) {
  {
    SpinLockHolder hold(g_state.lock);
    SizeList& shared = g_state.lists[index - kPoolCount];
    if (cache != nullptr && shared.count > 1 &&
        cache->listedBytes + shared.count * rounded <= kListedCacheBytes) {
      FreeBlock* b = shared.head;
      Unpoison(b, sizeof(FreeBlock));
      CacheList& list = cache->lists[index];  // empty: nothing else calls this
      list.head = b->next;
      list.tail = shared.tail;
      list.count = static_cast<uint32_t>(shared.count - 1);
      cache->listedBytes += list.count * rounded;
      g_state.cachedBlocks -= shared.count;
      g_state.cachedBytes -= shared.count * rounded;
      shared.head = nullptr;
      shared.count = 0;
      HandOut(b, rounded, size);
      return b;
    }
    if (FreeBlock* b = PopSharedLocked(shared, rounded)) {
      HandOut(b, rounded, size);
      return b;
    }
  }
  return SystemAllocate(rounded);
}

}  // namespace

namespace {

// One block from the shared pools and lists.
inline void* AllocateShared(int index, size_t rounded, size_t size) {
  void* block = nullptr;
  {
    SpinLockHolder hold(g_state.lock);
    if (rounded <= kSmallLimit) {
      Pool& pool = g_state.pools[index];
      if (Chunk* chunk = ChunkWithFreeBlock(pool)) block = TakeFrom(chunk, pool, static_cast<uint32_t>(rounded));
    } else {
      block = PopSharedLocked(g_state.lists[index - kPoolCount], rounded);
    }
  }
  if (block == nullptr) {
    // A new chunk, or a new block from the system.
    return rounded <= kSmallLimit ? AllocateSmall(nullptr, index, rounded, size) : SystemAllocate(rounded);
  }
  HandOut(block, rounded, size);
  return block;
}

GFW_NOINLINE void* AllocateUncached(int index, size_t rounded, size_t size) {
  ThreadCache* cache = Cache();
  // A thread's first allocation finds none.
  if (cache != nullptr && cache->lists[index].head != nullptr) return TakeCached(*cache, index, rounded, size);
  return rounded <= kSmallLimit ? AllocateSmall(cache, index, rounded, size)
                                : AllocateListed(cache, index, rounded, size);
}

// A free that the thread's cache does not take as it is: the first of the
// thread, one after the last stop, or one into a full cache.
GFW_NOINLINE void FreeLarge(void* block) {
  std::free(block);
  CountFree(SingleThreaded() || g_released.load(std::memory_order_relaxed) ? nullptr : Cache());
}

// A free into the shared pools and lists.
inline void FreeShared(void* block, int index, size_t rounded) {
  {
    SpinLockHolder hold(g_state.lock);
    if (rounded <= kSmallLimit)
      PutSmallLocked(g_state.pools[index], ChunkOf(block), block, rounded);
    else
      PutListedLocked(block, rounded);
  }
  CountFree(nullptr);
}

GFW_NOINLINE void FreeUncached(void* block, int index, size_t rounded) {
  // After the last stop freed memory goes straight back.
  ThreadCache* cache = g_released.load(std::memory_order_relaxed) ? nullptr : Cache();
  if (cache == nullptr) {
    FreeShared(block, index, rounded);
    return;
  }
  if (rounded <= kSmallLimit) {
    if (cache->lists[index].count >= kSmallCacheBound) {
      SpinLockHolder hold(g_state.lock);
      ReturnCachedLocked(*cache, index, kSmallCacheBound / 2);
    }
  } else if (cache->listedBytes + rounded > kListedCacheBytes) {
    // Over the bytes: this size's blocks go back, and the block too when
    // that is not enough.
    bool kept;
    {
      SpinLockHolder hold(g_state.lock);
      ReturnListedLocked(*cache, index);
      kept = cache->listedBytes + rounded <= kListedCacheBytes;
      if (!kept) PutListedLocked(block, rounded);
    }
    if (!kept) {
      CountFree(cache);
      return;
    }
  }
  KeepCached(*cache, index, block, rounded);
  CountFree(cache);
}

}  // namespace

void* GAllocBlock(size_t size) {
  EnsureCreated();
  if (size > SIZE_MAX - 7) GRaiseOutOfMemory();
  const size_t rounded = size == 0 ? 8 : (size + 7) & ~static_cast<size_t>(7);
  if (rounded > kListLimit) return SystemAllocate(rounded);
  const int index = static_cast<int>(rounded / 8) - 1;
  // While the process has one thread the shared pools and lists are its
  // own, without a lock: a cache in front would only add to each call.
  if (SingleThreaded()) return AllocateShared(index, rounded, size);
  ThreadCache* cache = LiveCache();
  if (cache == nullptr || cache->lists[index].head == nullptr) return AllocateUncached(index, rounded, size);
  return TakeCached(*cache, index, rounded, size);
}

void GFreeBlock(void* block, size_t size) {
  if (!block) return;
  const size_t rounded = size == 0 ? 8 : (size + 7) & ~static_cast<size_t>(7);
  if (rounded > kListLimit) {
    FreeLarge(block);
    return;
  }
  const int index = static_cast<int>(rounded / 8) - 1;
  if (rounded <= kSmallLimit) {
    if (ChunkOf(block)->pool != &g_state.pools[index]) WrongBlock(block, size);
    CheckNotFreeAlready(block, size);
  } else {
    CheckNotFreeAlready(static_cast<char*>(block) + sizeof(FreeBlock), size);
  }
  if (SingleThreaded()) {
    FreeShared(block, index, rounded);
    return;
  }
  ThreadCache* cache = LiveCache();
  if (cache == nullptr || g_released.load(std::memory_order_relaxed) ||
      (rounded <= kSmallLimit ? cache->lists[index].count >= kSmallCacheBound
                              : cache->listedBytes + rounded > kListedCacheBytes)) {
    FreeUncached(block, index, rounded);
    return;
  }
  KeepCached(*cache, index, block, rounded);
  CountFree(cache);
}

void GReturnThreadBlockCache() {
  if (ThreadCache* cache = LiveCache()) ReturnCache(*cache);
}

size_t GTrimBlocks(int32_t n) {
  SpinLockHolder hold(g_state.lock);
  if (ThreadCache* cache = LiveCache()) ReturnCacheLocked(*cache);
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
    if (ThreadCache* cache = LiveCache()) ReturnCacheLocked(*cache);
    TrimLocked(-1);
  }
  FreeCacheSlot();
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
  // The calling thread's cache: its blocks count as free in their pools and
  // as cached in their size lists.
  static const ThreadCache kNoCache{};
  const ThreadCache& cache = LiveCache() != nullptr ? *LiveCache() : kNoCache;
  for (int index = 0; index < kClassCount; ++index) {
    const uint32_t count = cache.lists[index].count;
    stats.threadCachedBlocks += count;
    stats.threadCachedBytes += count * ClassSize(index);
    if (index < kPoolCount) {
      stats.poolFreeBlocks[index] += count;
    } else {
      stats.cachedBlocks += count;
      stats.cachedBytes += count * ClassSize(index);
    }
  }
  stats.freeCount += cache.pendingFrees;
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
  if (ThreadCache* cache = LiveCache()) {
    cache->pendingFrees = 0;
    SetFoldPointLocked(*cache);
  }
}
