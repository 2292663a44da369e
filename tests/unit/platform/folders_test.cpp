// Well-known places: the temporary and current folders, module file names,
// shell folders, and the mapping between native and POSIX paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      gfwtest::SetEnv(it->first, it->second);
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? old : "");
    gfwtest::SetEnv(name, value);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Calls a size-protocol function the way callers do: ask, then fetch.
std::u16string Fetch(DWORD (*call)(DWORD, LPWSTR)) {
  const DWORD needed = call(0, nullptr);
  if (needed == 0)
    return std::u16string();
  std::u16string text(needed, u'\0');
  const DWORD length = call(needed, PWinWide(&text[0]));
  text.resize(length < needed ? length : 0);
  return text;
}

void ExpectSizeProtocol(const char* name, DWORD (*call)(DWORD, LPWSTR)) {
  const std::u16string text = Fetch(call);
  ASSERT_FALSE(text.empty()) << name;
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  EXPECT_EQ(call(0, nullptr), needed) << name << ": the size with the terminator";
  std::u16string small(text.size(), u'#');
  EXPECT_EQ(call(static_cast<DWORD>(small.size()), PWinWide(&small[0])), needed) << name << ": one unit short";
  std::u16string exact(needed, u'#');
  EXPECT_EQ(call(needed, PWinWide(&exact[0])), needed - 1) << name << ": the length without the terminator";
  EXPECT_EQ(exact[needed - 1], u'\0') << name;
  EXPECT_EQ(exact.substr(0, needed - 1), text) << name;
}

DWORD TempPath(DWORD length, LPWSTR buffer) { return GetTempPathW(length, buffer); }
DWORD CurrentFolder(DWORD length, LPWSTR buffer) { return GetCurrentDirectoryW(length, buffer); }

TEST(FoldersTest, TemporaryFolderEndsInASeparatorAndExists) {
  ExpectSizeProtocol("GetTempPathW", TempPath);
  const std::u16string temp = Fetch(TempPath);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_EQ(GetFileAttributesW(W(temp)) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// TMP comes first, then TEMP; the value is made a full path.
TEST(FoldersTest, TemporaryFolderComesFromTmpThenTemp) {
  const std::u16string a = NativeTempFolder("tmp-a");
  const std::u16string b = NativeTempFolder("tmp-b");
  ScopedEnvironment environment;
  environment.Set("TMP", Narrow(a));
  environment.Set("TEMP", Narrow(b));
  EXPECT_EQ(Fetch(TempPath), a + u"\\");
  environment.Set("TMP", "");
  EXPECT_EQ(Fetch(TempPath), b + u"\\");
}

#ifndef _WIN32
// Linux only: POSIX values of TMP and TEMP, and /tmp when neither is set.
TEST(FoldersTest, TemporaryFolderFromPosixValues) {
  ScopedEnvironment environment;
  environment.Set("TMP", "/var/tmp/");
  EXPECT_EQ(Fetch(TempPath), u"Z:\\var\\tmp\\");
  environment.Set("TMP", "");
  environment.Set("TEMP", "");
  EXPECT_EQ(Fetch(TempPath), u"Z:\\tmp\\");
}
#endif

TEST(FoldersTest, CurrentFolderIsAFolder) {
  ExpectSizeProtocol("GetCurrentDirectoryW", CurrentFolder);
  const std::u16string current = Fetch(CurrentFolder);
  EXPECT_EQ(GetFileAttributesW(W(current)) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
#ifndef _WIN32
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(current, PWinPosixToNativePath(Widen(buffer)));
#endif
}

std::u16string ModuleFileName(HMODULE module) {
  std::u16string name(32768, u'\0');
  const DWORD length = GetModuleFileNameW(module, PWinWide(&name[0]), static_cast<DWORD>(name.size()));
  name.resize(length);
  return name;
}

bool EndsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ModuleTest, ProgramFileNameWithAndWithoutHandle) {
  const std::u16string program = ModuleFileName(nullptr);
#ifdef _WIN32
  EXPECT_TRUE(EndsWith(program, u"\\platform_tests.exe")) << Narrow(program);
#else
  EXPECT_TRUE(EndsWith(program, u"\\platform_tests")) << Narrow(program);
  EXPECT_EQ(program.compare(0, 3, u"Z:\\"), 0) << Narrow(program);
#endif
  EXPECT_TRUE(Exists(program)) << Narrow(program);
  const HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(ModuleFileName(self), program);

  HMODULE fromAddress = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&ModuleFileName), &fromAddress));
  EXPECT_EQ(fromAddress, self) << "a function of the program lies in the program's module";
}

