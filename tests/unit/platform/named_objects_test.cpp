// Named-object conformance: the namespace rules shared by mutexes and file
// mappings, the lifetime of objects and names (within this process and with
// a child process that is killed), views of mappings, and what the security
// descriptors of the same user allow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/platform/ObjectTestSupport.h"

using platformtest::kPoison;
using platformtest::KernelHandle;
using platformtest::MappingExists;
using platformtest::MutexExists;
using platformtest::OwnSession;
using platformtest::UniqueName;

namespace {

constexpr DWORD kMappingSize = 4096;

// One kind of named object, so that the namespace rules run for both.
struct ObjectKind {
  const char* label;
  HANDLE (*create)(const std::string& name);
  HANDLE (*open)(const std::string& name);
};

HANDLE CreateMutexNamed(const std::string& name) { return CreateMutexA(nullptr, FALSE, name.c_str()); }
HANDLE OpenMutexNamed(const std::string& name) { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()); }
HANDLE CreateMappingNamed(const std::string& name) {
  return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSize, name.c_str());
}
HANDLE OpenMappingNamed(const std::string& name) { return OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()); }

const ObjectKind kMutexKind = {"mutex", CreateMutexNamed, OpenMutexNamed};
const ObjectKind kMappingKind = {"mapping", CreateMappingNamed, OpenMappingNamed};

class NamedObjectRulesTest : public testing::TestWithParam<ObjectKind> {};

// Proof that two handles reach one object: a byte written through one view
// is read through the other; a mutex owned through one handle is owned for
// another thread waiting on the other.
bool SameObject(const ObjectKind& kind, HANDLE first, HANDLE second) {
  if (std::strcmp(kind.label, "mapping") == 0) {
    auto* a = static_cast<volatile unsigned char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<volatile unsigned char*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    const bool same = a != nullptr && b != nullptr && (a[100] = 0x5A, b[100] == 0x5A);
    if (a != nullptr)
      UnmapViewOfFile(const_cast<unsigned char*>(a));
    if (b != nullptr)
      UnmapViewOfFile(const_cast<unsigned char*>(b));
    return same;
  }
  if (WaitForSingleObject(first, 0) != WAIT_OBJECT_0)
    return false;
  DWORD seen = WAIT_FAILED;
  std::thread([&] { seen = WaitForSingleObject(second, 0); }).join();
  ReleaseMutex(first);
  return seen == WAIT_TIMEOUT;
}

TEST_P(NamedObjectRulesTest, SecondCreateGivesTheExistingObject) {
  const ObjectKind& kind = GetParam();
  const std::string name = UniqueName(kind.label);
  SetLastError(kPoison);
  KernelHandle first(kind.create(name));
  ASSERT_TRUE(first) << "error " << GetLastError();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a fresh object resets the last error";

  SetLastError(kPoison);
  KernelHandle second(kind.create(name));
  ASSERT_TRUE(second) << "error " << GetLastError();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(SameObject(kind, first.get(), second.get()));
}

TEST_P(NamedObjectRulesTest, NamesAreCaseSensitive) {
  const ObjectKind& kind = GetParam();
  const std::string name = UniqueName(std::string(kind.label) + "-Case");
  KernelHandle mixed(kind.create(name));
  ASSERT_TRUE(mixed) << "error " << GetLastError();

  std::string upper = name;
  for (char& c : upper)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  SetLastError(kPoison);
  KernelHandle opened(kind.open(upper));
  EXPECT_FALSE(opened);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  SetLastError(kPoison);
  KernelHandle other(kind.create(upper));
  ASSERT_TRUE(other) << "error " << GetLastError();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the upper-case name is another object";
}

TEST_P(NamedObjectRulesTest, OpeningAMissingObjectGivesFileNotFound) {
  const ObjectKind& kind = GetParam();
  for (const std::string& prefix : {std::string(), std::string("Local\\"), std::string("Global\\")}) {
    SetLastError(kPoison);
    KernelHandle missing(kind.open(prefix + UniqueName("missing")));
    EXPECT_FALSE(missing) << "prefix '" << prefix << "'";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "prefix '" << prefix << "'";
  }
}

// Whether this process may create mappings in the global namespace: an
// administrator's right on Windows, root's on Linux.
bool MayCreateGlobalMappings() {
  KernelHandle probe(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                        ("Global\\" + UniqueName("privilege")).c_str()));
  return static_cast<bool>(probe);
}

