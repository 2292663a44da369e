// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Code-page conversion. The byte tables of 437, 850, 932 and 1252 are read
// once from the system's iconv and mended where Windows' tables differ:
//  - 1252: the five bytes 81, 8D, 8F, 90 and 9D that the code page leaves
//    undefined map to the C1 controls U+0081 ... U+009D and back, as on
//    Windows (iconv rejects them).
//  - 932: single bytes 80, A0, FD, FE and FF map to U+0080, U+F8F0, U+F8F1,
//    U+F8F2, U+F8F3 and back (iconv rejects them); an unmapped double-byte
//    code becomes U+30FB, the code page's Unicode default character.
//  - 437 and 850: MB_USEGLYPHCHARS gives the glyphs of the control bytes.
// UTF-8 is converted here directly: ill-formed input becomes one U+FFFD per
// maximal ill-formed subsequence, lone surrogates are written as U+FFFD.
// Best fit (WideCharToMultiByte without WC_NO_BEST_FIT_CHARS) uses the
// one-way mappings iconv knows (U+00A5 -> 5C in 932) and otherwise the single
// base character of the compatibility decomposition; Windows' own best-fit
// tables are larger.
#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"
#include "platform/PWinCodePageRules.h"

namespace {

constexpr uint16_t kUnmapped = 0xFFFF;

struct CodePageTables {
  CodePageTables(UINT number_, const char* iconvName_, bool doubleByte_, char16_t unicodeDefault_, BYTE defaultChar_,
                 bool hasGlyphs_)
      : number(number_), iconvName(iconvName_), doubleByte(doubleByte_), unicodeDefault(unicodeDefault_),
        defaultChar(defaultChar_), hasGlyphs(hasGlyphs_) {}

  UINT number;
  const char* iconvName;
  bool doubleByte;
  char16_t unicodeDefault;  // what an undefined byte sequence becomes
  BYTE defaultChar;         // what an unmappable character becomes
  bool hasGlyphs;           // MB_USEGLYPHCHARS changes the control bytes

  // Filled on first use.
  std::once_flag built;
  char16_t single[256] = {};
  bool singleDefined[256] = {};
  bool lead[256] = {};
  std::vector<char16_t> pairs;       // (lead << 8 | trail) -> UTF-16, 0 when undefined
  std::vector<uint16_t> exact;       // UTF-16 -> bytes that convert back to it, kUnmapped when none
  std::vector<uint16_t> oneWay;      // UTF-16 -> bytes iconv writes although they read back as another character
};

CodePageTables kCp437(437, "CP437", false, 0x003F, 0x3F, true);
CodePageTables kCp850(850, "CP850", false, 0x003F, 0x3F, true);
CodePageTables kCp932(932, "CP932", true, 0x30FB, 0x3F, false);
CodePageTables kCp1252(1252, "CP1252", false, 0x003F, 0x3F, false);

// The glyphs MB_USEGLYPHCHARS shows for bytes 01-1F of the OEM code pages;
// 7F is U+2302.
constexpr char16_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Converts one short sequence with iconv; false when iconv rejects it.
bool IconvOne(iconv_t cd, const char* in, size_t inLength, char* out, size_t outRoom, size_t& written) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  size_t inLeft = inLength;
  size_t outLeft = outRoom;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return false;
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return false;
  written = outRoom - outLeft;
  return true;
}

// One UTF-16 unit from iconv's UTF-16LE output; false unless exactly one.
bool OneUnit(const char* bytes, size_t length, char16_t& unit) {
  if (length != 2)
    return false;
  unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
  return true;
}

