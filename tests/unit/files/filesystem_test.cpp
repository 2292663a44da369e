// The file-system operations on real folders: existence, creating, copying,
// deleting (read-only files, the masks of folder deletion), shortcuts, times,
// long paths, and the errors with the paths they name.
#include "files/GFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "files/GFileSystemIterator.h"
#include "tests/unit/files/FilesTestSupport.h"

using filestest::Child;
using filestest::Exists;
using filestest::IsFolder;
using filestest::Native;
using filestest::ReadFile;
using filestest::Resolve;
using filestest::TreeOf;
using filestest::WriteFile;

namespace {

constexpr uint32_t kReadOnly = GFileSystem::kAttributeReadOnly;

// Each test works in a temporary folder called after the test itself. TearDown checks that the
// operations, including those that threw, left the context stack empty.
class FileSystemTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override { folder_ = filestest::TempFolder(testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0) << "an operation left a context behind"; }

  GPathName At(const char* relative) const { return Child(folder_, relative); }

  GPathName folder_;
};

// Runs `operation` and returns the system error it throws (0 when it throws
// none or another kind).
uint32_t SystemErrorOf(const std::function<void()>& operation, std::string* fullMessage = nullptr) {
  try {
    operation();
  } catch (const PWin32SystemException& e) {
    // The text is stored only when a system error is caught; otherwise the caller's string keeps
    // what it had.
    if (fullMessage)
      *fullMessage = Resolve(e.GetFullMessage());
    return e.GetWin32ErrorCode();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Relative paths

TEST_F(FileSystemTest, EveryOperationRefusesRelativePathsNamingThePath) {
  const GPathName relative("docs/report.pdf");
  // A leading slash does not make a path absolute here: it names neither a drive nor a server, so
  // it has to be refused like the first one.
  const GPathName rootRelative("/docs/report.pdf");
  // A valid partner for the copying rows. It is never created, so the check at the end can tell
  // whether a refused call still made something.
  const GPathName absolute = At("x.txt");
  GDateTime time;
  GPathName target;
  struct Row {
    const char* name;
    std::function<void(const GPathName&)> call;
    // Copying names both paths: 1 when the relative one is the source, 2 when
    // it is the destination.
    int copying = 0;
  };
  // Each row wraps one operation so that the same two relative paths can be passed to all of them.
  // The remaining arguments are valid, which leaves the path as the only reason to fail.
  const std::vector<Row> rows = {
      {"FileExists", [](const GPathName& p) { GFileSystem::FileExists(p); }},
      {"FolderExists", [](const GPathName& p) { GFileSystem::FolderExists(p); }},
      {"IsShortcut", [](const GPathName& p) { GFileSystem::IsShortcut(p); }},
      {"TestAttribute", [](const GPathName& p) { GFileSystem::TestAttribute(p, kReadOnly, true); }},
      {"SetAttribute", [](const GPathName& p) { GFileSystem::SetAttribute(p, kReadOnly, true, false); }},
      {"CanOpenExclusive", [](const GPathName& p) { GFileSystem::CanOpenExclusive(p); }},
      {"CreateNewFile", [](const GPathName& p) { GFileSystem::CreateNewFile(p); }},
      {"CreateFolder", [](const GPathName& p) { GFileSystem::CreateFolder(p); }},
      {"CopyItem from", [&](const GPathName& p) { GFileSystem::CopyItem(p, absolute, false, false); }, 1},
      {"CopyItem to", [&](const GPathName& p) { GFileSystem::CopyItem(absolute, p, false, false); }, 2},
      {"CopyShortcut from", [&](const GPathName& p) { GFileSystem::CopyShortcut(p, absolute); }, 1},
      {"ResolveShortcut", [&](const GPathName& p) { GFileSystem::ResolveShortcut(p, target); }},
      {"RemoveFile", [](const GPathName& p) { (void)GFileSystem::RemoveFile(p); }},
      {"RemoveFolder", [](const GPathName& p) { (void)GFileSystem::RemoveFolder(p); }},
      {"RemoveFolderContents", [](const GPathName& p) { GFileSystem::RemoveFolderContents(p, 15, 15); }},
      {"GetCreationTime", [&](const GPathName& p) { GFileSystem::GetCreationTime(p, time); }},
      {"GetModificationTime", [&](const GPathName& p) { GFileSystem::GetModificationTime(p, time); }},
      {"iterator", [](const GPathName& p) { GFileSystemIterator it(p, 1, 0); }},
  };
  for (const GPathName& path : {relative, rootRelative}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " of " + path.GetPath().ToUTF8());
      try {
        row.call(path);
        ADD_FAILURE() << "no exception";
      } catch (const GSimpleException& e) {
        EXPECT_EQ(e.GetErrorCode(), 40068u);
        // Most operations name just the path they were given. Copying names source and destination
        // in that order, whichever of them is at fault, so the expected text depends on the side
        // the relative path is on.
        std::string context = Native(path);
        if (row.copying == 1)
          context = "Copying " + Native(path) + " to " + Native(absolute);
        else if (row.copying == 2)
          context = "Copying " + Native(absolute) + " to " + Native(path);
        EXPECT_EQ(Resolve(e.GetFullMessage()), context + ": Invalid path");
      }
    }
  }
  EXPECT_FALSE(Exists(absolute)) << "nothing may have been made";
}

