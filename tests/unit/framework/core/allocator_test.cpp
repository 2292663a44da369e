#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "framework/core/GBlockAllocator.h"
#include "framework/core/GFastAllocatable.h"
#include "framework/core/GSignal.h"
#include "platform/PWin32Api.h"

namespace {

constexpr uintptr_t kChunkMask = ~static_cast<uintptr_t>(1048576 - 1);

uintptr_t ChunkBase(const void* p) { return reinterpret_cast<uintptr_t>(p) & kChunkMask; }

struct AllocatorTest : testing::Test {
  void SetUp() override { GTrimBlocks(-1); }
  void TearDown() override { GTrimBlocks(-1); }
};

TEST_F(AllocatorTest, SizesShareTheirRoundedPoolOrList) {
  struct Row {
    const char* name;
    size_t first;   // freed first
    size_t second;  // then allocated: must reuse the block
  };
  const Row rows[] = {
      {"1 and 8 bytes: the 8-byte pool", 1, 8},     {"0 and 8 bytes: the 8-byte pool", 0, 8},
      {"9 and 16 bytes: the 16-byte pool", 9, 16},  {"121 and 128 bytes: the 128-byte pool", 121, 128},
      {"129 and 136 bytes: the 136 list", 129, 136}, {"2041 and 2048 bytes: the 2048 list", 2041, 2048},
  };
  for (const Row& row : rows) {
    void* block = GAllocBlock(row.first);
    GFreeBlock(block, row.first);
    void* again = GAllocBlock(row.second);
    EXPECT_EQ(block, again) << row.name;
    GFreeBlock(again, row.second);
  }
}

TEST_F(AllocatorTest, MidSizedBlocksAreCachedPerRoundedSize) {
  GBlockAllocatorStats before = GGetBlockAllocatorStats();
  void* block = GAllocBlock(129);
  std::memset(block, 0xAB, 129);
  GFreeBlock(block, 129);
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(before.cachedBlocks + 1, after.cachedBlocks);
  EXPECT_EQ(before.cachedBytes + 136, after.cachedBytes);
  // Another size does not take it.
  void* other = GAllocBlock(144);
  EXPECT_NE(block, other);
  GFreeBlock(other, 144);
}

TEST_F(AllocatorTest, LargeBlocksGoBackToTheSystemAtOnce) {
  GBlockAllocatorStats before = GGetBlockAllocatorStats();
  void* block = GAllocBlock(3000);
  std::memset(block, 1, 3000);
  GFreeBlock(block, 3000);
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(before.cachedBlocks, after.cachedBlocks);
  EXPECT_EQ(before.cachedBytes, after.cachedBytes);
  EXPECT_EQ(before.freeCount + 1, after.freeCount);  // still counted
}

TEST_F(AllocatorTest, BlocksAreAlignedForTheirSize) {
  for (size_t size : {1, 8, 16, 24, 32, 48, 64, 100, 128, 136, 144, 2048, 4096}) {
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(GAllocBlock(size));
    size_t rounded = (size + 7) / 8 * 8;
    size_t alignment = rounded % 16 == 0 ? 16 : 8;
    for (void* p : blocks) EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << "size " << size;
    for (void* p : blocks) GFreeBlock(p, size);
  }
}

TEST_F(AllocatorTest, TrimGivesBackCachedBlocksThenFullyFreeChunks) {
  // Ten cached blocks of the size lists, and a new chunk of the 120-byte pool
  // that becomes fully free (taken blocks until one came from a new chunk).
  size_t sizes[] = {136, 200, 256, 512, 800, 1024, 1504, 2000, 2048, 136};
  std::vector<void*> blocks;
  for (size_t s : sizes) blocks.push_back(GAllocBlock(s));
  const int pool = 14;
  uint32_t chunksBefore = GGetBlockAllocatorStats().poolChunks[pool];
  std::vector<void*> small;
  while (GGetBlockAllocatorStats().poolChunks[pool] == chunksBefore) small.push_back(GAllocBlock(120));
  uint32_t chunksWithNew = GGetBlockAllocatorStats().poolChunks[pool];
  for (void* p : small) GFreeBlock(p, 120);
  size_t cachedBytes = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    GFreeBlock(blocks[i], sizes[i]);
    cachedBytes += sizes[i];
  }
  GBlockAllocatorStats before = GGetBlockAllocatorStats();
  ASSERT_EQ(10u, before.cachedBlocks);
  ASSERT_EQ(cachedBytes, before.cachedBytes);

