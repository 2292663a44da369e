// The Win32 file object: what each open mode does on disk, sharing between
// handles, the cached position and size, reopening, and errors that name the
// file.
#include "files/GFile.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "files/GFileSystem.h"
#include "platform/PWin32Api.h"
#include "tests/unit/files/FilesTestSupport.h"
#include "tests/unit/platform/PlatformTestSupport.h"

namespace {

using filestest::Child;
using filestest::Native;
using filestest::ReadFile;
using filestest::Resolve;
using filestest::SystemText;
using filestest::WriteFile;

// Goes by the buffer's length and not by a terminator, so zero bytes in file content survive the
// comparison.
std::string Text(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

GBuffer Bytes(const std::string& text) { return GBuffer(text.data(), static_cast<int32_t>(text.size())); }

// Gives each test a fresh folder and checks afterwards that the context depth is back to zero.
// Errors take the file's name from such a context, so one left behind by a throwing call would
// show up here.
class FileObjectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override { folder_ = filestest::TempFolder("file"); }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0) << "a context was left on the stack"; }

  GPathName Path(const char* name) const { return Child(folder_, name); }

  // Opens and expects a Win32 error whose full message names the file.
  void ExpectOpenError(const GPathName& path, uint32_t mode, uint32_t win32Error, const std::string& row) {
    GFile file;
    try {
      file.Open(path, mode);
      ADD_FAILURE() << row << ": opened";
    } catch (const PWin32SystemException& e) {
      // Both the code and the whole text are checked: native path, a colon and a space, then the
      // system's own message.
      EXPECT_EQ(e.GetWin32ErrorCode(), win32Error) << row;
      EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": " + SystemText(win32Error)) << row;
    }
    // A failed open must leave the object closed, not half open.
    EXPECT_FALSE(file.IsOpen()) << row;
  }

  GPathName folder_;
};

TEST_F(FileObjectTest, ModesOnMissingAndExistingFiles) {
  struct Row {
    const char* name;
    uint32_t mode;
    bool exists;           // the file is there before opening
    bool opens;
    const char* content;   // afterwards (nullptr: no file)
  };
  // Writing alone does not make a missing file; either the create or the truncate bit does. Create
  // without truncate keeps "old content", and adding truncate empties the file.
  const Row rows[] = {
      {"read, missing", GFile::kRead, false, false, nullptr},
      {"write, missing", GFile::kWrite, false, false, nullptr},
      {"write+create, missing", GFile::kWrite | GFile::kCreate, false, true, ""},
      {"write+truncate, missing", GFile::kWrite | GFile::kTruncate, false, true, ""},
      {"read, existing", GFile::kRead, true, true, "old content"},
      {"write+create, existing keeps", GFile::kWrite | GFile::kCreate, true, true, "old content"},
      {"write+create+truncate, existing empties", GFile::kWrite | GFile::kCreate | GFile::kTruncate, true, true, ""},
      {"write-through", GFile::kWrite | GFile::kCreate | GFile::kWriteThrough, true, true, "old content"},
  };
  int i = 0;
  for (const Row& row : rows) {
    // Each row gets its own file, f0.bin to f7.bin, so that no row sees what an earlier one left.
    const GPathName path = Path(("f" + std::to_string(i++) + ".bin").c_str());
    if (row.exists)
      WriteFile(path, "old content");
    if (row.opens) {
      GFile file;
      file.Open(path, row.mode);
      EXPECT_TRUE(file.IsOpen()) << row.name;
      EXPECT_EQ(file.GetMode(), row.mode) << row.name;
      // Closed before ReadFile looks at the content, because the open handle could refuse a second
      // opening.
      file.Close();
    } else {
      ExpectOpenError(path, row.mode, ERROR_FILE_NOT_FOUND, row.name);
    }
    EXPECT_EQ(filestest::Exists(path), row.content != nullptr) << row.name;
    if (row.content != nullptr) {
      EXPECT_EQ(ReadFile(path), row.content) << row.name;
    }
  }
}