void BuildTables(CodePageTables& page) {
  iconv_t toUnicode = iconv_open("UTF-16LE", page.iconvName);
  iconv_t fromUnicode = iconv_open(page.iconvName, "UTF-16LE");
  if (toUnicode == reinterpret_cast<iconv_t>(-1) || fromUnicode == reinterpret_cast<iconv_t>(-1))
    std::abort();  // the system's iconv lacks a code page the layer promises

  char out[16];
  size_t written = 0;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    char16_t unit = 0;
    page.singleDefined[b] = IconvOne(toUnicode, &byte, 1, out, sizeof out, written) && OneUnit(out, written, unit);
    page.single[b] = page.singleDefined[b] ? unit : 0;
    page.lead[b] = false;
  }
  if (page.number == 1252) {
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
      page.single[b] = static_cast<char16_t>(b);
      page.singleDefined[b] = true;
    }
  }
  if (page.doubleByte) {
    for (int b = 0; b < 256; ++b)
      page.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const std::pair<int, char16_t> extras[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2},
                                               {0xFF, 0xF8F3}};
    for (const auto& extra : extras) {
      page.single[extra.first] = extra.second;
      page.singleDefined[extra.first] = true;
    }
    page.pairs.assign(65536, 0);
    for (int lead = 0; lead < 256; ++lead) {
      if (!page.lead[lead])
        continue;
      page.singleDefined[lead] = false;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t unit = 0;
        if (IconvOne(toUnicode, pair, 2, out, sizeof out, written) && OneUnit(out, written, unit))
          page.pairs[(lead << 8) | trail] = unit;
      }
    }
  }

  // Exact mappings: what iconv writes when it reads back as the same
  // character; lowest code first where iconv has no answer.
  page.exact.assign(65536, kUnmapped);
  page.oneWay.assign(65536, kUnmapped);
  for (int b = 0; b < 256; ++b) {
    if (page.singleDefined[b] && page.exact[page.single[b]] == kUnmapped)
      page.exact[page.single[b]] = static_cast<uint16_t>(b);
  }
  for (size_t code = 0; code < page.pairs.size(); ++code) {
    if (page.pairs[code] != 0 && page.exact[page.pairs[code]] == kUnmapped)
      page.exact[page.pairs[code]] = static_cast<uint16_t>(code);
  }
  for (unsigned u = 1; u < 65536; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF)
      continue;
    const char unit[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    if (!IconvOne(fromUnicode, unit, 2, out, sizeof out, written) || written == 0 || written > 2)
      continue;
    const uint16_t code = written == 1 ? static_cast<unsigned char>(out[0])
                                       : static_cast<uint16_t>((static_cast<unsigned char>(out[0]) << 8) |
                                                               static_cast<unsigned char>(out[1]));
    const bool readsBack = written == 1 ? (page.singleDefined[code] && page.single[code] == u)
                                        : (page.doubleByte && page.pairs[code] == u);
    if (readsBack)
      page.exact[u] = code;
    else if (page.exact[u] == kUnmapped)
      page.oneWay[u] = code;
  }
  iconv_close(toUnicode);
  iconv_close(fromUnicode);
}

CodePageTables* FindCodePage(UINT number) {
  CodePageTables* page = nullptr;
  switch (number) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
      page = &kCp1252;
      break;
    case CP_OEMCP:
    case 437:
      page = &kCp437;
      break;
    case 850:
      page = &kCp850;
      break;
    case 932:
      page = &kCp932;
      break;
    default:
      return nullptr;
  }
  std::call_once(page->built, BuildTables, *page);
  return page;
}

bool IsUtf8(UINT number) { return number == CP_UTF8; }

bool KnownCodePage(UINT number) { return IsUtf8(number) || FindCodePage(number) != nullptr; }

const UNormalizer2* Nfd() {
  UErrorCode status = U_ZERO_ERROR;
  return unorm2_getNFDInstance(&status);
}

const UNormalizer2* Nfkd() {
  UErrorCode status = U_ZERO_ERROR;
  return unorm2_getNFKDInstance(&status);
}

const UNormalizer2* Nfc() {
  UErrorCode status = U_ZERO_ERROR;
  return unorm2_getNFCInstance(&status);
}

// ---- bytes to UTF-16 --------------------------------------------------------

enum class Result { kOk, kInvalid };

Result DecodeUtf8(const unsigned char* in, size_t length, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < length) {
    const unsigned char b = in[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int needed = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      c = b & 0x0F;
      if (b == 0xE0)
        low = 0xA0;
      if (b == 0xED)
        high = 0x9F;  // no surrogate code points
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      c = b & 0x07;
      if (b == 0xF0)
        low = 0x90;
      if (b == 0xF4)
        high = 0x8F;
    }
    size_t j = i + 1;
    int got = 0;
    while (needed > 0 && got < needed && j < length) {
      const unsigned char next = in[j];
      const unsigned char lo = got == 0 ? low : 0x80;
      const unsigned char hi = got == 0 ? high : 0xBF;
      if (next < lo || next > hi)
        break;
      c = (c << 6) | (next & 0x3F);
      ++got;
      ++j;
    }
    if (needed == 0 || got < needed) {
      if (strict)
        return Result::kInvalid;
      out.push_back(0xFFFD);
      i = needed == 0 ? i + 1 : j;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i = j;
  }
  return Result::kOk;
}