  size_t given = GTrimBlocks(1000);
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(0u, after.cachedBlocks);
  EXPECT_EQ(0u, after.cachedBytes);
  EXPECT_EQ(cachedBytes + size_t{before.chunks - after.chunks} * 1048576, given);
  EXPECT_LT(after.poolChunks[pool], chunksWithNew) << "the fully free chunk went back";
}

TEST_F(AllocatorTest, TrimStopsAfterNBlocksLargestFirst) {
  size_t sizes[] = {136, 512, 2048, 1024, 160};
  std::vector<void*> blocks;
  for (size_t s : sizes) blocks.push_back(GAllocBlock(s));
  void* small = GAllocBlock(64);
  GFreeBlock(small, 64);
  for (size_t i = 0; i < blocks.size(); ++i) GFreeBlock(blocks[i], sizes[i]);
  GBlockAllocatorStats before = GGetBlockAllocatorStats();

  EXPECT_EQ(0u, GTrimBlocks(0));
  EXPECT_EQ(2048u + 1024u + 512u, GTrimBlocks(3));
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(2u, after.cachedBlocks);
  EXPECT_EQ(136u + 160u, after.cachedBytes);
  EXPECT_EQ(before.chunks, after.chunks) << "chunks are only given back once the lists are empty";
  // Exactly the rest of the lists: the lists end, so free chunks go too.
  EXPECT_GE(GTrimBlocks(2), 136u + 160u);
  EXPECT_EQ(0u, GGetBlockAllocatorStats().cachedBlocks);
}

TEST_F(AllocatorTest, FullTrimAfterMoreThanTenMillionFrees) {
  void* a = GAllocBlock(300);
  void* b = GAllocBlock(400);
  GSetBlockFreeCountForTesting(9999999);
  GFreeBlock(a, 300);  // the 10,000,000th free: no trim yet
  GBlockAllocatorStats atLimit = GGetBlockAllocatorStats();
  EXPECT_EQ(1u, atLimit.cachedBlocks);
  EXPECT_EQ(10000000u, atLimit.freeCount);
  GFreeBlock(b, 400);  // more than 10,000,000: count reset, everything trimmed
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(0u, after.cachedBlocks);
  EXPECT_EQ(0u, after.freeCount);
}

// The pool takes from the chunk it allocated from last while that has free
// blocks, and only then from the first chunk of the chain with a free block;
// a thread's cache takes its blocks in that order too.
TEST_F(AllocatorTest, PoolUsesLastAllocatingChunkThenFirstWithFreeBlock) {
  const size_t size = 128;
  const int pool = 15;
  uint32_t chunksAtStart = GGetBlockAllocatorStats().poolChunks[pool];
  std::vector<void*> blocks;
  uintptr_t last = 0;
  // Until two new chunks exist: A filled completely, B just started.
  while (true) {
    void* p = GAllocBlock(size);
    blocks.push_back(p);
    if (ChunkBase(p) != last) {
      last = ChunkBase(p);
      if (GGetBlockAllocatorStats().poolChunks[pool] == chunksAtStart + 2) break;
    }
  }
  uintptr_t chunkB = ChunkBase(blocks.back());
  void* inA = blocks[blocks.size() - 2];
  uintptr_t chunkA = ChunkBase(inA);
  ASSERT_NE(chunkA, chunkB);

  GFreeBlock(inA, size);
  blocks.erase(std::find(blocks.begin(), blocks.end(), inA));
  // From the thread's cache back into A's free chain (with the blocks of B
  // the cache had taken ahead).
  GReturnThreadBlockCache();
  void* next = GAllocBlock(size);
  EXPECT_EQ(chunkB, ChunkBase(next)) << "B was used last and has free blocks";
  blocks.push_back(next);
  // Fill B; the allocation after that finds A's free block.
  void* p;
  while (ChunkBase(p = GAllocBlock(size)) == chunkB) blocks.push_back(p);
  EXPECT_EQ(inA, p);
  blocks.push_back(p);

  for (void* b : blocks) GFreeBlock(b, size);
  GTrimBlocks(-1);
  EXPECT_EQ(chunksAtStart, GGetBlockAllocatorStats().poolChunks[pool]);
}

