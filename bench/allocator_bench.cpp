// The block allocator against the C library's malloc/free on the framework's
// mix of sizes (mostly small blocks of 8..128 bytes, some of 136..2048, a few
// larger): one thread alone in the process, one thread after a second one
// has run, and two threads at once (each with blocks of its own). Each pair
// replays the same sequence of sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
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

// A working set of live blocks: each step frees the oldest and allocates the
// next one in its place.
template <class A, Mix M>
class WorkingSet {
 public:
  WorkingSet() : sizes_(Sizes(M, 1 << 16)), blocks_(kLive), blockSizes_(kLive) {
    for (size_t i = 0; i < kLive; ++i) {
      blockSizes_[i] = sizes_[next_++];
      blocks_[i] = A::Alloc(blockSizes_[i]);
    }
  }
  ~WorkingSet() {
    for (size_t i = 0; i < kLive; ++i) A::Free(blocks_[i], blockSizes_[i]);
  }
  WorkingSet(const WorkingSet&) = delete;
  WorkingSet& operator=(const WorkingSet&) = delete;

  void Step() {
    A::Free(blocks_[slot_], blockSizes_[slot_]);
    size_t size = sizes_[next_];
    next_ = (next_ + 1) & (sizes_.size() - 1);
    void* p = A::Alloc(size);
    *static_cast<char*>(p) = 1;
    benchmark::DoNotOptimize(p);
    blocks_[slot_] = p;
    blockSizes_[slot_] = size;
    slot_ = (slot_ + 1) & (kLive - 1);
  }

 private:
  static constexpr size_t kLive = 2048;
  std::vector<size_t> sizes_;
  std::vector<void*> blocks_;
  std::vector<size_t> blockSizes_;
  size_t next_ = 0;
  size_t slot_ = 0;
};

// Short-lived temporaries: each step allocates 32 blocks, then frees them
// newest first.
template <class A>
class Bursts {
 public:
  Bursts() : sizes_(Sizes(Mix::kFramework, 1 << 16)) {}

  void Step() {
    size_t start = next_;
    for (void*& b : blocks_) {
      b = A::Alloc(sizes_[next_]);
      *static_cast<char*>(b) = 1;
      next_ = (next_ + 1) & (sizes_.size() - 1);
    }
    benchmark::DoNotOptimize(blocks_);
    for (int i = 31; i >= 0; --i) A::Free(blocks_[i], sizes_[(start + i) & (sizes_.size() - 1)]);
  }

 private:
  std::vector<size_t> sizes_;
  void* blocks_[32];
  size_t next_ = 0;
};

template <class A, Mix M>
void BM_Replace(benchmark::State& state) {
  WorkingSet<A, M> set;
  for (auto _ : state) set.Step();
}

template <class A>
void BM_Burst(benchmark::State& state) {
  Bursts<A> bursts;
  for (auto _ : state) bursts.Step();
}

template <class W>
gfwbench::Operations StepsOf(W& work) {
  return [&work](uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) work.Step();
    return count;
  };
}

// The rows with goals on one thread, both sides measured in alternation (see
// gfwbench::Paired): their figures are a few nanoseconds per call, and runs
// seconds apart often meet a machine of different speed.
void PairOnOneThread(const char* after) {
  const std::string suffix = after;
  {
    WorkingSet<Framework, Mix::kSmall> ours;
    WorkingSet<System, Mix::kSmall> reference;
    gfwbench::Paired("allocator vs malloc/free, 8..128 bytes, working set" + suffix, StepsOf(ours),
                     StepsOf(reference), gfwbench::AtMost(1.0));
  }
  {
    Bursts<Framework> ours;
    Bursts<System> reference;
    gfwbench::Paired("allocator vs malloc/free, framework mix, bursts of 32 temporaries" + suffix, StepsOf(ours),
                     StepsOf(reference), gfwbench::AtMost(1.0));
  }
}

// Fifteen short runs of each, interleaved with the others' (see
// BenchRatio.h), their medians compared: the machine's speed changes with
// other work, and the two sides of a pair should meet the same conditions.
void Repeated(benchmark::internal::Benchmark* b) { b->Repetitions(15)->MinTime(0.1); }

BENCHMARK(BM_Replace<Framework, Mix::kFramework>)->Name("Replace/allocator/framework-mix")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kFramework>)->Name("Replace/malloc/framework-mix")->Apply(Repeated);
BENCHMARK(BM_Replace<Framework, Mix::kMedium>)->Name("Replace/allocator/136-2048")->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kMedium>)->Name("Replace/malloc/136-2048")->Apply(Repeated);

// Once the process has had a second thread the allocator can no longer skip
// its lock, and each thread works from a cache of its own. These run last,
// after a thread was started (main): the C library never calls the process
// single-threaded again. The two-thread ones run the loop on two threads at
// once, each with its own blocks.
BENCHMARK(BM_Replace<Framework, Mix::kSmall>)->Name("Replace/allocator/8-128/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Replace<System, Mix::kSmall>)->Name("Replace/malloc/8-128/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Burst<Framework>)->Name("Burst32/allocator/framework-mix/threaded/two")->Threads(2)->Apply(Repeated);
BENCHMARK(BM_Burst<System>)->Name("Burst32/malloc/framework-mix/threaded/two")->Threads(2)->Apply(Repeated);

const bool kPairs[] = {
    gfwbench::Ratio("allocator vs malloc/free, framework mix (8..2048, 2 % larger), working set",
                    "Replace/allocator/framework-mix", "Replace/malloc/framework-mix"),
    gfwbench::Ratio("allocator vs malloc/free, 136..2048 bytes, working set", "Replace/allocator/136-2048",
                    "Replace/malloc/136-2048"),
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
  PairOnOneThread("");
  std::thread([] {}).join();
  benchmark::RunSpecifiedBenchmarks(&gfwbench::Reporter(), "threaded");
  PairOnOneThread(", after a second thread started");
  benchmark::Shutdown();
  gfwbench::Report();
  return 0;
}
