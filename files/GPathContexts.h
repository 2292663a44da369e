#pragma once
// Scoped exception contexts for operations on path names: the guard pushes
// the context when it is made and pops it when it goes, also when the
// operation throws, so that every exception made meanwhile on this thread
// names the paths ("Copying C:\a to C:\b: ..."). The contexts refer to the
// path names, which must outlive the guard.
#include <cstdint>

#include "errors/GExceptionContext.h"
#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"

// Context: the path's native text.
class GPathContextGuard : private GNonCopyable {
 public:
  explicit GPathContextGuard(const GPathName& path) { PushPathContext(path); }
  ~GPathContextGuard() { PopContext(); }
};

// Context: a string identifier such as 40076 ("Copying %1 to %2") with the
// two paths' native texts.
class GStringID2PathsContextGuard : private GNonCopyable {
 public:
  GStringID2PathsContextGuard(uint32_t id, const GPathName& path1, const GPathName& path2) {
    PushStringID2PathsContext(id, path1, path2);
  }
  ~GStringID2PathsContextGuard() { PopContext(); }
};
