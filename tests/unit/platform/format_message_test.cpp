// FormatMessageA/W conformance: system texts in English, languages, message
// numbers without text, buffers, inserts and line widths.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::kPoison;
using platformtest::NoteWineDifference;
using platformtest::UnderWine;

namespace {

constexpr DWORD kSystemAllocate = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;

// The system text for an error in a language, or false and the last error.
bool SystemTextW(DWORD id, DWORD language, std::u16string& text, DWORD& error, DWORD extraFlags = 0) {
  LPWSTR buffer = nullptr;
  SetLastError(kPoison);
  const DWORD length = FormatMessageW(kSystemAllocate | FORMAT_MESSAGE_IGNORE_INSERTS | extraFlags, nullptr, id,
                                      language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  error = GetLastError();
  if (length == 0)
    return false;
  text.assign(PWinUtf16(buffer), length);
  EXPECT_EQ(LocalFree(buffer), nullptr);
  return true;
}

// How the English text for error 5 starts. Known difference: Wine words its
// English texts more tersely ("Access denied.").
std::u16string AccessDeniedStart() {
  if (UnderWine()) {
    NoteWineDifference("English system texts are worded differently");
    return u"Access denied";
  }
  return u"Access is denied";
}

bool StartsWith(const std::u16string& text, const std::u16string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWithCrLf(const std::u16string& text) { return text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0; }

TEST(FormatMessageTest, AccessDeniedInEveryEnglishLanguageId) {
  // 0: any language, 1033: English (United States), 1024 and 2048: the user's
  // and the system's default (English here).
  for (DWORD language : {0u, 1033u, 1024u, 2048u}) {
    std::u16string text;
    DWORD error = 0;
    ASSERT_TRUE(SystemTextW(ERROR_ACCESS_DENIED, language, text, error)) << "language " << language << ": " << error;
    EXPECT_TRUE(StartsWith(text, AccessDeniedStart())) << "language " << language;
    EXPECT_TRUE(EndsWithCrLf(text)) << "language " << language;
    EXPECT_EQ(error, kPoison) << "language " << language;
  }
}

// The form the framework's system exception uses: allocate-buffer and
// from-system (4352) without ignoring inserts.
TEST(FormatMessageTest, FrameworkFlagsWithoutIgnoreInserts) {
  ASSERT_EQ(kSystemAllocate, 4352u);
  LPWSTR buffer = nullptr;
  SetLastError(kPoison);
  const DWORD length =
      FormatMessageW(kSystemAllocate, nullptr, ERROR_ACCESS_DENIED, 1033, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  ASSERT_GT(length, 0u) << GetLastError();
  const std::u16string text(PWinUtf16(buffer), length);
  EXPECT_EQ(LocalFree(buffer), nullptr);
  EXPECT_TRUE(StartsWith(text, AccessDeniedStart()));
  EXPECT_TRUE(EndsWithCrLf(text));
}

TEST(FormatMessageTest, TextsOfTheLayersErrorsEndInCrLf) {
  for (DWORD id : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_BAD_NETPATH,
                   ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_DIR_NOT_EMPTY,
                   ERROR_ALREADY_EXISTS, ERROR_DIRECTORY, ERROR_NO_UNICODE_TRANSLATION}) {
    std::u16string text;
    DWORD error = 0;
    ASSERT_TRUE(SystemTextW(id, 1033, text, error)) << "error " << id << ": " << error;
    EXPECT_GT(text.size(), 4u) << "error " << id;
    EXPECT_TRUE(EndsWithCrLf(text)) << "error " << id;
  }
}

TEST(FormatMessageTest, KnownEnglishTexts) {
  struct Case {
    DWORD id;
    const char16_t* text;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
      {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
      {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process.\r\n"},
      {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
      {ERROR_DIR_NOT_EMPTY, u"The directory is not empty.\r\n"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    DWORD error = 0;
    ASSERT_TRUE(SystemTextW(c.id, 1033, text, error)) << c.id;
    if (UnderWine()) {
      NoteWineDifference("English system texts are worded differently");
      EXPECT_TRUE(EndsWithCrLf(text)) << "error " << c.id;
      continue;
    }
    EXPECT_TRUE(text == c.text) << "error " << c.id;
  }
}

TEST(FormatMessageTest, NarrowTextMatchesWide) {
  LPSTR buffer = nullptr;
  SetLastError(kPoison);
  const DWORD length = FormatMessageA(kSystemAllocate | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                                      1033, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  ASSERT_GT(length, 0u) << GetLastError();
  const std::string text(buffer, length);
  EXPECT_EQ(LocalFree(buffer), nullptr);
  const std::u16string start = AccessDeniedStart();
  EXPECT_EQ(text.compare(0, start.size(), std::string(start.begin(), start.end())), 0) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(FormatMessageTest, UnknownMessageNumber) {
  std::u16string text;
  DWORD error = 0;
  EXPECT_FALSE(SystemTextW(0x2FFFFFFF, 0, text, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(FormatMessageTest, LanguageWithoutTexts) {
  std::u16string text;
  DWORD error = 0;
  const DWORD german = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
  const bool found = SystemTextW(ERROR_ACCESS_DENIED, german, text, error);
#ifdef _WIN32
  // Windows has the text when the German language pack is installed, and Wine
  // ships German texts; without them the answer is the error below.
  if (!found) {
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  }
#else
  EXPECT_FALSE(found);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
#endif
}

TEST(FormatMessageTest, CallersBuffer) {
  WCHAR buffer[64];
  SetLastError(kPoison);
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      ERROR_ACCESS_DENIED, 1033, buffer, 64, nullptr);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(buffer[length], 0);
  EXPECT_EQ(GetLastError(), kPoison);

  SetLastError(kPoison);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                           1033, buffer, 5, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FormatMessageTest, MaxWidthDropsTheLineEnd) {
  std::u16string text;
  DWORD error = 0;
  ASSERT_TRUE(SystemTextW(ERROR_ACCESS_DENIED, 1033, text, error, FORMAT_MESSAGE_MAX_WIDTH_MASK));
  EXPECT_TRUE(StartsWith(text, AccessDeniedStart())) << error;
  EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
}

TEST(FormatMessageTest, InsertsFromAnArgumentArray) {
  const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(GW("disk")), 42, static_cast<DWORD_PTR>(255)};
  WCHAR buffer[64];
  SetLastError(kPoison);
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                      GW("%1 has %2!d! files (%3!04X!)%n%%done%0 ignored"), 0, 0, buffer, 64,
                                      reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  ASSERT_GT(length, 0u) << GetLastError();
  EXPECT_TRUE(std::u16string(PWinUtf16(buffer), length) == u"disk has 42 files (00FF)\r\n%done");
}

TEST(FormatMessageTest, IgnoredInsertsStayInTheText) {
  WCHAR buffer[64];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      GW("copy %1 to %2!s!"), 0, 0, buffer, 64, nullptr);
  ASSERT_GT(length, 0u) << GetLastError();
  EXPECT_TRUE(std::u16string(PWinUtf16(buffer), length) == u"copy %1 to %2!s!");
}

TEST(LocalMemoryTest, AllocatesZeroedBlocks) {
  SetLastError(kPoison);
  BYTE* block = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), kPoison);
}

}  // namespace