struct Sized40 : GFastAllocatable {
  char bytes[40];
};

struct Base : GFastAllocatable {
  virtual ~Base() = default;
  char bytes[8];
};
struct Derived : Base {
  char more[80];
};

TEST_F(AllocatorTest, FastAllocatableUsesThePoolOfTheObjectsSize) {
  GBlockAllocatorStats before = GGetBlockAllocatorStats();
  Sized40* small = new Sized40;
  Base* derived = new Derived;  // 8 + 8 + 80 = 96 bytes
  static_assert(sizeof(Derived) == 96, "layout assumed below");
  GBlockAllocatorStats during = GGetBlockAllocatorStats();
  // One block taken from each pool (plus a whole new chunk when one was needed).
  auto taken = [&](int pool, size_t perChunk) {
    return before.poolFreeBlocks[pool] + (during.poolChunks[pool] - before.poolChunks[pool]) * perChunk -
           during.poolFreeBlocks[pool];
  };
  EXPECT_EQ(1u, taken(4, 1048576 / 40));
  EXPECT_EQ(1u, taken(11, 1048576 / 96));
  delete small;
  delete derived;  // through the base: the derived size comes back
  GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(during.poolFreeBlocks[4] + 1, after.poolFreeBlocks[4]);
  EXPECT_EQ(during.poolFreeBlocks[11] + 1, after.poolFreeBlocks[11]);

  Sized40* array = new Sized40[3];
  delete[] array;
}

TEST_F(AllocatorTest, ConcurrentUseKeepsBlocksApart) {
  const int kThreads = 4;
  std::atomic<int> failures{0};
  auto work = [&](int seed) {
    std::mt19937 random(seed);
    std::vector<std::pair<unsigned char*, size_t>> live;
    for (int i = 0; i < 20000; ++i) {
      if (live.size() < 64 && (random() % 3 != 0 || live.empty())) {
        size_t size = random() % 8 == 0 ? 129 + random() % 3000 : 1 + random() % 128;
        auto* p = static_cast<unsigned char*>(GAllocBlock(size));
        std::memset(p, static_cast<int>(seed), size);
        live.emplace_back(p, size);
      } else {
        size_t k = random() % live.size();
        auto [p, size] = live[k];
        for (size_t j = 0; j < size; ++j)
          if (p[j] != static_cast<unsigned char>(seed)) {
            ++failures;
            break;
          }
        GFreeBlock(p, size);
        live[k] = live.back();
        live.pop_back();
      }
      if (i % 5000 == 0) GTrimBlocks(100);
    }
    for (auto [p, size] : live) GFreeBlock(p, size);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t + 1);
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
}

// Blocks handed out of a pool: what its chunks hold less what is free in
// them or in the calling thread's cache.
size_t HandedOut(const GBlockAllocatorStats& stats, int pool) {
  return size_t{stats.poolChunks[pool]} * (1048576 / (8 * (pool + 1))) - stats.poolFreeBlocks[pool];
}

