#include "framework/core/GCoreServices.h"

#include <memory>

#include "framework/core/GCriticalSection.h"

namespace {

struct Services {
  GCriticalSection lock;
  int32_t starts = 0;
  GAllocatorIdler* idler = nullptr;
  GIdleTimeManager* manager = nullptr;
};

Services& TheServices() {
  alignas(Services) static unsigned char storage[sizeof(Services)];
  static Services* services = new (storage) Services;
  return *services;
}

}  // namespace

void GStartCoreServices() {
  Services& services = TheServices();
  GCriticalSectionLock hold(services.lock);
  if (services.starts++ > 0) return;
  try {
    GCreateDelayedMessageQueue();
    GetSignal<GEmptyMessage>(kOutOfMemorySignal);
    std::unique_ptr<GAllocatorIdler> idler(new GAllocatorIdler);
    std::unique_ptr<GIdleTimeManager> manager(new GIdleTimeManager);
    services.idler = idler.release();
    services.manager = manager.release();
  } catch (...) {
    --services.starts;
    throw;
  }
}

void GStopCoreServices() {
  Services& services = TheServices();
  GCriticalSectionLock hold(services.lock);
  if (services.starts == 0 || --services.starts > 0) return;
  delete services.manager;
  services.manager = nullptr;
  delete services.idler;
  services.idler = nullptr;
  GDestroySignals();
}

GIdleTimeManager* GGetIdleTimeManager() {
  Services& services = TheServices();
  GCriticalSectionLock hold(services.lock);
  return services.manager;
}

int32_t GCoreServicesStartCount() {
  Services& services = TheServices();
  GCriticalSectionLock hold(services.lock);
  return services.starts;
}
