// The block allocator against the C library's malloc/free on the framework's
// mix of sizes (mostly small blocks of 8..128 bytes, some of 136..2048, a few
// larger): one thread alone in the process, one thread after a second one
// has run, and two threads at once (each with blocks of its own). Each pair
// replays the same sequence of sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "framework/core/GBlockAllocator.h"

namespace {

enum class Mix { kFramework, kSmall, kMedium };

std::vector<size_t> Sizes(Mix mix, size_t count) {
  std::mt19937 random(42);
  std::vector<size_t> sizes(count);
  for (size_t& s : sizes) {
    unsigned pick = random() % 100;
    switch (mix) {
      case Mix::kFramework:
        // 80 % small, 18 % medium, 2 % large.
        s = pick < 80 ? 8 + random() % 121 : pick < 98 ? 136 + random() % 1913 : 2049 + random() % 14000;
        break;
      case Mix::kSmall:
        s = 8 + random() % 121;
        break;
      case Mix::kMedium:
        s = 136 + random() % 1913;
        break;
    }
  }
  return sizes;
}

struct Framework {
  static void* Alloc(size_t size) { return GAllocBlock(size); }
  static void Free(void* p, size_t size) { GFreeBlock(p, size); }
};
struct System {
  static void* Alloc(size_t size) { return std::malloc(size); }
  static void Free(void* p, size_t) { std::free(p); }
};

// A working set of live blocks: each iteration frees the oldest and
// allocates the next one in its place.
template <class A, Mix M>
void BM_Replace(benchmark::State& state) {
  const size_t live = 2048;
  std::vector<size_t> sizes = Sizes(M, 1 << 16);
  std::vector<void*> blocks(live);
  std::vector<size_t> blockSizes(live);
  size_t next = 0;
  for (size_t i = 0; i < live; ++i) {
    blockSizes[i] = sizes[next++];
    blocks[i] = A::Alloc(blockSizes[i]);
  }
  size_t slot = 0;
  for (auto _ : state) {
    A::Free(blocks[slot], blockSizes[slot]);
    size_t size = sizes[next];
    next = (next + 1) & (sizes.size() - 1);
    void* p = A::Alloc(size);
    *static_cast<char*>(p) = 1;
    benchmark::DoNotOptimize(p);
    blocks[slot] = p;
    blockSizes[slot] = size;
    slot = (slot + 1) & (live - 1);
  }
  for (size_t i = 0; i < live; ++i) A::Free(blocks[i], blockSizes[i]);
}

// Short-lived temporaries: 32 blocks allocated, then freed newest first.
template <class A>
void BM_Burst(benchmark::State& state) {
  std::vector<size_t> sizes = Sizes(Mix::kFramework, 1 << 16);
  void* blocks[32];
  size_t next = 0;
  for (auto _ : state) {
    size_t start = next;
    for (void*& b : blocks) {
      b = A::Alloc(sizes[next]);
      *static_cast<char*>(b) = 1;
      next = (next + 1) & (sizes.size() - 1);
    }
    benchmark::DoNotOptimize(blocks);
    for (int i = 31; i >= 0; --i) A::Free(blocks[i], sizes[(start + i) & (sizes.size() - 1)]);
  }
}

// Fifteen short runs of each, interleaved with the others' (see
// BenchRatio.h), their medians compared: the machine's speed changes with
// other work, and the two sides of a pair should meet the same conditions.
void Repeated(benchmark::internal::Benchmark* b) { b->Repetitions(15)->MinTime(0.1); }

BENCHMARK(BM_Replace<Framework, Mix::kFramework>)->Name("Replace/allocator/framework-mix")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kFramework>)->Name("Replace/malloc/framework-mix")->Apply(Repeated);
BENCHMARK(BM_Replace<Framework, Mix::kSmall>)->Name("Replace/allocator/8-128")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kSmall>)->Name("Replace/malloc/8-128")->Apply(Repeated);
BENCHMARK(BM_Replace<Framework, Mix::kMedium>)->Name("Replace/allocator/136-2048")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kMedium>)->Name("Replace/malloc/136-2048")->Apply(Repeated);
BENCHMARK(BM_Burst<Framework>)->Name("Burst32/allocator/framework-mix")->Apply(Repeated);
BENCHMARK(BM_Burst<System>)->Name("Burst32/malloc/framework-mix")->Apply(Repeated);

