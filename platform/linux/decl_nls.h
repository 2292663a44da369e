#pragma once
// Code pages, locale information, string folding and languages, as on a US
// English Windows: the ANSI code page is 1252, the OEM code page 437.
//
// Code pages: CP_ACP, CP_OEMCP, CP_THREAD_ACP, 437, 850, 932, 1252 and CP_UTF8;
// any other code page fails with ERROR_INVALID_PARAMETER, as an uninstalled
// code page does on Windows. The byte tables come from the system's iconv and
// are mended where Windows' tables differ (see codepages.cpp). Known
// difference: WideCharToMultiByte's best-fit mapping (without
// WC_NO_BEST_FIT_CHARS) does not reproduce Windows' best-fit tables; a
// character without an exact mapping is written as the single base character of
// its compatibility decomposition when that exists (U+0100 -> 'A', U+FF21 ->
// 'A'), else as the default character.
//
// FoldStringW (through ICU): MAP_PRECOMPOSED is canonical composition (NFC),
// MAP_COMPOSITE canonical decomposition (NFD), MAP_FOLDDIGITS maps every
// character with a decimal digit value to '0'..'9', MAP_FOLDCZONE replaces the
// characters of the compatibility zone U+F900-U+FFEF (CJK compatibility
// ideographs, presentation forms, half- and fullwidth forms) by their
// compatibility equivalents (NFKC) and leaves every other character alone.
// MAP_EXPAND_LIGATURES is not supported (ERROR_INVALID_FLAGS).
//
// Languages: GetUserDefaultUILanguage, GetUserDefaultLangID,
// GetSystemDefaultLangID and their UI/LCID companions answer 0x0409 unless the
// environment variable GFW_UI_LANGUAGE holds a LANGID (decimal or 0x-hex).
// GetLocaleInfo answers for the US English locale only (LCIDs 0x0409,
// LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_NEUTRAL, LOCALE_INVARIANT),
// whatever that variable says.
// Included through platform/PWin32Api.h.
#include "platform/linux/decl_types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_SYMBOL 42u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_COMPOSITECHECK 0x00000200u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);

UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
BOOL WINAPI IsValidCodePage(UINT CodePage);

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2
typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;
BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);

// Languages and locales.
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0c
#define LANG_GERMAN 0x07
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SORT_DEFAULT 0x0

#define MAKELANGID(p, s) static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define PRIMARYLANGID(lgid) static_cast<WORD>(static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) static_cast<WORD>(static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid)))
#define LANGIDFROMLCID(lcid) static_cast<WORD>(lcid)

#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#define LOCALE_NEUTRAL MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT)
#define LOCALE_INVARIANT MAKELCID(MAKELANGID(LANG_INVARIANT, SUBLANG_NEUTRAL), SORT_DEFAULT)

LANGID WINAPI GetUserDefaultUILanguage();
LANGID WINAPI GetSystemDefaultUILanguage();
LANGID WINAPI GetUserDefaultLangID();
LANGID WINAPI GetSystemDefaultLangID();
LCID WINAPI GetUserDefaultLCID();
LCID WINAPI GetSystemDefaultLCID();

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
#define LOCALE_RETURN_NUMBER 0x20000000u
#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002u
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_IDEFAULTMACCODEPAGE 0x00001011u
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005cu

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

// String folding.
#define MAP_FOLDCZONE 0x00000010u
#define MAP_PRECOMPOSED 0x00000020u
#define MAP_COMPOSITE 0x00000040u
#define MAP_FOLDDIGITS 0x00000080u
#define MAP_EXPAND_LIGATURES 0x00002000u

int WINAPI FoldStringW(DWORD dwMapFlags, LPCWCH lpSrcStr, int cchSrc, LPWSTR lpDestStr, int cchDest);