TEST_F(FileSystemTest, SafeFormsAnswerFalseWhereThePlainOnesThrow) {
  const GPathName relative("docs/report.pdf");
  EXPECT_FALSE(GFileSystem::SafeFileExists(relative));
  EXPECT_FALSE(GFileSystem::SafeFolderExists(relative));
  EXPECT_FALSE(GFileSystem::SafeRemoveFile(relative));
  // Deleting a tree answers false for a relative path too, unlike RemoveFolder and
  // RemoveFolderContents, which throw.
  EXPECT_FALSE(GFileSystem::RemoveFolderTree(relative, 15, 15));
  // The empty path is relative, yet as a folder it exists.
  EXPECT_TRUE(GFileSystem::FolderExists(GPathName()));
  // The two forms differ on the empty path: the plain one says yes, and the other treats it as any
  // relative path and says no.
  EXPECT_FALSE(GFileSystem::SafeFolderExists(GPathName()));

  const GPathName file = At("a.txt");
  WriteFile(file, "a");
  EXPECT_TRUE(GFileSystem::SafeFileExists(file));
  EXPECT_TRUE(GFileSystem::SafeFolderExists(folder_));
  EXPECT_TRUE(GFileSystem::SafeRemoveFile(file));
  EXPECT_FALSE(Exists(file));
}

// ---------------------------------------------------------------------------
// Existence

TEST_F(FileSystemTest, FilesAndFoldersAreToldApart) {
  const GPathName file = At("report.pdf");
  const GPathName folder = At("sub");
  WriteFile(file, "%PDF");
  filestest::MakeFolder(folder);
  struct Row {
    const char* name;
    GPathName path;
    bool file;
    bool folder;
  };
  // In the last two rows the parent is missing or is a file, which Windows reports differently
  // from a missing entry. Both have to come out as a plain "no" and not as an exception.
  const std::vector<Row> rows = {
      {"file", file, true, false},
      {"folder", folder, false, true},
      {"missing", At("missing.pdf"), false, false},
      {"missing parent", At("missing/x.pdf"), false, false},
      {"folder with trailing name of file", Child(file, "x"), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GFileSystem::FileExists(row.path), row.file);
    EXPECT_EQ(GFileSystem::FolderExists(row.path), row.folder);
    EXPECT_FALSE(GFileSystem::IsShortcut(row.path));
  }
}

TEST_F(FileSystemTest, AttributesAreReadAndChangedOnlyWhenAsked) {
  const GPathName file = At("report.pdf");
  WriteFile(file, "x");
  EXPECT_FALSE(GFileSystem::TestAttribute(file, kReadOnly, false));
  EXPECT_FALSE(GFileSystem::IsHidden(file));
  GFileSystem::SetAttribute(file, kReadOnly, true, false);
  // With several bits in the mask one match is enough: the file is read-only but not hidden, and
  // the answer is true.
  EXPECT_TRUE(GFileSystem::TestAttribute(file, kReadOnly | GFileSystem::kAttributeHidden, false));
  EXPECT_TRUE(GFileSystem::CanOpenExclusive(file)) << "reading a read-only file is allowed";
  GFileSystem::SetAttribute(file, kReadOnly, false, false);
  EXPECT_FALSE(GFileSystem::TestAttribute(file, kReadOnly, false));
  EXPECT_TRUE(GFileSystem::TestAttribute(folder_, GFileSystem::kAttributeDirectory, false));

  // A missing entry is an error here (2, file not found) and not "attribute not set", unlike the
  // existence questions, which answer false.
  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::TestAttribute(At("missing"), kReadOnly, false); }), 2u);
  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::SetAttribute(At("missing"), kReadOnly, true, false); }), 2u);
}

