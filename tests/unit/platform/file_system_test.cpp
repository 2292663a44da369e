// Attributes, folders, deleting, copying and renaming, with the error numbers
// Windows gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = NativeTempFolder("filesystem"); }
  void TearDown() override {
    // Read-only entries left by a failed test would stop the run folder's removal.
    for (const std::u16string& path : readOnly_)
      SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
  }
  std::u16string Path(const char16_t* name) const { return Join(folder_, name); }
  void MakeReadOnly(const std::u16string& path) {
    readOnly_.push_back(path);
    ASSERT_TRUE(SetFileAttributesW(W(path), FILE_ATTRIBUTE_READONLY)) << "error " << GetLastError();
  }

  std::u16string folder_;
  std::vector<std::u16string> readOnly_;
};

// Checks a call that must fail with one error.
void ExpectFailure(const char* name, BOOL (*call)(const std::u16string&, const std::u16string&),
                   const std::u16string& a, const std::u16string& b, DWORD error) {
  SetLastError(kPoison);
  EXPECT_FALSE(call(a, b)) << name;
  EXPECT_EQ(GetLastError(), error) << name;
}

TEST_F(FileSystemTest, AttributesOfFilesAndFolders) {
  const std::u16string file = Path(u"plain.txt");
  const std::u16string folder = Path(u"folder");
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  ASSERT_TRUE(CreateDirectoryW(W(folder), nullptr));

  const DWORD fileAttributes = GetFileAttributesW(W(file));
  EXPECT_NE(fileAttributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  EXPECT_EQ(GetFileAttributesW(W(folder)), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(W(folder + u"\\")), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY))
      << "a trailing separator names the folder too";

  struct Missing {
    const char* name;
    std::u16string path;
    DWORD error;
    const char* wine = nullptr;
  };
  const Missing missing[] = {
      {"missing file", Path(u"none.txt"), ERROR_FILE_NOT_FOUND},
      {"missing parent", Path(u"none\\none.txt"), ERROR_PATH_NOT_FOUND},
      {"file as folder", Join(file, u"x"), ERROR_PATH_NOT_FOUND},
      {"other drive", u"Q:\\x", ERROR_PATH_NOT_FOUND, "GetFileAttributesW on a missing drive gives ERROR_FILE_NOT_FOUND"},
      {"invalid name", Path(u"a<b"), ERROR_INVALID_NAME},
  };
  for (const Missing& m : missing) {
    if (!CheckUnlessWineDiffers(m.wine))
      continue;
    SetLastError(kPoison);
    EXPECT_EQ(GetFileAttributesW(W(m.path)), INVALID_FILE_ATTRIBUTES) << m.name;
    EXPECT_EQ(GetLastError(), m.error) << m.name;
  }
}

