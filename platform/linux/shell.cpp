// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Shell file information, COM apartments and the shell link class. A shortcut
// is a symbolic link named *.lnk pointing at its target by absolute path;
// IPersistFile::Save writes one (atomically, replacing an older one) and
// Load reads one.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/file_info.h"
#include "platform/linux/paths.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

thread_local unsigned tApartmentCount = 0;
thread_local DWORD tApartmentModel = 0;
std::atomic<unsigned> gMultithreadedApartments{0};  // threads of the process inside the MTA

HRESULT FromWin32(DWORD error) { return HRESULT_FROM_WIN32(error); }

// Copies text into a caller's buffer of cch units, cutting it to fit.
void CopyTruncated(const std::u16string& text, LPWSTR buffer, int cch) {
  const size_t room = static_cast<size_t>(cch) - 1;
  const size_t count = text.size() < room ? text.size() : room;
  text.copy(buffer, count);
  buffer[count] = 0;
}

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // IUnknown, shared by both interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IShellLinkW) {
      *ppvObject = static_cast<IShellLinkW*>(this);
    } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
      *ppvObject = static_cast<IPersistFile*>(this);
    } else {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }

  // IShellLinkW
  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD fFlags) override {
    if (pszFile == nullptr || cch <= 0)
      return E_INVALIDARG;
    if (pfd != nullptr)
      *pfd = WIN32_FIND_DATAW();
    CopyTruncated(target_, pszFile, cch);
    if (target_.empty())
      return S_FALSE;  // a link without a target
    if (pfd != nullptr) {
      HANDLE find = FindFirstFileW(PWinWide(target_.c_str()), pfd);
      if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) override {
    if (ppidl != nullptr)
      *ppidl = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR pszName, int cch) override { return GetEmpty(pszName, cch); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) override { return GetEmpty(pszDir, cch); }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) override { return GetEmpty(pszArgs, cch); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override {
    if (pwHotkey == nullptr)
      return E_INVALIDARG;
    *pwHotkey = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
    if (piShowCmd == nullptr)
      return E_INVALIDARG;
    *piShowCmd = 1;  // SW_SHOWNORMAL, what every new shortcut has
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR pszIconPath, int cch, int* piIcon) override {
    if (piIcon != nullptr)
      *piIcon = 0;
    return GetEmpty(pszIconPath, cch);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
    if (target_.empty())
      return S_OK;  // nothing to find
    if (GetFileAttributesW(PWinWide(target_.c_str())) == INVALID_FILE_ATTRIBUTES)
      return FromWin32(GetLastError());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) override {
    if (pszFile == nullptr)
      return E_INVALIDARG;
    std::string posix;
    const DWORD error = PWinPosixFromNative(pszFile, PWinPathUse::kAny, posix);
    if (error != ERROR_SUCCESS)
      return FromWin32(error);  // no link can point where nothing can be
    // The shell stores the full path, whatever form it was given in.
    while (posix.size() > 1 && posix.back() == '/')
      posix.pop_back();
    target_ = PWinNativeFromPosix(posix);
    dirty_ = true;
    // The shell keeps a path to nothing too, and says so.
    struct stat status;
    return stat(posix.c_str(), &status) == 0 ? S_OK : S_FALSE;
  }

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
    if (pClassID == nullptr)
      return E_POINTER;
    *pClassID = CLSID_ShellLink;
    return S_OK;
  }

  // IPersistFile
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
    std::string posix;
    DWORD error = PWinPosixFromNative(pszFileName, PWinPathUse::kAny, posix);
    if (error != ERROR_SUCCESS)
      return FromWin32(error);
    struct stat status;
    if (lstat(posix.c_str(), &status) != 0) {
      error = errno == ENOENT ? PWinMissingPathError(posix) : PWinErrorFromErrno(errno);
      return FromWin32(error);
    }
    if (!S_ISLNK(status.st_mode))
      return E_FAIL;  // not a shortcut of this system
    std::vector<char> buffer(static_cast<size_t>(status.st_size) + 2);
    const ssize_t length = readlink(posix.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<size_t>(length) >= buffer.size())
      return FromWin32(PWinErrorFromErrno(length < 0 ? errno : ENAMETOOLONG));
    std::string target(buffer.data(), static_cast<size_t>(length));
    if (target.empty() || target[0] != '/')
      target = PWinParentPath(posix) + "/" + target;  // a relative link points from its own folder
    target_ = PWinNativeFromPosix(target);
    file_ = PWinNativeFromPosix(posix);
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
    const std::u16string name = pszFileName != nullptr ? std::u16string(PWinUtf16(pszFileName)) : file_;
    if (name.empty())
      return E_INVALIDARG;
    if (target_.empty())
      return E_FAIL;  // a symbolic link cannot point nowhere
    std::string posix, targetPosix;
    DWORD error = PWinPosixFromNative(PWinWide(name.c_str()), PWinPathUse::kAny, posix);
    if (error == ERROR_SUCCESS)
      error = PWinPosixFromNative(PWinWide(target_.c_str()), PWinPathUse::kAny, targetPosix);
    if (error != ERROR_SUCCESS)
      return FromWin32(error);
    while (posix.size() > 1 && posix.back() == '/')
      posix.pop_back();
    struct stat existing;
    if (lstat(posix.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
      return FromWin32(ERROR_ACCESS_DENIED);
    static std::atomic<unsigned> counter{0};
    const std::string temporary = PWinParentPath(posix) + "/." + PWinBaseName(posix) + ".pwin-" +
                                  std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (symlink(targetPosix.c_str(), temporary.c_str()) != 0) {
      error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : PWinErrorFromErrno(errno);
      return FromWin32(error);
    }
    if (rename(temporary.c_str(), posix.c_str()) != 0) {
      error = PWinErrorFromErrno(errno);
      unlink(temporary.c_str());
      return FromWin32(error);
    }
    if (fRemember) {
      file_ = PWinNativeFromPosix(posix);
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
    if (ppszFileName == nullptr)
      return E_POINTER;
    *ppszFileName = nullptr;
    if (file_.empty())
      return S_FALSE;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((file_.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr)
      return E_OUTOFMEMORY;
    file_.copy(copy, file_.size());
    copy[file_.size()] = 0;
    *ppszFileName = copy;
    return S_OK;
  }

 private:
  ~ShellLink() = default;  // only Release destroys

  static HRESULT GetEmpty(LPWSTR buffer, int cch) {
    if (buffer == nullptr || cch <= 0)
      return E_INVALIDARG;
    buffer[0] = 0;
    return S_OK;
  }

  std::atomic<ULONG> references_{1};
  std::u16string target_;  // native path of the target
  std::u16string file_;    // native path of the link file last loaded or saved with remember
  bool dirty_ = false;
};

}  // namespace

DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo,
                                UINT uFlags) {
  if (uFlags != SHGFI_ATTRIBUTES || psfi == nullptr || cbFileInfo < sizeof(SHFILEINFOW))
    return 0;
  std::string posix;
  if (PWinPosixFromNative(pszPath, PWinPathUse::kAny, posix) != ERROR_SUCCESS)
    return 0;
  struct stat status;
  bool shortcut = false;
  if (PWinStatEntry(posix, status, shortcut) != 0)
    return 0;  // a shortcut whose target is gone still counts; other dangling links do not
  std::memset(psfi, 0, sizeof(SHFILEINFOW));
  const DWORD attributes = PWinAttributesOf(status, PWinBaseName(posix), shortcut);
  DWORD sfgao = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE;
  if (shortcut)
    sfgao |= SFGAO_LINK;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    sfgao |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
  else
    sfgao |= SFGAO_STREAM;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    sfgao |= SFGAO_READONLY;
  if (attributes & FILE_ATTRIBUTE_HIDDEN)
    sfgao |= SFGAO_HIDDEN;
  psfi->dwAttributes = sfgao;
  return 1;
}

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr)
    return E_INVALIDARG;
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  if (tApartmentCount > 0 && model != tApartmentModel)
    return RPC_E_CHANGED_MODE;
  if (tApartmentCount++ > 0)
    return S_FALSE;
  tApartmentModel = model;
  if (model == COINIT_MULTITHREADED)
    ++gMultithreadedApartments;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  if (tApartmentCount == 0)
    return;
  if (--tApartmentCount == 0 && tApartmentModel == COINIT_MULTITHREADED)
    --gMultithreadedApartments;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr)
    return E_POINTER;
  *ppv = nullptr;
  // A thread outside any apartment may still use the process's MTA when one exists.
  if (tApartmentCount == 0 && gMultithreadedApartments.load() == 0)
    return CO_E_NOTINITIALIZED;
  if (rclsid != CLSID_ShellLink || !(dwClsContext & CLSCTX_INPROC_SERVER))
    return REGDB_E_CLASSNOTREG;
  if (pUnkOuter != nullptr)
    return CLASS_E_NOAGGREGATION;
  ShellLink* link = new (std::nothrow) ShellLink;
  if (link == nullptr)
    return E_OUTOFMEMORY;
  const HRESULT result = static_cast<IShellLinkW*>(link)->QueryInterface(riid, ppv);
  static_cast<IShellLinkW*>(link)->Release();
  return result;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb != 0 ? cb : 1); }

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