TEST_F(FileSystemTest, CanOpenExclusiveOnlyWhileNobodyHasTheFileOpen) {
  const GPathName file = At("busy.txt");
  WriteFile(file, "x");
  EXPECT_TRUE(GFileSystem::CanOpenExclusive(file));
  {
    // Holds the file open for the length of this block only; its destructor closes the handle, so
    // the check after the block must succeed again.
    filestest::OpenWithoutDeleteSharing open(file);
    ASSERT_TRUE(open.IsOpen());
    EXPECT_FALSE(GFileSystem::CanOpenExclusive(file));
  }
  EXPECT_TRUE(GFileSystem::CanOpenExclusive(file));
  // A missing file cannot be opened either, and that is answered with false and not with an
  // exception.
  EXPECT_FALSE(GFileSystem::CanOpenExclusive(At("missing.txt")));
}

// ---------------------------------------------------------------------------
// Creating

TEST_F(FileSystemTest, CreateFolderMakesMissingAncestorsOnce) {
  const GPathName deepest = At("a/b/c");
  EXPECT_TRUE(GFileSystem::CreateFolder(deepest));
  EXPECT_TRUE(IsFolder(At("a")));
  EXPECT_TRUE(IsFolder(At("a/b")));
  EXPECT_TRUE(IsFolder(deepest));
  // True means that this call made the folder. One that is already there gives false without an
  // error, whether it was asked for by name or made on the way to a deeper one.
  EXPECT_FALSE(GFileSystem::CreateFolder(deepest));
  EXPECT_FALSE(GFileSystem::CreateFolder(At("a")));
}

TEST_F(FileSystemTest, CreateFolderWhereAFileStandsFails) {
  const GPathName file = At("taken");
  WriteFile(file, "x");
  std::string message;
  // An existing folder is no error, but a file of that name is: 183, already exists. The file must
  // keep its content.
  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::CreateFolder(file); }, &message), 183u);
  EXPECT_EQ(message, Native(file) + ": " + filestest::SystemText(183));
  EXPECT_EQ(ReadFile(file), "x");
}

TEST_F(FileSystemTest, CreateFolderNeverMakesServersOrShares) {
  // Making either would need a network call; the answer comes without one.
  EXPECT_FALSE(GFileSystem::CreateFolder(GPathName("//server/share/x")));
  EXPECT_FALSE(GFileSystem::CreateFolder(GPathName("//server/share")));
}

TEST_F(FileSystemTest, CreateNewFileMakesEmptyFilesAndKeepsExistingOnes) {
  // Neither "deep" nor "er" is there yet, so making the file has to make both folders as well.
  const GPathName file = At("deep/er/new.txt");
  EXPECT_TRUE(GFileSystem::CreateNewFile(file));
  EXPECT_TRUE(Exists(file));
  EXPECT_EQ(ReadFile(file), "");
  WriteFile(file, "keep me");
  // An existing file is neither emptied nor reported as an error; false says that nothing was
  // made.
  EXPECT_FALSE(GFileSystem::CreateNewFile(file));
  EXPECT_EQ(ReadFile(file), "keep me");

  // With true as the last argument the type's extension is added and "report.pdf" is made. With
  // false, below, the name is used as it stands, so that call makes a second file beside the
  // first.
  EXPECT_TRUE(GFileSystem::CreateNewFile(At("report"), GFileType(GString("pdf")), true));
  EXPECT_TRUE(Exists(At("report.pdf")));
  EXPECT_FALSE(Exists(At("report")));
  EXPECT_TRUE(GFileSystem::CreateNewFile(At("report"), GFileType(GString("pdf")), false));
  EXPECT_TRUE(Exists(At("report")));
}

// ---------------------------------------------------------------------------
// Copying

TEST_F(FileSystemTest, CopyItemCopiesIntoNewFoldersAndOverwritesOnlyWhenAsked) {
  const GPathName source = At("source.txt");
  const GPathName destination = At("out/deeper/copy.txt");
  WriteFile(source, "first");
  // The last two arguments are overwriting and following shortcuts. The folders "out" and "deeper"
  // are missing and are made by the copy.
  GFileSystem::CopyItem(source, destination, false, true);
  EXPECT_EQ(ReadFile(destination), "first");

  WriteFile(source, "second");
  std::string message;
  // Without overwriting, an existing destination is error 80, file exists, and it keeps the old
  // text. The source was changed to "second" first, so that a copy made in spite of the error
  // would be seen.
  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::CopyItem(source, destination, false, true); }, &message), 80u);
  EXPECT_EQ(message, "Copying " + Native(source) + " to " + Native(destination) + ": " + filestest::SystemText(80));
  EXPECT_EQ(ReadFile(destination), "first");

  GFileSystem::CopyItem(source, destination, true, true);
  EXPECT_EQ(ReadFile(destination), "second");
  EXPECT_EQ(ReadFile(source), "second");
}

