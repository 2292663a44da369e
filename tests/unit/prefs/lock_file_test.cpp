// Lock files: the lock file's name, the states of one lock file object, the
// system's sharing between lock handles, the answers to failed opens, and
// the guard's waiting and joining.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

#include "errors/GException.h"
#include "platform/PWin32Api.h"
#include "prefs/GLockFile.h"
#include "prefs/PWinLockFileImp.h"
#include "tests/unit/prefs/PrefsTestSupport.h"

namespace {

using prefstest::Child;
using prefstest::Exists;
using prefstest::ReadBytes;
using prefstest::TempFolder;
using prefstest::WriteBytes;

constexpr int32_t kNone = GLockFile::kNone;
constexpr int32_t kShared = GLockFile::kShared;
constexpr int32_t kExclusive = GLockFile::kExclusive;

TEST(LockFileName, ExtensionFollowedByLock) {
  struct Row {
    const char* file;
    const char* lock;
  };
  const Row rows[] = {
      {"C:/P/Printer Processor/QuarvinDivizarAzuvovidu.prefs", "C:/P/Printer Processor/QuarvinDivizarAzuvovidu.prefslock"},
      {"C:/P/name", "C:/P/name.lock"},
      {"C:/P/a.tar.gz", "C:/P/a.tar.gzlock"},
      {"C:/P/file.", "C:/P/file.lock"},
      {"C:/P/.profile", "C:/P/.profile.lock"},
      {"//srv/share/Reg.PREFS", "//srv/share/Reg.PREFSlock"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GLockFile::GetLockPathFor(GPathName(row.file)).GetPath().ToUTF8(), row.lock) << "file " << row.file;
  }
}

// Every Win32 error a failed open can leave, and what Lock makes of it.
TEST(LockFileErrors, MappingOfFailedOpens) {
  enum Answer { kBusy, kSimple, kCustom };
  struct Row {
    uint32_t error;
    Answer answer;
  };
  const Row rows[] = {
      {0, kBusy},      // no error recorded
      {5, kBusy},      // access denied
      {20, kBusy},     // bad unit
      {32, kBusy},     // sharing violation
      {3, kSimple},    // path not found
      {53, kSimple},   // network path not found
      {161, kSimple},  // bad path name
      {2, kCustom},    // file not found
      {33, kCustom},   // lock violation
      {80, kCustom},   // file exists
      {87, kCustom},   // invalid parameter
      {123, kCustom},  // invalid name
      {206, kCustom},  // name too long
      {1, kCustom},
  };
  const GString nativePath = GString::FromUTF8("C:\\Users\\ann\\Reg.prefslock");
  for (const Row& row : rows) {
    SCOPED_TRACE("error " + std::to_string(row.error));
    try {
      PWinLockFileImp::CheckOpenError(row.error, nativePath);
      EXPECT_EQ(row.answer, kBusy) << "returned as busy";
    } catch (const GCustomException& e) {
      EXPECT_EQ(row.answer, kCustom);
      EXPECT_EQ(e.GetErrorCode(), 40092u);
      EXPECT_TRUE(e.HasCustomText());
      EXPECT_EQ(e.GetMessage().GetID(), 0u) << "the text is literal";
      EXPECT_EQ(e.GetMessage().GetText().ToUTF8(), "C:\\Users\\ann\\Reg.prefslock");
    } catch (const GException& e) {
      EXPECT_EQ(row.answer, kSimple);
      EXPECT_EQ(typeid(e), typeid(GSimpleException));
      EXPECT_EQ(e.GetErrorCode(), 40092u);
    }
  }
}

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder("lock");
    lock_ = Child(folder_, "Reg.prefslock");
  }

  GPathName folder_;
  GPathName lock_;
};

TEST_F(LockFileTest, StatesOfOneObject) {
  PWinLockFileImp imp(lock_);
  EXPECT_TRUE(imp.IsLocked(kNone));
  EXPECT_FALSE(imp.Unlock()) << "nothing held";

  ASSERT_TRUE(imp.Lock(kShared));
  EXPECT_TRUE(imp.IsLocked(kShared));
  EXPECT_FALSE(imp.Lock(kExclusive)) << "a second Lock while holding a mode";
  EXPECT_FALSE(imp.Lock(kShared));
  EXPECT_TRUE(imp.IsLocked(kShared)) << "the failed Lock left the held mode alone";
  EXPECT_TRUE(imp.Unlock());
  EXPECT_TRUE(imp.IsLocked(kNone));
  EXPECT_FALSE(imp.Unlock());

  ASSERT_TRUE(imp.Lock(kExclusive));
  EXPECT_TRUE(imp.IsLocked(kExclusive));
  EXPECT_FALSE(imp.IsLocked(kShared)) << "the implementation answers for the exact mode";
  EXPECT_TRUE(imp.Unlock());

  for (int32_t mode : {0, 3, -1}) {
    EXPECT_FALSE(imp.Lock(mode)) << "mode " << mode;
    EXPECT_EQ(imp.GetMode(), kNone) << "mode " << mode;
  }
}