TEST_F(FileObjectTest, CreatingMakesTheMissingFolders) {
  // Neither mode contains the other's bit, so each bit has to make the missing folders by itself.
  for (uint32_t mode : {GFile::kWrite | GFile::kCreate, GFile::kWrite | GFile::kTruncate}) {
    const GPathName path = Path(mode & GFile::kCreate ? "a/b/c/new.txt" : "x/y/new.txt");
    GFile file;
    file.Open(path, mode);
    file.Write(Bytes("data"));
    file.Close();
    EXPECT_EQ(ReadFile(path), "data") << "mode " << mode;
  }
  // Without a create bit nothing is made: the path is missing.
  ExpectOpenError(Path("m/n/file.txt"), GFile::kRead, ERROR_PATH_NOT_FOUND, "read in missing folder");
  // Not even the first missing folder may be left over from the failed read.
  EXPECT_FALSE(filestest::Exists(Path("m")));
}

TEST_F(FileObjectTest, SharingBetweenTwoObjects) {
  struct Row {
    const char* name;
    uint32_t first;
    uint32_t second;
    bool secondOpens;
  };
  // Two handles coexist only if each one's access is allowed by the other's sharing. A reader that
  // asks for no sharing still lets other readers in, but no writer.
  const uint32_t r = GFile::kRead, w = GFile::kWrite;
  // Full sharing needs both bits. The rows below show that kShareWrite alone turns away a second
  // reader and kShareReadWrite alone turns away a writer.
  const uint32_t shareAll = GFile::kShareReadWrite | GFile::kShareWrite;
  const Row rows[] = {
      {"two readers", r, r, true},
      {"reader then writer", r, w, false},
      {"writer then reader", w, r, false},
      {"reader sharing all, then writer sharing reads", r | shareAll, w, true},
      {"reader sharing writes only, then reader", r | GFile::kShareWrite, r, false},
      {"reader sharing writes only, then writer", r | GFile::kShareWrite, w | shareAll, true},
      {"16 alone shares reading only", r | GFile::kShareReadWrite, w | shareAll, false},
      {"two writers sharing all", w | shareAll, w | shareAll, true},
  };
  const GPathName path = Path("shared.bin");
  WriteFile(path, "x");
  for (const Row& row : rows) {
    // Lives for one row only: its destructor has to release the handle, or the next row's first
    // open would meet the sharing of this one.
    GFile first;
    first.Open(path, row.first);
    if (row.secondOpens) {
      GFile second;
      EXPECT_NO_THROW(second.Open(path, row.second)) << row.name;
    } else {
      ExpectOpenError(path, row.second, ERROR_SHARING_VIOLATION, row.name);
    }
  }
}

TEST_F(FileObjectTest, OpeningAgainClosesThePreviousHandle) {
  const GPathName a = Path("a.bin"), b = Path("b.bin");
  WriteFile(a, "A");
  WriteFile(b, "B");
  GFile file;
  file.Open(a, GFile::kRead);
  file.Open(b, GFile::kRead);
  EXPECT_EQ(file.GetPath(), b);
  // Nobody holds a any more: a writer that shares nothing gets it.
  GFile writer;
  EXPECT_NO_THROW(writer.Open(a, GFile::kWrite));
  GBuffer data;
  // Ten bytes are asked for and one is there, so the count is 1. The second file starts at its own
  // beginning.
  EXPECT_EQ(file.Read(data, 10), 1);
  EXPECT_EQ(Text(data), "B");
}

// A position is dirty when it was set but the handle has not been moved there yet. GetPosition
// already answers with the new value, and the next read moves the handle and clears the mark.
TEST_F(FileObjectTest, PositionCacheAndDirtyRule) {
  const GPathName path = Path("pos.bin");
  WriteFile(path, "0123456789");
  GFile file;
  file.Open(path, GFile::kRead);
  EXPECT_EQ(file.GetPosition(), 0);
  GBuffer data;
  EXPECT_EQ(file.Read(data, 4), 4);
  EXPECT_EQ(file.GetPosition(), 4);
  EXPECT_FALSE(file.IsPositionDirty());

  file.SetPosition(4);  // where it is already: nothing to move
  EXPECT_FALSE(file.IsPositionDirty());
  file.SetPosition(7);
  EXPECT_TRUE(file.IsPositionDirty());
  EXPECT_EQ(file.GetPosition(), 7);
  // From position 7 only the bytes "789" are left, so 3 of the 10 asked for arrive. Read appends
  // to the buffer: "0123" from the first read becomes "0123789".
  EXPECT_EQ(file.Read(data, 10), 3);
  EXPECT_FALSE(file.IsPositionDirty());
  EXPECT_EQ(Text(data), "0123789");
  // The end of the file is -1, not 0; a read of zero bytes returns 0 even there.
  EXPECT_EQ(file.Read(data, 10), -1) << "end of file";
  EXPECT_EQ(file.Read(data, 0), 0);
  EXPECT_EQ(Text(data), "0123789") << "nothing appended at the end";

  // A position before the start is refused at once by the object with its own error, not by the
  // system at the next read.
  try {
    file.SetPosition(-1);
    ADD_FAILURE() << "negative position accepted";
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40007u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": Attempt to position mark before the start of the file");
  }
}

