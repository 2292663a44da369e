// Code-page and locale answers of a US English system and the user-interface
// language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/unit/platform/PlatformTestSupport.h"

using platformtest::kPoison;

namespace {

TEST(LocaleTest, AnsiAndOemCodePages) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(LocaleTest, DefaultCodePagesAsText) {
  struct Case {
    LCID locale;
    LCTYPE type;
    const char* expected;
  };
  const Case cases[] = {
      {LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
      {LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
      {LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE, "437"},
      {LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE, "437"},
  };
  for (const Case& c : cases) {
    char text[16] = {};
    SetLastError(kPoison);
    const int needed = GetLocaleInfoA(c.locale, c.type, nullptr, 0);
    EXPECT_EQ(needed, static_cast<int>(std::string(c.expected).size()) + 1) << c.expected;
    EXPECT_EQ(GetLocaleInfoA(c.locale, c.type, text, sizeof text), needed) << c.expected;
    EXPECT_STREQ(text, c.expected);
    unsigned parsed = 0;
    EXPECT_EQ(std::sscanf(text, "%u", &parsed), 1);
    EXPECT_EQ(GetLastError(), kPoison);

    WCHAR wide[16] = {};
    EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, wide, 16), needed);
    EXPECT_EQ(wide[0], static_cast<WCHAR>(c.expected[0]));
  }
}

TEST(LocaleTest, CodePageAsNumber) {
  DWORD value = 0;
  SetLastError(kPoison);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&value), sizeof value / sizeof(WCHAR)),
            2);
  EXPECT_EQ(value, 1252u);
}

TEST(LocaleTest, ShortBuffer) {
  char text[2];
  SetLastError(kPoison);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(LocaleTest, UnknownInformationTypeIsInvalidFlags) {
  char text[16];
  SetLastError(kPoison);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x0FFF, text, sizeof text), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(LanguageTest, EnglishByDefault) {
#ifndef _WIN32
  // The run may set a language; the default is what an unset variable gives.
  if (std::getenv("GFW_UI_LANGUAGE") != nullptr)
    GTEST_SKIP() << "GFW_UI_LANGUAGE is set for this run";
#endif
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_ENGLISH);
  EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultLangID()), LANG_ENGLISH);
}

#ifndef _WIN32
// The variable moves the language of the non-Windows layer; the check runs in
// a child process because it changes the environment.
void ExitWithLanguageFor(const char* value) {
  setenv("GFW_UI_LANGUAGE", value, 1);
  std::exit(GetUserDefaultUILanguage() == GetUserDefaultLangID() ? (GetUserDefaultUILanguage() & 0xFF) : 255);
}

TEST(LanguageDeathTest, EnvironmentSetsTheLanguage) {
  EXPECT_EXIT(ExitWithLanguageFor("0x040C"), testing::ExitedWithCode(0x0C), "") << "hex French";
  EXPECT_EXIT(ExitWithLanguageFor("1031"), testing::ExitedWithCode(0x07), "") << "decimal German";
  EXPECT_EXIT(ExitWithLanguageFor("0x"), testing::ExitedWithCode(0x09), "") << "malformed: English";
  EXPECT_EXIT(ExitWithLanguageFor("70000"), testing::ExitedWithCode(0x09), "") << "too large: English";
  EXPECT_EXIT(ExitWithLanguageFor("12abc"), testing::ExitedWithCode(0x09), "") << "trailing junk: English";
}
#endif

}  // namespace