TEST_P(NamedObjectRulesTest, NamespacePrefixes) {
  const ObjectKind& kind = GetParam();
  struct Row {
    const char* label;
    std::string createPrefix;
    std::string openPrefix;
    bool same;
  };
  const std::string ownSession = "Session\\" + std::to_string(OwnSession()) + "\\";
  const std::vector<Row> rows = {
      {"Local is the default", "Local\\", "", true},
      {"no prefix is Local", "", "Local\\", true},
      {"the own Session prefix is Local", ownSession, "Local\\", true},
      {"Global is not Local", "Global\\", "Local\\", false},
      {"Local is not Global", "Local\\", "Global\\", false},
      {"Global with Global", "Global\\", "Global\\", true},
      // Windows links session 0's namespace to the global one.
      {"Session 0 is Global", "Global\\", "Session\\0\\", true},
      {"Global is Session 0", "Session\\0\\", "Global\\", true},
  };
  const bool mayCreateGlobal = std::strcmp(kind.label, "mapping") != 0 || MayCreateGlobalMappings();
  for (const Row& row : rows) {
    const std::string base = UniqueName("prefix");
    KernelHandle created(kind.create(row.createPrefix + base));
    if (!mayCreateGlobal && (row.createPrefix == "Global\\" || row.createPrefix == "Session\\0\\")) {
      // Windows asks for SeCreateGlobalPrivilege here, the Linux layer for root.
      EXPECT_FALSE(created) << row.label;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << row.label;
      continue;
    }
    ASSERT_TRUE(created) << row.label << ": error " << GetLastError();
    SetLastError(kPoison);
    KernelHandle opened(kind.open(row.openPrefix + base));
    EXPECT_EQ(static_cast<bool>(opened), row.same) << row.label;
    if (!row.same) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << row.label;
    } else if (opened) {
      EXPECT_TRUE(SameObject(kind, created.get(), opened.get())) << row.label;
    }
  }
}