TEST(ModuleTest, FileNameOfALibraryModule) {
  // A function that lives in a system library: kernel32's on Windows, the C library's elsewhere.
#ifdef _WIN32
  const void* inLibrary = reinterpret_cast<const void*>(&GetTickCount);
#else
  const void* inLibrary = reinterpret_cast<const void*>(&std::free);
#endif
  HMODULE library = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(inLibrary), &library));
  EXPECT_NE(library, GetModuleHandleW(nullptr)) << "the system library is a module of its own";
  const std::u16string name = ModuleFileName(library);
  EXPECT_FALSE(name.empty());
  EXPECT_TRUE(Exists(name)) << Narrow(name);
  const size_t slash = name.rfind(u'\\');
  ASSERT_NE(slash, std::u16string::npos);
  EXPECT_EQ(GetModuleHandleW(W(name.substr(slash + 1))), library) << "found again by its file name";
}

TEST(ModuleTest, TruncatedFileNameAndUnknownModules) {
  const std::u16string program = ModuleFileName(nullptr);
  WCHAR small[5];
  SetLastError(kPoison);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(PWinUtf16(small), 4), program.substr(0, 4));
  if (CheckUnlessWineDiffers("GetModuleFileNameW leaves a truncated name unterminated")) {
    EXPECT_EQ(small[4], 0);
  }

  int local = 0;
  SetLastError(kPoison);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&local), small, 5), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(kPoison);
  EXPECT_EQ(GetModuleHandleW(GW("no-such-module.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

std::u16string ShellFolder(int csidl, HRESULT* result) {
  WCHAR path[MAX_PATH] = {};
  *result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return std::u16string(PWinUtf16(path));
}

TEST(ShellFolderTest, KnownFoldersExistOrAreCreated) {
  ScopedEnvironment environment;
  // Keeps the Linux layer's machine-wide folders inside the run folder; Windows has no such variable.
  environment.Set("GFW_WINDOWS_ROOT", Narrow(NativeTempFolder("windows-root")));
  for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_WINDOWS, CSIDL_SYSTEM}) {
    HRESULT result = E_UNEXPECTED;
    const std::u16string folder = ShellFolder(csidl | CSIDL_FLAG_CREATE, &result);
    EXPECT_EQ(result, S_OK) << "CSIDL " << csidl;
    EXPECT_TRUE(GetFileAttributesW(W(folder)) & FILE_ATTRIBUTE_DIRECTORY) << "CSIDL " << csidl << " " << Narrow(folder);
    HRESULT again = E_UNEXPECTED;
    EXPECT_EQ(ShellFolder(csidl, &again), folder) << "CSIDL " << csidl;
    EXPECT_EQ(again, S_OK) << "CSIDL " << csidl;
  }
  HRESULT result = S_OK;
  EXPECT_TRUE(ShellFolder(0x00FF, &result).empty());
  EXPECT_EQ(result, E_INVALIDARG);
}

#ifndef _WIN32
// Linux only: where the folders lie.
TEST(ShellFolderTest, FoldersComeFromTheEnvironment) {
  const std::u16string appData = NativeTempFolder("appdata");
  const std::u16string root = NativeTempFolder("windows-root");
  ScopedEnvironment environment;
  environment.Set("APPDATA", Narrow(PWinNativeToPosixPath(appData)));
  environment.Set("GFW_WINDOWS_ROOT", Narrow(root));

  HRESULT result = E_UNEXPECTED;
  EXPECT_EQ(ShellFolder(CSIDL_APPDATA, &result), appData);
  EXPECT_EQ(result, S_OK);

  struct Case {
    int csidl;
    const char16_t* below;
  };
  const Case cases[] = {{CSIDL_COMMON_APPDATA, u"\\ProgramData"},
                        {CSIDL_WINDOWS, u"\\Windows"},
                        {CSIDL_SYSTEM, u"\\Windows\\System32"}};
  for (const Case& c : cases) {
    const std::u16string expected = root + c.below;
    EXPECT_TRUE(ShellFolder(c.csidl, &result).empty()) << c.csidl;
    EXPECT_EQ(result, E_FAIL) << "a missing folder, CSIDL " << c.csidl;
    EXPECT_FALSE(Exists(expected)) << c.csidl;
    EXPECT_EQ(ShellFolder(c.csidl | CSIDL_FLAG_CREATE, &result), expected) << c.csidl;
    EXPECT_EQ(result, S_OK) << c.csidl;
    EXPECT_TRUE(Exists(expected)) << c.csidl;
  }
}

TEST(PathMappingTest, NativePathsToPosixPaths) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  const std::u16string current = Widen(buffer);
  struct Case {
    std::u16string native;
    std::u16string posix;  // empty: names nothing here
  };
  const Case cases[] = {
      {u"Z:\\home\\ann\\x.txt", u"/home/ann/x.txt"},
      {u"z:/home/ann", u"/home/ann"},
      {u"Z:\\", u"/"},
      {u"\\\\?\\Z:\\home\\ann", u"/home/ann"},
      {u"\\\\?\\Z:\\a\\..\\b", u""},  // no normalisation behind the prefix
      {u"\\\\?\\Z:\\a/b", u""},
      {u"Z:\\a\\..\\b\\.\\c", u"/b/c"},
      {u"Z:\\a\\..\\..\\b", u"/b"},
      {u"Z:\\a\\b\\", u"/a/b/"},
      {u"Z:\\a\\name. .", u"/a/name"},  // trailing dots and spaces go
      {u"Z:\\a\\\\b", u"/a/b"},
      {u"\\top", u"/top"},
      {u"rel\\x", current + u"/rel/x"},
      {u"C:\\Windows", u""},
      {u"\\\\server\\share\\x", u""},
      {u"\\\\?\\UNC\\server\\share", u""},
      {u"Z:\\a|b", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PWinNativeToPosixPath(c.native), c.posix) << Narrow(c.native);

  EXPECT_EQ(PWinPosixToNativePath(u"/"), u"Z:\\");
  EXPECT_EQ(PWinPosixToNativePath(u"/home//ann/"), u"Z:\\home\\ann\\");
  EXPECT_EQ(PWinPosixToNativePath(u"rel/x"), u"rel\\x");
  const std::u16string unicode = u"/tmp/\u00e9t\u00e9/\U0001F600";
  EXPECT_EQ(PWinNativeToPosixPath(PWinPosixToNativePath(unicode)), unicode);
}

TEST(PathMappingTest, PathKindsGiveTheirErrors) {
  struct Case {
    const char16_t* path;
    DWORD error;
  };
  const Case cases[] = {
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"\\\\?\\UNC\\server\\share\\x", ERROR_BAD_NETPATH},
      {u"D:\\x", ERROR_PATH_NOT_FOUND},
      {u"\\\\?\\Z:\\tmp\\..\\x", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SetLastError(kPoison);
    EXPECT_EQ(GetFileAttributesW(W(c.path)), INVALID_FILE_ATTRIBUTES) << Narrow(c.path);
    EXPECT_EQ(GetLastError(), c.error) << Narrow(c.path);
  }
}
#else
TEST(PathMappingTest, IsTheIdentityOnWindows) {
  EXPECT_EQ(PWinNativeToPosixPath(u"C:\\Windows\\x"), u"C:\\Windows\\x");
  EXPECT_EQ(PWinPosixToNativePath(u"C:\\Windows\\x"), u"C:\\Windows\\x");
}
#endif

}  // namespace
