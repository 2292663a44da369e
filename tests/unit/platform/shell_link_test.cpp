// COM apartments, the shell link class and the shell's link attribute, and
// how the file calls treat a shortcut file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

static_assert(sizeof(void*) != 8 || sizeof(SHFILEINFOW) == 696, "SHFILEINFOW as on 64-bit Windows");

TEST(HresultTest, Win32ErrorsBecomeFacility7) {
  EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 0x80070005u);
  EXPECT_EQ(HRESULT_FACILITY(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), FACILITY_WIN32);
  EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_FALSE(FAILED(S_OK));
}

TEST(ComApartmentTest, CountsPerThreadAndRefusesTheOtherModel) {
  std::thread([] {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "fully left, the thread may choose again";
    CoUninitialize();
  }).join();
}

class ShellLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    folder_ = NativeTempFolder("links");
    target_ = Join(folder_, u"target.txt");
    ASSERT_TRUE(WriteWholeFile(target_, "target"));
  }
  void TearDown() override { CoUninitialize(); }

  IShellLinkW* NewLink() {
    IShellLinkW* link = nullptr;
    const HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                            reinterpret_cast<void**>(&link));
    EXPECT_EQ(result, S_OK);
    return link;
  }

  // Saves a shortcut to target at path; false when any step failed.
  bool SaveLink(const std::u16string& target, const std::u16string& path) {
    IShellLinkW* link = NewLink();
    if (link == nullptr)
      return false;
    IPersistFile* file = nullptr;
    bool saved = link->SetPath(W(target)) == S_OK &&
                 link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK &&
                 file->Save(W(path), TRUE) == S_OK;
    if (file != nullptr)
      file->Release();
    link->Release();
    return saved;
  }

  // The target a shortcut file names after loading and resolving it.
  std::u16string LoadTarget(const std::u16string& path, HRESULT* resolved = nullptr) {
    IShellLinkW* link = NewLink();
    if (link == nullptr)
      return u"<no link object>";
    IPersistFile* file = nullptr;
    std::u16string target = u"<not loaded>";
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK &&
        file->Load(W(path), 0) == S_OK) {
      const HRESULT resolution = link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
      if (resolved != nullptr)
        *resolved = resolution;
      std::u16string buffer(32766, u'\0');
      if (SUCCEEDED(link->GetPath(PWinWide(&buffer[0]), 32766, nullptr, 0)))
        target = std::u16string(buffer.c_str());
    }
    if (file != nullptr)
      file->Release();
    link->Release();
    return target;
  }

  static DWORD ShellAttributes(const std::u16string& path) {
    SHFILEINFOW info = {};
    if (SHGetFileInfoW(W(path), 0, &info, sizeof info, SHGFI_ATTRIBUTES) == 0)
      return 0xFFFFFFFFu;
    return info.dwAttributes;
  }

  std::u16string folder_;
  std::u16string target_;
};

