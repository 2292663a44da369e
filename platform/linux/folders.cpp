// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Well-known folders: the temporary and current folders and the shell folders
// of SHGetFolderPathW. Environment values may be POSIX paths (as a Linux
// session sets them) or Z: paths.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/paths.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The POSIX path for a folder named by an environment value; empty when the
// value names nothing here (another drive, say).
std::string FolderFromEnvironment(const std::string& value) {
  if (value.empty())
    return std::string();
  std::string posix;
  const std::u16string native = value[0] == '/' ? PWinNativeFromPosix(value) : PWinUtf16FromUtf8(value);
  if (PWinPosixFromNative(PWinWide(native.c_str()), PWinPathUse::kAny, posix) != ERROR_SUCCESS)
    return std::string();
  while (posix.size() > 1 && posix.back() == '/')
    posix.pop_back();
  return posix;
}

std::string HomeFolder() {
  std::string home = FolderFromEnvironment(Environment("HOME"));
  if (!home.empty())
    return home;
  if (const passwd* entry = getpwuid(getuid()))
    return entry->pw_dir;
  return "/";
}

std::string XdgDataFolder() {
  const std::string data = FolderFromEnvironment(Environment("XDG_DATA_HOME"));
  if (!data.empty())
    return data;
  const std::string home = HomeFolder();
  return (home == "/" ? std::string() : home) + "/.local/share";
}

// The folder that stands for the machine's system-wide places.
std::string WindowsRoot() {
  const std::string root = FolderFromEnvironment(Environment("GFW_WINDOWS_ROOT"));
  return !root.empty() ? root : XdgDataFolder() + "/gfw-windows";
}

// Creates the folder and its missing ancestors; 0 or the errno that stopped it.
int CreateFolders(const std::string& posix) {
  struct stat status;
  if (stat(posix.c_str(), &status) == 0)
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  const std::string parent = PWinParentPath(posix);
  if (parent != posix) {
    const int err = CreateFolders(parent);
    if (err != 0)
      return err;
  }
  if (mkdir(posix.c_str(), 0777) != 0 && errno != EEXIST)
    return errno;
  return 0;
}

}  // namespace

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string folder;
  for (const char* name : {"TMP", "TEMP"}) {
    folder = Environment(name);
    if (!folder.empty())
      break;
  }
  std::u16string native;
  if (folder.empty()) {
    native = u"Z:\\tmp";
  } else if (folder[0] == '/') {
    native = PWinNativeFromPosix(folder);
  } else {
    // Native text (or a relative name): Windows returns it made full, without
    // asking whether it exists.
    std::string posix;
    const std::u16string given = PWinUtf16FromUtf8(folder);
    native = PWinPosixFromNative(PWinWide(given.c_str()), PWinPathUse::kAny, posix) == ERROR_SUCCESS
                 ? PWinNativeFromPosix(posix)
                 : given;
  }
  if (native.empty() || native.back() != u'\\')
    native += u'\\';
  return PWinCopyOutWithSizeProtocol(native, lpBuffer, nBufferLength);
}

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string posix;
  const DWORD error = PWinPosixFromNative(GW("."), PWinPathUse::kAny, posix);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  return PWinCopyOutWithSizeProtocol(PWinNativeFromPosix(posix), lpBuffer, nBufferLength);
}

HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
  if (pszPath == nullptr)
    return E_INVALIDARG;
  pszPath[0] = 0;
  if (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT)
    return E_INVALIDARG;
  std::string posix;
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA:
      posix = FolderFromEnvironment(Environment("APPDATA"));
      if (posix.empty())
        posix = XdgDataFolder();
      break;
    case CSIDL_COMMON_APPDATA:
      posix = WindowsRoot() + "/ProgramData";
      break;
    case CSIDL_WINDOWS:
      posix = WindowsRoot() + "/Windows";
      break;
    case CSIDL_SYSTEM:
      posix = WindowsRoot() + "/Windows/System32";
      break;
    default:
      return E_INVALIDARG;
  }
  const std::u16string native = PWinNativeFromPosix(posix);
  if (native.size() >= MAX_PATH)
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  if (csidl & CSIDL_FLAG_CREATE) {
    const int err = CreateFolders(posix);
    if (err != 0)
      return HRESULT_FROM_WIN32(err == ENOTDIR ? ERROR_ALREADY_EXISTS : PWinErrorFromErrno(err));
  } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY)) {
    struct stat status;
    if (stat(posix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
      return E_FAIL;  // the documented answer of the wide form for a missing folder
  }
  native.copy(pszPath, native.size());
  pszPath[native.size()] = 0;
  return S_OK;
}