TEST_F(FileSystemTest, CopyItemOfAMissingSourceNamesBothPaths) {
  const GPathName source = At("missing.txt");
  const GPathName destination = At("copy.txt");
  std::string message;
  // Overwriting is allowed here, so the missing source is the only thing that can fail.
  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::CopyItem(source, destination, true, false); }, &message), 2u);
  EXPECT_EQ(message, "Copying " + Native(source) + " to " + Native(destination) + ": " + filestest::SystemText(2));
}

// ---------------------------------------------------------------------------
// Removing files and folders

TEST_F(FileSystemTest, RemoveFileDeletesReadOnlyFilesAndSkipsFolders) {
  const GPathName file = At("locked.txt");
  WriteFile(file, "x");
  GFileSystem::SetAttribute(file, kReadOnly, true, false);
  // Windows does not delete a read-only file, so the bit has to be cleared on the way.
  EXPECT_TRUE(GFileSystem::RemoveFile(file));
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(GFileSystem::RemoveFile(file)) << "nothing left to delete";

  const GPathName folder = At("sub");
  filestest::MakeFolder(folder);
  // A folder is skipped with false, the same answer as for a missing file, so false does not tell
  // the two apart.
  EXPECT_FALSE(GFileSystem::RemoveFile(folder));
  EXPECT_TRUE(IsFolder(folder));
}

TEST_F(FileSystemTest, FailedDeletionPutsTheReadOnlyBitBack) {
  const GPathName file = At("busy.txt");
  WriteFile(file, "x");
  // Stays open until the test ends, so both deletion attempts below meet the sharing violation.
  filestest::OpenWithoutDeleteSharing open(file);
  ASSERT_TRUE(open.IsOpen());
  GFileSystem::SetAttribute(file, kReadOnly, true, false);
  std::string message;
  // The read-only bit has to come off before deleting is tried. The deletion then fails with 32,
  // sharing violation, and the bit must be set again or the failed call would have changed the
  // file.
  EXPECT_EQ(SystemErrorOf([&] { (void)GFileSystem::RemoveFile(file); }, &message), 32u);
  EXPECT_EQ(message, Native(file) + ": " + filestest::SystemText(32));
  EXPECT_TRUE(Exists(file));
  EXPECT_TRUE(GFileSystem::TestAttribute(file, kReadOnly, false));
  // The form that does not throw has to restore the bit in the same way.
  EXPECT_FALSE(GFileSystem::SafeRemoveFile(file));
  EXPECT_TRUE(GFileSystem::TestAttribute(file, kReadOnly, false));
}

TEST_F(FileSystemTest, RemoveFolderRemovesEmptyFoldersOnly) {
  const GPathName empty = At("empty");
  const GPathName full = At("full");
  filestest::MakeFolder(empty);
  filestest::MakeFolder(full);
  WriteFile(Child(full, "a.txt"), "a");

  EXPECT_TRUE(GFileSystem::RemoveFolder(empty));
  EXPECT_FALSE(Exists(empty));
  EXPECT_FALSE(GFileSystem::RemoveFolder(empty)) << "gone already";
  std::string message;
  // A folder with something in it is error 145, directory not empty, and its content stays.
  // Missing folders and plain files give false instead.
  EXPECT_EQ(SystemErrorOf([&] { (void)GFileSystem::RemoveFolder(full); }, &message), 145u);
  EXPECT_EQ(message, Native(full) + ": " + filestest::SystemText(145));
  EXPECT_TRUE(Exists(Child(full, "a.txt")));
  EXPECT_FALSE(GFileSystem::RemoveFolder(Child(full, "a.txt"))) << "a file is no folder";
  EXPECT_TRUE(Exists(Child(full, "a.txt")));
}

TEST_F(FileSystemTest, RemoveFolderOfAReadOnlyFolder) {
  const GPathName empty = At("empty");
  filestest::MakeFolder(empty);
  GFileSystem::SetAttribute(empty, kReadOnly, true, false);
  // The bit must not stop the removal, as with read-only files.
  EXPECT_TRUE(GFileSystem::RemoveFolder(empty));
  EXPECT_FALSE(Exists(empty));
}

// The folder every mask row starts from: visible and hidden files and folders,
// a nested tree and an empty folder.
void MakeMaskTree(const GPathName& root) {
  filestest::MakeFolder(Child(root, "sub/deeper"));
  filestest::MakeFolder(Child(root, "empty"));
  filestest::MakeFolder(Child(root, ".hiddendir"));
  WriteFile(Child(root, "a.txt"), "a");
  // This file appears in no expected list, not even in the row with both masks 0: emptying the
  // folder removes it whatever the masks say.
  WriteFile(Child(root, ".DS_Store"), "finder");
  WriteFile(Child(root, ".hidden"), "h");
  WriteFile(Child(root, "sub/b.txt"), "b");
  WriteFile(Child(root, "sub/deeper/c.txt"), "c");
  WriteFile(Child(root, ".hiddendir/d.txt"), "d");
  // Entries are hidden last, because on Windows a hidden file can no longer be opened for
  // truncating, which is how WriteFile opens it. The leading dots do the same job where names
  // decide.
  filestest::MakeHidden(Child(root, ".hidden"));
  filestest::MakeHidden(Child(root, ".hiddendir"));
}

