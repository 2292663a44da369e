// CreateFileW's dispositions, access checks and path errors, and the handle
// calls on the files it opens: reading, writing, the file pointer, the size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PWinTesting.h"
#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

class FileHandleTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = NativeTempFolder("handles"); }
  std::u16string Path(const char16_t* name) const { return Join(folder_, name); }
  std::u16string folder_;
};

// What a disposition does with a missing and with an existing file; the
// last error is checked where Windows documents it.
TEST_F(FileHandleTest, DispositionsOnMissingAndExistingFiles) {
  constexpr DWORD kAnyError = 0xFFFFFFFF;
  struct Case {
    const char* name;
    DWORD disposition;
    bool exists;
    bool succeeds;
    DWORD error;
    const char* contentAfter;  // nullptr: the file must not exist
  };
  const Case cases[] = {
      {"CREATE_NEW on missing", CREATE_NEW, false, true, kAnyError, ""},
      {"CREATE_NEW on existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS on missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS on existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING on missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_EXISTING on existing", OPEN_EXISTING, true, true, kAnyError, "old"},
      {"OPEN_ALWAYS on missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"OPEN_ALWAYS on existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING on missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"TRUNCATE_EXISTING on existing", TRUNCATE_EXISTING, true, true, kAnyError, ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::u16string path = Path(u"disposition") + Widen(std::to_string(index++));
    if (c.exists) {
      ASSERT_TRUE(WriteWholeFile(path, "old")) << c.name;
    }
    SetLastError(kPoison);
    ScopedHandle file(Open(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
    const DWORD error = GetLastError();
    EXPECT_EQ(file.valid(), c.succeeds) << c.name << ", error " << error;
    if (c.error != kAnyError) {
      EXPECT_EQ(error, c.error) << c.name;
    } else if (!c.succeeds) {
      EXPECT_NE(error, kPoison) << c.name;
    }
    file.Close();
    if (c.contentAfter == nullptr) {
      EXPECT_FALSE(Exists(path)) << c.name;
    } else {
      EXPECT_EQ(ReadWholeFile(path), c.contentAfter) << c.name;
    }
  }
}

TEST_F(FileHandleTest, RefusesWhatWindowsRefuses) {
  const std::u16string file = Path(u"file.txt");
  const std::u16string readOnly = Path(u"readonly.txt");
  const std::u16string folder = Path(u"folder");
  ASSERT_TRUE(WriteWholeFile(file, "data"));
  ASSERT_TRUE(WriteWholeFile(readOnly, "keep"));
  ASSERT_TRUE(SetFileAttributesW(W(readOnly), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(W(folder), nullptr));

  // Wine run as root lets writing opens through read-only files.
  const char* const kRootWine = "writing opens of read-only files succeed when Wine runs as root";
  struct Case {
    const char* name;
    std::u16string path;
    DWORD access;
    DWORD disposition;
    DWORD error;
    const char* wine = nullptr;
    bool wineAsRootOnly = false;
  };
  const Case cases[] = {
      {"folder opened as file", folder, GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"folder created anew", folder, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {"folder overwritten", folder, GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"missing file", Path(u"missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing parent", Path(u"no\\such\\file.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"file as parent", Join(file, u"child.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"read-only for writing", readOnly, GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED, kRootWine, true},
      {"read-only overwritten", readOnly, GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED, kRootWine, true},
      {"read-only truncated", readOnly, GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_ACCESS_DENIED, kRootWine, true},
      {"wildcard in name", Path(u"a*b.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"file named as folder", file + u"\\", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
      {"new file named as folder", Path(u"new\\"), GENERIC_WRITE, CREATE_NEW, ERROR_INVALID_NAME},
      {"other drive", u"Q:\\nowhere\\file.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"empty path", u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    if (!CheckUnlessWineDiffers(c.wine, c.wineAsRootOnly))
      continue;
    SetLastError(kPoison);
    ScopedHandle handle(Open(c.path, c.access, FILE_SHARE_READ, c.disposition));
    const DWORD error = GetLastError();
    EXPECT_FALSE(handle.valid()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_EQ(ReadWholeFile(readOnly), "keep");
  ScopedHandle reader(Open(readOnly, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(reader.valid()) << "a read-only file opens for reading";
  reader.Close();
  ASSERT_TRUE(SetFileAttributesW(W(readOnly), FILE_ATTRIBUTE_NORMAL));
}

// Overwriting a hidden file needs FILE_ATTRIBUTE_HIDDEN in the request.
TEST_F(FileHandleTest, OverwritingAHiddenFileMustKeepItHidden) {
  const std::u16string hidden = Path(u".hidden");
  ASSERT_TRUE(WriteWholeFile(hidden, "secret"));
  ASSERT_TRUE(SetFileAttributesW(W(hidden), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(GetFileAttributesW(W(hidden)) & FILE_ATTRIBUTE_HIDDEN);

  if (CheckUnlessWineDiffers("overwriting a hidden file without FILE_ATTRIBUTE_HIDDEN succeeds")) {
    SetLastError(kPoison);
    ScopedHandle refused(Open(hidden, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    refused.Close();
    EXPECT_EQ(ReadWholeFile(hidden), "secret");
  }

  ScopedHandle allowed(Open(hidden, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(allowed.valid()) << "error " << GetLastError();
}

TEST_F(FileHandleTest, ReadsWritesAndMovesThePointer) {
  ScopedHandle file(Open(Path(u"io.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
  ASSERT_TRUE(file.valid());
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file.get(), "0123456789", 10, &count, nullptr));
  EXPECT_EQ(count, 10u);

  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 10);

  struct Move {
    LONGLONG distance;
    DWORD method;
    LONGLONG expected;
  };
  const Move moves[] = {{3, FILE_BEGIN, 3}, {2, FILE_CURRENT, 5}, {-4, FILE_END, 6}, {-6, FILE_CURRENT, 0}};
  for (const Move& m : moves) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = m.distance;
    position.QuadPart = -1;
    ASSERT_TRUE(SetFilePointerEx(file.get(), distance, &position, m.method)) << m.distance << "/" << m.method;
    EXPECT_EQ(position.QuadPart, m.expected) << m.distance << "/" << m.method;
  }

  LARGE_INTEGER distance;
  distance.QuadPart = 7;
  ASSERT_TRUE(SetFilePointerEx(file.get(), distance, nullptr, FILE_BEGIN));
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "789") << "a short read at the end is a success";
  count = 99;
  ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u) << "reading at the end gives nothing and no error";

  distance.QuadPart = -1;
  SetLastError(kPoison);
  EXPECT_FALSE(SetFilePointerEx(file.get(), distance, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // Beyond the end is allowed; writing there extends the file.
  distance.QuadPart = 20;
  ASSERT_TRUE(SetFilePointerEx(file.get(), distance, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(file.get(), "x", 1, &count, nullptr));
  ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
  EXPECT_EQ(size.QuadPart, 21);
  EXPECT_TRUE(FlushFileBuffers(file.get()));
}

// With an OVERLAPPED on a synchronous handle the transfer starts at its
// offset and the file pointer ends after the bytes moved.
TEST_F(FileHandleTest, OverlappedOffsetPositionsASynchronousTransfer) {
  const std::u16string path = Path(u"offset.bin");
  ASSERT_TRUE(WriteWholeFile(path, "abcdefghij"));
  ScopedHandle file(Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
  ASSERT_TRUE(file.valid());
  OVERLAPPED at = {};
  at.Offset = 4;
  char buffer[3];
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(file.get(), buffer, 3, &count, &at));
  EXPECT_EQ(std::string(buffer, count), "efg");
  LARGE_INTEGER zero, position;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(file.get(), zero, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, 7);

  OVERLAPPED writeAt = {};
  writeAt.Offset = 1;
  ASSERT_TRUE(WriteFile(file.get(), "XY", 2, &count, &writeAt));
  file.Close();
  EXPECT_EQ(ReadWholeFile(path), "aXYdefghij");
}

TEST_F(FileHandleTest, HandlesOnlyDoWhatTheirAccessAllows) {
  const std::u16string path = Path(u"access.txt");
  ASSERT_TRUE(WriteWholeFile(path, "text"));
  char buffer[8];
  DWORD count = 0;

  ScopedHandle reader(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  ASSERT_TRUE(reader.valid());
  SetLastError(kPoison);
  count = 99;
  EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(count, 0u);

  ScopedHandle writer(Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  ASSERT_TRUE(writer.valid());
  SetLastError(kPoison);
  EXPECT_FALSE(ReadFile(writer.get(), buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(writer.get(), &size)) << "the size needs no data access";
  EXPECT_EQ(size.QuadPart, 4);
  EXPECT_TRUE(WriteFile(writer.get(), "T", 1, &count, nullptr));
  writer.Close();
  EXPECT_EQ(ReadWholeFile(path), "Text");
}

TEST_F(FileHandleTest, ClosedHandlesAreRefused) {
  HANDLE file = Open(Path(u"closed.txt"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(file));
  struct Call {
    const char* name;
    BOOL (*call)(HANDLE);
  };
  const Call calls[] = {
      {"CloseHandle", [](HANDLE h) { return CloseHandle(h); }},
      {"ReadFile",
       [](HANDLE h) {
         char b[4];
         DWORD n;
         return ReadFile(h, b, 4, &n, nullptr);
       }},
      {"WriteFile",
       [](HANDLE h) {
         DWORD n;
         return WriteFile(h, "x", 1, &n, nullptr);
       }},
      {"GetFileSizeEx",
       [](HANDLE h) {
         LARGE_INTEGER s;
         return GetFileSizeEx(h, &s);
       }},
  };
  for (const Call& c : calls) {
    SetLastError(kPoison);
    EXPECT_FALSE(c.call(file)) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.name;
  }
}

// The access mask the file-creation code uses: reading, writing and deleting,
// nothing shared, and a second creation is refused.
TEST_F(FileHandleTest, CreationMaskOfTheFrameworkCreatesOnce) {
  const std::u16string path = Path(u"created.txt");
  ScopedHandle first(Open(path, 0x1301DF, 0, CREATE_NEW));
  ASSERT_TRUE(first.valid()) << "error " << GetLastError();
  first.Close();
  SetLastError(kPoison);
  ScopedHandle second(Open(path, 0x1301DF, 0, CREATE_NEW));
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST_F(FileHandleTest, WriteThroughHandlesWriteAsUsual) {
  const std::u16string path = Path(u"through.txt");
  ScopedHandle file(Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH));
  ASSERT_TRUE(file.valid());
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file.get(), "durable", 7, &count, nullptr));
  EXPECT_EQ(ReadWholeFile(path), "durable") << "visible to a reader while the writer is open";
}

// A file created read-only can still be written through the handle that
// created it.
TEST_F(FileHandleTest, CreatingHandleWritesToAFileCreatedReadOnly) {
  const std::u16string path = Path(u"born-readonly.txt");
  ScopedHandle file(Open(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(file.valid());
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file.get(), "abc", 3, &count, nullptr));
  file.Close();
  EXPECT_TRUE(GetFileAttributesW(W(path)) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadWholeFile(path), "abc");
  ASSERT_TRUE(SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL));
}

// Paths of 260 units and more work behind \\?\ in every call on the way.
TEST_F(FileHandleTest, LongPathsWorkBehindThePrefix) {
  std::u16string path = u"\\\\?\\" + folder_;
  std::vector<std::u16string> folders;
  while (path.size() < 300) {
    path += u"\\" + std::u16string(40, u'd');
    ASSERT_TRUE(CreateDirectoryW(W(path), nullptr)) << "error " << GetLastError() << " at " << path.size();
    folders.push_back(path);
  }
  const std::u16string file = path + u"\\long.txt";
  ASSERT_TRUE(WriteWholeFile(file, "far away"));
  EXPECT_EQ(ReadWholeFile(file), "far away");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(path + u"\\*.txt"), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  EXPECT_EQ(std::u16string(PWinUtf16(data.cFileName)), u"long.txt");
  FindClose(find);
  EXPECT_TRUE(DeleteFileW(W(file)));
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    EXPECT_TRUE(RemoveDirectoryW(W(*it))) << "error " << GetLastError();
}

// Without the prefix Windows stops at MAX_PATH (no long-path opt-in), and a
// folder to create at 248 units, leaving room for an 8.3 name.
TEST_F(FileHandleTest, LongPathsWithoutThePrefixAreRefused) {
  std::u16string parent = folder_;
  while (parent.size() < 200) {
    parent += u"\\" + std::u16string(20, u'e');
    ASSERT_TRUE(CreateDirectoryW(W(parent), nullptr)) << "error " << GetLastError();
  }
  // Just inside and just outside the folder limit.
  const std::u16string fits = parent + u"\\" + std::u16string(247 - parent.size() - 1, u'f');
  const std::u16string tooLong = parent + u"\\" + std::u16string(248 - parent.size() - 1, u'g');
  ASSERT_EQ(fits.size(), 247u);
  EXPECT_TRUE(CreateDirectoryW(W(fits), nullptr)) << "error " << GetLastError();
  if (CheckUnlessWineDiffers("CreateDirectoryW creates folders of 248 units and more without the prefix")) {
    SetLastError(kPoison);
    EXPECT_FALSE(CreateDirectoryW(W(tooLong), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  }

  // Files: 259 units open, 260 do not.
  const std::u16string fileFits = parent + u"\\" + std::u16string(259 - parent.size() - 1, u'h');
  const std::u16string fileTooLong = parent + u"\\" + std::u16string(260 - parent.size() - 1, u'i');
  ScopedHandle file(Open(fileFits, GENERIC_WRITE, 0, CREATE_NEW));
  EXPECT_TRUE(file.valid()) << "error " << GetLastError();
  if (CheckUnlessWineDiffers("CreateFileW opens paths of MAX_PATH units and more without the prefix")) {
    SetLastError(kPoison);
    ScopedHandle refused(Open(fileTooLong, GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

#ifdef PWIN_TEST_HOOKS
// Linux only: the layer's failure injection for writes.
TEST_F(FileHandleTest, InjectedWriteFailuresFailWithoutWriting) {
  const std::u16string path = Path(u"injected.txt");
  ScopedHandle file(Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  ASSERT_TRUE(file.valid());
  PWinTestFailNextWrites(2, ERROR_DISK_FULL);
  DWORD count = 99;
  for (int i = 0; i < 2; ++i) {
    SetLastError(kPoison);
    EXPECT_FALSE(WriteFile(file.get(), "lost", 4, &count, nullptr)) << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << i;
    EXPECT_EQ(count, 0u) << i;
  }
  EXPECT_EQ(PWinTestPendingWriteFailures(), 0u);
  EXPECT_TRUE(WriteFile(file.get(), "kept", 4, &count, nullptr));
  EXPECT_EQ(ReadWholeFile(path), "kept");
}
#endif

}  // namespace