TEST_P(NamedObjectRulesTest, MalformedNames) {
  const ObjectKind& kind = GetParam();
  struct Row {
    const char* label;
    std::string name;
    DWORD error;
  };
  const std::vector<Row> rows = {
      {"prefixes are case-sensitive", "global\\" + UniqueName("bad"), ERROR_PATH_NOT_FOUND},
      {"no folders below a namespace", "Local\\" + UniqueName("dir") + "\\x", ERROR_PATH_NOT_FOUND},
      {"a session that does not exist", "Session\\99999\\" + UniqueName("nosession"), ERROR_PATH_NOT_FOUND},
      {"nothing after the prefix", "Global\\", ERROR_INVALID_NAME},
      {"longer than MAX_PATH", std::string(MAX_PATH + 1, 'n'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Row& row : rows) {
    SetLastError(kPoison);
    KernelHandle created(kind.create(row.name));
    EXPECT_FALSE(created) << row.label;
    EXPECT_EQ(GetLastError(), row.error) << row.label;
  }
  const std::string longest(MAX_PATH, 'm');
  KernelHandle longestName(kind.create(longest + kind.label));
  EXPECT_FALSE(longestName) << "MAX_PATH + the label is too long as well";
  // MAX_PATH - 1: Wine's CreateFileMappingA stops one unit short of MAX_PATH.
  std::string fits = UniqueName("long");
  fits.resize(MAX_PATH - 1, 'f');
  KernelHandle fitting(kind.create(fits));
  EXPECT_TRUE(fitting) << "a long name that fits; error " << GetLastError();
}

TEST_P(NamedObjectRulesTest, TheNameGoesWithTheLastHandle) {
  const ObjectKind& kind = GetParam();
  const std::string name = UniqueName("lifetime");
  KernelHandle first(kind.create(name));
  ASSERT_TRUE(first) << "error " << GetLastError();
  KernelHandle second(kind.open(name));
  ASSERT_TRUE(second) << "error " << GetLastError();
  first.reset();
  KernelHandle third(kind.open(name));
  EXPECT_TRUE(third) << "one handle still holds it; error " << GetLastError();
  second.reset();
  third.reset();
  SetLastError(kPoison);
  KernelHandle gone(kind.open(name));
  EXPECT_FALSE(gone);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(kPoison);
  KernelHandle fresh(kind.create(name));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new object of the old name";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NamedObjectRulesTest, testing::Values(kMutexKind, kMappingKind),
                         [](const testing::TestParamInfo<ObjectKind>& info) {
                           return std::string(info.param.label) == "mutex" ? "Mutex" : "Mapping";
                         });

TEST(NamedObjectTest, MutexesAndMappingsShareOneNamespace) {
  const std::string mutexName = UniqueName("shared-mutex");
  KernelHandle mutex(CreateMutexNamed(mutexName));
  ASSERT_TRUE(mutex);
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(CreateMappingNamed(mutexName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(OpenMappingNamed(mutexName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  const std::string mappingName = UniqueName("shared-mapping");
  KernelHandle mapping(CreateMappingNamed(mappingName));
  ASSERT_TRUE(mapping);
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(CreateMutexNamed(mappingName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(OpenMutexNamed(mappingName)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(NamedObjectTest, EmptyAndMissingNames) {
  SetLastError(kPoison);
  KernelHandle unnamed(CreateMutexA(nullptr, FALSE, ""));
  EXPECT_TRUE(unnamed) << "an empty name makes an unnamed mutex";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  SetLastError(kPoison);
  KernelHandle unnamedMapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, ""));
  EXPECT_TRUE(unnamedMapping) << "an empty name makes an unnamed mapping";

  struct Row {
    const char* label;
    HANDLE (*open)(const char*);
    const char* name;
    DWORD error;
  };
  const Row rows[] = {
      {"OpenMutexA of null", [](const char* n) { return OpenMutexA(SYNCHRONIZE, FALSE, n); }, nullptr,
       ERROR_INVALID_PARAMETER},
      {"OpenMutexA of \"\"", [](const char* n) { return OpenMutexA(SYNCHRONIZE, FALSE, n); }, "", ERROR_INVALID_HANDLE},
      {"OpenFileMappingA of null", [](const char* n) { return OpenFileMappingA(FILE_MAP_READ, FALSE, n); }, nullptr,
       ERROR_INVALID_PARAMETER},
      {"OpenFileMappingA of \"\"", [](const char* n) { return OpenFileMappingA(FILE_MAP_READ, FALSE, n); }, "",
       ERROR_INVALID_HANDLE},
  };
  for (const Row& row : rows) {
    SetLastError(kPoison);
    EXPECT_FALSE(KernelHandle(row.open(row.name))) << row.label;
    EXPECT_EQ(GetLastError(), row.error) << row.label;
  }
}

TEST(NamedObjectTest, WideAndAnsiNamesMeet) {
  const std::string name = UniqueName("wide");
  KernelHandle narrow(CreateMutexNamed(name));
  ASSERT_TRUE(narrow);
  const std::u16string wide(name.begin(), name.end());
  SetLastError(kPoison);
  KernelHandle viaWide(CreateMutexW(nullptr, FALSE, PWinWide(wide.c_str())));
  ASSERT_TRUE(viaWide);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  KernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
                                          PWinWide((wide + u"-map").c_str())));
  ASSERT_TRUE(mapping);
  EXPECT_TRUE(KernelHandle(OpenFileMappingA(FILE_MAP_READ, FALSE, (name + "-map").c_str())));
  EXPECT_TRUE(KernelHandle(OpenMutexW(SYNCHRONIZE, FALSE, PWinWide(wide.c_str()))));
}

TEST(NamedObjectTest, ConcurrentOpensAndClosesMeetOneObject) {
  const std::string name = UniqueName("concurrent");
  KernelHandle holder(CreateMappingNamed(name));
  ASSERT_TRUE(holder);
  constexpr int kThreads = 4, kRounds = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Creates and opens race with the others' last-close checks.
        KernelHandle mapping(i % 2 == 0 ? CreateMappingNamed(name) : OpenMappingNamed(name));
        if (!mapping)
          continue;
        auto* counter = static_cast<LONG*>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (counter != nullptr) {
          InterlockedIncrement(counter);
          UnmapViewOfFile(counter);
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  auto* counter = static_cast<LONG*>(MapViewOfFile(holder.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, kThreads * kRounds) << "every handle reached the one object";
  UnmapViewOfFile(counter);
  holder.reset();
  EXPECT_FALSE(MappingExists(name));
}

// ----------------------------------------------------------------- views

class MappingViewTest : public testing::Test {
 protected:
  void SetUp() override {
    name_ = UniqueName("view");
    mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name_.c_str()));
    ASSERT_TRUE(mapping_) << "error " << GetLastError();
  }
  std::string name_;
  KernelHandle mapping_;
};

TEST_F(MappingViewTest, FreshPagesAreZeroAndViewsShareThem) {
  auto* first = static_cast<unsigned char*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* second = static_cast<unsigned char*>(MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, 100));
  ASSERT_NE(first, nullptr) << "error " << GetLastError();
  ASSERT_NE(second, nullptr) << "error " << GetLastError();
  EXPECT_NE(first, second);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(first[i], 0) << "byte " << i;
  std::memcpy(first, "shared bytes", 12);
  EXPECT_EQ(std::memcmp(second, "shared bytes", 12), 0);
  EXPECT_TRUE(UnmapViewOfFile(first + 50)) << "an address inside the view; error " << GetLastError();
  EXPECT_TRUE(UnmapViewOfFile(second));
  SetLastError(kPoison);
  EXPECT_FALSE(UnmapViewOfFile(second)) << "already unmapped";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(MappingViewTest, ViewBounds) {
  struct Row {
    const char* label;
    DWORD offsetLow;
    SIZE_T bytes;
    DWORD error;  // ERROR_SUCCESS: the view is made
  };
  const Row rows[] = {
      {"the whole mapping", 0, 0, ERROR_SUCCESS},
      {"to the end of the last page", 0, 4096, ERROR_SUCCESS},
      {"past the last page", 0, 4097, ERROR_ACCESS_DENIED},
      {"an offset off the allocation granularity", 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"an offset beyond the mapping", 65536, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SetLastError(kPoison);
    void* view = MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, row.offsetLow, row.bytes);
    if (row.error == ERROR_SUCCESS) {
      EXPECT_NE(view, nullptr) << row.label << ": error " << GetLastError();
    } else {
      EXPECT_EQ(view, nullptr) << row.label;
      EXPECT_EQ(GetLastError(), row.error) << row.label;
    }
    if (view != nullptr)
      UnmapViewOfFile(view);
  }
  SetLastError(kPoison);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, UniqueName("empty").c_str()),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a mapping of size 0";
}

TEST_F(MappingViewTest, AHandleGivesOnlyTheViewsItsRightsAllow) {
  KernelHandle reader(OpenFileMappingA(FILE_MAP_READ, FALSE, name_.c_str()));
  ASSERT_TRUE(reader) << "error " << GetLastError();
  SetLastError(kPoison);
  EXPECT_EQ(MapViewOfFile(reader.get(), FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  auto* view = static_cast<unsigned char*>(MapViewOfFile(reader.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr) << "error " << GetLastError();
  auto* writer = static_cast<unsigned char*>(MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(writer, nullptr);
  writer[7] = 0x42;
  EXPECT_EQ(view[7], 0x42) << "the read-only view sees the writer's byte";
  UnmapViewOfFile(view);
  UnmapViewOfFile(writer);

  KernelHandle readOnly(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 100,
                                           UniqueName("readonly").c_str()));
  ASSERT_TRUE(readOnly) << "error " << GetLastError();
  SetLastError(kPoison);
  EXPECT_EQ(MapViewOfFile(readOnly.get(), FILE_MAP_WRITE, 0, 0, 0), nullptr) << "a PAGE_READONLY mapping";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(MappingViewTest, AnExistingMappingKeepsItsSize) {
  SetLastError(kPoison);
  KernelHandle bigger(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536, name_.c_str()));
  ASSERT_TRUE(bigger) << "error " << GetLastError();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  SetLastError(kPoison);
  EXPECT_EQ(MapViewOfFile(bigger.get(), FILE_MAP_READ, 0, 65536, 0), nullptr) << "the mapping still has 100 bytes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(MappingViewTest, AViewOutlivesTheHandlesButNotTheName) {
  auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  view[3] = 9;
  mapping_.reset();
  EXPECT_FALSE(MappingExists(name_)) << "the name went with the last handle";
  EXPECT_EQ(view[3], 9) << "the view still holds the data";
  view[4] = 10;
  EXPECT_TRUE(UnmapViewOfFile(view));
}

TEST_F(MappingViewTest, LargeMappingsSpanSeveralGranules) {
  const std::string name = UniqueName("large");
  KernelHandle large(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5 * 65536, name.c_str()));
  ASSERT_TRUE(large) << "error " << GetLastError();
  auto* whole = static_cast<unsigned char*>(MapViewOfFile(large.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* third = static_cast<unsigned char*>(MapViewOfFile(large.get(), FILE_MAP_ALL_ACCESS, 0, 2 * 65536, 65536));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(third, nullptr) << "error " << GetLastError();
  whole[2 * 65536 + 17] = 0x77;
  whole[5 * 65536 - 1] = 0x78;
  EXPECT_EQ(third[17], 0x77) << "a view at an offset sees the same bytes";
  UnmapViewOfFile(whole);
  UnmapViewOfFile(third);
}

// ---------------------------------------------------- same-user security

// A descriptor whose DACL admits only the current user: the form the IPC
// layer gives its mappings.
class CurrentUserDescriptor {
 public:
  CurrentUserDescriptor() {
    HANDLE token = nullptr;
    ok_ = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != FALSE;
    DWORD size = 0;
    if (ok_) {
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      user_.resize(size);
      ok_ = GetTokenInformation(token, TokenUser, user_.data(), size, &size) != FALSE;
      CloseHandle(token);
    }
    PSID sid = ok_ ? reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid : nullptr;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + (ok_ ? GetLengthSid(sid) : 0));
    ok_ = ok_ && InitializeAcl(reinterpret_cast<PACL>(acl_.data()), static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAce(reinterpret_cast<PACL>(acl_.data()), ACL_REVISION, GENERIC_ALL, sid) &&
          InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<PACL>(acl_.data()), FALSE);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  }
  bool ok() const { return ok_; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  bool ok_ = false;
  std::vector<BYTE> user_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};

TEST(NamedObjectSecurityTest, TheCreatorsOwnDescriptorsAdmitItsUser) {
  CurrentUserDescriptor currentUser;
  ASSERT_TRUE(currentUser.ok()) << "error " << GetLastError();
  SECURITY_DESCRIPTOR nullDacl;
  ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES everyone = {sizeof everyone, &nullDacl, FALSE};
  struct Row {
    const char* label;
    SECURITY_ATTRIBUTES* attributes;
  };
  const Row rows[] = {{"default security", nullptr}, {"current user only", currentUser.attributes()},
                      {"null DACL", &everyone}};
  for (const Row& row : rows) {
    const std::string mutexName = UniqueName("secure-mutex");
    KernelHandle mutex(CreateMutexA(row.attributes, FALSE, mutexName.c_str()));
    ASSERT_TRUE(mutex) << row.label << ": error " << GetLastError();
    KernelHandle opened(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str()));
    EXPECT_TRUE(opened) << row.label << ": error " << GetLastError();
    const std::string mappingName = UniqueName("secure-mapping");
    KernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, row.attributes, PAGE_READWRITE, 0, 64,
                                            mappingName.c_str()));
    ASSERT_TRUE(mapping) << row.label << ": error " << GetLastError();
    KernelHandle openedMapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, mappingName.c_str()));
    EXPECT_TRUE(openedMapping) << row.label << ": error " << GetLastError();
  }
}

TEST(NamedObjectSecurityTest, AnEmptyDaclAdmitsNobodyButTheCreatingHandle) {
  std::vector<BYTE> acl(sizeof(ACL));
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION));
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE));
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};

  const std::string mappingName = UniqueName("nobody-mapping");
  KernelHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 64, mappingName.c_str()));
  ASSERT_TRUE(mapping) << "error " << GetLastError();
  void* view = MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
  EXPECT_NE(view, nullptr) << "the creating handle has every right";
  if (view != nullptr)
    UnmapViewOfFile(view);
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName.c_str())));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  const std::string mutexName = UniqueName("nobody-mutex");
  KernelHandle mutex(CreateMutexA(&attributes, FALSE, mutexName.c_str()));
  ASSERT_TRUE(mutex) << "error " << GetLastError();
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str())));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(kPoison);
  EXPECT_FALSE(KernelHandle(CreateMutexA(nullptr, FALSE, mutexName.c_str()))) << "an existing object not admitted";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// ---------------------------------------------------------- two processes

