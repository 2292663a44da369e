// The version code: the mapping table, which system questions each branch
// asks, the stored code, and the real system's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/system/GOSVersion.h"

namespace {

struct Registry {
  bool present;
  uint32_t major;
  uint32_t minor;
};
constexpr Registry kNoRegistry{false, 0, 0};
constexpr Registry kRegistry10{true, 10, 0};

// Answers the version questions from fixed data and records which were asked.
class FakeQueries : public GOSVersionQueries {
 public:
  bool versionOk = true;
  uint32_t platformId = 2, major = 0, minor = 0, build = 0;
  bool workstation = true;
  Registry registry = kNoRegistry;
  uint32_t verifiedMajor = 0, verifiedMinor = 0;  // what VerifyVersion confirms

  std::vector<std::string> asked;

  bool QueryVersion(uint32_t& p, uint32_t& ma, uint32_t& mi, uint32_t& b) override {
    asked.push_back("version");
    if (!versionOk)
      return false;
    p = platformId;
    ma = major;
    mi = minor;
    b = build;
    return true;
  }
  bool VerifyWorkstation() override {
    asked.push_back("workstation");
    return workstation;
  }
  bool ReadRegistryVersion(uint32_t& ma, uint32_t& mi) override {
    asked.push_back("registry");
    if (!registry.present)
      return false;
    ma = registry.major;
    mi = registry.minor;
    return true;
  }
  bool VerifyVersion(uint32_t ma, uint32_t mi) override {
    asked.push_back("verify " + std::to_string(ma) + "." + std::to_string(mi));
    return ma == verifiedMajor && mi == verifiedMinor;
  }
};

std::string Join(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

struct Row {
  const char* name;
  uint32_t major, minor, build;
  Registry registry;
  uint32_t verifiedMajor, verifiedMinor;
  int32_t workstationCode;  // the server code is one higher unless it is 3000
};

const Row kRows[] = {
    {"5.0", 5, 0, 2195, kNoRegistry, 5, 0, 3003},
    {"5.1", 5, 1, 2600, kNoRegistry, 5, 1, 3005},
    {"5.2", 5, 2, 3790, kNoRegistry, 5, 2, 3007},
    {"5.3 unlisted", 5, 3, 0, kNoRegistry, 5, 3, 3000},
    {"6.0", 6, 0, 6002, kNoRegistry, 6, 0, 3009},
    {"6.1", 6, 1, 7601, kNoRegistry, 6, 1, 3011},
    {"6.2 verified", 6, 2, 9200, kNoRegistry, 6, 2, 3013},
    {"6.3 verified", 6, 3, 9600, kNoRegistry, 6, 3, 3015},
    {"6.2 reported, 6.3 verified", 6, 2, 9200, kNoRegistry, 6, 3, 3015},
    {"6.3 reported, 6.2 verified", 6, 3, 9600, kNoRegistry, 6, 2, 3013},
    {"6.2 reported, registry 10.0", 6, 2, 9200, kRegistry10, 10, 0, 3017},
    {"6.3 reported, registry 10.0", 6, 3, 9600, kRegistry10, 10, 0, 3017},
    {"6.2 reported, registry 10.1, nothing verified", 6, 2, 9200, {true, 10, 1}, 10, 1, 3000},
    {"6.2 reported, registry 6.3, 6.3 verified", 6, 2, 9200, {true, 6, 3}, 6, 3, 3015},
    {"6.2 reported, no registry, nothing verified", 6, 2, 9200, kNoRegistry, 10, 0, 3000},
    {"6.4", 6, 4, 9841, kNoRegistry, 6, 4, 3017},
    {"6.5 unlisted", 6, 5, 0, kNoRegistry, 6, 5, 3000},
    {"10.0 build 19045", 10, 0, 19045, kNoRegistry, 10, 0, 3017},
    {"10.0 build 21999", 10, 0, 21999, kNoRegistry, 10, 0, 3017},
    {"10.0 build 22000", 10, 0, 22000, kNoRegistry, 10, 0, 3019},
    {"10.0 build 26100", 10, 0, 26100, kNoRegistry, 10, 0, 3019},
    {"10.1 unlisted", 10, 1, 0, kNoRegistry, 10, 1, 3000},
    {"4.0 unlisted", 4, 0, 1381, kNoRegistry, 4, 0, 3000},
    {"11.0 unlisted", 11, 0, 30000, kNoRegistry, 11, 0, 3000},
};

TEST(OSVersionCode, EveryRowForWorkstationAndServer) {
  for (const Row& row : kRows) {
    for (bool workstation : {true, false}) {
      FakeQueries queries;
      queries.major = row.major;
      queries.minor = row.minor;
      queries.build = row.build;
      queries.registry = row.registry;
      queries.verifiedMajor = row.verifiedMajor;
      queries.verifiedMinor = row.verifiedMinor;
      queries.workstation = workstation;
      int32_t expected = row.workstationCode;
      if (!workstation && expected != 3000)
        ++expected;
      EXPECT_EQ(GComputeOSVersionCode(queries), expected)
          << "row: " << row.name << (workstation ? ", workstation" : ", server") << ", asked: " << Join(queries.asked);
    }
  }
}

TEST(OSVersionCode, FailedQueryAndOtherPlatformsGiveZero) {
  FakeQueries failed;
  failed.versionOk = false;
  EXPECT_EQ(GComputeOSVersionCode(failed), 0);
  EXPECT_EQ(Join(failed.asked), "version");
  for (uint32_t platform : {0u, 1u, 3u}) {
    FakeQueries queries;
    queries.platformId = platform;
    queries.major = 10;
    EXPECT_EQ(GComputeOSVersionCode(queries), 0) << "platform id " << platform;
    EXPECT_EQ(Join(queries.asked), "version") << "platform id " << platform;
  }
}

// Only a reported 6.2 or 6.3 looks at the registry, and the version checks
// run only when the registry does not say 10.0, in the order 6.2, 6.3.
TEST(OSVersionCode, AsksOnlyWhatTheBranchNeeds) {
  struct Case {
    const char* name;
    uint32_t major, minor;
    Registry registry;
    uint32_t verifiedMajor, verifiedMinor;
    const char* asked;
  };
  const Case cases[] = {
      {"10.0", 10, 0, kRegistry10, 10, 0, "version, workstation"},
      {"5.1", 5, 1, kRegistry10, 5, 1, "version, workstation"},
      {"6.4", 6, 4, kRegistry10, 6, 4, "version, workstation"},
      {"6.2, registry 10.0", 6, 2, kRegistry10, 10, 0, "version, workstation, registry"},
      {"6.2, 6.2 verified", 6, 2, kNoRegistry, 6, 2, "version, workstation, registry, verify 6.2"},
      {"6.2, nothing verified", 6, 2, kNoRegistry, 10, 0, "version, workstation, registry, verify 6.2, verify 6.3"},
      {"6.3, registry 10.1", 6, 3, {true, 10, 1}, 6, 3, "version, workstation, registry, verify 6.2, verify 6.3"},
  };
  for (const Case& c : cases) {
    FakeQueries queries;
    queries.major = c.major;
    queries.minor = c.minor;
    queries.registry = c.registry;
    queries.verifiedMajor = c.verifiedMajor;
    queries.verifiedMinor = c.verifiedMinor;
    GComputeOSVersionCode(queries);
    EXPECT_EQ(Join(queries.asked), c.asked) << "case: " << c.name;
  }
}

TEST(OSVersionCode, MappingIgnoresFactsTheBranchDoesNotUse) {
  GOSVersionFacts facts;
  facts.versionQueried = true;
  facts.platformId = 2;
  facts.majorVersion = 10;
  facts.minorVersion = 0;
  facts.buildNumber = 19045;
  facts.workstation = true;
  facts.registryVersionPresent = true;
  facts.registryMajor = 6;
  facts.registryMinor = 2;
  facts.verifies62 = true;
  EXPECT_EQ(GMapOSVersionCode(facts), 3017);
  facts.majorVersion = 6;
  facts.minorVersion = 1;
  EXPECT_EQ(GMapOSVersionCode(facts), 3011);
}

class StoredCode : public testing::Test {
 protected:
  void TearDown() override { GSetOSVersionQueriesForTesting(nullptr); }
};

TEST_F(StoredCode, SecondCallDoesNotAskAgain) {
  FakeQueries queries;
  queries.major = 10;
  queries.minor = 0;
  queries.build = 22631;
  queries.workstation = false;
  GSetOSVersionQueriesForTesting(&queries);
  EXPECT_EQ(GetOSVersionCode(), 3020);
  const size_t askedOnce = queries.asked.size();
  queries.major = 5;  // a changed answer must not show
  EXPECT_EQ(GetOSVersionCode(), 3020);
  EXPECT_FALSE(IsOSVersion5x());
  EXPECT_EQ(queries.asked.size(), askedOnce) << Join(queries.asked);
}

TEST_F(StoredCode, FailedQueryIsAskedAgain) {
  FakeQueries queries;
  queries.versionOk = false;
  GSetOSVersionQueriesForTesting(&queries);
  EXPECT_EQ(GetOSVersionCode(), 0);
  queries.versionOk = true;
  queries.major = 6;
  queries.minor = 1;
  EXPECT_EQ(GetOSVersionCode(), 3011);
  EXPECT_EQ(Join(queries.asked), "version, version, workstation");
}

TEST_F(StoredCode, FiveXRanges) {
  struct Case {
    uint32_t major, minor;
    bool workstation;
    bool in5x, inWithoutServer2003;
  };
  const Case cases[] = {
      {5, 0, true, true, true},   {5, 0, false, true, true},   {5, 1, false, true, true},
      {5, 2, true, true, true},   {5, 2, false, true, false},  {6, 0, true, false, false},
      {10, 0, true, false, false}, {5, 3, true, false, false},
  };
  for (const Case& c : cases) {
    FakeQueries queries;
    queries.major = c.major;
    queries.minor = c.minor;
    queries.workstation = c.workstation;
    GSetOSVersionQueriesForTesting(&queries);
    const std::string name = std::to_string(c.major) + "." + std::to_string(c.minor) +
                             (c.workstation ? " workstation" : " server");
    EXPECT_EQ(IsOSVersion5x(), c.in5x) << name;
    EXPECT_EQ(IsOSVersion5xWithoutServer2003(), c.inWithoutServer2003) << name;
  }
}

// The system this runs on reports a Windows 10 (or 11) workstation: the
// Linux layer natively, Wine when set to Windows 10.
TEST_F(StoredCode, RealSystemIsWindows10Workstation) {
  const int32_t code = GetOSVersionCode();
  EXPECT_TRUE(code == 3017 || code == 3019) << "code " << code;
  EXPECT_EQ(GetOSVersionCode(), code);
  EXPECT_FALSE(IsOSVersion5x());
}

}  // namespace
