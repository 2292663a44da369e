// host-sim's file pieces on Windows: what it refuses to read, the file a PDF
// is written into before it replaces its target, the folders it makes, and
// the system's words in its messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/host-sim/FileInput.h"
#include "tools/host-sim/PluginLibrary.h"

namespace fs = std::filesystem;
using namespace hostsim;

namespace {

// Exercises host-sim's file helpers against real files: bounded reading, error texts, read-only
// detection, replacing a target through a temporary file, and absolute paths. Each test gets a new
// private folder from SetUp, builds its paths in it with Path and fills it with Write; TearDown
// deletes the folder with its contents. EntryCount shows whether a helper left something behind,
// so it is only meaningful while the test itself accounts for the other entries.
class HostSimFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakePrivateFolder("host-sim-files-", folder_, error)) << error;
  }
  void TearDown() override {
    // With an error code remove_all reports a failure there instead of throwing, so a failed
    // cleanup does not fail the test.
    std::error_code ignored;
    fs::remove_all(fs::u8path(folder_), ignored);
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, flushed and closed at the end of this statement, so the file is
    // complete when Write returns. Binary mode keeps line ends untranslated and the size equal to
    // bytes.size().
    std::ofstream(fs::u8path(Path(name)), std::ios::binary) << bytes;
  }
  size_t EntryCount() const {
    size_t count = 0;
    // Looks at the top level only; a subfolder counts as one entry.
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder_))) {
      (void)entry;
      ++count;
    }
    return count;
  }

  std::string folder_;
};

TEST_F(HostSimFilesTest, APrivateFolderIsANewFolderUnderTheTemporaryFolder) {
  EXPECT_TRUE(IsFolder(folder_));
  // The system's temporary folder is TMP's, else TEMP's (the test run sets
  // a private one).
  const wchar_t* temp = _wgetenv(L"TMP");
  // A variable that is set but empty counts as unset.
  if (temp == nullptr || *temp == L'\0')
    temp = _wgetenv(L"TEMP");
  ASSERT_NE(temp, nullptr);
  // equivalent() asks whether both paths lead to the same folder, so a different spelling, such as
  // letter case or a short name, does not matter.
  EXPECT_TRUE(fs::equivalent(fs::u8path(folder_).parent_path(), fs::path(temp))) << folder_;
  EXPECT_EQ(fs::u8path(folder_).filename().u8string().rfind("host-sim-files-", 0), 0u) << folder_;
  std::string other;
  std::string error;
  ASSERT_TRUE(MakePrivateFolder("host-sim-files-", other, error)) << error;
  EXPECT_NE(other, folder_);
  // TearDown knows only folder_, so the second folder is removed here. remove() is enough because
  // it is empty.
  fs::remove(fs::u8path(other));
}

TEST_F(HostSimFilesTest, ReadsARegularFileWithinItsBound) {
  Write("a.svg", "<svg/>");
  std::string bytes;
  std::string error;
  // The bound is inclusive: "<svg/>" has 6 bytes and passes with 6, while 5 is refused below.
  ASSERT_TRUE(ReadRegularFile(Path("a.svg"), 6, bytes, error)) << error;
  EXPECT_EQ(bytes, "<svg/>");
  EXPECT_FALSE(ReadRegularFile(Path("a.svg"), 5, bytes, error));
  EXPECT_EQ(error, Path("a.svg") + ": is larger than 5 bytes (6 bytes)");
  // The successful read left "<svg/>" in bytes, so an empty string shows that a refused read
  // clears its output.
  EXPECT_TRUE(bytes.empty());
}

TEST_F(HostSimFilesTest, RefusesWhatIsNoRegularFileAndSaysWhy) {
  struct Case {
    const char* row;
    std::string path;
    std::string error;
  } cases[] = {
      {"folder", folder_, folder_ + ": is a folder, not a file"},
      {"device", "NUL", "NUL: is a device, not a file"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the check below can tell a cleared output from an untouched one.
    std::string bytes = "old";
    std::string error;
    EXPECT_FALSE(ReadRegularFile(c.path, 1 << 20, bytes, error)) << c.row;
    EXPECT_EQ(error, c.error) << c.row;
    EXPECT_TRUE(bytes.empty()) << c.row;
  }
  std::string bytes;
  std::string error;
  EXPECT_FALSE(ReadRegularFile(Path("missing.svg"), 1 << 20, bytes, error));
  // Only the start is compared, because the reason is the system's text and varies with its
  // language. The 2 in the next check is the length of ": ".
  EXPECT_EQ(error.rfind(Path("missing.svg") + ": ", 0), 0u) << error;
  EXPECT_GT(error.size(), Path("missing.svg").size() + 2) << "the reason is missing: " << error;
}

// Whichever of host-sim's pieces meets a failed call, the message ends in
// the system's own words for it, not in a bare error number.
TEST_F(HostSimFilesTest, FailuresAreToldInTheSystemsWords) {
  const std::string missing = Path("missing.dll");
  std::string bytes;
  std::string readError;
  ASSERT_FALSE(ReadRegularFile(missing, 1 << 20, bytes, readError));
  PluginLibrary library;
  std::string loadError;
  ASSERT_EQ(library.Load(missing, loadError), PluginLibrary::Status::kCannotLoad) << loadError;
  const struct {
    const char* row;
    std::string error;
    std::string start;
  } rows[] = {
      {"reading a file", readError, missing + ": "},
      {"reading a plug-in's PiPL", loadError, missing + ": cannot be read as a Windows module: "},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.error.rfind(row.start, 0), 0u) << row.row << ": " << row.error;
    // substr throws when the start lies past the end, so min() turns an error shorter than the
    // expected start into an empty reason.
    const std::string reason = row.error.substr(std::min(row.start.size(), row.error.size()));
    EXPECT_GT(reason.size(), 3u) << row.row << ": no reason: " << row.error;
    EXPECT_EQ(reason.find("error "), std::string::npos) << row.row << ": " << row.error;
    EXPECT_NE(reason.back(), '\n') << row.row;
    EXPECT_NE(reason.back(), '.') << row.row << ": " << row.error;
  }
}

