/*
 * Makes and inspects the disk fixtures of the file tests. Plain files and folders go through the
 * C++ library on the path that HostPath gives, while shortcuts and the sharing handle call Win32
 * on native paths. MakeHidden is the exception: it sets and checks the attribute through
 * GFileSystem itself. StartErrorsOnce belongs before the comparison of message texts, which
 * Resolve and SystemText turn into UTF-8.
 */
#include "tests/unit/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "errors/GErrorTable.h"
#include "files/GFileSystem.h"
#include "platform/PWin32Api.h"
#include "tests/support/TestEnvironment.h"
#include "text/GStringTables.h"

namespace fs = std::filesystem;

namespace filestest {

// Several suites call this from SetUpTestSuite; the flag lets only the first call start the
// tables, strings before errors.
void StartErrorsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    GStartStringTables();
    GStartErrors();
  });
}

std::string Resolve(const GLocalizedText& value) { return ResolveText(value).ToUTF8(); }

std::string SystemText(uint32_t win32Code) { return GetExceptionText(PWin32SystemException(win32Code)).ToUTF8(); }

GPathName Child(const GPathName& folder, const char* relative) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(relative));
  return path;
}

std::string Native(const GPathName& path) {
  GString native;
  path.GetNativePath(native);
  return native.ToUTF8();
}

// Replaces what the file held. The parent folder must exist, since the stream makes none. A failed
// assertion returns from this helper only, so the calling test runs on.
void WriteFile(const GPathName& path, const std::string& content) {
  std::ofstream out(fs::path(HostPath(path)), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << HostPath(path);
  out << content;
}

std::string ReadFile(const GPathName& path) {
  std::ifstream in(fs::path(HostPath(path)), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Looks at the entry itself and not through a symbolic link, so a dangling link still exists. An
// error counts as missing.
bool Exists(const GPathName& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(fs::path(HostPath(path)), ignored));
}

bool IsFolder(const GPathName& path) {
  std::error_code ignored;
  return fs::is_directory(fs::path(HostPath(path)), ignored);
}

void MakeFolder(const GPathName& path) { fs::create_directories(fs::path(HostPath(path))); }

std::vector<std::string> TreeOf(const GPathName& folder) {
  std::vector<std::string> entries;
  const fs::path root(HostPath(folder));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    entries.push_back(entry.path().lexically_relative(root).generic_string());
  // Directory iteration has no fixed order, so the list is sorted by bytes for comparison with
  // literal lists; "." therefore comes before letters.
  std::sort(entries.begin(), entries.end());
  return entries;
}

namespace {

template <class T>
void Release(T*& object) {
  if (object)
    object->Release();
  object = nullptr;
}

}  // namespace

void MakeShortcut(const GPathName& link, const GPathName& target) {
  // The test program keeps COM for its main thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* shell = nullptr;
  IPersistFile* file = nullptr;
  GString nativeTarget;
  target.GetNativePath(nativeTarget);
  GString nativeLink;
  link.GetLongNativePath(nativeLink);
  // Each later step runs only while the result is S_OK, so the first failure reaches the assertion
  // at the end, after both interfaces are released.
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shell));
  if (result == S_OK)
    result = shell->SetPath(PWinWide(nativeTarget.UTF16()));
  if (result == S_OK)
    result = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (result == S_OK)
    result = file->Save(PWinWide(nativeLink.UTF16()), TRUE);
  Release(file);
  Release(shell);
  ASSERT_EQ(result, S_OK) << "shortcut " << Native(link) << " to " << Native(target);
}

void MakeFolderWithLinksBack(const GPathName& home) {
  MakeFolder(Child(home, "sub"));
  WriteFile(Child(home, "a.txt"), "a");
  WriteFile(Child(home, "sub/b.txt"), "b");
  MakeShortcut(Child(home, "self.lnk"), home);
  MakeShortcut(Child(home, "self again.lnk"), home);
  MakeShortcut(Child(home, "sub/up.lnk"), home);
}

void MakeHidden(const GPathName& path) {
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeHidden, true, false);
  ASSERT_TRUE(GFileSystem::IsHidden(path)) << Native(path);
}

OpenWithoutDeleteSharing::OpenWithoutDeleteSharing(const GPathName& path) {
  GString native;
  path.GetLongNativePath(native);
  // Leaving out FILE_SHARE_DELETE is what makes a deletion fail while this object lives. A failed
  // open is not reported here, so callers assert IsOpen first.
  handle_ = CreateFileW(PWinWide(native.UTF16()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

OpenWithoutDeleteSharing::~OpenWithoutDeleteSharing() {
  if (IsOpen())
    CloseHandle(handle_);
}

bool OpenWithoutDeleteSharing::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

}  // namespace filestest