TEST_F(FileSystemTest, RemoveFolderContentsFollowsTheMasks) {
  struct Row {
    // Which entries may be deleted. By the rows below 1 stands for files, 2 for folders, and 8
    // adds hidden entries to either.
    uint32_t deleteMask;
    // Which folders are entered: 2 for folders, and 8 for hidden ones too. Entering a folder does
    // not allow its deletion.
    uint32_t descendMask;
    // The expected result of the call: true only when the folder ended up empty.
    bool nothingStayed;
    std::vector<std::string> left;
  };
  const std::vector<std::string> hiddenDir = {".hiddendir", ".hiddendir/d.txt"};
  // Three rows show how the masks combine. Delete 3 without descending removes "empty" but keeps
  // "sub", which still has content. Delete 3 with descend 10 enters ".hiddendir" and deletes
  // d.txt, but keeps the folder, as 8 is missing from the delete mask. Delete 11 with descend 2
  // removes ".hidden" but never enters ".hiddendir", so that stays with its file.
  const std::vector<Row> rows = {
      {0, 0, false, {".hidden", ".hiddendir", ".hiddendir/d.txt", "a.txt", "empty", "sub", "sub/b.txt", "sub/deeper",
                     "sub/deeper/c.txt"}},
      {1, 0, false, {".hidden", ".hiddendir", ".hiddendir/d.txt", "empty", "sub", "sub/b.txt", "sub/deeper",
                     "sub/deeper/c.txt"}},
      {9, 0, false, {".hiddendir", ".hiddendir/d.txt", "empty", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt"}},
      {3, 0, false, {".hidden", ".hiddendir", ".hiddendir/d.txt", "sub", "sub/b.txt", "sub/deeper",
                     "sub/deeper/c.txt"}},
      {1, 2, false, {".hidden", ".hiddendir", ".hiddendir/d.txt", "empty", "sub", "sub/deeper"}},
      {3, 2, false, {".hidden", ".hiddendir", ".hiddendir/d.txt"}},
      {11, 2, false, {".hiddendir", ".hiddendir/d.txt"}},
      {3, 10, false, {".hidden", ".hiddendir"}},
      {11, 10, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("delete " + std::to_string(row.deleteMask) + ", descend " + std::to_string(row.descendMask));
    // A new tree for each row, since the call before has deleted parts of the last one.
    const GPathName root = filestest::TempFolder("masks");
    MakeMaskTree(root);
    EXPECT_EQ(GFileSystem::RemoveFolderContents(root, row.deleteMask, row.descendMask), row.nothingStayed);
    EXPECT_EQ(TreeOf(root), row.left);
    EXPECT_TRUE(IsFolder(root)) << "the folder itself stays";
  }
}

TEST_F(FileSystemTest, RemoveFolderTreeRemovesTheFolderWhenNothingStayed) {
  const GPathName all = At("all");
  MakeMaskTree(all);
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(all, 15, 10));
  EXPECT_FALSE(Exists(all));

  const GPathName some = At("some");
  MakeMaskTree(some);
  // True does not mean that the folder is gone. The masks leave the hidden entries, so the folder
  // stays with them, and the call still counts as successful.
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(some, 3, 2));
  EXPECT_EQ(TreeOf(some), (std::vector<std::string>{".hidden", ".hiddendir", ".hiddendir/d.txt"}));

  // A folder that is already missing is a success as well.
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(At("missing"), 15, 15));
}

// ---------------------------------------------------------------------------
// Shortcuts

class ShortcutTest : public FileSystemTest {
 protected:
  // The base class has to go first, because At builds on the folder it makes. Files and folders
  // come before the links, so that both links lead to something real: one to a file, one to a
  // folder that is not empty.
  void SetUp() override {
    FileSystemTest::SetUp();
    targetFile_ = At("targets/file.txt");
    targetFolder_ = At("targets/folder");
    filestest::MakeFolder(targetFolder_);
    WriteFile(targetFile_, "target");
    WriteFile(Child(targetFolder_, "inside.txt"), "inside");
    fileLink_ = At("links/file.lnk");
    folderLink_ = At("links/folder.lnk");
    filestest::MakeFolder(At("links"));
    filestest::MakeShortcut(fileLink_, targetFile_);
    filestest::MakeShortcut(folderLink_, targetFolder_);
  }