TEST_F(LockFileTest, ExclusiveCoversSharedForTheLockFile) {
  GLockFile file(lock_);
  ASSERT_TRUE(file.Lock(kExclusive));
  EXPECT_TRUE(file.IsLocked(kExclusive));
  EXPECT_TRUE(file.IsLocked(kShared));
  EXPECT_TRUE(file.Unlock());
  ASSERT_TRUE(file.Lock(kShared));
  EXPECT_TRUE(file.IsLocked(kShared));
  EXPECT_FALSE(file.IsLocked(kExclusive));
  EXPECT_EQ(file.GetPath(), lock_);
}

TEST_F(LockFileTest, LockMakesAnEmptyLockFileThatStays) {
  const GPathName nested = Child(folder_, "a/b/Reg.prefslock");
  {
    GLockFile file(nested);
    EXPECT_FALSE(Exists(nested)) << "constructing touches nothing";
    ASSERT_TRUE(file.Lock(kExclusive));
    EXPECT_TRUE(Exists(nested)) << "made with its folders";
  }
  EXPECT_TRUE(Exists(nested)) << "never deleted";
  EXPECT_EQ(ReadBytes(nested), "");

  WriteBytes(lock_, "left by another program");
  GLockFile file(lock_);
  ASSERT_TRUE(file.Lock(kExclusive));
  EXPECT_TRUE(file.Unlock());
  EXPECT_EQ(ReadBytes(lock_), "left by another program") << "the content is neither read nor written";
}

// Handles of one process compete like handles of two (the lock is the
// handle, not the process).
TEST_F(LockFileTest, ReadersShareAWriterIsAlone) {
  GLockFile reader1(lock_);
  GLockFile reader2(lock_);
  GLockFile writer(lock_);
  ASSERT_TRUE(reader1.Lock(kShared));
  EXPECT_TRUE(reader2.Lock(kShared)) << "two readers at once";
  EXPECT_FALSE(writer.Lock(kExclusive)) << "busy while readers hold it";
  EXPECT_TRUE(reader1.Unlock());
  EXPECT_FALSE(writer.Lock(kExclusive)) << "busy while one reader holds it";
  EXPECT_TRUE(reader2.Unlock());
  ASSERT_TRUE(writer.Lock(kExclusive));
  EXPECT_FALSE(reader1.Lock(kShared)) << "readers wait for the writer";
  GLockFile writer2(lock_);
  EXPECT_FALSE(writer2.Lock(kExclusive));
  EXPECT_TRUE(writer.Unlock());
  EXPECT_TRUE(reader1.Lock(kShared));
}

TEST_F(LockFileTest, DestroyingALockFileReleasesIt) {
  {
    GLockFile held(lock_);
    ASSERT_TRUE(held.Lock(kExclusive));
  }
  GLockFile next(lock_);
  EXPECT_TRUE(next.Lock(kExclusive));
}

// A lock file whose folder cannot be made (a file stands where the folder
// would be): the creation's error reaches the caller, and nothing is held.
TEST_F(LockFileTest, LockFileThatCannotBeMadeThrows) {
  WriteBytes(Child(folder_, "file.txt"), "x");
  const GPathName impossible = Child(folder_, "file.txt/sub/Reg.prefslock");
  GLockFile file(impossible);
  EXPECT_THROW((void)file.Lock(kShared), GException);
  EXPECT_FALSE(file.IsLocked(kShared));
  EXPECT_THROW(GLockFileGuard(impossible, kExclusive, true), GException) << "the guard does not retry errors";
}