// Memory allocated on one thread and freed on another: each side a thread
// of its own, the blocks written by the allocating one and read by the
// freeing one, sizes from every pool and size list, enough of them to need
// new chunks. When both threads have ended every block is back: the chunks
// they made are all free (the trim gives them back) and the size lists hold
// every freed block.
TEST_F(AllocatorTest, BlocksFreedOnAnotherThreadAllComeBack) {
  struct Block {
    unsigned char* p;
    size_t size;
  };
  const int pool = 5;  // 48 bytes
  for (bool mainAllocates : {true, false}) {
    GReturnThreadBlockCache();
    GTrimBlocks(-1);
    const GBlockAllocatorStats before = GGetBlockAllocatorStats();
    std::vector<Block> blocks;
    size_t listedFreed = 0;
    auto allocate = [&] {
      for (int i = 0; i < 60000; ++i) {
        // Mostly 48 bytes (more than one chunk's worth), the rest of every size.
        size_t size = i % 3 != 0 ? 48 : 1 + static_cast<size_t>(i) % 2048;
        auto* p = static_cast<unsigned char*>(GAllocBlock(size));
        std::memset(p, static_cast<int>(i & 0xFF), size);
        blocks.push_back({p, size});
      }
    };
    std::atomic<int> wrong{0};
    auto release = [&] {
      for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        for (size_t j = 0; j < b.size; ++j)
          if (b.p[j] != static_cast<unsigned char>(i & 0xFF)) {
            ++wrong;
            break;
          }
        if ((b.size + 7) / 8 * 8 > 128) ++listedFreed;
        GFreeBlock(b.p, b.size);
      }
    };
    if (mainAllocates) {
      allocate();
      std::thread(release).join();
    } else {
      std::thread(allocate).join();
      release();
      GReturnThreadBlockCache();
    }
    EXPECT_EQ(0, wrong.load()) << (mainAllocates ? "main allocates" : "main frees");
    const GBlockAllocatorStats after = GGetBlockAllocatorStats();
    EXPECT_EQ(HandedOut(before, pool), HandedOut(after, pool)) << (mainAllocates ? "main allocates" : "main frees");
    EXPECT_GT(after.poolChunks[pool], before.poolChunks[pool]) << "new chunks were needed";
    EXPECT_EQ(before.cachedBlocks + listedFreed, after.cachedBlocks) << (mainAllocates ? "main allocates" : "main frees");
    GTrimBlocks(-1);
    EXPECT_EQ(before.poolChunks[pool], GGetBlockAllocatorStats().poolChunks[pool])
        << (mainAllocates ? "main allocates" : "main frees") << ": every block of the new chunks came back";
  }
}

// A thread that ends gives its cache back: the blocks it freed last, which
// its cache held, are then in the shared pools and lists, where this thread
// finds them.
TEST_F(AllocatorTest, EndingThreadGivesItsCacheBack) {
  GReturnThreadBlockCache();
  const GBlockAllocatorStats before = GGetBlockAllocatorStats();
  ASSERT_EQ(0u, before.threadCachedBlocks);
  void* small = nullptr;
  void* listed = nullptr;
  size_t threadCached = 0;
  std::thread([&] {
    small = GAllocBlock(40);
    listed = GAllocBlock(700);
    GFreeBlock(small, 40);
    GFreeBlock(listed, 700);
    threadCached = GGetBlockAllocatorStats().threadCachedBlocks;
  }).join();
  EXPECT_GE(threadCached, 2u) << "the thread kept what it freed";
  const GBlockAllocatorStats after = GGetBlockAllocatorStats();
  EXPECT_EQ(HandedOut(before, 4), HandedOut(after, 4)) << "the 40-byte block and the thread's others are free";
  EXPECT_EQ(before.cachedBlocks + 1, after.cachedBlocks) << "the 700-byte block is in its size list";
  EXPECT_EQ(listed, GAllocBlock(700)) << "and this thread takes it from there";
  GFreeBlock(listed, 700);
}

