// Version queries and the registry values behind the operating-system version
// code: what Windows 10 answers to a program without a compatibility manifest.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::kPoison;
using platformtest::UnderWine;

namespace {

TEST(VersionTest, GetVersionExReportsWindowsNT) {
  static_assert(sizeof(OSVERSIONINFOA) == 148, "structure of 148 bytes");
  OSVERSIONINFOA info;
  std::memset(&info, 0xCC, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  SetLastError(kPoison);
  ASSERT_TRUE(GetVersionExA(&info)) << GetLastError();
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // Without a manifest Windows 8 and later report 6.2 build 9200.
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.dwBuildNumber, 9200u);
  EXPECT_EQ(info.szCSDVersion[0], '\0');
}

TEST(VersionTest, ExtendedStructureNamesAWorkstation) {
  OSVERSIONINFOEXA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
}

TEST(VersionTest, WrongStructureSizeFails) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info - 1;
  SetLastError(kPoison);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// VerifyVersionInfoW with one condition per asked field. Like GetVersionEx it
// answers a program without a compatibility manifest as Windows 8 (6.2.9200).
struct VerifyCase {
  const char* name;
  DWORD typeMask;
  BYTE condition;
  DWORD major, minor, build;
  BYTE productType;
  bool matches;
};

class VerifyVersionTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyVersionTest, ComparesWithTheRealVersion) {
  const VerifyCase& c = GetParam();
  OSVERSIONINFOEXW wanted;
  std::memset(&wanted, 0, sizeof wanted);
  wanted.dwOSVersionInfoSize = sizeof wanted;
  wanted.dwMajorVersion = c.major;
  wanted.dwMinorVersion = c.minor;
  wanted.dwBuildNumber = c.build;
  wanted.wProductType = c.productType;
  DWORDLONG mask = 0;
  for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1)
    if (c.typeMask & bit)
      mask = VerSetConditionMask(mask, bit, c.condition);
  SetLastError(kPoison);
  const BOOL result = VerifyVersionInfoW(&wanted, c.typeMask, mask);
  EXPECT_EQ(result != FALSE, c.matches) << c.name;
  // A mismatch is reported with ERROR_OLD_WIN_VERSION; a match leaves the error alone.
  EXPECT_EQ(GetLastError(), c.matches ? kPoison : static_cast<DWORD>(ERROR_OLD_WIN_VERSION)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, VerifyVersionTest,
    testing::Values(
        VerifyCase{"workstation", VER_PRODUCT_TYPE, VER_EQUAL, 0, 0, 0, VER_NT_WORKSTATION, true},
        VerifyCase{"not a server", VER_PRODUCT_TYPE, VER_EQUAL, 0, 0, 0, VER_NT_SERVER, false},
        VerifyCase{"exactly 6.2", VER_MAJORVERSION | VER_MINORVERSION, VER_EQUAL, 6, 2, 0, 0, true},
        VerifyCase{"not exactly 6.3", VER_MAJORVERSION | VER_MINORVERSION, VER_EQUAL, 6, 3, 0, 0, false},
        VerifyCase{"not 10.0 without a manifest", VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, 10, 0, 0, 0,
                   false},
        VerifyCase{"at least 6.1", VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, 6, 1, 0, 0, true},
        VerifyCase{"at least 5.2", VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, 5, 2, 0, 0, true},
        VerifyCase{"greater than 6.2 is false", VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER, 6, 2, 0, 0, false},
        VerifyCase{"less than 6.3", VER_MAJORVERSION | VER_MINORVERSION, VER_LESS, 6, 3, 0, 0, true},
        VerifyCase{"build 9200", VER_BUILDNUMBER, VER_EQUAL, 0, 0, 9200, 0, true},
        VerifyCase{"build before 9600", VER_BUILDNUMBER, VER_LESS, 0, 0, 9600, 0, true}),
    [](const testing::TestParamInfo<VerifyCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(VerifyVersionErrorTest, EmptyMasksAreBadArguments) {
  OSVERSIONINFOEXW wanted;
  std::memset(&wanted, 0, sizeof wanted);
  wanted.dwOSVersionInfoSize = sizeof wanted;
  SetLastError(kPoison);
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_MAJORVERSION, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
  SetLastError(kPoison);
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, 0, VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
}

TEST(VerifyVersionErrorTest, ConditionMaskLayout) {
  // Three bits per type, in the order of the type bits.
  EXPECT_EQ(VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL), 1ull);
  EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 3ull << 3);
  EXPECT_EQ(VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL), 1ull << 21);
  EXPECT_EQ(VerSetConditionMask(5, VER_BUILDNUMBER, 0), 5ull) << "condition 0 changes nothing";
}

const WCHAR kCurrentVersionKey[] = GW("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_READ, &key_), ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ != nullptr) {
      EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
    }
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryTest, VersionNumbersAreTenAndZero) {
  struct Case {
    const WCHAR* name;
    DWORD expected;
  };
  const Case cases[] = {{GW("CurrentMajorVersionNumber"), 10}, {GW("CurrentMinorVersionNumber"), 0}};
  for (const Case& c : cases) {
    DWORD type = 0, value = 0xFFFF, size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof(DWORD));
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(RegistryTest, SizeQueryAndShortBuffer) {
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key_, GW("CurrentMajorVersionNumber"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof(DWORD));
  BYTE small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key_, GW("CurrentMajorVersionNumber"), nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof(DWORD));
}

TEST_F(RegistryTest, NamesIgnoreLetterCase) {
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key_, GW("currentmajorversionnumber"), nullptr, nullptr, reinterpret_cast<LPBYTE>(&value),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 10u);
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, GW("software\\microsoft\\windows nt\\currentversion"), 0, KEY_QUERY_VALUE,
                          &other),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingValuesAndKeys) {
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key_, GW("NoSuchValueGfw"), nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  HKEY other = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, GW("SOFTWARE\\NoSuchKeyGfw"), 0, KEY_READ, &other),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(other, nullptr) << "a failed open clears the result";
}

TEST_F(RegistryTest, OpensRelativeToAnOpenKey) {
  HKEY software = nullptr, current = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, GW("SOFTWARE\\Microsoft"), 0, KEY_READ, &software), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(software, GW("Windows NT\\CurrentVersion"), 0, KEY_READ, &current), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(current, GW("CurrentMinorVersionNumber"), nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(current), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);
}

#ifndef _WIN32
// Windows refuses write access here to a normal user; Wine's user is an
// administrator, so the check is made where the layer is ours.
TEST_F(RegistryTest, WriteAccessIsDenied) {
  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_WRITE, &other), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ClosedHandleIsInvalid) {
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_READ, &other), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(other), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(other), ERROR_INVALID_HANDLE);
}
#endif

}  // namespace
