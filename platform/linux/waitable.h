#pragma once
// Internal to the non-Windows platform layer: the kinds of handle objects
// that WaitForSingleObject can wait for (mutexes and processes).
#include "platform/PWin32Api.h"

class PWinWaitable {
 public:
  virtual ~PWinWaitable();
  // Whether the handle was opened with SYNCHRONIZE.
  virtual bool CanSynchronize() const = 0;
  // WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT, or WAIT_FAILED with the
  // last error set.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};