// A thread's cache stays within its bounds however much the thread frees,
// and goes back when asked.
TEST_F(AllocatorTest, ThreadCacheIsBounded) {
  std::thread([] {
    std::vector<void*> small, listed;
    for (int i = 0; i < 5000; ++i) small.push_back(GAllocBlock(64));
    for (int i = 0; i < 2000; ++i) listed.push_back(GAllocBlock(1000));
    for (void* p : small) GFreeBlock(p, 64);
    for (void* p : listed) GFreeBlock(p, 1000);
    const GBlockAllocatorStats stats = GGetBlockAllocatorStats();
    EXPECT_LE(stats.threadCachedBlocks, 512u + 512u * 1024u / 1000u);
    EXPECT_LE(stats.threadCachedBytes, 512u * 64u + 512u * 1024u);
    GReturnThreadBlockCache();
    EXPECT_EQ(0u, GGetBlockAllocatorStats().threadCachedBlocks);
  }).join();
}

// Code that allocates between a failed system call and reading its error
// must read that call's error: the allocator leaves the thread's last error
// alone, also when it sets up a thread's cache.
TEST(AllocatorLastError, AllocatingAndFreeingKeepTheThreadsLastError) {
  std::thread([] {}).join();  // the caches are in use from here on
  auto check = [] {
    for (size_t size : {16, 600, 5000}) {
      SetLastError(1234);
      void* p = GAllocBlock(size);
      EXPECT_EQ(1234u, GetLastError()) << "allocating " << size << " bytes";
      SetLastError(4321);
      GFreeBlock(p, size);
      EXPECT_EQ(4321u, GetLastError()) << "freeing " << size << " bytes";
    }
  };
  std::thread(check).join();  // a new thread: its first allocation makes its cache
  check();
}

TEST(AllocatorHandler, IsInstalledForTheWholeProcess) {
  GFreeBlock(GAllocBlock(8), 8);
  EXPECT_EQ(&GOutOfMemoryHandler, std::get_new_handler());
}

#if defined(__SANITIZE_ADDRESS__)
TEST(AllocatorSanitizer, UseOfAFreedPooledBlockIsCaught) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(GAllocBlock(32));
        GFreeBlock(const_cast<char*>(p), 32);
        p[16] = 1;
      },
      "use-after-poison");
}

TEST(AllocatorSanitizer, FreeingAPooledBlockTwiceIsCaught) {
  EXPECT_DEATH(
      {
        void* small = GAllocBlock(24);
        GFreeBlock(small, 24);
        GFreeBlock(small, 24);
      },
      "freed twice");
  EXPECT_DEATH(
      {
        void* cached = GAllocBlock(600);
        GFreeBlock(cached, 600);
        GFreeBlock(cached, 600);
      },
      "freed twice");
}

TEST(AllocatorSanitizer, OverrunOfAPooledBlockIsCaught) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(GAllocBlock(12));
        p[12] = 1;
      },
      "use-after-poison");
}
#endif

// Out-of-memory handling, with the system allocations made to fail.

int g_signalled = 0;
int g_previousCalls = 0;
std::vector<size_t> g_nestedSizes;

struct MemoryReceiver : GReceiver<GEmptyMessage> {
  void Receive(uint32_t, const GEmptyMessage&) override { ++g_signalled; }
};

struct FakeMemoryException : std::bad_alloc {
  uint32_t code = 2451;
};

[[noreturn]] void FakeRaiser() { throw FakeMemoryException(); }

void* FailingAllocator(size_t) { return nullptr; }

void RefusingHandler() {
  ++g_previousCalls;
  throw std::bad_alloc();
}

void HelpingHandler() {
  ++g_previousCalls;
  GSetSystemAllocatorForTesting(nullptr);  // memory is back
}

void NestingHandler() {
  ++g_previousCalls;
  // Allocates while the system still fails: the nested handling has no
  // budget left and raises at once.
  void* p = GAllocBlock(5000);
  GFreeBlock(p, 5000);
}

void OtherHandler() {}

