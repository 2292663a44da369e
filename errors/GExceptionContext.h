#pragma once
// Exception contexts say what a thread was doing when an exception was made
// ("Copying a to b"). An operation pushes a context on its thread's stack,
// runs, and pops it; every GException created meanwhile on that thread takes
// the innermost context's message along. Each thread has its own stack; the
// stacks are kept in one map, created on a thread's first push and kept for
// the life of the process.
#include <cstdint>

#include "errors/GLocalizedText.h"
#include "framework/core/GFastAllocatable.h"
#include "framework/core/GNonCopyable.h"

class GPathName;

class GExceptionContext : public GFastAllocatable, public GNonCopyable {
 public:
  virtual ~GExceptionContext();
  virtual GLocalizedText GetMessage() const = 0;
};

// Pushes a context on the calling thread's stack; the stack owns it from then
// on (also when the push itself fails, then it is deleted at once). A null
// context is pushed as "no context", so that pushes and pops still pair.
void PushContext(GExceptionContext* context);
// Removes and deletes the calling thread's innermost context; nothing when the
// stack is empty.
void PopContext();

// The message of the calling thread's innermost context; false (and `out`
// left alone) when the thread has none.
bool GetInnermostContextMessage(GLocalizedText& out);
// Number of contexts on the calling thread's stack.
int32_t GetContextDepth();

// Pops the innermost context when it ends, so that a context pushed for an
// operation goes also when the operation throws. Create it right after the
// push.
class GExceptionContextPopper : private GNonCopyable {
 public:
  GExceptionContextPopper() = default;
  ~GExceptionContextPopper() { PopContext(); }
};

// The path contexts refer to path names owned by the operation that pushes
// them; the context must be popped before those go away. They are defined
// with GPathName in files/, which sits above this library.

// Message: the path's native text, as a literal.
class GExceptionContextPathName : public GExceptionContext {
 public:
  explicit GExceptionContextPathName(const GPathName& path);
  ~GExceptionContextPathName() override;
  GLocalizedText GetMessage() const override;

 private:
  const GPathName& path_;
};

// Message: the string identifier with the two paths' native texts as
// arguments 1 and 2 ("Moving %1 to %2").
class GExceptionContextStringID2PathNames : public GExceptionContext {
 public:
  GExceptionContextStringID2PathNames(uint32_t id, const GPathName& path1, const GPathName& path2);
  ~GExceptionContextStringID2PathNames() override;
  GLocalizedText GetMessage() const override;

 private:
  uint32_t id_;
  const GPathName& path1_;
  const GPathName& path2_;
};

// Defined in files/: push one of the two path contexts.
void PushPathContext(const GPathName& path);
void PushStringID2PathsContext(uint32_t id, const GPathName& path1, const GPathName& path2);
