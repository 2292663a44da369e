// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// File mappings backed by the paging file: the data part of an object file
// (named_objects.h) or of a memory file for unnamed mappings, mapped with
// mmap. Views are kept in a table by address, because UnmapViewOfFile gets
// only an address and a view outlives the handle it was made from.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/handles.h"
#include "platform/linux/named_objects.h"
#include "platform/linux/object_security.h"

namespace {

// Windows' allocation granularity: view offsets are multiples of it.
constexpr uint64_t kAllocationGranularity = 65536;

class SectionObject final : public PWinHandleObject {
 public:
  SectionObject(PWinOpenedObject& opened, DWORD access)
      : claim_(std::move(opened.claim)), fd_(opened.fd), header_(opened.header), access_(access) {
    opened.fd = -1;
  }
  ~SectionObject() override { close(fd_); }

  int fd() const { return fd_; }
  const PWinObjectHeader& header() const { return header_; }
  DWORD access() const { return access_; }

 private:
  std::unique_ptr<PWinObjectClaim> claim_;
  const int fd_;
  const PWinObjectHeader header_;
  const DWORD access_;
};

class ViewTable {
 public:
  void Add(uintptr_t base, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    views_[base] = length;
  }

  // Removes the view that holds the address; false when none does.
  bool Take(uintptr_t address, uintptr_t& base, size_t& length) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = views_.upper_bound(address);
    if (it == views_.begin())
      return false;
    --it;
    if (address >= it->first + it->second)
      return false;
    base = it->first;
    length = it->second;
    views_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<uintptr_t, size_t> views_;
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;
  return *table;
}

uint64_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

DWORD SectionAccess(DWORD desired) {
  DWORD access = desired & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED))
    access |= SECTION_ALL_ACCESS;
  if (desired & GENERIC_READ)
    access |= READ_CONTROL | SECTION_QUERY | SECTION_MAP_READ;
  if (desired & GENERIC_WRITE)
    access |= READ_CONTROL | SECTION_MAP_WRITE;
  if (desired & GENERIC_EXECUTE)
    access |= READ_CONTROL | SECTION_MAP_EXECUTE;
  return access;
}

HANDLE CreateMappingImpl(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD sizeHigh,
                         DWORD sizeLow, const std::u16string* name) {
  if (file != INVALID_HANDLE_VALUE)
    return FailHandle(ERROR_NOT_SUPPORTED);
  const DWORD protection = protect & 0xFF;
  if ((protect & ~0xFFu & ~static_cast<DWORD>(SEC_COMMIT)) != 0 ||
      (protection != PAGE_READONLY && protection != PAGE_READWRITE))
    return FailHandle(ERROR_INVALID_PARAMETER);
  PWinObjectRequest request;
  request.type = PWinObjectType::kSection;
  request.create = true;
  request.read = true;
  request.write = protection == PAGE_READWRITE;
  request.size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  request.protection = protection;
  if (request.size == 0)
    return FailHandle(ERROR_INVALID_PARAMETER);
  DWORD error = PWinObjectModeFromAttributes(attributes, PWinObjectKind::kSection, request.mode);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  PWinOpenedObject opened;
  error = PWinCreateObject(name, request, opened);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  const bool created = opened.created;
  const DWORD access = request.write ? static_cast<DWORD>(SECTION_ALL_ACCESS)
                                     : static_cast<DWORD>(STANDARD_RIGHTS_REQUIRED | SECTION_QUERY |
                                                          SECTION_MAP_READ | SECTION_MAP_EXECUTE);
  HANDLE handle = PWinHandleInsert(std::make_shared<SectionObject>(opened, access));
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE OpenMappingImpl(DWORD desiredAccess, const std::u16string* name) {
  PWinObjectPlace place;
  DWORD error = PWinPlaceOfOpenName(name, place);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  const DWORD access = SectionAccess(desiredAccess);
  PWinObjectRequest request;
  request.type = PWinObjectType::kSection;
  request.read = (access & (SECTION_MAP_READ | SECTION_MAP_WRITE | SECTION_MAP_EXECUTE | FILE_MAP_COPY)) != 0;
  request.write = (access & SECTION_MAP_WRITE) != 0;
  PWinOpenedObject opened;
  error = PWinOpenObject(place, request, opened);
  if (error != ERROR_SUCCESS)
    return FailHandle(error);
  return PWinHandleInsert(std::make_shared<SectionObject>(opened, access));
}

}  // namespace

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (lpName == nullptr)
    return CreateMappingImpl(hFile, lpFileMappingAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow, nullptr);
  const std::u16string name = PWinUtf16(lpName);
  return CreateMappingImpl(hFile, lpFileMappingAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow, &name);
}

HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
  std::u16string name;
  const bool named = PWinObjectNameFromAnsi(lpName, name);
  return CreateMappingImpl(hFile, lpFileMappingAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow,
                           named ? &name : nullptr);
}

HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr)
    return OpenMappingImpl(dwDesiredAccess, nullptr);
  const std::u16string name = PWinUtf16(lpName);
  return OpenMappingImpl(dwDesiredAccess, &name);
}

HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
  std::u16string name;
  const bool named = PWinObjectNameFromAnsi(lpName, name);
  return OpenMappingImpl(dwDesiredAccess, named ? &name : nullptr);
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  std::shared_ptr<SectionObject> section = PWinHandleFindAs<SectionObject>(hFileMappingObject);
  if (!section) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  const bool copy = !write && (dwDesiredAccess & FILE_MAP_COPY) != 0;
  const bool read = (dwDesiredAccess & FILE_MAP_READ) != 0;
  const DWORD access = section->access();
  const bool readOnlySection = section->header().protection != PAGE_READWRITE;
  if ((write && (!(access & SECTION_MAP_WRITE) || readOnlySection)) ||
      ((read || copy) && !(access & SECTION_MAP_READ))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t size = section->header().size;
  const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A mapping is made of whole pages: a view may reach to the end of the
  // last page.
  const uint64_t page = PageSize();
  const uint64_t pagesEnd = (size + page - 1) / page * page;
  const uint64_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : size - offset;
  if (length > pagesEnd - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A backing file that someone shrank would fault in the view: refuse.
  struct stat status;
  const uint64_t start = section->header().dataOffset + offset;
  if (fstat(section->fd(), &status) != 0 ||
      (static_cast<uint64_t>(status.st_size) + page - 1) / page * page < start + length) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Without any of the three rights Windows makes a view that may not be
  // touched.
  const int protection = !write && !copy && !read ? PROT_NONE : PROT_READ | (write || copy ? PROT_WRITE : 0);
  void* view = mmap(nullptr, static_cast<size_t>(length), protection, copy ? MAP_PRIVATE : MAP_SHARED,
                    section->fd(), static_cast<off_t>(start));
  if (view == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : PWinErrorFromErrno(errno));
    return nullptr;
  }
  Views().Add(reinterpret_cast<uintptr_t>(view), static_cast<size_t>(length));
  return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  uintptr_t base = 0;
  size_t length = 0;
  if (!Views().Take(reinterpret_cast<uintptr_t>(lpBaseAddress), base, length)) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(reinterpret_cast<void*>(base), length);
  return TRUE;
}