struct OutOfMemoryTest : testing::Test {
  void SetUp() override {
    g_signalled = 0;
    g_previousCalls = 0;
    GRestoreReserveForTesting();
    previousRaiser = GSetOutOfMemoryRaiser(&FakeRaiser);
    receiver.Subscribe(102);
  }
  void TearDown() override {
    GSetSystemAllocatorForTesting(nullptr);
    GSetPreviousNewHandlerForTesting(savedPrevious);
    GSetOutOfMemoryRaiser(previousRaiser);
    GRestoreReserveForTesting();
  }
  void CacheSomeBlocks() {
    GFreeBlock(GAllocBlock(1000), 1000);
    GFreeBlock(GAllocBlock(200), 200);
    ASSERT_GE(GGetBlockAllocatorStats().cachedBlocks, 2u);
  }
  GOutOfMemoryRaiser previousRaiser = nullptr;
  std::new_handler savedPrevious = GSetPreviousNewHandlerForTesting(nullptr);
  MemoryReceiver receiver;
};

TEST_F(OutOfMemoryTest, NothingHelpsRaisesTheOutOfMemoryException) {
  CacheSomeBlocks();
  ASSERT_TRUE(GGetBlockAllocatorStats().reserveHeld);
  GSetPreviousNewHandlerForTesting(&RefusingHandler);
  GSetSystemAllocatorForTesting(&FailingAllocator);
  try {
    void* p = GAllocBlock(4000);
    GFreeBlock(p, 4000);
    FAIL() << "no exception";
  } catch (const FakeMemoryException& e) {
    EXPECT_EQ(2451u, e.code);
  }
  GBlockAllocatorStats stats = GGetBlockAllocatorStats();
  EXPECT_FALSE(stats.reserveHeld);
  EXPECT_EQ(0u, stats.cachedBlocks);
  EXPECT_EQ(1, g_signalled);
  EXPECT_EQ(1, g_previousCalls);
  EXPECT_EQ(1, stats.budget);
}

TEST_F(OutOfMemoryTest, DefaultRaiserThrowsBadAlloc) {
  GSetOutOfMemoryRaiser(nullptr);
  GSetSystemAllocatorForTesting(&FailingAllocator);
  EXPECT_THROW((void)GAllocBlock(4000), std::bad_alloc);
  EXPECT_EQ(1, g_signalled);
}

TEST_F(OutOfMemoryTest, WithoutPreviousHandlerTheReserveGoesAndTheExceptionIsRaised) {
  GSetSystemAllocatorForTesting(&FailingAllocator);
  EXPECT_THROW((void)GAllocBlock(100000), FakeMemoryException);
  EXPECT_FALSE(GGetBlockAllocatorStats().reserveHeld);
  EXPECT_EQ(1, g_signalled);
  // The next failure finds no reserve to free and still signals.
  EXPECT_THROW((void)GAllocBlock(100000), FakeMemoryException);
  EXPECT_EQ(2, g_signalled);
}

TEST_F(OutOfMemoryTest, PreviousHandlerThatHelpsLetsTheAllocationBeRetried) {
  GSetPreviousNewHandlerForTesting(&HelpingHandler);
  GSetSystemAllocatorForTesting(&FailingAllocator);
  void* p = GAllocBlock(4000);
  ASSERT_NE(nullptr, p);
  std::memset(p, 7, 4000);
  GFreeBlock(p, 4000);
  GBlockAllocatorStats stats = GGetBlockAllocatorStats();
  EXPECT_TRUE(stats.reserveHeld) << "a new reserve is taken before the retry";
  EXPECT_EQ(1, g_signalled);
  EXPECT_EQ(1, g_previousCalls);
  EXPECT_EQ(1, stats.budget);
}

TEST_F(OutOfMemoryTest, NestedFailureInsideTheHandlerHasNoBudget) {
  GSetPreviousNewHandlerForTesting(&NestingHandler);
  GSetSystemAllocatorForTesting(&FailingAllocator);
  EXPECT_THROW((void)GAllocBlock(4000), FakeMemoryException);
  EXPECT_EQ(1, g_signalled) << "the nested handling raised before signalling";
  EXPECT_EQ(1, g_previousCalls);
  EXPECT_EQ(1, GGetBlockAllocatorStats().budget) << "restored when the exceptions left the handlers";
}