TEST_F(ShellLinkTest, InterfacesOfTheLinkObject) {
  IShellLinkW* link = NewLink();
  ASSERT_NE(link, nullptr);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  IUnknown* one = nullptr;
  IUnknown* two = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&one)), S_OK);
  ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&two)), S_OK);
  EXPECT_EQ(one, two) << "one identity behind every interface";
  CLSID id = {};
  EXPECT_EQ(file->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGUID(id, CLSID_ShellLink));
  void* none = reinterpret_cast<void*>(1);
  const IID unknownInterface = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(link->QueryInterface(unknownInterface, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  one->Release();
  two->Release();
  file->Release();
  link->Release();

  const CLSID otherClass = {0x12345678, 0x1234, 0x5678, {8, 7, 6, 5, 4, 3, 2, 1}};
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(otherClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(ShellLinkTest, SavedShortcutLoadsAndResolvesToItsTarget) {
  const std::u16string shortcut = Join(folder_, u"to-file.lnk");
  ASSERT_TRUE(SaveLink(target_, shortcut));
  HRESULT resolved = E_UNEXPECTED;
  EXPECT_EQ(LoadTarget(shortcut, &resolved), target_);
  EXPECT_EQ(resolved, S_OK);

  EXPECT_TRUE(ShellAttributes(shortcut) & SFGAO_LINK);
  EXPECT_FALSE(ShellAttributes(target_) & SFGAO_LINK);
  EXPECT_FALSE(ShellAttributes(folder_) & SFGAO_LINK);
  EXPECT_EQ(ShellAttributes(Join(folder_, u"missing.lnk")), 0xFFFFFFFFu);
}

// A shortcut is a file of its own: to a folder it is no folder, deleting it
// leaves the target, copying it copies the shortcut.
TEST_F(ShellLinkTest, FileCallsTreatTheShortcutAsAFile) {
  const std::u16string targetFolder = Join(folder_, u"real-folder");
  ASSERT_TRUE(CreateDirectoryW(W(targetFolder), nullptr));
  const std::u16string shortcut = Join(folder_, u"to-folder.lnk");
  ASSERT_TRUE(SaveLink(targetFolder, shortcut));

  const DWORD attributes = GetFileAttributesW(W(shortcut));
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(Join(folder_, u"*.lnk")), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(PWinUtf16(data.cFileName)), u"to-folder.lnk");
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);

  const std::u16string copy = Join(folder_, u"copy.lnk");
  ASSERT_TRUE(CopyFileW(W(shortcut), W(copy), TRUE)) << "error " << GetLastError();
  EXPECT_TRUE(ShellAttributes(copy) & SFGAO_LINK);
  EXPECT_EQ(LoadTarget(copy), targetFolder);

  SetLastError(kPoison);
  EXPECT_FALSE(RemoveDirectoryW(W(shortcut)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(DeleteFileW(W(shortcut))) << "error " << GetLastError();
  EXPECT_TRUE(DeleteFileW(W(copy)));
  EXPECT_FALSE(Exists(shortcut));
  EXPECT_TRUE(GetFileAttributesW(W(targetFolder)) & FILE_ATTRIBUTE_DIRECTORY);
}

// A shortcut may point to what does not exist yet; SetPath says so.
TEST_F(ShellLinkTest, ShortcutToAMissingTarget) {
  IShellLinkW* link = NewLink();
  ASSERT_NE(link, nullptr);
  const std::u16string future = Join(folder_, u"future.txt");
  EXPECT_EQ(link->SetPath(W(future)), S_FALSE);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  const std::u16string shortcut = Join(folder_, u"future.lnk");
  EXPECT_EQ(file->Save(W(shortcut), TRUE), S_OK);
  file->Release();
  link->Release();
  ASSERT_TRUE(WriteWholeFile(future, "arrived"));
  HRESULT resolved = E_UNEXPECTED;
  EXPECT_EQ(LoadTarget(shortcut, &resolved), future);
  EXPECT_EQ(resolved, S_OK);
}

TEST_F(ShellLinkTest, SavingReplacesAnOlderShortcut) {
  const std::u16string other = Join(folder_, u"other.txt");
  ASSERT_TRUE(WriteWholeFile(other, "other"));
  const std::u16string shortcut = Join(folder_, u"moving.lnk");
  ASSERT_TRUE(SaveLink(target_, shortcut));
  ASSERT_TRUE(SaveLink(other, shortcut));
  EXPECT_EQ(LoadTarget(shortcut), other);
}

TEST_F(ShellLinkTest, LoadingWhatIsNoShortcutFails) {
  IShellLinkW* link = NewLink();
  ASSERT_NE(link, nullptr);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  const HRESULT missing = file->Load(W(Join(folder_, u"missing.lnk")), 0);
  EXPECT_TRUE(FAILED(missing));
  EXPECT_EQ(missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(FAILED(file->Load(W(target_), 0))) << "a plain text file is no shortcut";
  file->Release();
  link->Release();
}

#ifndef _WIN32
// Linux only: a shortcut is a symbolic link; a broken one does not resolve.
TEST_F(ShellLinkTest, BrokenShortcutDoesNotResolve) {
  const std::u16string doomed = Join(folder_, u"doomed.txt");
  ASSERT_TRUE(WriteWholeFile(doomed, "x"));
  const std::u16string shortcut = Join(folder_, u"broken.lnk");
  ASSERT_TRUE(SaveLink(doomed, shortcut));
  ASSERT_TRUE(DeleteFileW(W(doomed)));
  EXPECT_TRUE(ShellAttributes(shortcut) & SFGAO_LINK) << "still a shortcut";
  EXPECT_NE(GetFileAttributesW(W(shortcut)), INVALID_FILE_ATTRIBUTES);
  HRESULT resolved = S_OK;
  EXPECT_EQ(LoadTarget(shortcut, &resolved), doomed);
  EXPECT_EQ(resolved, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}
#endif

}  // namespace
