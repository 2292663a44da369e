// Shared-memory segments: the size word, opening and creating by name, the
// cursor with its bounds errors, the recursive lock, and the bytes as other
// processes see them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "errors/GException.h"
#include "ipc/GIPSharedMemory.h"
#include "platform/PWin32Api.h"
#include "tests/unit/ipc/IPCTestSupport.h"

namespace {

using namespace ipctest;

uint32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const GException& error) {
    return error.GetErrorCode();
  }
  return 0;
}

class SharedMemoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<GIPSharedMemory> Create(int32_t dataSize) {
    bool created = false;
    std::unique_ptr<GIPSharedMemory> segment =
        GIPSharedMemory::OpenOrCreate(Bytes(nameSpace_), Bytes(base_), dataSize, created);
    EXPECT_TRUE(created);
    return segment;
  }
  std::string MappingName() const { return nameSpace_ + "QvnShD" + base_; }

  std::string nameSpace_ = SessionNamespace();
  std::string base_ = UniqueBaseName();
};

TEST_F(SharedMemoryTest, CreatorWritesTheTotalSize) {
  std::unique_ptr<GIPSharedMemory> segment = Create(12);
  EXPECT_EQ(segment->GetDataSize(), 12);
  EXPECT_EQ(Text(segment->GetMappingName()), MappingName());
  RawMapping raw(MappingName());
  ASSERT_TRUE(raw.IsOpen()) << raw.LastError();
  EXPECT_EQ(raw.Word(0), 16u);
  for (uint32_t offset = 4; offset < 16; ++offset)
    EXPECT_EQ(raw.Bytes()[offset], 0) << "offset " << offset;
}

TEST_F(SharedMemoryTest, OpeningChecksTheSize) {
  std::unique_ptr<GIPSharedMemory> first = Create(12);
  bool created = true;
  std::unique_ptr<GIPSharedMemory> same = GIPSharedMemory::OpenOrCreate(Bytes(nameSpace_), Bytes(base_), 12, created);
  EXPECT_FALSE(created);
  EXPECT_EQ(same->GetDataSize(), 12);
  EXPECT_EQ(ErrorOf([&] { auto opened = GIPSharedMemory::OpenOrCreate(Bytes(nameSpace_), Bytes(base_), 16, created); }),
            kIPCSizeMismatchError);
  EXPECT_EQ(ErrorOf([&] { auto opened = GIPSharedMemory::Open(Bytes(nameSpace_), Bytes(base_), 16); }),
            kIPCSizeMismatchError);
  EXPECT_EQ(GIPSharedMemory::Open(Bytes(nameSpace_), Bytes(base_))->GetDataSize(), 12);
}

TEST_F(SharedMemoryTest, OpenAndExistsFollowTheMapping) {
  EXPECT_FALSE(GIPSharedMemory::Exists(Bytes(nameSpace_), Bytes(base_)));
  EXPECT_EQ(ErrorOf([&] { auto opened = GIPSharedMemory::Open(Bytes(nameSpace_), Bytes(base_)); }), 2450u);
  {
    std::unique_ptr<GIPSharedMemory> segment = Create(8);
    EXPECT_TRUE(GIPSharedMemory::Exists(Bytes(nameSpace_), Bytes(base_)));
  }
  EXPECT_FALSE(GIPSharedMemory::Exists(Bytes(nameSpace_), Bytes(base_))) << "the last handle is gone";
}

TEST_F(SharedMemoryTest, InvalidIdentifiers) {
  for (const char* name : {"a-b", "x y", "Global\\x", "n\xC3\xA4me", "dot.name"}) {
    bool created = false;
    EXPECT_EQ(
        ErrorOf([&] { auto opened = GIPSharedMemory::OpenOrCreate(Bytes(nameSpace_), GBuffer(name), 8, created); }),
        kIPCInvalidIdentifierError)
        << name;
  }
  EXPECT_EQ(ErrorOf([] { ValidateIPCIdentifier(GBuffer("Az09_zZ")); }), 0u);
}

TEST_F(SharedMemoryTest, WordsAreLittleEndianInTheDataArea) {
  std::unique_ptr<GIPSharedMemory> segment = Create(12);
  segment->SetPosition(4);
  segment->WriteU32(0x04030201u);
  EXPECT_EQ(segment->GetPosition(), 8);
  const char bytes[] = {'x', 'y', 'z'};
  segment->WriteBytes(bytes, 3);
  EXPECT_EQ(segment->GetPosition(), 11);
  RawMapping raw(MappingName());
  EXPECT_EQ(raw.DataBytes(0, 12), std::string("\0\0\0\0\x01\x02\x03\x04xyz\0", 12));
  segment->SetPosition(4);
  EXPECT_EQ(segment->ReadU32(), 0x04030201u);
  GBuffer run;
  segment->ReadBytes(3, run);
  EXPECT_EQ(Text(run), "xyz");
  segment->ReadBytes(0, run);
  EXPECT_EQ(run.Length(), 0);
  EXPECT_EQ(segment->GetPosition(), 11);
}