TEST_F(FileObjectTest, HugeCountsReadWhatThereIs) {
  // Counts near INT32_MAX, into empty and partly filled buffers: the read
  // appends the file's bytes and allocates no more than it needs.
  struct Row {
    int32_t filled;
    int32_t count;
  };
  // Filled plus count passes INT32_MAX in the second and third rows (10 + INT32_MAX - 5 is 5 too
  // many) and meets it exactly in the fourth (3 + INT32_MAX - 3). The last row asks for a gibibyte
  // without any overflow.
  const Row rows[] = {{0, INT32_MAX}, {10, INT32_MAX}, {10, INT32_MAX - 5}, {3, INT32_MAX - 3}, {0, 0x40000000}};
  const GPathName path = Path("huge.bin");
  WriteFile(path, "0123456789");
  for (const Row& row : rows) {
    GFile file;
    file.Open(path, GFile::kRead);
    GBuffer data(std::string(static_cast<size_t>(row.filled), 'x').c_str());
    EXPECT_EQ(file.Read(data, row.count), 10) << "filled " << row.filled << ", count " << row.count;
    EXPECT_EQ(Text(data), std::string(static_cast<size_t>(row.filled), 'x') + "0123456789")
        << "filled " << row.filled << ", count " << row.count;
    // The bound is 2 MiB for at most 20 bytes of content, so a buffer sized by the requested count
    // fails here.
    EXPECT_LT(data.Capacity(), 0x200000) << "filled " << row.filled << ", count " << row.count;
    EXPECT_EQ(file.GetPosition(), 10) << "filled " << row.filled << ", count " << row.count;
    EXPECT_EQ(file.Read(data, row.count), -1) << "filled " << row.filled << ", count " << row.count;
  }
}

TEST_F(FileObjectTest, ReadsLargerThanAPieceComeWhole) {
  const GPathName path = Path("large.bin");
  // Two mebibytes and 17 bytes, 2097169 in all, so that the content does not end on a round
  // boundary.
  std::string content(0x100000 * 2 + 17, 'a');
  // The letters repeat every 26 bytes, and a mebibyte is no multiple of 26. A block lost, repeated
  // or swapped would therefore shift the letters and be noticed.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>('a' + i % 26);
  WriteFile(path, content);
  GFile file;
  file.Open(path, GFile::kRead);
  GBuffer data;
  EXPECT_EQ(file.Read(data, static_cast<int32_t>(content.size()) + 100), static_cast<int32_t>(content.size()));
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of two megabytes.
  EXPECT_TRUE(Text(data) == content);
}

TEST_F(FileObjectTest, WritesKeepPositionAndSize) {
  const GPathName path = Path("size.bin");
  GFile file;
  file.Open(path, GFile::kWrite | GFile::kCreate);
  EXPECT_EQ(file.GetSize(), 0);
  file.Write(Bytes("abcdef"));
  EXPECT_EQ(file.GetPosition(), 6);
  EXPECT_EQ(file.GetSize(), 6);
  // Writing inside the file overwrites: two bytes at 2 give "abXYef", the position becomes 4 and
  // the size stays 6.
  file.SetPosition(2);
  file.Write(Bytes("XY"));
  EXPECT_EQ(file.GetPosition(), 4);
  EXPECT_EQ(file.GetSize(), 6);
  // Two bytes past the end. Writing one byte at 8 makes the size 9, and the gap at 6 and 7 reads
  // as zeros.
  file.SetPosition(8);
  file.Write(Bytes("Z"));
  EXPECT_EQ(file.GetSize(), 9);
  file.Close();
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  EXPECT_EQ(ReadFile(path), std::string("abXYef\0\0Z", 9));
  // A closed file reports the size the directory listing has.
  EXPECT_EQ(file.GetSize(), 9);
}

