// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// A read-only registry: the few keys and values of a Windows 10 22H2 machine
// the framework reads, in a fixed tree. Handles of opened keys are tracked, so
// that a closed or made-up handle is refused with ERROR_INVALID_HANDLE.
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/PWin32Api.h"

namespace {

struct RegValue {
  const char16_t* name;
  DWORD type;  // REG_DWORD or REG_SZ
  DWORD number;
  const char16_t* text;
};

struct RegKey {
  const char16_t* name;
  const RegKey* children;
  size_t childCount;
  const RegValue* values;
  size_t valueCount;
};

constexpr RegValue kCurrentVersionValues[] = {
    {u"CurrentMajorVersionNumber", REG_DWORD, 10, nullptr},
    {u"CurrentMinorVersionNumber", REG_DWORD, 0, nullptr},
    {u"CurrentBuild", REG_SZ, 0, u"19045"},
    {u"CurrentBuildNumber", REG_SZ, 0, u"19045"},
    {u"CurrentVersion", REG_SZ, 0, u"6.3"},
    {u"DisplayVersion", REG_SZ, 0, u"22H2"},
    {u"EditionID", REG_SZ, 0, u"Professional"},
    {u"InstallationType", REG_SZ, 0, u"Client"},
    {u"ProductName", REG_SZ, 0, u"Windows 10 Pro"},
};
constexpr RegKey kCurrentVersion[] = {
    {u"CurrentVersion", nullptr, 0, kCurrentVersionValues, sizeof kCurrentVersionValues / sizeof(RegValue)}};
constexpr RegKey kWindowsNT[] = {{u"Windows NT", kCurrentVersion, 1, nullptr, 0}};
constexpr RegKey kMicrosoft[] = {{u"Microsoft", kWindowsNT, 1, nullptr, 0}};
constexpr RegKey kSoftware[] = {{u"SOFTWARE", kMicrosoft, 1, nullptr, 0}};

constexpr RegKey kLocalMachine{u"HKEY_LOCAL_MACHINE", kSoftware, 1, nullptr, 0};
constexpr RegKey kClassesRoot{u"HKEY_CLASSES_ROOT", nullptr, 0, nullptr, 0};
constexpr RegKey kCurrentUser{u"HKEY_CURRENT_USER", nullptr, 0, nullptr, 0};
constexpr RegKey kUsers{u"HKEY_USERS", nullptr, 0, nullptr, 0};

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | 0x00040000 /* WRITE_DAC */ |
                                0x00080000 /* WRITE_OWNER */;

struct OpenKey {
  const RegKey* key;
  REGSAM access;
};

std::mutex& HandleLock() {
  static std::mutex lock;
  return lock;
}

std::set<OpenKey*>& OpenHandles() {
  static std::set<OpenKey*> handles;
  return handles;
}

const RegKey* PredefinedKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE)
    return &kLocalMachine;
  if (key == HKEY_CURRENT_USER)
    return &kCurrentUser;
  if (key == HKEY_CLASSES_ROOT)
    return &kClassesRoot;
  if (key == HKEY_USERS)
    return &kUsers;
  return nullptr;
}

// The key and the rights a handle stands for; false for an unknown handle.
bool Resolve(HKEY handle, const RegKey*& key, REGSAM& access) {
  if (const RegKey* predefined = PredefinedKey(handle)) {
    key = predefined;
    access = KEY_READ;
    return true;
  }
  std::lock_guard<std::mutex> guard(HandleLock());
  OpenKey* open = reinterpret_cast<OpenKey*>(handle);
  if (OpenHandles().count(open) == 0)
    return false;
  key = open->key;
  access = open->access;
  return true;
}

char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(const char16_t* name, const std::u16string& other) {
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= other.size() || FoldCase(name[i]) != FoldCase(other[i]))
      return false;
  }
  return i == other.size();
}

const RegKey* FindSubKey(const RegKey* key, LPCWSTR path) {
  std::u16string rest = path;
  if (!rest.empty() && rest.back() == u'\\')
    rest.pop_back();
  size_t start = 0;
  while (key != nullptr && start < rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string::npos)
      end = rest.size();
    const std::u16string component = rest.substr(start, end - start);
    const RegKey* found = nullptr;
    for (size_t i = 0; component.size() > 0 && i < key->childCount; ++i) {
      if (SameName(key->children[i].name, component))
        found = &key->children[i];
    }
    key = found;
    start = end + 1;
  }
  return key;
}

size_t TextLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr)
    return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  const RegKey* parent = nullptr;
  REGSAM parentAccess = 0;
  if (!Resolve(hKey, parent, parentAccess))
    return ERROR_INVALID_HANDLE;
  const RegKey* key = (lpSubKey == nullptr || lpSubKey[0] == 0) ? parent : FindSubKey(parent, lpSubKey);
  if (key == nullptr)
    return ERROR_FILE_NOT_FOUND;
  if ((samDesired & kWriteRights) != 0)
    return ERROR_ACCESS_DENIED;
  OpenKey* open = new OpenKey{key, samDesired};
  {
    std::lock_guard<std::mutex> guard(HandleLock());
    OpenHandles().insert(open);
  }
  *phkResult = reinterpret_cast<HKEY>(open);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
    return ERROR_INVALID_PARAMETER;
  const RegKey* key = nullptr;
  REGSAM access = 0;
  if (!Resolve(hKey, key, access))
    return ERROR_INVALID_HANDLE;
  if ((access & KEY_QUERY_VALUE) == 0)
    return ERROR_ACCESS_DENIED;
  const std::u16string name = lpValueName != nullptr ? lpValueName : u"";
  const RegValue* value = nullptr;
  for (size_t i = 0; !name.empty() && i < key->valueCount; ++i) {
    if (SameName(key->values[i].name, name))
      value = &key->values[i];
  }
  if (value == nullptr)
    return ERROR_FILE_NOT_FOUND;

  const void* bytes = value->type == REG_DWORD ? static_cast<const void*>(&value->number) : value->text;
  const DWORD size = value->type == REG_DWORD ? sizeof(DWORD)
                                              : static_cast<DWORD>((TextLength(value->text) + 1) * sizeof(char16_t));
  if (lpType != nullptr)
    *lpType = value->type;
  if (lpData == nullptr) {
    if (lpcbData != nullptr)
      *lpcbData = size;
    return ERROR_SUCCESS;
  }
  const DWORD room = *lpcbData;
  *lpcbData = size;
  if (room < size)
    return ERROR_MORE_DATA;
  std::memcpy(lpData, bytes, size);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (PredefinedKey(hKey) != nullptr)
    return ERROR_SUCCESS;
  OpenKey* open = reinterpret_cast<OpenKey*>(hKey);
  {
    std::lock_guard<std::mutex> guard(HandleLock());
    if (OpenHandles().erase(open) == 0)
      return ERROR_INVALID_HANDLE;
  }
  delete open;
  return ERROR_SUCCESS;
}