Result DecodeTable(const CodePageTables& page, const unsigned char* in, size_t length, DWORD flags, std::u16string& out) {
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  const bool glyphs = page.hasGlyphs && (flags & MB_USEGLYPHCHARS) != 0;
  size_t i = 0;
  while (i < length) {
    const unsigned char b = in[i];
    if (page.lead[b]) {
      // A lead byte and any following byte but the terminator form one code.
      if (i + 1 < length && in[i + 1] != 0) {
        const char16_t unit = page.pairs[(b << 8) | in[i + 1]];
        if (unit == 0 && strict)
          return Result::kInvalid;
        out.push_back(unit != 0 ? unit : page.unicodeDefault);
        i += 2;
      } else {
        if (strict)
          return Result::kInvalid;
        out.push_back(page.unicodeDefault);
        ++i;
      }
      continue;
    }
    if (!page.singleDefined[b]) {
      if (strict)
        return Result::kInvalid;
      out.push_back(page.unicodeDefault);
    } else if (glyphs && b >= 0x01 && b <= 0x1F) {
      out.push_back(kControlGlyphs[b]);
    } else if (glyphs && b == 0x7F) {
      out.push_back(0x2302);
    } else {
      out.push_back(page.single[b]);
    }
    ++i;
  }
  return Result::kOk;
}

// MB_COMPOSITE: every precomposed character in its canonical decomposition.
std::u16string Decompose(const std::u16string& text) {
  std::u16string out;
  UChar buffer[32];
  for (char16_t unit : text) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unorm2_getDecomposition(Nfd(), unit, buffer, 32, &status);
    if (U_SUCCESS(status) && length > 0)
      out.append(buffer, buffer + length);
    else
      out.push_back(unit);
  }
  return out;
}

// Copies a finished conversion to the caller's buffer with the Win32 rules
// for size queries and short buffers.
template <typename Char, typename Text>
int Deliver(const Text& text, Char* buffer, int room) {
  const int needed = static_cast<int>(text.size());
  if (room == 0)
    return needed;
  if (needed > room) {
    std::memcpy(buffer, text.data(), static_cast<size_t>(room) * sizeof(Char));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.data(), static_cast<size_t>(needed) * sizeof(Char));
  return needed;
}

// ---- UTF-16 to bytes --------------------------------------------------------

Result EncodeUtf8(const char16_t* in, size_t length, bool strict, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict)
        return Result::kInvalid;
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return Result::kOk;
}

void PutCode(uint16_t code, std::string& out) {
  if (code > 0xFF)
    out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

// The bytes best fit writes for a character without an exact mapping, or
// kUnmapped.
uint16_t BestFit(const CodePageTables& page, char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF)
    return kUnmapped;
  if (page.oneWay[unit] != kUnmapped)
    return page.oneWay[unit];
  UChar buffer[32];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unorm2_getDecomposition(Nfkd(), unit, buffer, 32, &status);
  if (U_FAILURE(status) || length <= 0)
    return kUnmapped;
  // Keep the decomposition when it is one base character and combining marks.
  char16_t base = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (u_getCombiningClass(buffer[i]) != 0 || u_charType(buffer[i]) == U_NON_SPACING_MARK)
      continue;
    if (base != 0)
      return kUnmapped;
    base = buffer[i];
  }
  return base != 0 ? page.exact[base] : kUnmapped;
}

bool IsNonSpacing(char16_t unit) { return u_charType(unit) == U_NON_SPACING_MARK; }

