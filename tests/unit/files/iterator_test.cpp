// Directory iteration: report and descend masks, hidden entries, the order
// of folders before their entries, shortcuts into their targets, and the
// walk on systems before Windows 7 (FindFirstFileW instead of the extended
// call).
#include "files/GFileSystemIterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connector/system/GOSVersion.h"
#include "errors/GExceptionContext.h"
#include "files/GFileSystem.h"
#include "tests/unit/files/FilesTestSupport.h"

using filestest::Child;
using filestest::WriteFile;

namespace {

constexpr uint32_t kFiles = GFileSystem::kFiles;
constexpr uint32_t kFolders = GFileSystem::kFolders;
constexpr uint32_t kShortcuts = GFileSystem::kShortcuts;
constexpr uint32_t kHidden = GFileSystem::kIncludeHidden;

// The entries of a walk, relative to `root` ("sub/a.txt"), in walk order.
std::vector<std::string> Walk(const GPathName& path, uint32_t reportMask, uint32_t descendMask,
                              const GPathName& root) {
  const std::string prefix = root.GetPath().ToUTF8() + "/";
  std::vector<std::string> entries;
  for (GFileSystemIterator it(path, reportMask, descendMask); !it.IsAtEnd(); it.Advance()) {
    std::string text = it.Current().GetPath().ToUTF8();
    if (text.rfind(prefix, 0) == 0)
      text = text.substr(prefix.size());
    entries.push_back(text);
  }
  return entries;
}

std::vector<std::string> Sorted(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

class IteratorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override {
    root_ = filestest::TempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0); }

  void MakeTree() {
    filestest::MakeFolder(Child(root_, "sub/deeper"));
    filestest::MakeFolder(Child(root_, ".secret"));
    WriteFile(Child(root_, "a.txt"), "a");
    WriteFile(Child(root_, "noextension"), "n");
    WriteFile(Child(root_, ".hidden"), "h");
    WriteFile(Child(root_, "sub/b.txt"), "b");
    WriteFile(Child(root_, "sub/deeper/c.txt"), "c");
    WriteFile(Child(root_, ".secret/s.txt"), "s");
    filestest::MakeHidden(Child(root_, ".hidden"));
    filestest::MakeHidden(Child(root_, ".secret"));
  }

  GPathName root_;
};

TEST_F(IteratorTest, EmptyFolderYieldsNothing) {
  GFileSystemIterator it(root_, kFiles | kFolders | kShortcuts | kHidden, kFolders | kShortcuts | kHidden);
  EXPECT_TRUE(it.IsAtEnd());
  EXPECT_TRUE(it.Current().IsEmpty());
  it.Advance();
  EXPECT_TRUE(it.IsAtEnd());
}

TEST_F(IteratorTest, MissingFolderStartsAtTheEnd) {
  GFileSystemIterator it(Child(root_, "missing"), kFiles, kFolders);
  EXPECT_TRUE(it.IsAtEnd());
}

struct MaskRow {
  uint32_t report;
  uint32_t descend;
  std::vector<std::string> expected;  // sorted
};

void CheckMasks(const GPathName& root, const std::vector<MaskRow>& rows) {
  for (const MaskRow& row : rows) {
    SCOPED_TRACE("report " + std::to_string(row.report) + ", descend " + std::to_string(row.descend));
    const std::vector<std::string> entries = Walk(root, row.report, row.descend, root);
    EXPECT_EQ(Sorted(entries), row.expected);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "."), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ".."), 0);
  }
}

