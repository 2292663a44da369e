#include "ipc/GIPCModules.h"

#include "errors/GErrorTable.h"
#include "errors/GException.h"
#include "framework/core/GCoreServices.h"
#include "framework/core/GCriticalSection.h"
#include "ipc/GIPCIdentifiers.h"
#include "ipc/GPPIPCManager.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"

namespace {

const GStringTableRow kIPCModuleStrings[] = {
    {30050000, "Could not create the semaphore (common resources lock)"},
    {30050001, "Could not lock the semaphore"},
    {30050002, "Could not unlock the semaphore"},
    {30050003, "Named semaphore already exist but could not unlink"},
};

const GStringTableRow kManagerModuleStrings[] = {
    {30050004, "Launch"},       {30050005, "Delete"}, {30050006, "Make Drop"},
    {30050007, "Manual Reset"}, {30050008, "Reset"},
};

GCriticalSection gModuleLock;
uint32_t gIPCModuleCount = 0;
uint32_t gManagerModuleCount = 0;
GPPIPCManager* gManager = nullptr;

// The parts of the framework core below this library, counted each.
void StartCore() {
  GStartCoreServices();
  GStartEncodings();
  GStartStringTables();
  GStartErrors();
}

// Under gModuleLock, while the manager module runs. The manager's registries
// may be out of reach (their mutex held by a process that does not let go,
// segments another user made): the process then goes on without IPC, and
// the next GetIPCManager tries again.
void TryCreateManager() {
  try {
    gManager = new GPPIPCManager(false);
  } catch (const GException&) {
    gManager = nullptr;
  }
}

void StopCore() {
  GStopErrors();
  GStopStringTables();
  GStopEncodings();
  GStopCoreServices();
}

}  // namespace

void GStartIPCModule() {
  GCriticalSectionLock hold(gModuleLock);
  if (gIPCModuleCount++ != 0)
    return;
  StartCore();
  GetIPCIdentifier(kIPCIdProcess);  // builds the table
  RegisterStringTable("enUS", "WinAnsiEncoding", kIPCModuleStrings,
                      static_cast<int32_t>(sizeof kIPCModuleStrings / sizeof kIPCModuleStrings[0]), false);
}

void GStopIPCModule() {
  GCriticalSectionLock hold(gModuleLock);
  if (gIPCModuleCount == 0 || --gIPCModuleCount != 0)
    return;
  StopCore();
}

uint32_t GIPCModuleStartCount() {
  GCriticalSectionLock hold(gModuleLock);
  return gIPCModuleCount;
}

void GStartIPCManagerModule() {
  GCriticalSectionLock hold(gModuleLock);
  if (gManagerModuleCount != 0) {
    ++gManagerModuleCount;
    return;
  }
  StartCore();
  GStartIPCModule();
  TryCreateManager();
  gManagerModuleCount = 1;
  RegisterStringTable("enUS", "WinAnsiEncoding", kManagerModuleStrings,
                      static_cast<int32_t>(sizeof kManagerModuleStrings / sizeof kManagerModuleStrings[0]), false);
}

void GStopIPCManagerModule() {
  GCriticalSectionLock hold(gModuleLock);
  if (gManagerModuleCount == 0 || --gManagerModuleCount != 0)
    return;
  delete gManager;
  gManager = nullptr;
  GStopIPCModule();
  StopCore();
}

uint32_t GIPCManagerModuleStartCount() {
  GCriticalSectionLock hold(gModuleLock);
  return gManagerModuleCount;
}

GPPIPCManager* GetIPCManager() {
  GCriticalSectionLock hold(gModuleLock);
  if (gManager == nullptr && gManagerModuleCount != 0)
    TryCreateManager();
  return gManager;
}
