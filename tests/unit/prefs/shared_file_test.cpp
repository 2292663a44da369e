// Shared pref files: what Load and Save lock and write, reading in any
// encoding, holding the exclusive lock across a read-change-save, and the
// protocol across processes (this program started again as readers and
// writers of one file).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "errors/GException.h"
#include "platform/PWin32Api.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefDocument.h"
#include "prefs/GPrefSharedFileModule.h"
#include "tests/support/ChildProcess.h"
#include "tests/unit/prefs/PrefsTestSupport.h"
#include "text/GEncoding.h"

namespace {

using prefstest::Child;
using prefstest::Entries;
using prefstest::Exists;
using prefstest::ReadBytes;
using prefstest::TempFolder;
using prefstest::UTF16BE;
using prefstest::UTF16LE;
using prefstest::WriteBytes;

GString U8(const std::string& text) { return GString::FromUTF8(text); }

std::string Value(const GPrefModule& module, const char* section, const char* key) {
  return module.GetValue(section, key).ToUTF8();
}

std::string Bytes(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::string Document(const std::string& section, const std::string& key, const std::string& value) {
  return "#BEGINPREFS\r\n\r\n\"" + section + "\"\r\n#BEGINDICT\r\n\"" + key + "\" \"" + value +
         "\"\r\n#ENDDICT\r\n\r\n#ENDPREFS\r\n";
}

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder("shared");
    file_ = Child(folder_, "QuarvinDivizarAzuvovidu.prefs");
    lock_ = Child(folder_, "QuarvinDivizarAzuvovidu.prefslock");
  }

  GPathName folder_;
  GPathName file_;
  GPathName lock_;
};

TEST_F(SharedFileTest, MissingFileLoadsEmptyAndTouchesNothing) {
  GPrefSharedFileModule module(file_, GetUnicodeEncoding());
  module.Reload();
  EXPECT_TRUE(module.GetSectionTable().IsEmpty());
  EXPECT_FALSE(module.IsDirty());
  EXPECT_TRUE(Entries(folder_).empty()) << "neither the file nor a lock file was made";

  GPrefSharedFileModule relative(GPathName("Printer Processor/x.prefs"), GetUnicodeEncoding());
  EXPECT_TRUE(relative.GetSectionTable().IsEmpty());
}

TEST_F(SharedFileTest, SaveWritesTheDocumentUnderTheLockFileWhichStays) {
  {
    GPrefSharedFileModule module(file_, GetUnicodeEncoding());
    module.Save();
    EXPECT_TRUE(Entries(folder_).empty()) << "a clean module saves nothing";
    module.SetValue("DivizarAzuvoviduRegistry", "Proof", U8("#BEGINDICT\r\n\"ActorName\" \"Proof\"\r\n#ENDDICT\r\n"));
    module.Save();
    EXPECT_FALSE(module.IsDirty());
    EXPECT_EQ(module.GetLockPath(), lock_);
    EXPECT_EQ(ReadBytes(file_), Bytes(EncodePrefDocument(module.GetSectionTable(), GetUnicodeEncoding())))
        << "the bytes a pref file module writes";
    module.SetValue("DivizarAzuvoviduRegistry", "Other", U8("x"));
  }
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"QuarvinDivizarAzuvovidu.prefs",
                                                         "QuarvinDivizarAzuvovidu.prefslock"}))
      << "the lock file stays; the destructor did not save";
  EXPECT_EQ(ReadBytes(lock_), "");
  GPrefSharedFileModule again(file_, GetUnicodeEncoding());
  EXPECT_FALSE(again.HasValue("DivizarAzuvoviduRegistry", "Other"));
  EXPECT_TRUE(again.HasValue("DivizarAzuvoviduRegistry", "Proof"));
}

TEST_F(SharedFileTest, ReadingDetectsTheEncodingWhateverTheModulesIs) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* value;
  };
  const std::string text = Document("General", "Name", "Caf\xC3\xA9");
  const Row rows[] = {
      {"UTF-16LE with mark", UTF16LE(text, true), "Caf\xC3\xA9"},
      {"UTF-16BE with mark", UTF16BE(text, true), "Caf\xC3\xA9"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + text, "Caf\xC3\xA9"},
      {"no mark: the platform encoding", Document("General", "Name", "Cafe"), "Cafe"},
  };
  for (const Row& row : rows) {
    WriteBytes(file_, row.bytes);
    GPrefSharedFileModule module(file_, GetUTF8Encoding());
    EXPECT_EQ(Value(module, "General", "Name"), row.value) << row.name;
  }
}

