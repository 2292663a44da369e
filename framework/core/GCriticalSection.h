#pragma once
// GCriticalSection: a recursive lock for one process, a thin wrapper over the
// Win32 critical section (recursive for its owning thread). GCriticalSectionLock
// holds it for one scope. The Win32 object lives in storage inside the wrapper,
// so this header does not need the Win32 declarations.
#include <cstddef>

#include "framework/core/GNonCopyable.h"

class GCriticalSection : private GNonCopyable {
 public:
  GCriticalSection();
  ~GCriticalSection();

  void Enter();
  void Leave();
  // Takes the section when no other thread holds it; true when taken.
  bool TryEnter();

 private:
  // Large enough for the Win32 CRITICAL_SECTION on every supported system
  // (checked where the type is known).
  alignas(8) unsigned char storage_[48];
};

class GCriticalSectionLock : private GNonCopyable {
 public:
  explicit GCriticalSectionLock(GCriticalSection& section) : section_(section) { section_.Enter(); }
  ~GCriticalSectionLock() { section_.Leave(); }

 private:
  GCriticalSection& section_;
};
