#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/GCriticalSection.h"
#include "framework/core/GRefCount.h"

namespace {

struct Counted : GThreadSafeRefCount {
  explicit Counted(int& deletions) : deletions(deletions) {}
  ~Counted() override { ++deletions; }
  int& deletions;
};

TEST(RefCount, LastReleaseDeletesAndReferencesFollowCopiesAndMoves) {
  int deletions = 0;
  {
    GRef<Counted> a(new Counted(deletions));
    EXPECT_EQ(1, a->RefCount());
    GRef<Counted> b = a;
    EXPECT_EQ(2, a->RefCount());
    GRef<Counted> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(2, c->RefCount());
    a.reset();
    EXPECT_EQ(0, deletions);
    EXPECT_EQ(1, c->RefCount());
    a = c;
    c = GRef<Counted>();
    EXPECT_EQ(1, a->RefCount());
  }
  EXPECT_EQ(1, deletions);
}

TEST(RefCount, ConcurrentReferencesDeleteExactlyOnce) {
  int deletions = 0;
  {
    GRef<Counted> shared(new Counted(deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([shared] {
        for (int i = 0; i < 20000; ++i) {
          GRef<Counted> copy = shared;
          (void)copy;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, shared->RefCount());
  }
  EXPECT_EQ(1, deletions);
}

TEST(CriticalSection, IsRecursiveForItsThreadAndExcludesOthers) {
  GCriticalSection section;
  GCriticalSectionLock outer(section);
  {
    GCriticalSectionLock inner(section);  // the same thread enters again
  }
  std::atomic<bool> taken{true};
  std::thread other([&] { taken = section.TryEnter(); });
  other.join();
  EXPECT_FALSE(taken.load());
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
  GCriticalSection section;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        GCriticalSectionLock hold(section);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(40000, counter);
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
}

}  // namespace
