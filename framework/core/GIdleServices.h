#pragma once
// Idle-time services of the framework core, driven by the idle signals of the
// application's event loop (nothing in the plug-in sends them, so there they
// stay dormant):
//   - GAllocatorIdler gives cached blocks back to the system on signal 100;
//   - GIdleTimeManager runs registered idle tasks in short time slices on
//     signal 101: at most every 0.25 s, round-robin, for about 0.05 s.
// The framework core's start creates one of each (GStartCoreServices).
#include <cstdint>

#include "framework/core/GSafeList.h"
#include "framework/core/GSignal.h"

constexpr uint32_t kIdleSignal = 100;
constexpr uint32_t kIdleTimeSignal = 101;
constexpr uint32_t kOutOfMemorySignal = 102;

class GAllocatorIdler : public GReceiver<GEmptyMessage> {
 public:
  GAllocatorIdler();  // subscribes to 100
  // Trims 1000 cached blocks (and the fully free chunks, see GTrimBlocks).
  void Receive(uint32_t signalId, const GEmptyMessage& message) override;
};

class GIdleTimeManager;

// A piece of work done in idle time. A task registered with a manager leaves
// it when destroyed.
class GIdleTask : private GNonCopyable {
 public:
  GIdleTask() = default;
  virtual ~GIdleTask();
  // Does a slice of the work; returns whether the task wants to run again
  // (false removes it from the manager).
  virtual bool Run() = 0;

  GIdleTimeManager* Manager() const { return manager_; }

 private:
  friend class GIdleTimeManager;
  GIdleTimeManager* manager_ = nullptr;
};

class GIdleTimeManager : public GReceiver<GEmptyMessage> {
 public:
  // Seconds on a monotonic clock; the default is QueryPerformanceCounter.
  using Clock = double (*)();
  explicit GIdleTimeManager(Clock clock = nullptr);
  // Tasks still registered are left (not deleted).
  ~GIdleTimeManager() override;

  // Registers a task (not owned; once only). While the manager has tasks it
  // is subscribed to 101 and its stopwatch runs.
  void AddTask(GIdleTask* task);
  // Unregisters the task; false when it was not registered here.
  bool RemoveTask(GIdleTask* task);

  // On 101: when at least 0.25 s passed since the last run, restarts the
  // stopwatch and runs tasks round-robin, at least one and then while tasks
  // remain and less than 0.05 s passed.
  void Receive(uint32_t signalId, const GEmptyMessage& message) override;

  int32_t TaskCount() const { return tasks_.Count(); }
  bool IsSubscribed() const { return subscribed_; }
  bool IsBusy() const { return busy_; }

  static constexpr double kRunInterval = 0.25;
  static constexpr double kTimeSlice = 0.05;

 private:
  void UpdateSubscription();

  Clock clock_;
  double started_ = 0;   // stopwatch start
  bool running_ = false; // stopwatch running
  int32_t index_ = -1;   // round-robin position: the task that ran last
  GSafeList<GIdleTask*> tasks_;
  bool busy_ = false;
  bool subscribed_ = false;
};