const std::vector<MaskRow>& MaskRows() {
  static const std::vector<MaskRow> rows = {
      {kFiles, 0, {"a.txt", "noextension"}},
      {kFolders, 0, {"sub"}},
      {kFiles | kHidden, 0, {".hidden", "a.txt", "noextension"}},
      {kFolders | kHidden, 0, {".secret", "sub"}},
      {kFiles, kFolders, {"a.txt", "noextension", "sub/b.txt", "sub/deeper/c.txt"}},
      {kFolders, kFolders, {"sub", "sub/deeper"}},
      {kFiles | kFolders, kFolders, {"a.txt", "noextension", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt"}},
      {kFiles, kFolders | kHidden, {".secret/s.txt", "a.txt", "noextension", "sub/b.txt", "sub/deeper/c.txt"}},
      {kFiles | kHidden, kFolders | kHidden,
       {".hidden", ".secret/s.txt", "a.txt", "noextension", "sub/b.txt", "sub/deeper/c.txt"}},
      {kShortcuts, kFolders, {}},
  };
  return rows;
}

TEST_F(IteratorTest, MasksSelectWhatIsReportedAndWhereTheWalkGoes) {
  MakeTree();
  CheckMasks(root_, MaskRows());
}

// A system older than Windows 7: the walk uses FindFirstFileW.
class OldSystem : public GOSVersionQueries {
 public:
  bool QueryVersion(uint32_t& platformId, uint32_t& major, uint32_t& minor, uint32_t& build) override {
    platformId = 2;
    major = 6;
    minor = 0;
    build = 6002;
    return true;
  }
  bool VerifyWorkstation() override { return true; }
  bool ReadRegistryVersion(uint32_t&, uint32_t&) override { return false; }
  bool VerifyVersion(uint32_t, uint32_t) override { return false; }
};

TEST_F(IteratorTest, WalkBeforeWindows7GivesTheSameEntries) {
  MakeTree();
  {
    OldSystem old;
    struct Restore {
      GOSVersionQueries* previous;
      ~Restore() { GSetOSVersionQueriesForTesting(previous); }
    } restore{GSetOSVersionQueriesForTesting(&old)};
    ASSERT_EQ(GetOSVersionCode(), kOSVersion60);
    CheckMasks(root_, MaskRows());
  }
  EXPECT_GE(GetOSVersionCode(), kOSVersion61) << "the test machine is newer";
}

TEST_F(IteratorTest, FoldersComeBeforeTheirEntries) {
  MakeTree();
  const std::vector<std::string> entries = Walk(root_, kFiles | kFolders, kFolders, root_);
  auto position = [&](const std::string& name) {
    return std::find(entries.begin(), entries.end(), name) - entries.begin();
  };
  EXPECT_LT(position("sub"), position("sub/b.txt"));
  EXPECT_LT(position("sub"), position("sub/deeper"));
  EXPECT_LT(position("sub/deeper"), position("sub/deeper/c.txt"));
}

TEST_F(IteratorTest, ComparisonIsByEntryOrEnd) {
  WriteFile(Child(root_, "a.txt"), "a");
  GFileSystemIterator first(root_, kFiles, 0);
  GFileSystemIterator second(root_, kFiles, 0);
  GFileSystemIterator atEnd(Child(root_, "missing"), kFiles, 0);
  ASSERT_FALSE(first.IsAtEnd());
  EXPECT_TRUE(first == second);
  EXPECT_TRUE(first != atEnd);
  first.Advance();
  EXPECT_TRUE(first.IsAtEnd());
  EXPECT_TRUE(first == atEnd);
  EXPECT_TRUE(first != second);
}

TEST_F(IteratorTest, SingleEntryModeListsThePathItself) {
  const GPathName file = Child(root_, "a.txt");
  WriteFile(file, "a");
  PWin32FileSystemIteratorImp walk(file, kFiles, 0, true);
  GPathName entry;
  ASSERT_TRUE(walk.Next(entry));
  EXPECT_EQ(entry, file);
  EXPECT_FALSE(walk.Next(entry));
  EXPECT_EQ(walk.GetState(), PWin32FileSystemIteratorImp::kFinished);
}

class IteratorShortcutTest : public IteratorTest {
 protected:
  void SetUp() override {
    IteratorTest::SetUp();
    target_ = Child(root_, "target");
    filestest::MakeFolder(Child(target_, "inner"));
    WriteFile(Child(target_, "t.txt"), "t");
    links_ = Child(root_, "links");
    filestest::MakeFolder(links_);
    filestest::MakeShortcut(Child(links_, "to-target.lnk"), target_);
  }

  GPathName target_;
  GPathName links_;
};

TEST_F(IteratorShortcutTest, ShortcutThenItsTargetThenTheTargetsEntries) {
  const std::vector<std::string> walk = Walk(links_, kFolders | kShortcuts, kFolders | kShortcuts, root_);
  EXPECT_EQ(walk, (std::vector<std::string>{"links/to-target.lnk", "target", "target/inner"}));

  const std::vector<std::string> all = Walk(links_, kFiles | kFolders | kShortcuts, kFolders | kShortcuts, root_);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], "links/to-target.lnk");
  EXPECT_EQ(all[1], "target");
  EXPECT_EQ(Sorted({all[2], all[3]}), (std::vector<std::string>{"target/inner", "target/t.txt"}));
}

