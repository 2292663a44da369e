// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Modules of the process from the dynamic loader's list. A module's handle is
// the page where its lowest segment is mapped (what dladdr reports as its
// base), so handles from GetModuleHandleW and from an address agree.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/paths.h"

namespace {

struct ModuleInfo {
  uintptr_t base = 0;
  uintptr_t end = 0;
  std::string path;  // empty for the program itself
  bool program = false;
};

std::vector<ModuleInfo> LoadedModules() {
  std::vector<ModuleInfo> modules;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* list = static_cast<std::vector<ModuleInfo>*>(data);
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        ModuleInfo module;
        bool any = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD)
            continue;
          const uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
          const uintptr_t stop = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          if (!any || start < module.base)
            module.base = start;
          if (!any || stop > module.end)
            module.end = stop;
          any = true;
        }
        if (!any)
          return 0;
        module.program = list->empty();  // the loader lists the program first
        module.path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (!module.program && module.path.empty())
          return 0;  // the vDSO and the like have no file
        list->push_back(module);
        return 0;
      },
      &modules);
  return modules;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return std::string();
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ModulePath(const ModuleInfo& module) {
  if (module.program)
    return ProgramPath();
  if (!module.path.empty() && module.path[0] != '/') {
    char* full = realpath(module.path.c_str(), nullptr);
    if (full != nullptr) {
      std::string result = full;
      free(full);
      return result;
    }
  }
  return module.path;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

HMODULE AsHandle(uintptr_t base) { return reinterpret_cast<HMODULE>(base); }

HMODULE ModuleByName(LPCWSTR name) {
  const std::vector<ModuleInfo> modules = LoadedModules();
  if (name == nullptr)
    return modules.empty() ? nullptr : AsHandle(modules.front().base);
  const std::string wanted = PWinUtf8FromUtf16(std::u16string(PWinUtf16(name)));
  std::string wantedPosix;
  const bool hasFolder = wanted.find_first_of("\\/") != std::string::npos;
  if (hasFolder && PWinPosixFromNative(name, PWinPathUse::kAny, wantedPosix) != ERROR_SUCCESS)
    return nullptr;
  for (const ModuleInfo& module : modules) {
    const std::string path = ModulePath(module);
    if (hasFolder ? path == wantedPosix : SameNameNoCase(PWinBaseName(path), wanted))
      return AsHandle(module.base);
  }
  return nullptr;
}

}  // namespace

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  HMODULE module = ModuleByName(lpModuleName);
  if (module == nullptr)
    SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule == nullptr || (dwFlags & ~kKnownFlags) != 0 ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    if (phModule != nullptr)
      *phModule = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(lpModuleName);
    for (const ModuleInfo& module : LoadedModules()) {
      if (address >= module.base && address < module.end) {
        *phModule = AsHandle(module.base);
        return TRUE;
      }
    }
  } else {
    *phModule = ModuleByName(lpModuleName);
    if (*phModule != nullptr)
      return TRUE;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  const std::vector<ModuleInfo> modules = LoadedModules();
  const ModuleInfo* found = nullptr;
  for (const ModuleInfo& module : modules) {
    if (hModule == nullptr ? module.program : AsHandle(module.base) == hModule) {
      found = &module;
      break;
    }
  }
  const std::string path = found != nullptr ? ModulePath(*found) : std::string();
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::u16string native = PWinNativeFromPosix(path);
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (native.size() < nSize) {
    native.copy(lpFilename, native.size());
    lpFilename[native.size()] = 0;
    return static_cast<DWORD>(native.size());
  }
  native.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}
