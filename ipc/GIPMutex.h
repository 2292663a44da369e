#pragma once
// The inter-process mutex: one named Win32 mutex that every process of the
// family (the plug-in, the Connector application) opens under the same name,
// so that they never work on a shared-memory segment at the same time.
//
//   GIPMutex lock(kIPCNameSharedLock, GBuffer::Literal("GIPC_PP"));
//   lock.Lock();   ... lock.Unlock();
//
// Names are global prefix + kind prefix + base name, 8-bit: the mutex that
// guards the IPC registry is "Global\QvnShLGIPC_PP". The mutex is created
// with a null DACL: every user and session shares the "Global\" name, and a
// mutex carries no data. Ownership belongs to a thread; a mutex whose owner
// ended without releasing it is taken over by the next Lock. Recursion is
// the caller's business (GIPSharedMemory counts its own nesting).
// Failures raise GCustomException 2450 with the system's error text.
//
// Lock waits at most kIPMutexWaitBoundMilliseconds. Every process of the
// family holds the mutex only for one operation on a small segment, so the
// bound is never reached between them; but the null DACL lets any process
// of any user open the "Global" names and keep one locked, and a wait
// without limit would then hang the caller (the host's start-up, the job
// hand-off). Past the bound Lock raises 2450 with the system's text for a
// timed-out wait and the mutex's name, and the caller goes on without IPC.
#include <cstdint>

#include "framework/core/GNonCopyable.h"
#include "text/GBuffer.h"

// Name kinds and their prefixes.
enum : int32_t {
  kIPCNameDefault = 0,      // "QvnDef"
  kIPCNameMutex = 1,        // "QvnMtx"
  kIPCNameSharedData = 2,   // "QvnShD": a shared-memory mapping
  kIPCNameSharedLock = 3,   // "QvnShL": the mutex guarding a mapping
};

// The kind's prefix; empty for any other kind.
const char* GetIPCNamePrefix(int32_t kind);
// "Global\", or empty on the NT 5.x generation (version codes 3003 to 3008);
// decided on the first call and kept for the life of the process.
const GBuffer& GetIPCGlobalPrefix();
// The rule behind GetIPCGlobalPrefix for a given version code.
GBuffer GIPCGlobalPrefixFor(int32_t versionCode);
// Global prefix + kind prefix + base name.
GBuffer MakeIPCMutexName(int32_t kind, const GBuffer& baseName);

// How long Lock waits for a mutex that another thread or process holds.
constexpr uint32_t kIPMutexWaitBoundMilliseconds = 5000;
// Replaces the bound (for tests; 0 restores the default) and returns the one
// in force before.
uint32_t SetIPMutexWaitBoundForTesting(uint32_t milliseconds);

// The Win32 half: owns the native handle.
class PWin32IPMutexImp {
 public:
  virtual ~PWin32IPMutexImp();

 protected:
  PWin32IPMutexImp() = default;
  // Opens the mutex with full access or, when it does not exist, creates it
  // (not owned) with a null DACL.
  void OpenOrCreate(const GBuffer& fullName);
  // Waits for the mutex up to the bound; `fullName` goes into the error of a
  // wait that timed out.
  void LockImp(const GBuffer& fullName);
  void UnlockImp();

 private:
  void* handle_ = nullptr;
};

template <class Imp>
class GIPMutexBase : public Imp, private GNonCopyable {
 public:
  GIPMutexBase(int32_t kind, const GBuffer& baseName) : name_(MakeIPCMutexName(kind, baseName)) {
    this->OpenOrCreate(name_);
  }
  // Releases the mutex when this object holds it; errors are swallowed.
  ~GIPMutexBase() override {
    if (locked_) {
      try {
        Unlock();
      } catch (...) {
      }
      locked_ = false;
    }
  }

  // Waits up to the bound (see above); a mutex abandoned by an ended owner
  // counts as taken. On failure the locked flag stays as it was.
  void Lock() {
    this->LockImp(name_);
    locked_ = true;
  }
  void Unlock() {
    this->UnlockImp();
    locked_ = false;
  }

  bool IsLocked() const { return locked_; }
  const GBuffer& GetName() const { return name_; }

 private:
  GBuffer name_;
  bool locked_ = false;
};

using GIPMutex = GIPMutexBase<PWin32IPMutexImp>;
