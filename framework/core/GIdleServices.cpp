#include "framework/core/GIdleServices.h"

#include "framework/core/GBlockAllocator.h"
#include "platform/PWin32Api.h"

namespace {

double PerformanceClock() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = was_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  bool was_;
};

}  // namespace

GAllocatorIdler::GAllocatorIdler() { Subscribe(kIdleSignal); }

void GAllocatorIdler::Receive(uint32_t, const GEmptyMessage&) { GTrimBlocks(1000); }

GIdleTask::~GIdleTask() {
  if (manager_) manager_->RemoveTask(this);
}

GIdleTimeManager::GIdleTimeManager(Clock clock) : clock_(clock ? clock : &PerformanceClock) {}

GIdleTimeManager::~GIdleTimeManager() {
  for (int32_t i = 0; i < tasks_.Count(); ++i) tasks_[i]->manager_ = nullptr;
}

void GIdleTimeManager::AddTask(GIdleTask* task) {
  if (task->manager_ == this) return;
  if (task->manager_) task->manager_->RemoveTask(task);
  tasks_.Append(task);
  task->manager_ = this;
  UpdateSubscription();
}

bool GIdleTimeManager::RemoveTask(GIdleTask* task) {
  int32_t k = tasks_.Find(task);
  if (k < 0) return false;
  tasks_.RemoveAt(k);
  task->manager_ = nullptr;
  // The task after the removed one is the next in turn.
  if (k <= index_) --index_;
  UpdateSubscription();
  return true;
}

void GIdleTimeManager::UpdateSubscription() {
  if (!tasks_.IsEmpty() && !subscribed_) {
    Subscribe(kIdleTimeSignal);
    subscribed_ = true;
    started_ = clock_();
    running_ = true;
  } else if (tasks_.IsEmpty() && subscribed_) {
    running_ = false;
    subscribed_ = false;
    Unsubscribe(kIdleTimeSignal);
  }
}

void GIdleTimeManager::Receive(uint32_t, const GEmptyMessage&) {
  if (!running_ || clock_() - started_ < kRunInterval) return;
  BusyScope busy(busy_);
  started_ = clock_();
  while (!tasks_.IsEmpty()) {
    int32_t count = tasks_.Count();
    index_ = index_ + 1 >= count ? 0 : index_ + 1;
    GIdleTask* task = tasks_[index_];
    // A task that removed or destroyed itself while running is no longer
    // found, so it is not removed twice.
    if (!task->Run()) RemoveTask(task);
    if (clock_() - started_ >= kTimeSlice) break;
  }
}