constexpr const char* kRoleVariable = "GFW_TEST_OBJECTS_ROLE";
constexpr const char* kNameVariable = "GFW_TEST_OBJECTS_NAME";
constexpr const char kPattern[] = "written by the child";

// The child's part: creates a mapping of the given name, writes the pattern
// and then either stays until it is killed or ends by itself (its handles
// close with the process).
TEST(NamedObjectChild, CreatesAMapping) {
  const bool child = platformtest::JoinParentRun();
  const std::string role = platformtest::Variable(kRoleVariable);
  const std::string name = platformtest::Variable(kNameVariable);
  if (!child || role.empty() || name.empty())
    GTEST_SKIP() << "runs only as the child of NamedObjectProcessTest";
  // Not closed on purpose: the process's end must release them.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(mapping, nullptr) << "error " << GetLastError();
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr) << "error " << GetLastError();
  std::memcpy(view + 1, kPattern, sizeof kPattern);
  view[0] = 1;  // ready
  if (role == "stay")
    platformtest::StayUntilKilled();
  else  // "end": wait until the parent has read the pattern
    platformtest::WaitUntil([&] { return view[0] == 2; });
}

class NamedObjectProcessTest : public testing::Test {
 protected:
  bool StartChild(const std::string& role) {
    return child_.SpawnSelf("NamedObjectChild.CreatesAMapping",
                            platformtest::ChildEnvironment({{kRoleVariable, role}, {kNameVariable, name_}}));
  }
  // Opens the child's mapping once it is ready; null on a time-out.
  HANDLE OpenWhenReady() {
    HANDLE mapping = nullptr;
    platformtest::WaitUntil([&] {
      mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str());
      if (mapping == nullptr)
        return !child_.Running();
      auto* view = static_cast<volatile char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
      const bool ready = view != nullptr && view[0] == 1;
      if (view != nullptr)
        UnmapViewOfFile(const_cast<char*>(view));
      if (!ready) {
        CloseHandle(mapping);
        mapping = nullptr;
      }
      return ready;
    });
    return mapping;
  }

  const std::string name_ = "Local\\" + UniqueName("child-mapping");
  gfwtest::ChildProcess child_;
};

