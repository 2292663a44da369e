#pragma once
// A shared-memory segment: a named mapping backed by the paging file, whose
// first 32-bit word holds its total size T (data size + 4, written by the
// creator), followed by the data area. Readers and writers move a cursor
// over the data area and read and write little-endian 32-bit words and byte
// runs; every access is bounds-checked against the data size, which is
// always read from the mapping. A named mutex of kind "QvnShL" on the same
// base name guards the segment; Lock/Unlock nest, so a caller that holds the
// lock across several operations makes them one atomic step for the other
// processes.
//
// Names: mapping = namespace prefix ("Session\1\", "Global\" or empty) +
// "QvnShD" + base name; mutex = global prefix + "QvnShL" + base name (the
// mutex never carries the session part).
//
// Security: a mapping this process creates admits only the current user (the
// guarding mutex is open to everybody, see GIPMutex.h), so another user's
// processes can neither read nor write it. The mapping vanishes with the last
// handle; nothing deletes it explicitly.
//
// One object must be used by one thread at a time. Failures of the system
// calls raise GCustomException 2450; bounds errors are GSimpleException
// 40160 (no room to write), 40161 (not enough data to read), 40163 / 40164
// (a read / write that copied less than asked); a size mismatch on open is
// 40168; an invalid base name 40162.
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/core/GNonCopyable.h"
#include "ipc/GIPMutex.h"
#include "text/GBuffer.h"

constexpr uint32_t kIPCNoRoomToWriteError = 40160;
constexpr uint32_t kIPCNotEnoughDataError = 40161;
constexpr uint32_t kIPCInvalidIdentifierError = 40162;
constexpr uint32_t kIPCReadFailedError = 40163;
constexpr uint32_t kIPCWriteFailedError = 40164;
constexpr uint32_t kIPCSizeMismatchError = 40168;

// The mapping and its view.
class PWin32SharedMemoryImp : private GNonCopyable {
 public:
  PWin32SharedMemoryImp() = default;
  // Unmaps and closes; errors are swallowed.
  ~PWin32SharedMemoryImp();

  // OpenFileMappingA with full access, then a view of the whole mapping.
  // False when the mapping cannot be opened; a failed view raises 2450.
  bool Open(const GBuffer& fullName);
  // Creates a mapping of `totalSize` bytes with owner-only security, or
  // opens the existing one of that name (`created` false); maps it.
  void Create(const GBuffer& fullName, uint32_t totalSize, bool& created);
  // Unmaps the view and closes the handle; raises 2450 with the collected
  // system texts when either fails.
  void Release();

  uint8_t* Data() const { return view_; }
  bool IsMapped() const { return view_ != nullptr; }

 private:
  void MapView();

  void* handle_ = nullptr;
  uint8_t* view_ = nullptr;
};

class GIPSharedMemory : private GNonCopyable {
 public:
  // Opens an existing segment; raises 2450 when there is none. When
  // `expectedDataSize` is given (not negative) the segment's size word must
  // match it, else 40168 (so that a damaged size word cannot send reads past
  // the mapping).
  [[nodiscard]] static std::unique_ptr<GIPSharedMemory> Open(const GBuffer& nameSpace, const GBuffer& baseName,
                                               int32_t expectedDataSize = -1);
  // Opens the segment or creates it with `dataSize` bytes of data; `created`
  // tells which. An existing segment of another size raises 40168.
  // `initialize`, when given, runs on a segment this call created, before
  // the lock is released: nobody sees the segment before it is set up.
  [[nodiscard]] static std::unique_ptr<GIPSharedMemory> OpenOrCreate(const GBuffer& nameSpace, const GBuffer& baseName,
                                                       int32_t dataSize, bool& created,
                                                       const std::function<void(GIPSharedMemory&)>& initialize = {});
  // Whether a mapping of that base name can be opened now (the handle is
  // closed again at once).
  static bool Exists(const GBuffer& nameSpace, const GBuffer& baseName);
  // nameSpace + "QvnShD" + baseName.
  static GBuffer MappingName(const GBuffer& nameSpace, const GBuffer& baseName);

  // Releases the mapping under the lock, then the lock; errors are swallowed.
  ~GIPSharedMemory();

  // Recursive: the mutex is taken on the outermost Lock and released on the
  // outermost Unlock. An Unlock without Lock does nothing.
  void Lock();
  void Unlock();
  int32_t GetLockDepth() const { return depth_; }

  // T - 4, read under the lock.
  int32_t GetDataSize();
  void SetPosition(int32_t offset) { position_ = offset; }
  int32_t GetPosition() const { return position_; }

  // A little-endian word or a byte run at the position, which advances past
  // it. On any error the position is left where it was.
  uint32_t ReadU32();
  void WriteU32(uint32_t value);
  void ReadBytes(int32_t count, GBuffer& out);
  void WriteBytes(const void* bytes, int32_t count);

  const GBuffer& GetMappingName() const { return mappingName_; }
  const GIPMutex& GetMutex() const { return mutex_; }

 private:
  GIPSharedMemory(const GBuffer& nameSpace, const GBuffer& baseName);
  // The data size the caller knows the mapping to have, when it is known.
  int32_t CheckedDataSize();

  int32_t position_ = 0;
  int32_t depth_ = 0;
  GIPMutex mutex_;
  bool ownsMapping_ = false;
  PWin32SharedMemoryImp* mapping_ = nullptr;
  GBuffer mappingName_;
  int32_t knownDataSize_ = -1;
};

// Holds a segment's lock for a scope.
class GIPSharedMemoryLock : private GNonCopyable {
 public:
  explicit GIPSharedMemoryLock(GIPSharedMemory& segment) : segment_(segment) { segment_.Lock(); }
  ~GIPSharedMemoryLock() {
    try {
      segment_.Unlock();
    } catch (...) {
    }
  }

 private:
  GIPSharedMemory& segment_;
};

// Raises 40162 when the identifier holds anything but a-z, A-Z, 0-9 and '_'.
void ValidateIPCIdentifier(const GBuffer& identifier);
