#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/GBlockAllocator.h"
#include "framework/core/GIdleServices.h"

namespace {

double g_now = 0;
double FakeClock() { return g_now; }

using Log = std::vector<std::string>;

// Each run takes `cost` seconds of the fake clock and runs `runs` times.
struct Task : GIdleTask {
  Task(Log& log, std::string name, int runs, double cost) : log(log), name(std::move(name)), runs(runs), cost(cost) {}
  bool Run() override {
    log.push_back(name);
    g_now += cost;
    if (manager) busySeen = manager->IsBusy();
    int left = --runs;
    if (action) {
      auto act = action;  // the action may delete this task
      act();
    }
    return left > 0;
  }
  Log& log;
  std::string name;
  int runs;
  double cost;
  GIdleTimeManager* manager = nullptr;
  bool busySeen = false;
  std::function<void()> action;
};

void SendIdleTime() { Send(GetSignal<GEmptyMessage>(kIdleTimeSignal), GEmptyMessage()); }

int IdleTimeReceivers() { return GetSignal<GEmptyMessage>(kIdleTimeSignal)->Receivers().Count(); }

struct IdleTest : testing::Test {
  void SetUp() override { g_now = 100.0; }
  Log log;
  GIdleTimeManager manager{&FakeClock};
};

TEST_F(IdleTest, SubscribesWhileItHasTasks) {
  int before = IdleTimeReceivers();
  EXPECT_FALSE(manager.IsSubscribed());
  Task a(log, "a", 100, 0.0);
  manager.AddTask(&a);
  EXPECT_TRUE(manager.IsSubscribed());
  EXPECT_EQ(before + 1, IdleTimeReceivers());
  manager.AddTask(&a);  // once only
  EXPECT_EQ(1, manager.TaskCount());
  EXPECT_TRUE(manager.RemoveTask(&a));
  EXPECT_FALSE(manager.RemoveTask(&a));
  EXPECT_FALSE(manager.IsSubscribed());
  EXPECT_EQ(before, IdleTimeReceivers());
}

TEST_F(IdleTest, RunsAtMostEveryQuarterSecondForAboutAFiftiethOfASecond) {
  Task a(log, "a", 100, 0.02), b(log, "b", 100, 0.02), c(log, "c", 100, 0.02);
  manager.AddTask(&a);
  manager.AddTask(&b);
  manager.AddTask(&c);
  g_now += 0.2;
  SendIdleTime();
  EXPECT_TRUE(log.empty()) << "less than 0.25 s since the stopwatch started";
  g_now += 0.1;
  SendIdleTime();
  // 0.02 and 0.04 s are within the slice, after 0.06 s it ends.
  EXPECT_EQ((Log{"a", "b", "c"}), log);
  log.clear();
  g_now += 0.1;
  SendIdleTime();
  EXPECT_TRUE(log.empty());
  g_now += 0.2;
  SendIdleTime();
  EXPECT_EQ((Log{"a", "b", "c"}), log) << "round-robin wraps to the first task";
  log.clear();
  // A slow task: only one per slice, the turn moves on.
  a.cost = b.cost = c.cost = 0.1;
  g_now += 0.3;
  SendIdleTime();
  g_now += 0.3;
  SendIdleTime();
  EXPECT_EQ((Log{"a", "b"}), log);
}

TEST_F(IdleTest, FinishedTasksAreRemovedAndTheTurnGoesToTheNext) {
  const double tick = 1.0 / 64;  // exact in binary: no rounding at the 0.05 s limit
  Task a(log, "a", 100, tick), b(log, "b", 1, tick), c(log, "c", 2, tick);
  a.manager = &manager;
  manager.AddTask(&a);
  manager.AddTask(&b);
  manager.AddTask(&c);
  g_now += 0.25;
  SendIdleTime();
  // a, b (done), c, a: 4/64 s, the slice is over.
  EXPECT_EQ((Log{"a", "b", "c", "a"}), log);
  EXPECT_EQ(2, manager.TaskCount());
  EXPECT_TRUE(a.busySeen);
  EXPECT_FALSE(manager.IsBusy());
  EXPECT_EQ(nullptr, b.Manager());
  log.clear();
  a.runs = 1;
  c.runs = 1;
  g_now += 0.25;
  SendIdleTime();
  EXPECT_EQ((Log{"c", "a"}), log) << "the turn goes on from where it stopped";
  EXPECT_EQ(0, manager.TaskCount());
  EXPECT_FALSE(manager.IsSubscribed());
}

TEST_F(IdleTest, TaskDestroyedOrRemovedWhileRunningLeavesTheManager) {
  auto* selfDeleting = new Task(log, "s", 100, 0.001);
  Task other(log, "o", 100, 0.001), victim(log, "v", 100, 0.001);
  manager.AddTask(selfDeleting);
  manager.AddTask(&other);
  manager.AddTask(&victim);
  selfDeleting->action = [selfDeleting] { delete selfDeleting; };
  other.action = [&] { manager.RemoveTask(&victim); };
  g_now += 0.25;
  SendIdleTime();
  EXPECT_EQ("s", log.at(0));
  EXPECT_EQ("o", log.at(1));
  EXPECT_EQ(1, manager.TaskCount());
  for (size_t i = 2; i < log.size(); ++i) EXPECT_EQ("o", log[i]) << i;
}

TEST_F(IdleTest, DestroyedTaskLeavesAndDestroyedManagerForgetsItsTasks) {
  auto task = std::make_unique<Task>(log, "t", 100, 0.0);
  {
    GIdleTimeManager local(&FakeClock);
    local.AddTask(task.get());
    EXPECT_EQ(&local, task->Manager());
  }
  EXPECT_EQ(nullptr, task->Manager());
  manager.AddTask(task.get());
  task.reset();
  EXPECT_EQ(0, manager.TaskCount());
  EXPECT_FALSE(manager.IsSubscribed());
}

TEST(AllocatorIdler, TrimsOnTheIdleSignal) {
  GAllocatorIdler idler;
  void* blocks[3];
  for (void*& b : blocks) b = GAllocBlock(700);
  for (void* b : blocks) GFreeBlock(b, 700);
  ASSERT_GE(GGetBlockAllocatorStats().cachedBlocks, 3u);
  Send(GetSignal<GEmptyMessage>(kIdleSignal), GEmptyMessage());
  EXPECT_EQ(0u, GGetBlockAllocatorStats().cachedBlocks);
}

}  // namespace
