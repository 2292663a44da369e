#include "framework/startup/GFrameworkCore.h"

#include "errors/GErrorTable.h"
#include "errors/GLocalizedText.h"
#include "files/GSpecialFolders.h"
#include "framework/core/GBlockAllocator.h"
#include "framework/core/GCoreServices.h"
#include "framework/core/GCriticalSection.h"
#include "prefs/GLog.h"
#include "prefs/GPrefs.h"
#include "prefs/units/GLengthUnits.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GCoreStringTables.h"
#include "text/lng/GStringDump.h"
#include "text/lng/GStringFiles.h"

namespace {

// Built when the library is loaded, before any start can run.
GCriticalSection gCoreLock;
uint32_t gStartCount = 0;

}  // namespace

void GStartFrameworkCore() {
  GCriticalSectionLock lock(gCoreLock);
  if (gStartCount++ != 0)
    return;
  GStartCoreServices();
  GStartEncodings();
  GStartStringTables();
  GRegisterCoreStringTables();
  GStartStringFiles();
  GStartErrors();
  // Lengths in error texts are written in the user's current unit.
  SetLengthTextFormatter(&LengthTextForMessages);
  GStartLogSettings();
}

void GStopFrameworkCore() {
  GCriticalSectionLock lock(gCoreLock);
  if (gStartCount == 0)
    return;  // an unmatched stop is clamped
  if (--gStartCount != 0)
    return;
  // The pref registry's part of the termination: every module is saved and
  // the owned ones are deleted, so that settings written during the run
  // reach their files. A save that fails must not stop the teardown.
  try {
    GPrefs::Shutdown();
  } catch (...) {
  }
  GStopLogSettings();
  SetLengthTextFormatter(nullptr);
  ClearSpecialFolders();
  // The identity of the next start sets the dump's file-name prefix again;
  // kept until then, its block would keep an allocator chunk after the
  // library is unloaded.
  SetDumpNamePrefix(GString());
  GStopErrors();
  GStopStringFiles();
  GStopStringTables();
  GStopEncodings();
  GStopCoreServices();
  // The plug-in may be unloaded now: the allocator's handler must not stay
  // installed, nor its reserve and chunks stay taken.
  GReleaseBlockAllocator();
}

uint32_t GFrameworkCoreStartCount() {
  GCriticalSectionLock lock(gCoreLock);
  return gStartCount;
}