TEST_F(OutOfMemoryTest, FailingNewChunkRunsTheHandlerToo) {
  GSetSystemAllocatorForTesting(&FailingAllocator);
  // Exhaust whatever the 112-byte pool still has, then a chunk is needed.
  std::vector<void*> blocks;
  bool raised = false;
  try {
    for (int i = 0; i < 20000; ++i) blocks.push_back(GAllocBlock(112));
  } catch (const FakeMemoryException&) {
    raised = true;
  }
  GSetSystemAllocatorForTesting(nullptr);
  for (void* p : blocks) GFreeBlock(p, 112);
  EXPECT_TRUE(raised);
  EXPECT_EQ(1, g_signalled);
}

TEST_F(OutOfMemoryTest, HandlingOffRaisesAtOnce) {
  GSetPreviousNewHandlerForTesting(&HelpingHandler);
  GSetSystemAllocatorForTesting(&FailingAllocator);
  {
    GOutOfMemoryHandlingOff off;
    EXPECT_THROW((void)GAllocBlock(4000), FakeMemoryException);
  }
  EXPECT_EQ(0, g_signalled);
  EXPECT_EQ(0, g_previousCalls);
  EXPECT_TRUE(GGetBlockAllocatorStats().reserveHeld);
  // Handling is back after the scope.
  void* p = GAllocBlock(4000);
  GFreeBlock(p, 4000);
  EXPECT_EQ(1, g_signalled);
}

TEST_F(OutOfMemoryTest, HandlerServesOperatorNewOfTheProcess) {
  // The installed handler is what operator new calls when the system fails;
  // called directly it goes through the same steps.
  GSetPreviousNewHandlerForTesting(&OtherHandler);
  std::new_handler installed = std::get_new_handler();
  ASSERT_EQ(&GOutOfMemoryHandler, installed);
  installed();
  EXPECT_EQ(1, g_signalled);
  EXPECT_TRUE(GGetBlockAllocatorStats().reserveHeld);
}

// The framework core's last stop releases the allocator: in a plug-in the
// library may be unloaded afterwards, and a handler left installed would be
// called in unmapped code, the reserve and the caches never given back.
TEST(AllocatorRelease, GivesTheHandlerAndTheMemoryBackAndComesBackOnUse) {
  GFreeBlock(GAllocBlock(8), 8);
  const std::new_handler saved = GSetPreviousNewHandlerForTesting(&OtherHandler);
  ASSERT_EQ(std::get_new_handler(), &GOutOfMemoryHandler);
  GRestoreReserveForTesting();
  GFreeBlock(GAllocBlock(1000), 1000);
  void* live = GAllocBlock(2000);
  ASSERT_GE(GGetBlockAllocatorStats().cachedBlocks, 1u);

  GReleaseBlockAllocator();
  EXPECT_EQ(std::get_new_handler(), &OtherHandler) << "the previous handler is back";
  GBlockAllocatorStats stats = GGetBlockAllocatorStats();
  EXPECT_FALSE(stats.reserveHeld);
  EXPECT_EQ(stats.cachedBlocks, 0u);
  EXPECT_EQ(stats.cachedBytes, 0u);
  GFreeBlock(live, 2000);
  EXPECT_EQ(GGetBlockAllocatorStats().cachedBlocks, 0u) << "a block freed afterwards goes back at once";
  GReleaseBlockAllocator();
  EXPECT_EQ(std::get_new_handler(), &OtherHandler) << "a second release changes nothing";

  // The next use makes the allocator again.
  void* again = GAllocBlock(16);
  EXPECT_EQ(std::get_new_handler(), &GOutOfMemoryHandler);
  EXPECT_TRUE(GGetBlockAllocatorStats().reserveHeld);
  GFreeBlock(again, 16);
  GFreeBlock(GAllocBlock(1000), 1000);
  EXPECT_GE(GGetBlockAllocatorStats().cachedBlocks, 1u) << "caching again";
  std::set_new_handler(&GOutOfMemoryHandler);
  GSetPreviousNewHandlerForTesting(saved);
}

}  // namespace
