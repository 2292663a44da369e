#include "errors/GExceptionContext.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/core/GCriticalSection.h"
#include "platform/PWin32Api.h"

namespace {

using ContextStack = std::vector<GExceptionContext*>;

// The map and its lock are never destroyed: threads may still create
// exceptions while static objects are being torn down at process exit.
struct ContextStacks {
  GCriticalSection lock;
  std::unordered_map<DWORD, std::unique_ptr<ContextStack>> stacks;
};

ContextStacks& Stacks() {
  static ContextStacks* stacks = new ContextStacks;
  return *stacks;
}

// The calling thread's stack, created when `create` is set. A stack is only
// ever touched by its own thread, and the map keeps it at a stable address,
// so it is used outside the lock.
ContextStack* ThreadStack(bool create) {
  ContextStacks& all = Stacks();
  DWORD thread = GetCurrentThreadId();
  GCriticalSectionLock hold(all.lock);
  auto found = all.stacks.find(thread);
  if (found != all.stacks.end())
    return found->second.get();
  if (!create)
    return nullptr;
  auto stack = std::make_unique<ContextStack>();
  ContextStack* result = stack.get();
  all.stacks.emplace(thread, std::move(stack));
  return result;
}

}  // namespace

GExceptionContext::~GExceptionContext() = default;

void PushContext(GExceptionContext* context) {
  std::unique_ptr<GExceptionContext> owned(context);
  ContextStack* stack = ThreadStack(true);
  stack->push_back(owned.get());
  owned.release();
}

void PopContext() {
  ContextStack* stack = ThreadStack(false);
  if (!stack || stack->empty())
    return;
  GExceptionContext* top = stack->back();
  stack->pop_back();
  delete top;
}

bool GetInnermostContextMessage(GLocalizedText& out) {
  ContextStack* stack = ThreadStack(false);
  if (!stack || stack->empty() || !stack->back())
    return false;
  out = stack->back()->GetMessage();
  return true;
}

int32_t GetContextDepth() {
  ContextStack* stack = ThreadStack(false);
  return stack ? static_cast<int32_t>(stack->size()) : 0;
}
