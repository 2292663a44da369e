#include "files/PWin32FileSystemSupport.h"

#include <vector>

#include "errors/GException.h"

namespace {

constexpr uint32_t kErrorHResult = 40071;
constexpr uint32_t kErrorShell = 40072;

constexpr uint32_t kFacilityWin32 = 7;

// The shell's file information block as the attribute query expects it.
constexpr UINT kShellFileInfoSize = 696;
static_assert(sizeof(SHFILEINFOW) == kShellFileInfoSize, "SHFILEINFOW of 64-bit Windows");

// Target paths of shortcuts may be long paths.
constexpr int kTargetBufferUnits = 32766;

// IShellLinkW::Resolve: no user interface, accept any match.
constexpr DWORD kResolveFlags = static_cast<DWORD>(SLR_NO_UI) | static_cast<DWORD>(SLR_ANY_MATCH);

// IPersistFile::Load: read access (STGM_READ).
constexpr DWORD kLoadMode = 0;

// COM for the calling thread while it lives. A thread that already runs COM
// (in another apartment model, as a host may) keeps it as it is.
class ComScope {
 public:
  ComScope() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (initialized_)
      CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

// Releases the interface it holds.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (object_)
      object_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  void** Out() { return reinterpret_cast<void**>(&object_); }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

// A shell link object with its file interface.
class PWin32ShellLinkSession {
 public:
  PWin32ShellLinkSession() {
    PWin32CheckHResult(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link_.Out()));
    PWin32CheckHResult(link_->QueryInterface(IID_IPersistFile, file_.Out()));
  }

  IShellLinkW* Link() const { return link_.operator->(); }
  IPersistFile* File() const { return file_.operator->(); }

 private:
  ComScope com_;
  ComRef<IShellLinkW> link_;
  ComRef<IPersistFile> file_;
};

}  // namespace

void PWin32RequireAbsolute(const GPathName& path) {
  if (path.IsRelative())
    throw GSimpleException(kPWin32ErrorInvalidPath);
}

DWORD PWin32Attributes(const GPathName& path) {
  const PWin32NativePath native(path);
  return GetFileAttributesW(native.Get());
}

void PWin32CheckHResult(HRESULT result) {
  if (result == 0)
    return;
  const uint32_t bits = static_cast<uint32_t>(result);
  if (((bits >> 16) & 0x1FFF) == kFacilityWin32)
    throw PWin32SystemException(bits & 0xFFFF);
  throw GSimpleException(kErrorHResult);
}

bool PWin32ShellReportsLink(const GPathName& path) {
  const PWin32NativePath native(path);
  SHFILEINFOW info{};
  if (SHGetFileInfoW(native.Get(), 0, &info, kShellFileInfoSize, SHGFI_ATTRIBUTES) == 0)
    throw GSimpleException(kErrorShell);
  return (info.dwAttributes & SFGAO_LINK) != 0;
}

void PWin32ResolveShellLink(const GPathName& link, GString& nativeTarget) {
  PWin32ShellLinkSession shell;
  const PWin32NativePath native(link);
  PWin32CheckHResult(shell.File()->Load(native.Get(), kLoadMode));
  // Without user interface the shell asks no window to be its owner.
  PWin32CheckHResult(shell.Link()->Resolve(nullptr, kResolveFlags));
  std::vector<WCHAR> buffer(kTargetBufferUnits, 0);
  PWin32CheckHResult(shell.Link()->GetPath(buffer.data(), kTargetBufferUnits, nullptr, 0));
  nativeTarget = GString::FromUTF16(PWinUtf16(buffer.data()));
}

void PWin32CopyShellLink(const GPathName& source, const GPathName& destination) {
  PWin32ShellLinkSession shell;
  const PWin32NativePath nativeSource(source);
  const PWin32NativePath nativeDestination(destination);
  PWin32CheckHResult(shell.File()->Load(nativeSource.Get(), kLoadMode));
  PWin32CheckHResult(shell.File()->Save(nativeDestination.Get(), TRUE));
}