TEST_F(HostSimFilesTest, TellsReadOnlyFilesFromWritableOnes) {
  Write("writable.joboptions", "<< >>");
  Write("fixed.joboptions", "<< >>");
  ASSERT_TRUE(SetFileAttributesW((fs::u8path(Path("fixed.joboptions"))).c_str(), FILE_ATTRIBUTE_READONLY));
  // Starts as true, so the first false has to be written by FileExists. The later calls alternate
  // the expected value for the same effect.
  bool readOnly = true;
  EXPECT_TRUE(FileExists(Path("writable.joboptions"), readOnly));
  EXPECT_FALSE(readOnly);
  EXPECT_TRUE(FileExists(Path("fixed.joboptions"), readOnly));
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(FileExists(folder_, readOnly));
  EXPECT_FALSE(readOnly) << "a folder is no read-only file";
  EXPECT_FALSE(FileExists(Path("missing.joboptions"), readOnly));
  // A read-only file can resist deletion on Windows, and TearDown discards that error, so the
  // attribute is taken off before the folder is removed.
  SetFileAttributesW((fs::u8path(Path("fixed.joboptions"))).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(HostSimFilesTest, AReplacementFileReplacesItsTargetWhole) {
  Write("out.pdf", "old contents");
  ReplacementFile file;
  std::string error;
  ASSERT_TRUE(file.Create(Path("out.pdf"), error)) << error;
  // The new file is made beside its target, so putting it in place stays within one folder.
  EXPECT_EQ(fs::u8path(file.Path()).parent_path(), fs::u8path(folder_)) << file.Path();
  const std::string bytes = "%PDF-1.4 new";
  ASSERT_EQ(_write(file.Descriptor(), bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  // Finish comes after the last write and leaves the target alone; the read that follows still
  // finds the old contents.
  ASSERT_TRUE(file.Finish(error)) << error;
  std::string read;
  ASSERT_TRUE(ReadRegularFile(Path("out.pdf"), 1 << 20, read, error)) << error;
  EXPECT_EQ(read, "old contents") << "the target changes only when the new file is put in place";
  // The descriptor is closed before the move, as Windows generally refuses to rename a file that
  // is still open.
  file.CloseDescriptor();
  ASSERT_TRUE(file.PutInPlace(Path("out.pdf"), error)) << error;
  ASSERT_TRUE(ReadRegularFile(Path("out.pdf"), 1 << 20, read, error)) << error;
  EXPECT_EQ(read, bytes);
  // The one entry left is out.pdf itself.
  EXPECT_EQ(EntryCount(), 1u) << "the temporary file is gone";
}

TEST_F(HostSimFilesTest, AReplacementFileNotPutInPlaceIsRemoved) {
  {
    ReplacementFile file;
    std::string error;
    ASSERT_TRUE(file.Create(Path("out.pdf"), error)) << error;
    EXPECT_TRUE(fs::exists(fs::u8path(file.Path())));
    // Closing the descriptor does not put the file in place. PutInPlace is never called, so the
    // end of this block, where the object is destroyed, has to remove the file before the entries
    // are counted.
    file.CloseDescriptor();
  }
  EXPECT_EQ(EntryCount(), 0u);
  ReplacementFile file;
  std::string error;
  // Create does not make the target's folder: when it is missing, the call fails and gives a
  // reason.
  EXPECT_FALSE(file.Create(Path("no-such-folder\\out.pdf"), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(HostSimFilesTest, ARelativePathIsTakenAgainstTheCurrentFolder) {
  const fs::path current = fs::current_path();
  fs::current_path(fs::u8path(folder_));
  const std::string absolute = AbsolutePath("doc.svg");
  // The current folder belongs to the whole process, so it is restored before the checks. Windows
  // also refuses to delete a folder that is some process's current one, which would defeat
  // TearDown.
  fs::current_path(current);
  EXPECT_EQ(fs::u8path(absolute), fs::u8path(folder_) / "doc.svg");
  EXPECT_EQ(AbsolutePath("C:\\x\\doc.svg"), "C:\\x\\doc.svg");
}

}  // namespace