TEST_F(IteratorShortcutTest, ShortcutDescentAloneReachesTheTargetOnly) {
  EXPECT_EQ(Walk(links_, kFolders | kShortcuts, kShortcuts, root_),
            (std::vector<std::string>{"links/to-target.lnk", "target"}));
  // Without descending, a shortcut is one more entry, reported as a shortcut.
  EXPECT_EQ(Walk(links_, kFolders | kShortcuts, kFolders, root_), (std::vector<std::string>{"links/to-target.lnk"}));
  EXPECT_EQ(Walk(links_, kFiles, kFolders, root_), (std::vector<std::string>{}));
}

TEST_F(IteratorShortcutTest, AShortcutAsTheStartWalksItsTarget) {
  EXPECT_EQ(Sorted(Walk(Child(links_, "to-target.lnk"), kFiles | kFolders, 0, root_)),
            (std::vector<std::string>{"target/inner", "target/t.txt"}));
}

TEST_F(IteratorShortcutTest, LinksThatLeadToEachOtherEnd) {
  // a.lnk leads to b.lnk and b.lnk back to a.lnk.
  const GPathName a = Child(links_, "a.lnk");
  const GPathName b = Child(links_, "b.lnk");
  WriteFile(a, "");
  WriteFile(b, "");
  filestest::MakeShortcut(a, b);
  filestest::MakeShortcut(b, a);
  const std::vector<std::string> walk = Walk(links_, kFiles | kShortcuts, kShortcuts, root_);
  EXPECT_GE(std::count(walk.begin(), walk.end(), "links/a.lnk"), 1);
  EXPECT_GE(std::count(walk.begin(), walk.end(), "links/b.lnk"), 1);
}

// Links that lead back into the walk: to the folder it started in, twice,
// and from a sub-folder up again, and a link to a sub-folder the walk
// reaches anyway. Each folder is entered once: every file is reported
// exactly once, and the walk ends (before, two links to the own folder made
// it produce entries by the million).
TEST_F(IteratorShortcutTest, LinksBackIntoTheWalkAreNotFollowedAgain) {
  const GPathName home = Child(root_, "home");
  filestest::MakeFolderWithLinksBack(home);
  filestest::MakeShortcut(Child(home, "to-sub.lnk"), Child(home, "sub"));

  std::vector<std::string> entries;
  for (GFileSystemIterator it(home, kFiles | kFolders | kShortcuts, kFolders | kShortcuts);
       !it.IsAtEnd() && entries.size() < 1000; it.Advance())
    entries.push_back(it.Current().GetPath().ToUTF8().substr(home.GetPath().ToUTF8().size() + 1));
  ASSERT_LT(entries.size(), 1000u) << "the walk did not end";
  const std::vector<std::string> sorted = Sorted(entries);
  for (const char* once : {"a.txt", "sub/b.txt", "self.lnk", "self again.lnk", "sub/up.lnk", "to-sub.lnk"})
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), once), 1) << once;
  // "sub" is an entry of the folder and, when the link comes first, the
  // target the link leads to: reported as each, entered once.
  const auto subs = std::count(sorted.begin(), sorted.end(), "sub");
  EXPECT_GE(subs, 1);
  EXPECT_LE(subs, 2);
  EXPECT_EQ(sorted.size(), 6u + static_cast<size_t>(subs));
}

}  // namespace
