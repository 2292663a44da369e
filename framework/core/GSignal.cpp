#include "framework/core/GSignal.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "framework/core/GHashMap.h"

namespace {

struct Registry {
  GCriticalSection lock;
  GHashMap<uint32_t, GSignalBase*> signals;
  GSafeList<GDelayedMessageBase*>* queue = nullptr;
};

// Built in static storage on first use and never destroyed, so that receivers
// destroyed by static destructors still find it.
Registry& TheRegistry() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* registry = new (storage) Registry;
  return *registry;
}

// The registry and its lock exist from the moment the library is loaded.
struct CreateAtLoad {
  CreateAtLoad() { TheRegistry(); }
} g_createAtLoad;

}  // namespace

GSignalBase::~GSignalBase() {}

GDelayedMessageBase::~GDelayedMessageBase() {}

GSignalBase* GSignalRegistry::Get(uint32_t id, const void* messageType, GSignalBase* (*create)(uint32_t id)) {
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  if (GSignalBase** found = registry.signals.Find(id)) {
    if ((*found)->MessageType() != messageType)
      throw std::logic_error("signal id used with another message type");
    return *found;
  }
  if (!create) return nullptr;
  std::unique_ptr<GSignalBase> signal(create(id));
  // The creation may have run the out-of-memory handling, which can create a
  // signal itself: look again before adding.
  if (GSignalBase** found = registry.signals.Find(id)) {
    if ((*found)->MessageType() != messageType)
      throw std::logic_error("signal id used with another message type");
    return *found;
  }
  registry.signals.Insert(id, signal.get());
  return signal.release();
}

void GSignalRegistry::Post(GDelayedMessageBase* message) {
  std::unique_ptr<GDelayedMessageBase> owned(message);
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  if (!registry.queue) return;  // dropped
  registry.queue->Append(owned.get());
  owned.release();
}

void GCreateDelayedMessageQueue() {
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  if (!registry.queue) registry.queue = new GSafeList<GDelayedMessageBase*>;
}

int32_t GDeliverDelayedMessages() {
  Registry& registry = TheRegistry();
  int32_t pending;
  {
    GCriticalSectionLock hold(registry.lock);
    pending = registry.queue ? registry.queue->Count() : 0;
  }
  int32_t delivered = 0;
  for (; delivered < pending; ++delivered) {
    std::unique_ptr<GDelayedMessageBase> message;
    {
      GCriticalSectionLock hold(registry.lock);
      if (!registry.queue || registry.queue->IsEmpty()) break;
      message.reset((*registry.queue)[0]);
      registry.queue->RemoveAt(0);
    }
    // Delivered outside the registry lock: receivers may send and post again.
    message->Deliver();
  }
  return delivered;
}

int32_t GCountDelayedMessages() {
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  return registry.queue ? registry.queue->Count() : 0;
}

void GDestroySignals() {
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  if (GSafeList<GDelayedMessageBase*>* queue = registry.queue) {
    for (int32_t i = queue->Count() - 1; i >= 0; --i) {
      GDelayedMessageBase* message = (*queue)[i];
      queue->RemoveAt(i);
      delete message;
    }
    registry.queue = nullptr;
    delete queue;
  }
  // Unlinked from the map before deletion, so that a signal's destruction
  // never meets itself in the registry.
  GHashMap<uint32_t, GSignalBase*> signals;
  signals.Swap(registry.signals);
  for (auto& entry : signals) delete entry.Value();
}

uint32_t GCountSignals() {
  Registry& registry = TheRegistry();
  GCriticalSectionLock hold(registry.lock);
  return registry.signals.Count();
}