// Once the process has had a second thread the allocator can no longer skip
// its lock, and each thread works from a cache of its own. These run last,
// after a thread was started (main): the C library never calls the process
// single-threaded again. The two-thread ones run the loop on two threads at
// once, each with its own blocks.
BENCHMARK(BM_Replace<Framework, Mix::kSmall>)->Name("Replace/allocator/8-128/threaded")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kSmall>)->Name("Replace/malloc/8-128/threaded")->Apply(Repeated);
BENCHMARK(BM_Burst<Framework>)->Name("Burst32/allocator/framework-mix/threaded")->Apply(Repeated);
BENCHMARK(BM_Burst<System>)->Name("Burst32/malloc/framework-mix/threaded")->Apply(Repeated);
BENCHMARK(BM_Replace<Framework, Mix::kSmall>)->Name("Replace/allocator/8-128/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kSmall>)->Name("Replace/malloc/8-128/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Burst<Framework>)->Name("Burst32/allocator/framework-mix/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Burst<System>)->Name("Burst32/malloc/framework-mix/threaded/two")->Threads(2)->Apply(Repeated);

const bool kPairs[] = {
    gfwbench::Ratio("allocator vs malloc/free, framework mix (8..2048, 2 % larger), working set",
                    "Replace/allocator/framework-mix", "Replace/malloc/framework-mix"),
    gfwbench::Ratio("allocator vs malloc/free, 8..128 bytes, working set", "Replace/allocator/8-128",
                    "Replace/malloc/8-128", gfwbench::AtMost(1.0)),
    gfwbench::Ratio("allocator vs malloc/free, 136..2048 bytes, working set", "Replace/allocator/136-2048",
                    "Replace/malloc/136-2048"),
    gfwbench::Ratio("allocator vs malloc/free, framework mix, bursts of 32 temporaries",
                    "Burst32/allocator/framework-mix", "Burst32/malloc/framework-mix", gfwbench::AtMost(1.0)),
    gfwbench::Ratio("allocator vs malloc/free, 8..128 bytes, working set, after a second thread started",
                    "Replace/allocator/8-128/threaded", "Replace/malloc/8-128/threaded", gfwbench::AtMost(1.0)),
    gfwbench::Ratio("allocator vs malloc/free, framework mix, bursts of 32, after a second thread started",
                    "Burst32/allocator/framework-mix/threaded", "Burst32/malloc/framework-mix/threaded",
                    gfwbench::AtMost(1.0)),
    gfwbench::Ratio("allocator vs malloc/free, 8..128 bytes, working set, two threads at once",
                    "Replace/allocator/8-128/threaded/two/threads:2", "Replace/malloc/8-128/threaded/two/threads:2",
                    gfwbench::AtMost(1.0)),
    gfwbench::Ratio("allocator vs malloc/free, framework mix, bursts of 32, two threads at once",
                    "Burst32/allocator/framework-mix/threaded/two/threads:2",
                    "Burst32/malloc/framework-mix/threaded/two/threads:2", gfwbench::AtMost(1.0)),
};

}  // namespace

int main(int argc, char** argv) {
  if (!gfwbench::InitializeForRatios(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&gfwbench::Reporter(), "-threaded");
  std::thread([] {}).join();
  benchmark::RunSpecifiedBenchmarks(&gfwbench::Reporter(), "threaded");
  benchmark::Shutdown();
  gfwbench::Report();
  return 0;
}
