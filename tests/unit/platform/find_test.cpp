// Directory listings (names, attributes, sizes, times, patterns, errors) and
// the conversion of file times to calendar times.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/platform/FileTestSupport.h"

using namespace platformtest;

namespace {

std::u16string NameOf(const WIN32_FIND_DATAW& data) { return std::u16string(PWinUtf16(data.cFileName)); }

// Every entry a pattern lists, in the order given; the error when none.
std::vector<WIN32_FIND_DATAW> List(const std::u16string& pattern, DWORD* error = nullptr) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW data;
  SetLastError(kPoison);
  HANDLE find = FindFirstFileW(W(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (error != nullptr)
      *error = GetLastError();
    return entries;
  }
  do {
    entries.push_back(data);
    SetLastError(kPoison);
  } while (FindNextFileW(find, &data));
  if (error != nullptr)
    *error = GetLastError();
  FindClose(find);
  return entries;
}

std::vector<std::string> Names(const std::vector<WIN32_FIND_DATAW>& entries) {
  std::vector<std::string> names;
  for (const WIN32_FIND_DATAW& entry : entries)
    names.push_back(Narrow(NameOf(entry)));
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += name + " ";
  return out;
}

class FindTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = NativeTempFolder("find");
    ASSERT_TRUE(WriteWholeFile(Join(folder_, u"a.txt"), "12345"));
    ASSERT_TRUE(WriteWholeFile(Join(folder_, u"b.dat"), ""));
    ASSERT_TRUE(WriteWholeFile(Join(folder_, u"noext"), "x"));
    ASSERT_TRUE(CreateDirectoryW(W(Join(folder_, u"sub")), nullptr));
  }
  std::u16string folder_;
};