// A file that cannot be read while the shared lock is held: the error
// reaches Load's caller (the constructor swallows it) and the lock is free
// again afterwards.
TEST_F(SharedFileTest, ReadErrorReleasesTheLock) {
  WriteBytes(file_, UTF16LE(Document("General", "Name", "x"), true));
  GString native;
  file_.GetLongNativePath(native);
  HANDLE held = CreateFileW(PWinWide(native.UTF16()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << "error " << GetLastError();

  GPrefSharedFileModule module(file_, GetUnicodeEncoding());
  EXPECT_TRUE(module.GetSectionTable().IsEmpty());
  EXPECT_THROW(module.Load(), GException);
  GLockFile probe(lock_);
  EXPECT_TRUE(probe.Lock(GLockFile::kExclusive)) << "the failed load left the lock held";
  EXPECT_TRUE(probe.Unlock());

  CloseHandle(held);
  module.Load();
  EXPECT_EQ(Value(module, "General", "Name"), "x");
}

TEST_F(SharedFileTest, LoadWaitsWhileAnotherThreadWrites) {
  WriteBytes(file_, UTF16LE(Document("General", "Name", "old"), true));
  GPrefSharedFileModule module(file_, GetUnicodeEncoding());
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread writer([&] {
    GLockFileGuard guard(lock_, GLockFile::kExclusive, true);
    held = true;
    while (!release) Sleep(5);
    WriteBytes(file_, UTF16LE(Document("General", "Name", "new"), true));
  });
  while (!held) Sleep(1);
  std::atomic<bool> loaded{false};
  std::thread reader([&] {
    module.Load();
    loaded = true;
  });
  Sleep(400);
  EXPECT_FALSE(loaded) << "Load read while a writer held the lock";
  release = true;
  writer.join();
  reader.join();
  EXPECT_EQ(Value(module, "General", "Name"), "new") << "Load read what the writer left";
}

// Holding the exclusive lock from the read through the save: a change that
// another writer saved before is reloaded and kept, and nobody else gets in
// between.
TEST_F(SharedFileTest, LockAndReloadKeepsTheOtherWritersChange) {
  GPrefSharedFileModule mine(file_, GetUnicodeEncoding());
  {
    GPrefSharedFileModule theirs(file_, GetUnicodeEncoding());
    theirs.SetValue("DivizarAzuvoviduRegistry", "A", U8("theirs"));
    theirs.Save();
  }
  {
    std::unique_ptr<GLockFileGuard> hold = mine.LockAndReload();
    ASSERT_TRUE(hold->IsLocked());
    EXPECT_EQ(Value(mine, "DivizarAzuvoviduRegistry", "A"), "theirs");
    bool otherThreadGotIn = true;
    std::thread other([&] {
      GLockFileGuard reader(lock_, GLockFile::kShared, false);
      otherThreadGotIn = reader.IsLocked();
    });
    other.join();
    EXPECT_FALSE(otherThreadGotIn) << "the hold keeps readers of other threads out";

    mine.Reload();  // joins the hold
    mine.SetValue("DivizarAzuvoviduRegistry", "B", U8("mine"));
    mine.Flush();  // saves under the hold
    EXPECT_FALSE(mine.IsDirty());
  }
  GLockFile probe(lock_);
  EXPECT_TRUE(probe.Lock(GLockFile::kExclusive)) << "released with the hold";
  EXPECT_TRUE(probe.Unlock());
  GPrefSharedFileModule after(file_, GetUnicodeEncoding());
  EXPECT_EQ(Value(after, "DivizarAzuvoviduRegistry", "A"), "theirs");
  EXPECT_EQ(Value(after, "DivizarAzuvoviduRegistry", "B"), "mine");
}

// ---------------------------------------------------------------------------
// Across processes. The children are this program, started with a filter
// that picks SharedFileChild.PlaysItsRole and the role in the environment.

const char kRoleVariable[] = "GFW_LOCKS_ROLE";
const char kFileVariable[] = "GFW_LOCKS_FILE";
const char kMarkersVariable[] = "GFW_LOCKS_MARKERS";
const char kIdVariable[] = "GFW_LOCKS_ID";
const char kChildFilter[] = "SharedFileChild.PlaysItsRole";

constexpr int kStressWriters = 2;
constexpr int kStressReaders = 2;
constexpr int kWriterRounds = 100;
constexpr int kReaderRounds = 150;
constexpr int kPayloadKeys = 40;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

GPathName PathFromEnv(const char* name) { return GPathName(GString::FromUTF8(Env(name))); }

std::string Text(const GPathName& path) { return path.GetPath().ToUTF8(); }

void Touch(const GPathName& marker) { WriteBytes(marker, "x"); }

// Waits for a marker file, at most a minute.
bool WaitFor(const GPathName& marker) {
  for (int i = 0; i < 3000; ++i) {
    if (Exists(marker)) return true;
    Sleep(20);
  }
  return false;
}

// The same, for the parent: gives up early when the child has ended.
bool WaitFor(const GPathName& marker, gfwtest::ChildProcess& child) {
  for (int i = 0; i < 3000; ++i) {
    if (Exists(marker)) return true;
    if (!child.Running()) return Exists(marker);
    Sleep(20);
  }
  return false;
}

// One consistent state of the stress file: Count = n and every payload key
// holding a value made from n.
std::string PayloadFor(int32_t n) { return std::to_string(n) + "-" + std::string(100, 'a' + n % 26); }

void WriteState(GPrefModule& module, int32_t n) {
  module.SetValue("Data", "Count", GString::FromInt(n));
  const GString payload = U8(PayloadFor(n));
  for (int k = 0; k < kPayloadKeys; ++k) module.SetValue("Data", GBuffer(("K" + std::to_string(k)).c_str()), payload);
}

// The state's number, or -1 when the module does not hold a consistent one.
int32_t ReadState(const GPrefModule& module) {
  if (!module.HasValue("Data", "Count")) return -1;
  const int32_t n = module.GetValue("Data", "Count").ToInt();
  const std::string payload = PayloadFor(n);
  for (int k = 0; k < kPayloadKeys; ++k) {
    if (module.GetValue("Data", GBuffer(("K" + std::to_string(k)).c_str())).ToUTF8() != payload) return -1;
  }
  return n;
}

void PlayReader(const GPathName& file, const GPathName& markers, const std::string& id) {
  GPrefSharedFileModule module(file, GetUnicodeEncoding());
  EXPECT_EQ(Value(module, "Data", "Value"), "v1");
  GLockFileGuard hold(GLockFile::GetLockPathFor(file), GLockFile::kShared, false);
  ASSERT_TRUE(hold.IsLocked()) << "reader " << id << " could not share the lock with the reader before it";
  module.Reload();
  EXPECT_EQ(Value(module, "Data", "Value"), "v1");
  Touch(Child(markers, ("ready" + id).c_str()));
  ASSERT_TRUE(WaitFor(Child(markers, ("release" + id).c_str())));
}

void PlayWriter(const GPathName& file, const GPathName& markers) {
  GPrefSharedFileModule module(file, GetUnicodeEncoding());
  EXPECT_EQ(Value(module, "Data", "Value"), "v1") << "loading while readers hold the lock";
  {
    GLockFileGuard probe(GLockFile::GetLockPathFor(file), GLockFile::kExclusive, false);
    EXPECT_FALSE(probe.IsLocked()) << "the writer got in while readers held the lock";
  }
  module.SetValue("Data", "Value", U8("v2"));
  Touch(Child(markers, "saving"));
  module.Save();
  Touch(Child(markers, "saved"));
}

void PlayStressWriter(const GPathName& file) {
  GPrefSharedFileModule module(file, GetUnicodeEncoding());
  for (int round = 0; round < kWriterRounds; ++round) {
    std::unique_ptr<GLockFileGuard> hold = module.LockAndReload();
    const int32_t n = ReadState(module);
    ASSERT_GE(n, 0) << "round " << round << ": an inconsistent file under the exclusive lock";
    WriteState(module, n + 1);
    module.Flush();
    hold.reset();
    Sleep(3);
  }
}

void PlayStressReader(const GPathName& file) {
  const std::string end = UTF16LE("\r\n#ENDPREFS\r\n", false);
  GPrefSharedFileModule module(file, GetUnicodeEncoding());
  int32_t last = -1;
  for (int round = 0; round < kReaderRounds; ++round) {
    {
      GLockFileGuard hold(GLockFile::GetLockPathFor(file), GLockFile::kShared, true);
      const std::string bytes = ReadBytes(file);
      ASSERT_TRUE(bytes.size() > end.size() && bytes.compare(0, 2, "\xFF\xFE") == 0 &&
                  bytes.compare(bytes.size() - end.size(), end.size(), end) == 0)
          << "round " << round << ": a torn file of " << bytes.size() << " bytes";
      module.Reload();
    }
    const int32_t n = ReadState(module);
    ASSERT_GE(n, 0) << "round " << round << ": an inconsistent document";
    ASSERT_GE(n, last) << "round " << round << ": the count went back";
    last = n;
    Sleep(3);
  }
}

TEST(SharedFileChild, PlaysItsRole) {
  const std::string role = Env(kRoleVariable);
  if (role.empty()) GTEST_SKIP() << "runs only as a child of the SharedFileAcrossProcesses tests";
  const GPathName file = PathFromEnv(kFileVariable);
  const GPathName markers = PathFromEnv(kMarkersVariable);
  if (role == "reader")
    PlayReader(file, markers, Env(kIdVariable));
  else if (role == "writer")
    PlayWriter(file, markers);
  else if (role == "stress-writer")
    PlayStressWriter(file);
  else if (role == "stress-reader")
    PlayStressReader(file);
  else
    FAIL() << "unknown role " << role;
}

class SharedFileAcrossProcesses : public SharedFileTest {
 protected:
  void SetUp() override {
    SharedFileTest::SetUp();
    markers_ = TempFolder("markers");
  }

  bool Spawn(gfwtest::ChildProcess& child, const std::string& role, const std::string& id = "") {
    return child.SpawnSelf(kChildFilter, {{kRoleVariable, role},
                                          {kFileVariable, Text(file_)},
                                          {kMarkersVariable, Text(markers_)},
                                          {kIdVariable, id}});
  }

  GPathName Marker(const char* name) const { return Child(markers_, name); }

  GPathName markers_;
};

// Two readers hold the shared lock at once; a writer started meanwhile
// loads, finds the exclusive lock busy and its save waits until both
// readers have let go. (The checks that the save has not happened yet can
// only pass wrongly, never fail wrongly.)
TEST_F(SharedFileAcrossProcesses, TwoReadersAtOnceAndAWriterWaitsForBoth) {
  {
    GPrefSharedFileModule module(file_, GetUnicodeEncoding());
    module.SetValue("Data", "Value", U8("v1"));
    module.Save();
  }
  const std::string before = ReadBytes(file_);

  gfwtest::ChildProcess reader1;
  gfwtest::ChildProcess reader2;
  gfwtest::ChildProcess writer;
  ASSERT_TRUE(Spawn(reader1, "reader", "1"));
  ASSERT_TRUE(WaitFor(Marker("ready1"), reader1)) << "reader 1 ended with " << reader1.Wait();
  ASSERT_TRUE(Spawn(reader2, "reader", "2"));
  ASSERT_TRUE(WaitFor(Marker("ready2"), reader2)) << "reader 2 ended with " << reader2.Wait();

  ASSERT_TRUE(Spawn(writer, "writer"));
  ASSERT_TRUE(WaitFor(Marker("saving"), writer)) << "the writer ended with " << writer.Wait();
  Sleep(300);
  EXPECT_FALSE(Exists(Marker("saved"))) << "saved while both readers held the lock";
  Touch(Marker("release1"));
  EXPECT_EQ(reader1.Wait(), 0);
  Sleep(300);
  EXPECT_FALSE(Exists(Marker("saved"))) << "saved while reader 2 held the lock";
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_TRUE(writer.Running());

  Touch(Marker("release2"));
  EXPECT_EQ(reader2.Wait(), 0);
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_TRUE(Exists(Marker("saved")));
  GPrefSharedFileModule after(file_, GetUnicodeEncoding());
  EXPECT_EQ(Value(after, "Data", "Value"), "v2");
}

// Writers that count up under the exclusive hold and readers that check
// every file they see, all at once: no reader sees a torn or mixed file or a
// count going back, and no increment is lost.
TEST_F(SharedFileAcrossProcesses, ManyRoundsNeitherTornNorLost) {
  {
    GPrefSharedFileModule module(file_, GetUnicodeEncoding());
    WriteState(module, 0);
    module.Save();
  }
  std::vector<std::unique_ptr<gfwtest::ChildProcess>> children;
  for (int i = 0; i < kStressWriters + kStressReaders; ++i) {
    children.push_back(std::make_unique<gfwtest::ChildProcess>());
    ASSERT_TRUE(Spawn(*children.back(), i < kStressWriters ? "stress-writer" : "stress-reader"));
  }
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i]->Wait(), 0) << (static_cast<int>(i) < kStressWriters ? "writer " : "reader ") << i;

  GPrefSharedFileModule after(file_, GetUnicodeEncoding());
  EXPECT_EQ(ReadState(after), kStressWriters * kWriterRounds);
}

}  // namespace