  GPathName targetFile_, targetFolder_, fileLink_, folderLink_;
};

TEST_F(ShortcutTest, ShortcutsAreRecognisedAndResolved) {
  EXPECT_TRUE(GFileSystem::IsShortcut(fileLink_));
  EXPECT_TRUE(GFileSystem::IsShortcut(folderLink_));
  EXPECT_FALSE(GFileSystem::IsShortcut(targetFile_));

  GPathName target;
  GFileSystem::ResolveShortcut(fileLink_, target);
  EXPECT_EQ(target, targetFile_) << target.GetPath().ToUTF8();
  // The same variable is used again, so the second call has to replace the earlier target
  // completely.
  GFileSystem::ResolveShortcut(folderLink_, target);
  EXPECT_EQ(target, targetFolder_) << target.GetPath().ToUTF8();

  // A shortcut is a file when its target is one, a folder when its target is.
  EXPECT_TRUE(GFileSystem::FileExists(fileLink_));
  EXPECT_FALSE(GFileSystem::FolderExists(fileLink_));
  EXPECT_FALSE(GFileSystem::FileExists(folderLink_));
  EXPECT_TRUE(GFileSystem::FolderExists(folderLink_));
}

TEST_F(ShortcutTest, FolderNamedLikeAShortcutIsAFolder) {
  const GPathName folder = At("folder.lnk");
  filestest::MakeFolder(folder);
  // The ending alone does not make a shortcut; the entry must be a file as well.
  EXPECT_FALSE(GFileSystem::IsShortcut(folder));
  EXPECT_TRUE(GFileSystem::FolderExists(folder));
}

TEST_F(ShortcutTest, ShortcutWhoseTargetIsGoneIsStillAFile) {
  const GPathName link = At("links/gone.lnk");
  const GPathName gone = At("targets/gone.txt");
  WriteFile(gone, "soon gone");
  filestest::MakeShortcut(link, gone);
  // The target has to exist while the shortcut is made and is removed only now, which leaves a
  // link that leads nowhere.
  ASSERT_TRUE(GFileSystem::RemoveFile(gone));
  // With no target to decide, the link counts as the file it is. That is what lets RemoveFile
  // clear it away; if it were neither file nor folder, neither removal would take it.
  EXPECT_TRUE(GFileSystem::FileExists(link));
  EXPECT_FALSE(GFileSystem::FolderExists(link));
  EXPECT_TRUE(GFileSystem::RemoveFile(link));
  EXPECT_FALSE(Exists(link));
}

TEST_F(ShortcutTest, AttributesAndTimesFollowTheShortcutWhenAsked) {
  // The last argument asks to go through the link, so the target gets the bit and the link file
  // itself stays writable. The two checks without following tell them apart.
  GFileSystem::SetAttribute(fileLink_, kReadOnly, true, true);
  EXPECT_TRUE(GFileSystem::TestAttribute(targetFile_, kReadOnly, false));
  EXPECT_FALSE(GFileSystem::TestAttribute(fileLink_, kReadOnly, false));
  EXPECT_TRUE(GFileSystem::TestAttribute(fileLink_, kReadOnly, true));
  EXPECT_TRUE(GFileSystem::TestAttribute(folderLink_, GFileSystem::kAttributeDirectory, true));
  EXPECT_FALSE(GFileSystem::TestAttribute(folderLink_, GFileSystem::kAttributeDirectory, false));
  // Cleared through the link again, so the target is not left read-only.
  GFileSystem::SetAttribute(fileLink_, kReadOnly, false, true);
}

TEST_F(ShortcutTest, RemovingAShortcutRemovesTheLinkOnly) {
  // The target decides which call is responsible: a link to a folder is taken by RemoveFolder, one
  // to a file by RemoveFile, and the other call answers false and leaves it alone. What is deleted
  // is the link in both cases, so the folder goes on holding inside.txt although RemoveFolder
  // normally refuses a folder with content.
  EXPECT_FALSE(GFileSystem::RemoveFile(folderLink_)) << "a link to a folder is no file";
  EXPECT_TRUE(Exists(folderLink_));
  EXPECT_TRUE(GFileSystem::RemoveFolder(folderLink_));
  EXPECT_FALSE(Exists(folderLink_));
  EXPECT_TRUE(Exists(Child(targetFolder_, "inside.txt")));

  EXPECT_FALSE(GFileSystem::RemoveFolder(fileLink_)) << "a link to a file is no folder";
  EXPECT_TRUE(GFileSystem::RemoveFile(fileLink_));
  EXPECT_FALSE(Exists(fileLink_));
  EXPECT_EQ(ReadFile(targetFile_), "target");
}

