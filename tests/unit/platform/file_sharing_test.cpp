// Share modes: every pair of access and share mode between two handles
// against the rule Windows applies, the calls that delete or rename a file
// someone holds, and a holder in another process that ends by being killed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

struct AccessKind {
  const char* name;
  DWORD access;
  unsigned rights;  // what sharing counts: 1 read, 2 write, 4 delete
};

const AccessKind kAccessKinds[] = {
    {"attributes only", FILE_READ_ATTRIBUTES, 0},
    {"read", GENERIC_READ, FILE_SHARE_READ},
    {"write", GENERIC_WRITE, FILE_SHARE_WRITE},
    {"read+write", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"delete", DELETE, FILE_SHARE_DELETE},
};

// Windows' rule: a second open succeeds when each handle shares every right
// the other uses; opens without data access take no part.
bool SecondOpenAllowed(unsigned rights1, unsigned share1, unsigned rights2, unsigned share2) {
  if (rights1 == 0 || rights2 == 0)
    return true;
  return (rights2 & ~share1) == 0 && (rights1 & ~share2) == 0;
}

std::string ShareName(unsigned share) {
  std::string name;
  name += (share & FILE_SHARE_READ) ? 'R' : '-';
  name += (share & FILE_SHARE_WRITE) ? 'W' : '-';
  name += (share & FILE_SHARE_DELETE) ? 'D' : '-';
  return name;
}

class FileSharingTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = NativeTempFolder("sharing");
    file_ = Join(folder_, u"shared.txt");
    ASSERT_TRUE(WriteWholeFile(file_, "shared content"));
  }
  std::u16string folder_;
  std::u16string file_;
};

