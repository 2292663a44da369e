#pragma once
// Internal to the non-Windows platform layer: the backing files of named
// kernel objects (mutexes and file mappings) and the rules that make them
// behave like Windows' object namespace.
//
// Every object is a file in a namespace folder: <base>/gfw-objects[-<private
// namespace>]/Global or .../Session-<n>, where <base> is /dev/shm (memory, like
// the paging file), else /tmp. The folders are shared by every user (mode 1777
// with the sticky bit, so that only an entry's owner removes it). A file
// begins with a header naming the object's type; a mapping's data follows
// from a page boundary.
//
// An object exists while some handle holds a read lock of the open-file-
// description kind on the file's existence byte. The kernel drops such locks
// with the descriptor, so the object vanishes with its last handle also when
// the holders are killed. A file whose existence byte nobody holds is a
// leftover of a crash or of a holder that could not remove it, and counts as
// absent. An exclusive flock on the namespace folder serialises create, open
// and the last close within the folder; whoever takes it checks that the
// folder is still the one its path names, since an emptied folder is removed.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/PWin32Api.h"

enum class PWinObjectType : uint32_t {
  kMutex = 1,
  kSection = 2,
};

// Where a name lives: the namespace folder and the entry's file name.
struct PWinObjectPlace {
  std::string space;  // "Global" or "Session-<n>"
  std::string file;
  bool global = false;
};

// Resolves a Win32 object name (non-empty) to its place: ERROR_SUCCESS,
// ERROR_PATH_NOT_FOUND (a further backslash, an unknown prefix form or a
// session that does not exist), ERROR_FILENAME_EXCED_RANGE or
// ERROR_INVALID_NAME (nothing after the prefix).
DWORD PWinPlaceOfName(const std::u16string& name, PWinObjectPlace& place);

// The header at the start of every backing file.
struct PWinObjectHeader {
  char magic[8];
  uint32_t type;
  uint32_t protection;  // a mapping's PAGE_READONLY or PAGE_READWRITE
  uint64_t size;        // a mapping's size in bytes
  uint64_t dataOffset;  // where a mapping's data starts (a page boundary)
};

// The byte after the header where a mutex records its owner (pid << 32 |
// thread id; 0 when released). An owner that ends without releasing leaves
// it set, which tells the next owner that the mutex was abandoned.
constexpr off_t kPWinMutexOwnerOffset = 64;
// The byte whose exclusive lock is the mutex's ownership between processes.
off_t PWinMutexLockByte();

// A handle's hold on a named object. The last hold on an object removes its
// file (and the namespace folders that this leaves empty). When the process
// exits normally, the holds still open are let go as Windows closes a
// process's handles; a killed process leaves files that nobody holds, which
// the next last close in their folder removes.
class PWinObjectClaim {
 public:
  PWinObjectClaim(PWinObjectPlace place, int fd, dev_t device, ino_t inode);
  ~PWinObjectClaim();
  PWinObjectClaim(const PWinObjectClaim&) = delete;
  PWinObjectClaim& operator=(const PWinObjectClaim&) = delete;

  // Lets go of the object now; later calls do nothing.
  void Release();

 private:
  const PWinObjectPlace place_;
  int fd_;  // holds the existence lock; -1 once released
  const dev_t device_;
  const ino_t inode_;
};

struct PWinObjectRequest {
  PWinObjectType type = PWinObjectType::kMutex;
  bool create = false;
  bool read = false;   // rights the new handle needs on an existing object
  bool write = false;
  mode_t mode = 0600;  // permission bits of a created object
  uint64_t size = 0;   // size of a created mapping
  uint32_t protection = 0;
};

struct PWinOpenedObject {
  std::unique_ptr<PWinObjectClaim> claim;  // null for unnamed objects
  int fd = -1;         // the data descriptor, for the caller to keep or close
  bool created = false;
  dev_t device = 0;
  ino_t inode = 0;
  PWinObjectHeader header = {};
};

// Opens or creates the object at a place. Errors: ERROR_FILE_NOT_FOUND (no
// such object and no create), ERROR_INVALID_HANDLE (an object of the other
// type holds the name), ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, or a
// system error.
DWORD PWinOpenObject(const PWinObjectPlace& place, const PWinObjectRequest& request, PWinOpenedObject& opened);

// A new object without a name (private to the process, gone with its last
// handle).
DWORD PWinCreateUnnamedObject(const PWinObjectRequest& request, PWinOpenedObject& opened);

// The create path of CreateMutexA and CreateFileMappingA: an unnamed object
// for a null or empty name, otherwise the named one (created or opened).
DWORD PWinCreateObject(const std::u16string* name, const PWinObjectRequest& request, PWinOpenedObject& opened);

// The name check of OpenMutexA and OpenFileMappingA: 87 for no name, 6 for an
// empty one (it names the namespace itself, which is no object), else the
// place of the name.
DWORD PWinPlaceOfOpenName(const std::u16string* name, PWinObjectPlace& place);

// A name of the A functions in UTF-16 (from the ANSI code page); null stays
// null (false then).
bool PWinObjectNameFromAnsi(LPCSTR name, std::u16string& wide);