TEST_F(NamedObjectProcessTest, AChildsMappingLivesWhileSomeoneHoldsIt) {
  ASSERT_TRUE(StartChild("stay"));
  KernelHandle mapping(OpenWhenReady());
  ASSERT_TRUE(mapping) << "the child's mapping never appeared; child exit code " << child_.Wait();
  auto* view = static_cast<char*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view + 1, kPattern);
  UnmapViewOfFile(view);

  child_.Kill();
  EXPECT_TRUE(MappingExists(name_)) << "this process still holds a handle";
  mapping.reset();
  EXPECT_FALSE(MappingExists(name_)) << "gone with the last handle";
}

TEST_F(NamedObjectProcessTest, AKilledChildsMappingGoesWithIt) {
  ASSERT_TRUE(StartChild("stay"));
  KernelHandle mapping(OpenWhenReady());
  ASSERT_TRUE(mapping) << "the child's mapping never appeared; child exit code " << child_.Wait();
  mapping.reset();
  EXPECT_TRUE(MappingExists(name_)) << "the child holds it";
  child_.Kill();
  EXPECT_FALSE(MappingExists(name_)) << "the killed child's handles are closed";
  SetLastError(kPoison);
  KernelHandle fresh(CreateMappingNamed(name_));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the name is free again";
  auto* view = static_cast<char*>(MapViewOfFile(fresh.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[1], 0) << "a new mapping, not the old one's data";
  UnmapViewOfFile(view);
}

TEST_F(NamedObjectProcessTest, AChildThatEndsReleasesItsMapping) {
  ASSERT_TRUE(StartChild("end"));
  KernelHandle mapping(OpenWhenReady());
  ASSERT_TRUE(mapping) << "the child's mapping never appeared; child exit code " << child_.Wait();
  auto* view = static_cast<volatile char*>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  mapping.reset();
  view[0] = 2;  // lets the child end
  UnmapViewOfFile(const_cast<char*>(view));
  EXPECT_EQ(child_.Wait(), 0);
  EXPECT_FALSE(MappingExists(name_)) << "the child's end closed its handle, the last one";
}

}  // namespace