void EncodeTable(const CodePageTables& page, const char16_t* in, size_t length, DWORD flags, BYTE defaultChar,
                 std::string& out, bool& usedDefault) {
  const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
  const bool compositeCheck = (flags & WC_COMPOSITECHECK) != 0;
  auto mapped = [&](char16_t unit) {
    uint16_t code = page.exact[unit];
    if (code == kUnmapped && bestFit)
      code = BestFit(page, unit);
    return code;
  };
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = in[i];
    if (compositeCheck && i + 1 < length && IsNonSpacing(in[i + 1])) {
      const UChar32 composed = unorm2_composePair(Nfc(), unit, in[i + 1]);
      if (composed > 0 && composed < 0x10000 && page.exact[composed] != kUnmapped) {
        PutCode(page.exact[composed], out);
        ++i;
        continue;
      }
      if (flags & WC_DISCARDNS) {
        const uint16_t code = mapped(unit);
        if (code != kUnmapped) {
          PutCode(code, out);
        } else {
          out.push_back(static_cast<char>(defaultChar));
          usedDefault = true;
        }
        ++i;
        continue;
      }
      if (flags & WC_DEFAULTCHAR) {
        out.push_back(static_cast<char>(defaultChar));
        usedDefault = true;
        ++i;
        continue;
      }
    }
    const uint16_t code = mapped(unit);
    if (code != kUnmapped) {
      PutCode(code, out);
    } else {
      out.push_back(static_cast<char>(defaultChar));
      usedDefault = true;
    }
  }
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  // Any negative source length means "up to and including the terminator",
  // as Windows reads it; a negative destination size is refused.
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0 ||
      (cchWideChar != 0 && lpWideCharStr == nullptr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The flags are checked before the page: Windows has every page whose
  // flags are restricted, this layer only some of them.
  if ((dwFlags & ~PWinMultiByteFlagsAllowed(CodePage)) != 0 ||
      (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!KnownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  std::u16string text;
  const Result result = IsUtf8(CodePage)
                            ? DecodeUtf8(bytes, length, (dwFlags & MB_ERR_INVALID_CHARS) != 0, text)
                            : DecodeTable(*FindCodePage(CodePage), bytes, length, dwFlags, text);
  if (result == Result::kInvalid) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (dwFlags & MB_COMPOSITE)
    text = Decompose(text);
  return Deliver(text, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0 ||
      (cbMultiByte != 0 && lpMultiByteStr == nullptr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((dwFlags & ~PWinWideCharFlagsAllowed(CodePage)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!PWinCodePageTakesDefaultCharacter(CodePage) && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!KnownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (cchWideChar < 0) {
    while (lpWideCharStr[length] != 0)
      ++length;
    ++length;
  } else {
    length = static_cast<size_t>(cchWideChar);
  }
  std::string bytes;
  if (IsUtf8(CodePage)) {
    if (EncodeUtf8(lpWideCharStr, length, (dwFlags & WC_ERR_INVALID_CHARS) != 0, bytes) == Result::kInvalid) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    return Deliver(bytes, lpMultiByteStr, cbMultiByte);
  }
  const CodePageTables& page = *FindCodePage(CodePage);
  const BYTE defaultChar = lpDefaultChar != nullptr ? static_cast<BYTE>(*lpDefaultChar) : page.defaultChar;
  bool usedDefault = false;
  EncodeTable(page, lpWideCharStr, length, dwFlags, defaultChar, bytes, usedDefault);
  if (lpUsedDefaultChar != nullptr)
    *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(bytes, lpMultiByteStr, cbMultiByte);
}

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_THREAD_ACP)
    return FALSE;  // names of code pages, not code pages
  return KnownCodePage(CodePage) ? TRUE : FALSE;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  if (lpCPInfo == nullptr || !KnownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(lpCPInfo, 0, sizeof *lpCPInfo);
  lpCPInfo->DefaultChar[0] = 0x3F;
  if (IsUtf8(CodePage)) {
    lpCPInfo->MaxCharSize = 4;
    return TRUE;
  }
  const CodePageTables& page = *FindCodePage(CodePage);
  lpCPInfo->MaxCharSize = page.doubleByte ? 2 : 1;
  lpCPInfo->DefaultChar[0] = page.defaultChar;
  int slot = 0;
  for (int b = 0; b < 256 && slot + 1 < MAX_LEADBYTES; ++b) {
    if (!page.lead[b] || (b > 0 && page.lead[b - 1]))
      continue;
    int end = b;
    while (end + 1 < 256 && page.lead[end + 1])
      ++end;
    lpCPInfo->LeadByte[slot++] = static_cast<BYTE>(b);
    lpCPInfo->LeadByte[slot++] = static_cast<BYTE>(end);
  }
  return TRUE;
}