// Lock files that no waiting can ever make lockable: the guard must not take
// them for busy and retry for ever (the host's user interface would hang in
// the registry's load), but fail at once with 40092 naming the lock file.
TEST_F(LockFileTest, LockFilesThatCanNeverBeTakenFailAtOnce) {
  enum Setup { kFolder, kReadOnly };
  struct Row {
    const char* name;
    Setup setup;
    int32_t mode;
    bool locks;
  };
  const Row rows[] = {
      {"a folder at the lock path, shared", kFolder, kShared, false},
      {"a folder at the lock path, exclusive", kFolder, kExclusive, false},
      {"a read-only lock file, exclusive", kReadOnly, kExclusive, false},
      {"a read-only lock file, shared: reading is allowed", kReadOnly, kShared, true},
  };
  // A wait that never ends would show as this test running into its time-out.
  const uint32_t previous = GLockFileGuard::SetWaitBoundForTesting(120000);
  for (const Row& row : rows) {
    const GPathName lock = Child(TempFolder("never"), "Reg.prefslock");
    GString native;
    lock.GetLongNativePath(native);
    if (row.setup == kFolder) {
      ASSERT_TRUE(CreateDirectoryW(PWinWide(native.UTF16()), nullptr)) << row.name;
    } else {
      WriteBytes(lock, "");
      ASSERT_TRUE(SetFileAttributesW(PWinWide(native.UTF16()), FILE_ATTRIBUTE_READONLY)) << row.name;
    }
    // Windows refuses write access to a read-only file (access denied).
    // Wine run by root opens it all the same, root being above the Unix
    // permissions that carry the attribute there: then the lock is simply
    // taken, which is no hang either.
    bool locks = row.locks;
    if (row.setup == kReadOnly && row.mode == kExclusive) {
      HANDLE probe = CreateFileW(PWinWide(native.UTF16()), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        locks = true;
      }
    }
    const ULONGLONG start = GetTickCount64();
    try {
      GLockFileGuard guard(lock, row.mode, true);
      EXPECT_TRUE(locks) << row.name << ": locked";
      EXPECT_TRUE(guard.IsLocked()) << row.name;
    } catch (const GCustomException& e) {
      EXPECT_FALSE(locks) << row.name << ": " << GetExceptionText(e).ToUTF8();
      EXPECT_EQ(e.GetErrorCode(), 40092u) << row.name;
      GString shown;
      lock.GetNativePath(shown);
      EXPECT_EQ(e.GetMessage().GetText().ToUTF8(), shown.ToUTF8()) << row.name << ": the text names the lock file";
    } catch (const GException& e) {
      ADD_FAILURE() << row.name << ": " << GetExceptionText(e).ToUTF8();
    }
    EXPECT_LT(GetTickCount64() - start, 5000u) << row.name << ": it waited";
    if (row.setup == kReadOnly) SetFileAttributesW(PWinWide(native.UTF16()), FILE_ATTRIBUTE_NORMAL);
  }
  GLockFileGuard::SetWaitBoundForTesting(previous);
}

// A lock that somebody holds and never lets go: the guard waits for the
// bound, then gives up with 40092 naming the lock file instead of hanging.
TEST_F(LockFileTest, GuardGivesUpOnALockHeldBeyondTheBound) {
  GLockFile holder(lock_);
  ASSERT_TRUE(holder.Lock(kExclusive));
  const uint32_t previous = GLockFileGuard::SetWaitBoundForTesting(600);
  for (int32_t mode : {kShared, kExclusive}) {
    const ULONGLONG start = GetTickCount64();
    try {
      GLockFileGuard guard(lock_, mode, true);
      ADD_FAILURE() << "mode " << mode << ": locked while another holder keeps the lock";
    } catch (const GCustomException& e) {
      EXPECT_EQ(e.GetErrorCode(), 40092u) << "mode " << mode;
      GString shown;
      lock_.GetNativePath(shown);
      EXPECT_EQ(e.GetMessage().GetText().ToUTF8(), shown.ToUTF8()) << "mode " << mode;
    }
    EXPECT_GE(GetTickCount64() - start, 600u) << "mode " << mode << ": gave up before the bound";
  }
  GLockFileGuard::SetWaitBoundForTesting(previous);
  EXPECT_TRUE(holder.IsLocked(kExclusive)) << "the holder keeps its lock";
}

