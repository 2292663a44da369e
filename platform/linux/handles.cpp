// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The handle table. Values are multiples of four, as Windows' are, and are
// not reused within a run, so that a stale handle is refused instead of
// reaching an object opened later.
#include "platform/linux/handles.h"

#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<PWinHandleObject>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor that closes handles
  return *table;
}

bool IsKernelObject(const PWinHandleObject& object) { return object.ClosedByCloseHandle(); }

}  // namespace

PWinHandleObject::~PWinHandleObject() = default;

HANDLE PWinHandleInsert(std::shared_ptr<PWinHandleObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<PWinHandleObject> PWinHandleFind(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<PWinHandleObject> PWinHandleRemove(HANDLE handle, bool (*accept)(const PWinHandleObject&)) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end() || !accept(*it->second))
    return nullptr;
  std::shared_ptr<PWinHandleObject> object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  std::shared_ptr<PWinHandleObject> object = PWinHandleRemove(hObject, IsKernelObject);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;  // the object goes when its last user lets go, outside the table's lock
}