TEST_F(FileSystemTest, ReadOnlyComesAndGoesWithTheAttribute) {
  const std::u16string file = Path(u"ro.txt");
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  MakeReadOnly(file);
  EXPECT_TRUE(GetFileAttributesW(W(file)) & FILE_ATTRIBUTE_READONLY);
  SetLastError(kPoison);
  EXPECT_FALSE(DeleteFileW(W(file)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesW(W(file), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(GetFileAttributesW(W(file)) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(WriteWholeFile(file, "writable again"));
  EXPECT_TRUE(DeleteFileW(W(file)));
  SetLastError(kPoison);
  EXPECT_FALSE(SetFileAttributesW(W(file), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

#ifndef _WIN32
// Linux only: hidden is the leading dot of the name, and the owner's write
// bit is the read-only attribute.
TEST_F(FileSystemTest, HiddenIsTheNameAndReadOnlyTheWriteBit) {
  const std::u16string dotted = Path(u".dotted");
  const std::u16string visible = Path(u"visible");
  ASSERT_TRUE(WriteWholeFile(dotted, "x"));
  ASSERT_TRUE(WriteWholeFile(visible, "x"));
  EXPECT_TRUE(GetFileAttributesW(W(dotted)) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(GetFileAttributesW(W(visible)) & FILE_ATTRIBUTE_HIDDEN);
  SetLastError(kPoison);
  EXPECT_FALSE(SetFileAttributesW(W(visible), FILE_ATTRIBUTE_HIDDEN)) << "a visible name cannot be hidden";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(SetFileAttributesW(W(dotted), FILE_ATTRIBUTE_NORMAL)) << "clearing keeps the name, and so the bit";
  EXPECT_TRUE(GetFileAttributesW(W(dotted)) & FILE_ATTRIBUTE_HIDDEN);

  const std::string posix = Narrow(PWinNativeToPosixPath(visible));
  MakeReadOnly(visible);
  struct stat status;
  ASSERT_EQ(stat(posix.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(chmod(posix.c_str(), 0644), 0);
  EXPECT_FALSE(GetFileAttributesW(W(visible)) & FILE_ATTRIBUTE_READONLY);
}
#endif

TEST_F(FileSystemTest, CreatingAndRemovingFolders) {
  const std::u16string folder = Path(u"made");
  const std::u16string file = Path(u"file.txt");
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  EXPECT_TRUE(CreateDirectoryW(W(folder), nullptr));

  auto create = [](const std::u16string& path, const std::u16string&) -> BOOL {
    return CreateDirectoryW(W(path), nullptr);
  };
  auto remove = [](const std::u16string& path, const std::u16string&) -> BOOL { return RemoveDirectoryW(W(path)); };
  ExpectFailure("create existing folder", create, folder, u"", ERROR_ALREADY_EXISTS);
  ExpectFailure("create over a file", create, file, u"", ERROR_ALREADY_EXISTS);
  ExpectFailure("create with missing parent", create, Path(u"a\\b"), u"", ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(WriteWholeFile(Join(folder, u"inside.txt"), "x"));
  ExpectFailure("remove non-empty folder", remove, folder, u"", ERROR_DIR_NOT_EMPTY);
  ExpectFailure("remove a file", remove, file, u"", ERROR_DIRECTORY);
  ExpectFailure("remove missing folder", remove, Path(u"missing"), u"", ERROR_FILE_NOT_FOUND);
  ExpectFailure("remove with missing parent", remove, Path(u"missing\\x"), u"", ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(DeleteFileW(W(Join(folder, u"inside.txt"))));
  MakeReadOnly(folder);
  if (CheckUnlessWineDiffers("RemoveDirectoryW removes a read-only folder"))
    ExpectFailure("remove read-only folder", remove, folder, u"", ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(W(folder), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(RemoveDirectoryW(W(folder))) << "error " << GetLastError();
  EXPECT_FALSE(Exists(folder));
}

TEST_F(FileSystemTest, DeletingFiles) {
  const std::u16string file = Path(u"doomed.txt");
  const std::u16string folder = Path(u"folder");
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  ASSERT_TRUE(CreateDirectoryW(W(folder), nullptr));
  auto remove = [](const std::u16string& path, const std::u16string&) -> BOOL { return DeleteFileW(W(path)); };
  ExpectFailure("delete a folder", remove, folder, u"", ERROR_ACCESS_DENIED);
  ExpectFailure("delete missing file", remove, Path(u"none.txt"), u"", ERROR_FILE_NOT_FOUND);
  ExpectFailure("delete with missing parent", remove, Path(u"none\\none.txt"), u"", ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(DeleteFileW(W(file)));
  EXPECT_FALSE(Exists(file));
}

TEST_F(FileSystemTest, CopyingFiles) {
  const std::u16string source = Path(u"source.txt");
  const std::u16string target = Path(u"target.txt");
  ASSERT_TRUE(WriteWholeFile(source, "original"));
  ASSERT_TRUE(WriteWholeFile(target, "older"));

  auto copyKeeping = [](const std::u16string& from, const std::u16string& to) -> BOOL {
    return CopyFileW(W(from), W(to), TRUE);
  };
  auto copyOver = [](const std::u16string& from, const std::u16string& to) -> BOOL {
    return CopyFileW(W(from), W(to), FALSE);
  };
  ExpectFailure("fail-if-exists on an existing file", copyKeeping, source, target, ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadWholeFile(target), "older");
  ExpectFailure("missing source", copyOver, Path(u"none.txt"), target, ERROR_FILE_NOT_FOUND);
  ExpectFailure("missing target folder", copyOver, source, Path(u"none\\t.txt"), ERROR_PATH_NOT_FOUND);
  ExpectFailure("folder as source", copyOver, folder_, target, ERROR_ACCESS_DENIED);

  EXPECT_TRUE(CopyFileW(W(source), W(target), FALSE)) << "error " << GetLastError();
  EXPECT_EQ(ReadWholeFile(target), "original");
  const std::u16string fresh = Path(u"fresh.txt");
  EXPECT_TRUE(CopyFileW(W(source), W(fresh), TRUE));
  EXPECT_EQ(ReadWholeFile(fresh), "original");

  // Windows refuses to copy over read-only and hidden files.
  MakeReadOnly(target);
  if (CheckUnlessWineDiffers("CopyFileW copies over a read-only file when Wine runs as root", true))
    ExpectFailure("read-only target", copyOver, source, target, ERROR_ACCESS_DENIED);
  const std::u16string hidden = Path(u".hidden.txt");
  ASSERT_TRUE(WriteWholeFile(hidden, "hidden"));
  ASSERT_TRUE(SetFileAttributesW(W(hidden), FILE_ATTRIBUTE_HIDDEN));
  if (CheckUnlessWineDiffers("CopyFileW copies over a hidden file")) {
    ExpectFailure("hidden target", copyOver, source, hidden, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadWholeFile(hidden), "hidden");
  }
}

TEST_F(FileSystemTest, CopyKeepsReadOnlyAndTheLastWriteTime) {
  const std::u16string source = Path(u"stamped.txt");
  ASSERT_TRUE(WriteWholeFile(source, "stamped"));
  MakeReadOnly(source);
  const std::u16string copy = Path(u"copy.txt");
  readOnly_.push_back(copy);
  ASSERT_TRUE(CopyFileW(W(source), W(copy), TRUE)) << "error " << GetLastError();
  EXPECT_TRUE(GetFileAttributesW(W(copy)) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadWholeFile(copy), "stamped");

  WIN32_FIND_DATAW original, copied;
  HANDLE find = FindFirstFileW(W(source), &original);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  find = FindFirstFileW(W(copy), &copied);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(Ticks(copied.ftLastWriteTime), Ticks(original.ftLastWriteTime));
}

// Copying a file onto itself opens it twice without sharing: Windows refuses.
TEST_F(FileSystemTest, CopyOntoItselfIsASharingViolation) {
  const std::u16string file = Path(u"self.txt");
  ASSERT_TRUE(WriteWholeFile(file, "self"));
  SetLastError(kPoison);
  EXPECT_FALSE(CopyFileW(W(file), W(file), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadWholeFile(file), "self");
}

TEST_F(FileSystemTest, RenamingFilesAndFolders) {
  const std::u16string a = Path(u"a.txt");
  const std::u16string b = Path(u"b.txt");
  const std::u16string folder = Path(u"dir");
  ASSERT_TRUE(WriteWholeFile(a, "from a"));
  ASSERT_TRUE(WriteWholeFile(b, "from b"));
  ASSERT_TRUE(CreateDirectoryW(W(folder), nullptr));

  auto move = [](const std::u16string& from, const std::u16string& to) -> BOOL {
    return MoveFileExW(W(from), W(to), 0);
  };
  auto replace = [](const std::u16string& from, const std::u16string& to) -> BOOL {
    return MoveFileExW(W(from), W(to), MOVEFILE_REPLACE_EXISTING);
  };
  ExpectFailure("existing target without replace", move, a, b, ERROR_ALREADY_EXISTS);
  ExpectFailure("folder as target", replace, a, folder, ERROR_ACCESS_DENIED);
  ExpectFailure("missing source", move, Path(u"none.txt"), Path(u"c.txt"), ERROR_FILE_NOT_FOUND);
  ExpectFailure("missing target folder", move, a, Path(u"none\\c.txt"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(ReadWholeFile(b), "from b");

  EXPECT_TRUE(MoveFileExW(W(a), W(b), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      << "error " << GetLastError();
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(ReadWholeFile(b), "from a");

  const std::u16string moved = Path(u"moved");
  ASSERT_TRUE(WriteWholeFile(Join(folder, u"inside.txt"), "inside"));
  EXPECT_TRUE(MoveFileExW(W(folder), W(moved), 0)) << "error " << GetLastError();
  EXPECT_EQ(ReadWholeFile(Join(moved, u"inside.txt")), "inside");

  const std::u16string readOnlyTarget = Path(u"ro.txt");
  ASSERT_TRUE(WriteWholeFile(readOnlyTarget, "ro"));
  MakeReadOnly(readOnlyTarget);
  if (CheckUnlessWineDiffers("MoveFileExW replaces a read-only file"))
    ExpectFailure("read-only target", replace, b, readOnlyTarget, ERROR_ACCESS_DENIED);
}

#ifndef _WIN32
// Linux only: a rename across file systems copies only when allowed. Needs a
// second file system (/dev/shm) beside the test folder.
TEST_F(FileSystemTest, MovingAcrossFileSystemsNeedsCopyAllowed) {
  struct stat here, there;
  const std::string local = Narrow(PWinNativeToPosixPath(folder_));
  if (stat(local.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::u16string source = Path(u"travelling.txt");
  ASSERT_TRUE(WriteWholeFile(source, "on the move"));
  const std::u16string target = u"Z:\\dev\\shm\\gfw-move-" + Widen(std::to_string(GetCurrentProcessId()));
  SetLastError(kPoison);
  EXPECT_FALSE(MoveFileExW(W(source), W(target), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(MoveFileExW(W(source), W(target), MOVEFILE_COPY_ALLOWED)) << "error " << GetLastError();
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(ReadWholeFile(target), "on the move");
  EXPECT_TRUE(DeleteFileW(W(target)));
}

TEST_F(FileSystemTest, UnknownMoveFlagsAreRefused) {
  const std::u16string a = Path(u"a.txt");
  ASSERT_TRUE(WriteWholeFile(a, "x"));
  SetLastError(kPoison);
  EXPECT_FALSE(MoveFileExW(W(a), W(Path(u"b.txt")), 0x4 /* MOVEFILE_DELAY_UNTIL_REBOOT */));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(Exists(a));
}
#endif

}  // namespace