TEST_F(FindTest, ListsAFolderWithDotEntriesFirst) {
  for (const char16_t* pattern : {u"*.*", u"*"}) {
    DWORD error = 0;
    const std::vector<std::string> names = Names(List(Join(folder_, pattern), &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << Narrow(pattern);
    ASSERT_EQ(names.size(), 6u) << Narrow(pattern) << ": " << Joined(names);
    EXPECT_EQ(names[0], ".") << Narrow(pattern);
    EXPECT_EQ(names[1], "..") << Narrow(pattern);
    const std::set<std::string> rest(names.begin() + 2, names.end());
    EXPECT_EQ(rest, (std::set<std::string>{"a.txt", "b.dat", "noext", "sub"})) << Narrow(pattern);
  }
}

TEST_F(FindTest, ReportsAttributesAndSizes) {
  for (const WIN32_FIND_DATAW& entry : List(Join(folder_, u"*"))) {
    const std::string name = Narrow(NameOf(entry));
    const bool folder = name == "." || name == ".." || name == "sub";
    EXPECT_EQ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, folder) << name;
    EXPECT_EQ(entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
    if (name == "a.txt") {
      EXPECT_EQ(entry.nFileSizeLow, 5u);
      EXPECT_EQ(entry.nFileSizeHigh, 0u);
    }
    if (name == "b.dat") {
      EXPECT_EQ(entry.nFileSizeLow, 0u);
    }
  }
}

TEST_F(FindTest, PatternsSelectEntries) {
  struct Case {
    const char16_t* pattern;
    std::set<std::string> names;
    const char* wine = nullptr;
  };
  const Case cases[] = {
      {u"*.txt", {"a.txt"}},
      {u"*.TXT", {"a.txt"}},  // wildcards match without regard to case
      {u"?.dat", {"b.dat"}},
      {u"a.*", {"a.txt"}},
      {u"noext.*", {"noext"}},  // a trailing .* also matches the bare name
      {u"s*", {"sub"}},
      {u"*.", {".", "..", "noext", "sub"}, "FindFirstFileW takes \"*.\" for \"*\""},  // names without an extension
  };
  for (const Case& c : cases) {
    if (!CheckUnlessWineDiffers(c.wine))
      continue;
    const std::vector<std::string> names = Names(List(Join(folder_, c.pattern)));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.names) << Narrow(c.pattern);
  }
}

TEST_F(FindTest, APlainPathFindsThatEntryOnly) {
  const std::vector<WIN32_FIND_DATAW> file = List(Join(folder_, u"a.txt"));
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(NameOf(file[0]), u"a.txt") << "the name, without the folder";
  const std::vector<WIN32_FIND_DATAW> folder = List(Join(folder_, u"sub"));
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(NameOf(folder[0]), u"sub");
  EXPECT_TRUE(folder[0].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FindTest, EmptyFolderListsOnlyTheDotEntries) {
  const std::vector<std::string> names = Names(List(Join(folder_, u"sub\\*.*")));
  EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
}

TEST_F(FindTest, FailuresGiveWindowsErrors) {
  struct Case {
    const char* name;
    std::u16string pattern;
    DWORD error;
  };
  const Case cases[] = {
      {"no match", Join(folder_, u"*.none"), ERROR_FILE_NOT_FOUND},
      {"missing entry", Join(folder_, u"missing.txt"), ERROR_FILE_NOT_FOUND},
      {"missing folder", Join(folder_, u"missing\\*"), ERROR_PATH_NOT_FOUND},
      {"trailing separator", folder_ + u"\\", ERROR_FILE_NOT_FOUND},
      {"file as folder", Join(folder_, u"a.txt\\*"), ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_TRUE(List(c.pattern, &error).empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  SetLastError(kPoison);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindTest, ExtendedFormWithBasicInformationAndLargeFetch) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(W(Join(folder_, u"*.*")), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  std::set<std::string> names;
  do {
    names.insert(Narrow(NameOf(data)));
    EXPECT_EQ(data.cAlternateFileName[0], 0) << "basic information has no short name";
  } while (FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.txt", "b.dat", "noext", "sub"}));
}

TEST_F(FindTest, TimesFollowTheFile) {
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  const std::u16string path = Join(folder_, u"timed.txt");
  ASSERT_TRUE(WriteWholeFile(path, "time"));
  FILETIME after;
  GetSystemTimeAsFileTime(&after);

  const std::vector<WIN32_FIND_DATAW> found = List(path);
  ASSERT_EQ(found.size(), 1u);
  // File systems keep coarser clocks than the system time; allow them two seconds.
  const ULONGLONG slack = 2 * 10000000ull;
  for (const FILETIME* time : {&found[0].ftCreationTime, &found[0].ftLastWriteTime, &found[0].ftLastAccessTime}) {
    EXPECT_GE(Ticks(*time) + slack, Ticks(before));
    EXPECT_LE(Ticks(*time), Ticks(after) + slack);
  }
  EXPECT_LE(Ticks(found[0].ftCreationTime), Ticks(found[0].ftLastWriteTime) + slack);

  SYSTEMTIME written, now;
  ASSERT_TRUE(FileTimeToSystemTime(&found[0].ftLastWriteTime, &written));
  ASSERT_TRUE(FileTimeToSystemTime(&after, &now));
  EXPECT_GE(written.wYear, 2020);
  EXPECT_EQ(written.wYear, now.wYear);
}

#ifndef _WIN32
// Linux only: Z:\ is the root, which lists no dot entries (as a drive root).
TEST(FindRootTest, DriveRootHasNoDotEntries) {
  const std::vector<std::string> names = Names(List(u"Z:\\*"));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "tmp"), names.end()) << Joined(names);
}
#endif

struct TimeCase {
  ULONGLONG ticks;
  WORD year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

TEST(FileTimeTest, ConvertsToCalendarTimesAndBack) {
  const TimeCase cases[] = {
      {0, 1601, 1, 1, 1, 0, 0, 0, 0},
      {116444736000000000ull, 1970, 1, 4, 1, 0, 0, 0, 0},
      {94405824000000000ull, 1900, 3, 4, 1, 0, 0, 0, 0},
      {125963423999990000ull, 2000, 2, 2, 29, 23, 59, 59, 999},
      {133801220967890000ull, 2024, 12, 2, 31, 12, 34, 56, 789},
      {0x7FFFFFFFFFFFFFFFull, 30828, 9, 4, 14, 2, 48, 5, 477},
  };
  for (const TimeCase& c : cases) {
    FILETIME file;
    file.dwLowDateTime = static_cast<DWORD>(c.ticks & 0xFFFFFFFFu);
    file.dwHighDateTime = static_cast<DWORD>(c.ticks >> 32);
    SYSTEMTIME system = {};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &system)) << c.ticks;
    EXPECT_EQ(system.wYear, c.year) << c.ticks;
    EXPECT_EQ(system.wMonth, c.month) << c.ticks;
    EXPECT_EQ(system.wDayOfWeek, c.dayOfWeek) << c.ticks;
    EXPECT_EQ(system.wDay, c.day) << c.ticks;
    EXPECT_EQ(system.wHour, c.hour) << c.ticks;
    EXPECT_EQ(system.wMinute, c.minute) << c.ticks;
    EXPECT_EQ(system.wSecond, c.second) << c.ticks;
    EXPECT_EQ(system.wMilliseconds, c.milliseconds) << c.ticks;

    if (c.year > 30827)
      continue;  // a SYSTEMTIME stops at the end of 30827, a FILETIME goes on
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&system, &back)) << c.ticks;
    EXPECT_EQ(Ticks(back), c.ticks - c.ticks % 10000) << "to the millisecond: " << c.ticks;
  }
}

TEST(FileTimeTest, RefusesWhatCannotBeAFileTime) {
  FILETIME tooLate;
  tooLate.dwLowDateTime = 0;
  tooLate.dwHighDateTime = 0x80000000u;
  SYSTEMTIME system;
  SetLastError(kPoison);
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  struct Invalid {
    SYSTEMTIME time;
    const char* wine;
  };
  const Invalid invalid[] = {
      {{2023, 13, 0, 1, 0, 0, 0, 0}, nullptr},  // month 13
      {{2023, 2, 0, 29, 0, 0, 0, 0}, "SystemTimeToFileTime accepts 29 February of a common year"},
      {{2024, 1, 0, 1, 24, 0, 0, 0}, nullptr},   // hour 24
      {{1600, 12, 0, 31, 0, 0, 0, 0}, nullptr},  // before 1601
  };
  for (const Invalid& row : invalid) {
    if (!CheckUnlessWineDiffers(row.wine))
      continue;
    const SYSTEMTIME& t = row.time;
    FILETIME file;
    SetLastError(kPoison);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &file)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << t.wYear << "-" << t.wMonth;
  }
}

}  // namespace