TEST_F(ShortcutTest, CopyItemFollowsOrCopiesTheLink) {
  const GPathName followed = At("out/followed.txt");
  GFileSystem::CopyItem(fileLink_, followed, false, true);
  EXPECT_EQ(ReadFile(followed), "target");
  EXPECT_FALSE(GFileSystem::IsShortcut(followed));

  // Not following: the link is copied as a link, named ".lnk".
  GFileSystem::CopyItem(fileLink_, At("out/copied"), false, false);
  // The destination was given without an ending, so ".lnk" was added to it.
  const GPathName copied = At("out/copied.lnk");
  ASSERT_TRUE(Exists(copied));
  EXPECT_TRUE(GFileSystem::IsShortcut(copied));
  GPathName target;
  GFileSystem::ResolveShortcut(copied, target);
  EXPECT_EQ(target, targetFile_);

  try {
    // The copy from above is in the way. For links this is the library's error 40015, where
    // copying plain files gives system error 80.
    GFileSystem::CopyItem(fileLink_, copied, false, false);
    ADD_FAILURE() << "copied over an existing shortcut";
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40015u);
    // A search that may match only at position 0 tests the beginning of the text. Both paths are
    // checked, the wording after them is not.
    EXPECT_EQ(Resolve(e.GetFullMessage()).rfind("Copying " + Native(fileLink_) + " to " + Native(copied) + ": ", 0),
              0u);
  }
  // With overwriting, the link itself is replaced: the same file now leads to the folder, and the
  // file it led to before is not written.
  GFileSystem::CopyItem(folderLink_, copied, true, false);
  GFileSystem::ResolveShortcut(copied, target);
  EXPECT_EQ(target, targetFolder_);

  // Following onto an existing shortcut writes into its target.
  WriteFile(At("new.txt"), "new");
  GFileSystem::CopyItem(At("new.txt"), fileLink_, true, true);
  EXPECT_EQ(ReadFile(targetFile_), "new");
  EXPECT_TRUE(GFileSystem::IsShortcut(fileLink_));
}

TEST_F(ShortcutTest, FolderDeletionThroughShortcuts) {
  // Without descending through links the link goes, the target stays.
  EXPECT_TRUE(GFileSystem::RemoveFolderContents(At("links"), 15, 2));
  // Both links are gone, although the delete mask would have allowed files and folders behind them
  // to go too.
  EXPECT_EQ(TreeOf(At("links")), std::vector<std::string>{});
  EXPECT_TRUE(Exists(Child(targetFolder_, "inside.txt")));
  EXPECT_EQ(ReadFile(targetFile_), "target");

  // Descending through a link empties and removes the target as well.
  filestest::MakeShortcut(folderLink_, targetFolder_);
  // 6 is 2 for folders and 4 for going through links. The first call used only 2.
  EXPECT_TRUE(GFileSystem::RemoveFolderContents(At("links"), 15, 6));
  EXPECT_FALSE(Exists(folderLink_));
  EXPECT_FALSE(Exists(targetFolder_));
  // The link to this file went in the first call and was not made again, so nothing leads to it
  // any more.
  EXPECT_TRUE(Exists(targetFile_));
}

TEST_F(ShortcutTest, FolderTreeOfAShortcut) {
  // The path itself is a link here. Without 4 in the second mask it is removed as a link and the
  // folder behind it keeps its content.
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(folderLink_, 15, 2));
  EXPECT_FALSE(Exists(folderLink_));
  EXPECT_TRUE(Exists(Child(targetFolder_, "inside.txt"))) << "not asked to go through the link";

  filestest::MakeShortcut(folderLink_, targetFolder_);
  // With 4 the folder behind the link is emptied and removed together with the link.
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(folderLink_, 15, 6));
  EXPECT_FALSE(Exists(folderLink_));
  EXPECT_FALSE(Exists(targetFolder_));
}

// Deleting through links that lead back up the tree: a link to the folder
// being emptied (twice) and one from a sub-folder up to it. Following them
// recursed until the stack overflowed, after deleting files; each folder
// is now emptied once, and the links go as links.
TEST_F(ShortcutTest, FolderDeletionThroughLinksBackUpTheTree) {
  // Emptying a folder and removing it are separate entry points, and both have to cope with the
  // circle.
  for (const bool tree : {false, true}) {
    // A name of its own for each round, because the first round leaves its emptied folder
    // standing.
    const GPathName home = At(tree ? "home-tree" : "home-contents");
    filestest::MakeFolderWithLinksBack(home);
    if (tree) {
      EXPECT_TRUE(GFileSystem::RemoveFolderTree(home, 15, 6));
      EXPECT_FALSE(Exists(home));
    } else {
      EXPECT_TRUE(GFileSystem::RemoveFolderContents(home, 15, 6));
      EXPECT_EQ(TreeOf(home), std::vector<std::string>{});
    }
    // None of the links leads to this folder, so following them must not have reached it.
    EXPECT_TRUE(Exists(Child(targetFolder_, "inside.txt"))) << "outside the tree";
  }
}

