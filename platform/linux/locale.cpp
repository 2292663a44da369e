// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Locale answers of a US English Windows. The user's language can be moved by
// the environment variable GFW_UI_LANGUAGE (a LANGID, decimal or 0x-hex), the
// way tests and the demo pick a user-interface language.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PWin32Api.h"

namespace {

constexpr LANGID kEnglishUS = 0x0409;

LANGID LanguageFromEnvironment() {
  const char* text = std::getenv("GFW_UI_LANGUAGE");
  if (text == nullptr || *text == '\0')
    return kEnglishUS;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0' || *text == '-' || *text == '+')
    return kEnglishUS;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, base);
  if (*end != '\0' || value == 0 || value > 0xFFFF)
    return kEnglishUS;
  return static_cast<LANGID>(value);
}

struct LocaleTexts {
  const char* language;      // LOCALE_ILANGUAGE
  const char* englishName;   // LOCALE_SENGLISHLANGUAGENAME
  const char* countryName;   // LOCALE_SENGLISHCOUNTRYNAME
  const char* iso639;        // LOCALE_SISO639LANGNAME
  const char* iso3166;       // LOCALE_SISO3166CTRYNAME
  const char* name;          // LOCALE_SNAME
};

constexpr LocaleTexts kEnglishUSTexts{"0409", "English", "United States", "en", "US", "en-US"};
constexpr LocaleTexts kInvariantTexts{"007f", "Invariant Language", "Invariant Country", "iv", "IV", ""};

const LocaleTexts* TextsForLocale(LCID locale) {
  switch (locale) {
    case 0x0409:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
    case LOCALE_NEUTRAL:
      return &kEnglishUSTexts;
    case LOCALE_INVARIANT:
      return &kInvariantTexts;
    default:
      return nullptr;
  }
}

// The answer for one query: its text, and whether LOCALE_RETURN_NUMBER may
// read it as a number (with the base it is written in).
struct LocaleAnswer {
  std::string text;
  int numberBase = 0;  // 0: not a number
};

bool Answer(const LocaleTexts& texts, LCTYPE type, LocaleAnswer& answer) {
  switch (type) {
    case LOCALE_ILANGUAGE:
      answer = {texts.language, 16};
      return true;
    case LOCALE_SENGLISHLANGUAGENAME:
      answer = {texts.englishName, 0};
      return true;
    case LOCALE_SENGLISHCOUNTRYNAME:
      answer = {texts.countryName, 0};
      return true;
    case LOCALE_IDEFAULTCODEPAGE:
      answer = {"437", 10};
      return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
      answer = {"1252", 10};
      return true;
    case LOCALE_IDEFAULTMACCODEPAGE:
      answer = {"10000", 10};
      return true;
    case LOCALE_SDECIMAL:
      answer = {".", 0};
      return true;
    case LOCALE_STHOUSAND:
      answer = {",", 0};
      return true;
    case LOCALE_SISO639LANGNAME:
      answer = {texts.iso639, 0};
      return true;
    case LOCALE_SISO3166CTRYNAME:
      answer = {texts.iso3166, 0};
      return true;
    case LOCALE_SNAME:
      answer = {texts.name, 0};
      return true;
    default:
      return false;
  }
}

// Shared by both entry points; Char is CHAR or WCHAR. Every answer is ASCII.
template <typename Char>
int LocaleInfo(LCID locale, LCTYPE type, Char* data, int cchData) {
  if (cchData < 0 || (data == nullptr && cchData != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleTexts* texts = TextsForLocale(locale);
  if (texts == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  LocaleAnswer answer;
  if (!Answer(*texts, type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER), answer) ||
      (asNumber && answer.numberBase == 0)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (asNumber) {
    DWORD value = static_cast<DWORD>(std::strtoul(answer.text.c_str(), nullptr, answer.numberBase));
    const int needed = static_cast<int>(sizeof(DWORD) / sizeof(Char));
    if (cchData == 0)
      return needed;
    if (cchData < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(data, &value, sizeof value);
    return needed;
  }
  const int needed = static_cast<int>(answer.text.size()) + 1;
  if (cchData == 0)
    return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < needed; ++i)
    data[i] = static_cast<Char>(static_cast<unsigned char>(answer.text.c_str()[i]));
  return needed;
}

}  // namespace

UINT WINAPI GetACP() { return 1252; }

UINT WINAPI GetOEMCP() { return 437; }

LANGID WINAPI GetUserDefaultUILanguage() { return LanguageFromEnvironment(); }
LANGID WINAPI GetSystemDefaultUILanguage() { return LanguageFromEnvironment(); }
LANGID WINAPI GetUserDefaultLangID() { return LanguageFromEnvironment(); }
LANGID WINAPI GetSystemDefaultLangID() { return LanguageFromEnvironment(); }
LCID WINAPI GetUserDefaultLCID() { return MAKELCID(LanguageFromEnvironment(), SORT_DEFAULT); }
LCID WINAPI GetSystemDefaultLCID() { return MAKELCID(LanguageFromEnvironment(), SORT_DEFAULT); }

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  return LocaleInfo(Locale, LCType, lpLCData, cchData);
}

int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  return LocaleInfo(Locale, LCType, lpLCData, cchData);
}