TEST_F(FileObjectTest, CloseTemporarilyReopensWhereItWas) {
  const GPathName path = Path("reopen.bin");
  WriteFile(path, "keep this");
  GFile file;
  file.Open(path, GFile::kRead | GFile::kWrite | GFile::kTruncate);
  file.Write(Bytes("0123456789"));
  file.SetPosition(3);
  // Gives up the handle but keeps path, mode and position. The object still counts as open, and
  // the next read opens the file again at 3.
  file.CloseTemporarily();
  EXPECT_TRUE(file.IsOpen());
  {
    // The handle is really gone.
    GFile other;
    // This writer is closed at the end of the block, before the read below has to reopen the file.
    EXPECT_NO_THROW(other.Open(path, GFile::kWrite));
  }
  GBuffer data;
  EXPECT_EQ(file.Read(data, 4), 4);
  EXPECT_EQ(Text(data), "3456");
  file.Close();
  EXPECT_EQ(ReadFile(path), "0123456789") << "reopening must not truncate again";
}

TEST_F(FileObjectTest, UseAfterCloseIsFileNotOpen) {
  const GPathName path = Path("closed.bin");
  WriteFile(path, "x");
  GFile file;
  file.Open(path, GFile::kRead);
  file.Close();
  file.Close();  // twice is harmless
  EXPECT_FALSE(file.IsOpen());
  GBuffer data;
  // The object remembers its path after closing, so the error can still name the file.
  try {
    file.Read(data, 1);
    ADD_FAILURE() << "read from a closed file";
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40005u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": File not open");
  }
  EXPECT_THROW(file.Write(Bytes("y")), GSimpleException);
}

TEST_F(FileObjectTest, ErrorsNameTheFile) {
  // A missing file's size by name.
  GFile missing;
  const GPathName gone = Path("gone.bin");
  try {
    // The open fails, but the object keeps the path. GetSize then asks the system by name, which
    // is why the error below is "file not found" for this path and not "File not open".
    missing.Open(gone, GFile::kRead);
  } catch (const PWin32SystemException&) {
  }
  try {
    (void)missing.GetSize();
    ADD_FAILURE() << "size of a missing file";
  } catch (const PWin32SystemException& e) {
    EXPECT_EQ(e.GetWin32ErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(gone) + ": " + SystemText(ERROR_FILE_NOT_FOUND));
  }

  // A folder cannot be opened as a file.
  ExpectOpenError(folder_, GFile::kRead, ERROR_ACCESS_DENIED, "folder");

  // A relative path is refused before the system sees it.
  GFile relative;
  try {
    relative.Open(GPathName("relative/file.txt"), GFile::kRead);
    ADD_FAILURE() << "relative path opened";
  } catch (const GSimpleException& e) {
    // The refusal is the library's own exception and not a system error. The message shows the
    // native form of the path, with a backslash.
    EXPECT_EQ(e.GetErrorCode(), 40068u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), "relative\\file.txt: Invalid path");
  }
}

TEST_F(FileObjectTest, ReadOnlyFileRefusesWriting) {
  const GPathName path = Path("readonly.bin");
  WriteFile(path, "x");
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, true, false);
  // Root under Wine is not held back by the read-only bit, so the refusal can be checked only
  // elsewhere.
  if (platformtest::UnderWineAsRoot())
    platformtest::NoteWineDifference("Wine run as root opens read-only files for writing");
  else
    ExpectOpenError(path, GFile::kWrite, ERROR_ACCESS_DENIED, "read-only");
  GFile reader;
  EXPECT_NO_THROW(reader.Open(path, GFile::kRead));
  reader.Close();
  // Windows refuses to delete a read-only file, so the bit is not left behind in the temporary
  // folder.
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, false, false);
}

TEST_F(FileObjectTest, TruncatingAHiddenFileKeepsItsAttributes) {
  // CREATE_ALWAYS on a hidden file fails unless the call asks for the hidden
  // attribute again; the object passes the file's current attributes.
  const GPathName path = Path(".hidden.bin");
  WriteFile(path, "old old old");
  // The leading "." of the name hides the file where there is no attribute; on Windows this call
  // sets the attribute. It comes after the content is written, since hiding first would make
  // WriteFile's truncating open fail.
  filestest::MakeHidden(path);
  GFile file;
  file.Open(path, GFile::kWrite | GFile::kCreate | GFile::kTruncate);
  file.Write(Bytes("new"));
  file.Close();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(GFileSystem::IsHidden(path));
}

}  // namespace