// ---------------------------------------------------------------------------
// Times

// Seconds since 1970 of a UTC date and time.
int64_t SecondsOf(const GDateTime& t) {
  // Days from the civil date (proleptic Gregorian).
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Years are counted from March, so January and February belong to the year before. Division
  // truncates toward zero, so 399 is taken off negative years first to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  // The year within its block of 400, from 0 to 399 for negative years too.
  const int64_t yoe = y - era * 400;
  // Month 0 is March. For January the index is 10, and (153 * 10 + 2) / 5 gives 306 days from 1
  // March to 1 January. The leap day falls at the very end of such a year and shifts no month.
  const int64_t doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 that from 1 March of year 0 to 1 January
  // 1970. For that date the year is 1969, era 4, year 369, day 306: 584388 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

TEST_F(FileSystemTest, TimesAreUtcOfTheEntry) {
  const GPathName file = At("timed.txt");
  // The clock is read before and after the writing, so the file's times must lie between the two.
  // A local time would be off by the zone's whole offset, far more than the five seconds allowed.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  WriteFile(file, "x");
  GDateTime modified;
  GDateTime created;
  GFileSystem::GetModificationTime(file, modified);
  GFileSystem::GetCreationTime(file, created);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  // File systems keep times to a few seconds at worst.
  EXPECT_GE(SecondsOf(modified), before - 5);
  EXPECT_LE(SecondsOf(modified), after + 5);
  EXPECT_GE(SecondsOf(created), before - 5);
  EXPECT_LE(SecondsOf(created), after + 5);

  EXPECT_EQ(SystemErrorOf([&] { GFileSystem::GetModificationTime(At("missing.txt"), modified); }), 2u);
}

// ---------------------------------------------------------------------------
// Long paths

TEST_F(FileSystemTest, LongPathsWorkEndToEnd) {
  const std::string component(60, 'n');
  GPathName deep(folder_);
  // Each part has 61 characters and a separator, so four of them add 248 to the folder's own
  // length. The usual Win32 limits are 260 for a path and 12 fewer for a new folder, so the
  // operations below need the long form of the path.
  for (int i = 0; i < 4; ++i) deep.Append(GString::FromUTF8(component + std::to_string(i)));
  ASSERT_GE(Native(deep).size(), 247u);

  const GPathName file = Child(deep, "file.txt");
  const GPathName copy = Child(deep, "copy/of/file.txt");
  EXPECT_TRUE(GFileSystem::CreateFolder(deep));
  EXPECT_TRUE(GFileSystem::FolderExists(deep));
  EXPECT_TRUE(GFileSystem::CreateNewFile(file));
  EXPECT_TRUE(GFileSystem::FileExists(file));
  // Makes the removal further down deal with a read-only file at a long path as well.
  GFileSystem::SetAttribute(file, kReadOnly, true, false);
  GFileSystem::CopyItem(file, copy, false, false);
  EXPECT_TRUE(GFileSystem::FileExists(copy));
  GDateTime time;
  GFileSystem::GetModificationTime(copy, time);
  EXPECT_GE(time.year, 2020);

  std::vector<std::string> found;
  // Files are reported and folders only entered, so "copy" and "of" are not in the result, though
  // the file below them is.
  for (GFileSystemIterator it(deep, GFileSystem::kFiles, GFileSystem::kFolders); !it.IsAtEnd(); it.Advance())
    found.push_back(it.Current().GetPath().ToUTF8());
  // The order of the walk is not relied on. After sorting, "copy/of/file.txt" comes before
  // "file.txt".
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{copy.GetPath().ToUTF8(), file.GetPath().ToUTF8()}));

  EXPECT_TRUE(GFileSystem::RemoveFile(file));
  EXPECT_FALSE(GFileSystem::FileExists(file));
  // The topmost of the four long folders; removing it takes the whole chain with the copied file,
  // which leaves the test folder empty.
  EXPECT_TRUE(GFileSystem::RemoveFolderTree(Child(folder_, (component + "0").c_str()), 15, 15));
  EXPECT_EQ(TreeOf(folder_), std::vector<std::string>{});
}

}  // namespace
