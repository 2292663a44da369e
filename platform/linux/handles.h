#pragma once
// Internal to the non-Windows platform layer: the process's table of HANDLE
// values. Every kind of object the layer hands out as a HANDLE derives from
// PWinHandleObject and is entered here; calls look their object up by handle
// and get a shared reference, so a handle closed on one thread never pulls the
// object away from a call still running on another.
#include <memory>

#include "platform/PWin32Api.h"

class PWinHandleObject {
 public:
  virtual ~PWinHandleObject();
  // Kernel objects are closed by CloseHandle; find handles and the like by
  // their own call.
  virtual bool ClosedByCloseHandle() const { return true; }
};

// A new handle value (never 0 or INVALID_HANDLE_VALUE) for the object.
HANDLE PWinHandleInsert(std::shared_ptr<PWinHandleObject> object);

// The object behind a handle, or null.
std::shared_ptr<PWinHandleObject> PWinHandleFind(HANDLE handle);

template <class T>
std::shared_ptr<T> PWinHandleFindAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(PWinHandleFind(handle));
}

// Takes the handle out of the table when it names an object of type T and
// returns that object (its last reference usually); null otherwise.
std::shared_ptr<PWinHandleObject> PWinHandleRemove(HANDLE handle, bool (*accept)(const PWinHandleObject&));