TEST_F(FileSharingTest, EveryPairOfAccessAndShareModeFollowsTheRule) {
  int checked = 0;
  for (const AccessKind& first : kAccessKinds) {
    for (unsigned share1 = 0; share1 < 8; ++share1) {
      ScopedHandle one(Open(file_, first.access, share1, OPEN_EXISTING));
      ASSERT_TRUE(one.valid()) << first.name << " " << ShareName(share1) << " error " << GetLastError();
      for (const AccessKind& second : kAccessKinds) {
        for (unsigned share2 = 0; share2 < 8; ++share2) {
          const bool expected = SecondOpenAllowed(first.rights, share1, second.rights, share2);
          SetLastError(kPoison);
          ScopedHandle two(Open(file_, second.access, share2, OPEN_EXISTING));
          const DWORD error = GetLastError();
          const std::string row = std::string("first ") + first.name + " " + ShareName(share1) + ", second " +
                                  second.name + " " + ShareName(share2);
          EXPECT_EQ(two.valid(), expected) << row << ", error " << error;
          if (!expected) {
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << row;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 1600);
}

// Testing and recording a claim is one step: threads racing for an
// unshared handle never hold it at the same time.
TEST_F(FileSharingTest, ExclusiveOpensExcludeEachOtherUnderContention) {
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> successes{0};
  std::atomic<int> otherErrors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        HANDLE handle = Open(file_, GENERIC_WRITE, 0, OPEN_EXISTING);
        if (handle == INVALID_HANDLE_VALUE) {
          if (GetLastError() != ERROR_SHARING_VIOLATION)
            ++otherErrors;
          continue;
        }
        if (++holders != 1)
          ++overlaps;
        ++successes;
        --holders;
        CloseHandle(handle);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(otherErrors.load(), 0);
  EXPECT_GT(successes.load(), 0);
}

TEST_F(FileSharingTest, ClosingAHandleEndsItsClaim) {
  ScopedHandle exclusive(Open(file_, GENERIC_READ, 0, OPEN_EXISTING));
  ASSERT_TRUE(exclusive.valid());
  SetLastError(kPoison);
  ScopedHandle refused(Open(file_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_FALSE(refused.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  exclusive.Close();
  ScopedHandle admitted(Open(file_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(admitted.valid()) << "error " << GetLastError();
}

// Overwriting dispositions count as writing: a holder that does not share
// writing keeps its content.
TEST_F(FileSharingTest, OverwritingAFileHeldWithoutWriteSharingFails) {
  ScopedHandle holder(Open(file_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(holder.valid());
  for (DWORD disposition : {static_cast<DWORD>(CREATE_ALWAYS), static_cast<DWORD>(TRUNCATE_EXISTING)}) {
    SetLastError(kPoison);
    ScopedHandle writer(Open(file_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition));
    EXPECT_FALSE(writer.valid()) << "disposition " << disposition;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "disposition " << disposition;
  }
  holder.Close();
  EXPECT_EQ(ReadWholeFile(file_), "shared content");
}

TEST_F(FileSharingTest, DeleteAndRenameNeedDeleteSharing) {
  const std::u16string renamed = Join(folder_, u"renamed.txt");
  {
    ScopedHandle holder(Open(file_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(holder.valid());
    SetLastError(kPoison);
    EXPECT_FALSE(DeleteFileW(W(file_)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    SetLastError(kPoison);
    EXPECT_FALSE(MoveFileExW(W(file_), W(renamed), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(Exists(file_));
  }
  {
    // Sharing deletion lets the file be renamed under the open handle, which keeps working.
    ScopedHandle holder(Open(file_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    ASSERT_TRUE(holder.valid());
    EXPECT_TRUE(MoveFileExW(W(file_), W(renamed), 0)) << "error " << GetLastError();
    char buffer[6];
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(holder.get(), buffer, 6, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "shared");
    EXPECT_FALSE(Exists(file_));
    EXPECT_TRUE(Exists(renamed));
  }
}

// Windows 10 deletes at once (the name is gone while a handle that shares
// deletion still reads the data).
TEST_F(FileSharingTest, DeletingAFileHeldWithDeleteSharing) {
  ScopedHandle holder(Open(file_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
  ASSERT_TRUE(holder.valid());
  EXPECT_TRUE(DeleteFileW(W(file_))) << "error " << GetLastError();
  char buffer[6];
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(holder.get(), buffer, 6, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "shared");
  if (UnderWine()) {
    holder.Close();  // Wine deviation: the name stays until the last handle closes
  }
  SetLastError(kPoison);
  EXPECT_EQ(GetFileAttributesW(W(file_)), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ScopedHandle recreated(Open(file_, GENERIC_WRITE, 0, CREATE_NEW));
  EXPECT_TRUE(recreated.valid()) << "error " << GetLastError();
}

// A file held open without delete sharing cannot be replaced: NTFS answers
// "access denied" (the source, not the target, is what the call opens).
TEST_F(FileSharingTest, ReplacingAHeldTargetIsDenied) {
  const std::u16string source = Join(folder_, u"new.txt");
  ASSERT_TRUE(WriteWholeFile(source, "new content"));
  {
    ScopedHandle holder(Open(file_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(holder.valid());
    SetLastError(kPoison);
    EXPECT_FALSE(MoveFileExW(W(source), W(file_), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadWholeFile(file_), "shared content");
  }
  EXPECT_TRUE(MoveFileExW(W(source), W(file_), MOVEFILE_REPLACE_EXISTING)) << "error " << GetLastError();
  EXPECT_EQ(ReadWholeFile(file_), "new content");
}

TEST_F(FileSharingTest, RemovingAFolderHeldWithoutDeleteSharingFails) {
  const std::u16string folder = Join(folder_, u"held");
  ASSERT_TRUE(CreateDirectoryW(W(folder), nullptr));
  {
    ScopedHandle holder(Open(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS));
    ASSERT_TRUE(holder.valid()) << "error " << GetLastError();
    SetLastError(kPoison);
    EXPECT_FALSE(RemoveDirectoryW(W(folder)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(RemoveDirectoryW(W(folder))) << "error " << GetLastError();
}

// The holder's part of the two-process test: runs only in the child, which
// the parent starts with the file to hold and a file to create once it holds.
TEST(FileSharingChild, HoldsAFileSharingReading) {
  const char* hold = std::getenv("GFW_TEST_HOLD_FILE");
  const char* ready = std::getenv("GFW_TEST_READY_FILE");
  if (hold == nullptr || ready == nullptr)
    GTEST_SKIP() << "the holder runs only as the child of FileSharingTest.AcrossProcessesAndAfterTheHolderDies";
  ScopedHandle held(Open(Widen(hold), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  ASSERT_TRUE(held.valid()) << "error " << GetLastError();
  ASSERT_TRUE(WriteWholeFile(Widen(ready), "holding"));
  for (int i = 0; i < 1200; ++i)  // until killed; gives up after two minutes so no orphan stays
    Sleep(100);
}

TEST_F(FileSharingTest, AcrossProcessesAndAfterTheHolderDies) {
  const std::u16string ready = Join(folder_, u"ready.txt");
  gfwtest::ChildProcess holder;
  ASSERT_TRUE(holder.SpawnSelf("FileSharingChild.HoldsAFileSharingReading",
                               {{"GFW_TEST_HOLD_FILE", Narrow(file_)}, {"GFW_TEST_READY_FILE", Narrow(ready)}}));
  for (int i = 0; i < 600 && !Exists(ready) && holder.Running(); ++i)
    Sleep(50);
  ASSERT_TRUE(Exists(ready)) << "the holder did not get the file; exit code " << holder.Wait();

  ScopedHandle reader(Open(file_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(reader.valid()) << "a reader that shares reading joins; error " << GetLastError();
  reader.Close();
  SetLastError(kPoison);
  ScopedHandle writer(Open(file_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_FALSE(writer.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  holder.Kill();
  writer.reset(Open(file_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_TRUE(writer.valid()) << "the dead holder's claim is gone; error " << GetLastError();
}

}  // namespace
