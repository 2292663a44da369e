#pragma once
// What MultiByteToWideChar and WideCharToMultiByte accept per code page, as
// Windows documents it. Any other flag fails with ERROR_INVALID_FLAGS:
// - UTF-8 (65001) and GB18030 (54936) take only the invalid-characters flag
//   (MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS);
// - UTF-7 (65000), Symbol (42), the ISO-2022 pages (50220, 50221, 50222,
//   50225, 50227, 50229) and the ISCII pages (57002 to 57011) take no flag;
// - every other page takes every flag but WC_ERR_INVALID_CHARS.
// UTF-7 and UTF-8 also refuse a default character (ERROR_INVALID_PARAMETER).
// Callers mask what they would like with these; the Linux layer refuses with
// them. A code page is a real number here, not CP_ACP or CP_OEMCP.
#include "platform/PWin32Api.h"

inline bool PWinCodePageTakesNoFlags(UINT codePage) {
  switch (codePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 65000:
      return true;
    default:
      return codePage >= 57002 && codePage <= 57011;
  }
}

inline bool PWinCodePageIsUnicodeLike(UINT codePage) { return codePage == 65001 || codePage == 54936; }

inline DWORD PWinMultiByteFlagsAllowed(UINT codePage) {
  if (PWinCodePageTakesNoFlags(codePage))
    return 0;
  if (PWinCodePageIsUnicodeLike(codePage))
    return MB_ERR_INVALID_CHARS;
  return MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
}

inline DWORD PWinWideCharFlagsAllowed(UINT codePage) {
  if (PWinCodePageTakesNoFlags(codePage))
    return 0;
  if (PWinCodePageIsUnicodeLike(codePage))
    return WC_ERR_INVALID_CHARS;
  return WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
}

inline bool PWinCodePageTakesDefaultCharacter(UINT codePage) { return codePage != 65001 && codePage != 65000; }