TEST_F(SharedMemoryTest, BoundsErrorsLeaveThePosition) {
  std::unique_ptr<GIPSharedMemory> segment = Create(12);
  const struct {
    const char* name;
    int32_t position;
    int32_t count;  // -1: a word
    bool write;
    uint32_t error;  // 0: succeeds
  } rows[] = {
      {"read word at the last word", 8, -1, false, 0},
      {"read word at data size - 2", 10, -1, false, kIPCNotEnoughDataError},
      {"read word at the end", 12, -1, false, kIPCNotEnoughDataError},
      {"read word before the start", -4, -1, false, kIPCReadFailedError},
      {"write word up to the end", 8, -1, true, 0},
      {"write word past the end", 12, -1, true, kIPCNoRoomToWriteError},
      {"write word half past the end", 10, -1, true, kIPCNoRoomToWriteError},
      {"write word before the start", -8, -1, true, kIPCWriteFailedError},
      {"read run to the end", 2, 10, false, 0},
      {"read run past the end", 3, 10, false, kIPCNotEnoughDataError},
      {"read negative count", 0, -2, false, kIPCReadFailedError},
      {"read run before the start", -1, 2, false, kIPCReadFailedError},
      {"write run to the end", 0, 12, true, 0},
      {"write run past the end", 1, 12, true, kIPCNoRoomToWriteError},
      {"write nothing at the end", 12, 0, true, 0},
      {"write run before the start", -2, 1, true, kIPCWriteFailedError},
  };
  const char source[16] = {};
  for (const auto& row : rows) {
    segment->SetPosition(row.position);
    const uint32_t error = ErrorOf([&] {
      GBuffer out;
      if (row.count == -1 && row.write)
        segment->WriteU32(7);
      else if (row.count == -1)
        segment->ReadU32();
      else if (row.write)
        segment->WriteBytes(source, row.count);
      else
        segment->ReadBytes(row.count, out);
    });
    EXPECT_EQ(error, row.error) << row.name;
    const int32_t moved = row.count == -1 ? 4 : row.count;
    EXPECT_EQ(segment->GetPosition(), row.error == 0 ? row.position + moved : row.position) << row.name;
    EXPECT_EQ(segment->GetLockDepth(), 0) << row.name;
  }
}

TEST_F(SharedMemoryTest, NestedLocksTakeTheMutexOnce) {
  std::unique_ptr<GIPSharedMemory> segment = Create(8);
  const std::string mutexName = "Global\\QvnShL" + base_;
  auto freeForOthers = [&] {
    bool free = false;
    std::thread other([&] {
      HANDLE handle = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str());
      ASSERT_NE(handle, nullptr);
      free = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
      if (free)
        ReleaseMutex(handle);
      CloseHandle(handle);
    });
    other.join();
    return free;
  };
  EXPECT_TRUE(freeForOthers());
  segment->Lock();
  segment->Lock();
  EXPECT_EQ(segment->GetLockDepth(), 2);
  EXPECT_TRUE(segment->GetMutex().IsLocked());
  segment->SetPosition(0);
  segment->WriteU32(5);  // an operation inside keeps the depth
  EXPECT_EQ(segment->GetLockDepth(), 2);
  segment->Unlock();
  EXPECT_FALSE(freeForOthers()) << "the inner Unlock released the mutex";
  segment->Unlock();
  EXPECT_EQ(segment->GetLockDepth(), 0);
  EXPECT_TRUE(freeForOthers());
  segment->Unlock();  // unmatched: nothing happens
  EXPECT_EQ(segment->GetLockDepth(), 0);
}

TEST_F(SharedMemoryTest, SizeWordChangedAfterOpeningCannotWidenTheView) {
  std::unique_ptr<GIPSharedMemory> segment = Create(8);
  RawMapping raw(MappingName());
  raw.SetWord(0, 1000000);
  EXPECT_EQ(segment->GetDataSize(), 8);
  segment->SetPosition(8);
  EXPECT_EQ(ErrorOf([&] { segment->ReadU32(); }), kIPCNotEnoughDataError);
  raw.SetWord(0, 6);  // smaller than the view: taken as it is
  EXPECT_EQ(segment->GetDataSize(), 2);
  segment->SetPosition(0);
  EXPECT_EQ(ErrorOf([&] { segment->ReadU32(); }), kIPCNotEnoughDataError);
}

#ifndef _WIN32
// Only root can play another user here; "nobody" then tries the segment.
TEST_F(SharedMemoryTest, AnotherUserCanNeitherReadNorWrite) {
  uint32_t uid = 0, gid = 0;
  if (!OtherUserAvailable(uid, gid))
    GTEST_SKIP() << "needs root and a user \"nobody\" to run a process of another user";
  for (const std::string& nameSpace : {SessionNamespace(), GlobalNamespace()}) {
    bool created = false;
    const std::string base = UniqueBaseName();
    std::unique_ptr<GIPSharedMemory> segment =
        GIPSharedMemory::OpenOrCreate(Bytes(nameSpace), Bytes(base), 12, created);
    ASSERT_TRUE(created);
    segment->SetPosition(0);
    segment->WriteU32(0x5EC2E7u);
    const int exitCode = RunChildAsUser(uid, gid, "foreign-segment", "/tmp",
                                        {{kSegmentVariable, nameSpace + "QvnShD" + base}, {kBaseVariable, base}});
    EXPECT_EQ(exitCode, 0) << "namespace \"" << nameSpace << "\": the other user's checks failed";
    segment->SetPosition(0);
    EXPECT_EQ(segment->ReadU32(), 0x5EC2E7u);
  }
}
#endif

}  // namespace