TEST_F(LockFileTest, GuardWithoutWaitingOnABusyLock) {
  GLockFile other(lock_);
  ASSERT_TRUE(other.Lock(kExclusive));
  {
    GLockFileGuard guard(lock_, kShared, false);
    EXPECT_FALSE(guard.IsLocked());
  }
  EXPECT_TRUE(other.IsLocked(kExclusive)) << "a guard that did not lock unlocks nothing";
  EXPECT_TRUE(other.Unlock());
  {
    GLockFileGuard guard(lock_, kExclusive, false);
    EXPECT_TRUE(guard.IsLocked());
    EXPECT_FALSE(guard.IsJoined());
    EXPECT_FALSE(other.Lock(kShared));
  }
  EXPECT_TRUE(other.Lock(kShared)) << "released at the end of the guard";
}

TEST_F(LockFileTest, GuardWithAnUnknownModeDoesNotWait) {
  for (int32_t mode : {0, 3}) {
    GLockFileGuard guard(lock_, mode, true);
    EXPECT_FALSE(guard.IsLocked()) << "mode " << mode;
  }
}

// Another thread holds the lock like another process: the guard waits until
// it is released. (The check that it has not got the lock while the holder
// keeps it can only pass wrongly, never fail wrongly.)
TEST_F(LockFileTest, GuardWaitsForTheHolderOfAnotherThread) {
  GLockFile holder(lock_);
  ASSERT_TRUE(holder.Lock(kShared));
  std::atomic<bool> started{false};
  std::atomic<bool> locked{false};
  std::atomic<bool> joined{true};
  std::thread writer([&] {
    started = true;
    GLockFileGuard guard(lock_, kExclusive, true);
    joined = guard.IsJoined();
    locked = guard.IsLocked();
  });
  while (!started) Sleep(1);
  Sleep(400);
  EXPECT_FALSE(locked) << "the writer got the lock while a reader held it";
  EXPECT_TRUE(holder.Unlock());
  writer.join();
  EXPECT_TRUE(locked);
  EXPECT_FALSE(joined) << "a guard of another thread never joins";
}

TEST_F(LockFileTest, GuardsOfOneThreadJoinAnOuterHold) {
  GLockFile other(lock_);
  {
    GLockFileGuard outer(lock_, kExclusive, true);
    ASSERT_TRUE(outer.IsLocked());
    {
      GLockFileGuard readerInside(lock_, kShared, true);
      EXPECT_TRUE(readerInside.IsLocked());
      EXPECT_TRUE(readerInside.IsJoined());
      GLockFileGuard writerInside(lock_, kExclusive, true);
      EXPECT_TRUE(writerInside.IsJoined());
    }
    EXPECT_FALSE(other.Lock(kShared)) << "the inner guards' end left the outer hold in place";
  }
  ASSERT_TRUE(other.Lock(kShared)) << "the outer guard's end released it";
  EXPECT_TRUE(other.Unlock());

  GLockFileGuard sharedOuter(lock_, kShared, true);
  {
    GLockFileGuard sharedInner(lock_, kShared, true);
    EXPECT_TRUE(sharedInner.IsJoined());
  }
  GLockFileGuard noWait(lock_, kExclusive, false);
  EXPECT_FALSE(noWait.IsLocked()) << "the shared hold does not cover writing";
  try {
    GLockFileGuard waiting(lock_, kExclusive, true);
    ADD_FAILURE() << "waiting for the exclusive lock under this thread's own shared hold";
  } catch (const GException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40093u);
  }

  const GPathName elsewhere = Child(folder_, "Other.prefslock");
  GLockFileGuard unrelated(elsewhere, kExclusive, false);
  EXPECT_TRUE(unrelated.IsLocked());
  EXPECT_FALSE(unrelated.IsJoined()) << "another lock file is locked on its own";
}

// Guards that end out of order leave no stale entry behind: a new guard
// after all of them locks by itself again.
TEST_F(LockFileTest, GuardsEndingOutOfOrder) {
  const GPathName second = Child(folder_, "Second.prefslock");
  auto first = std::make_unique<GLockFileGuard>(lock_, kShared, true);
  auto other = std::make_unique<GLockFileGuard>(second, kShared, true);
  first.reset();
  {
    GLockFileGuard again(lock_, kShared, true);
    EXPECT_FALSE(again.IsJoined()) << "the first hold is gone";
    EXPECT_TRUE(again.IsLocked());
  }
  {
    GLockFileGuard joined(second, kShared, true);
    EXPECT_TRUE(joined.IsJoined()) << "the second hold is still listed";
  }
  other.reset();
  GLockFileGuard writer(second, kExclusive, false);
  EXPECT_TRUE(writer.IsLocked()) << "every hold of this thread has ended";
  EXPECT_FALSE(writer.IsJoined());
}

}  // namespace
