// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// FoldStringW through ICU's normalisation. The mapping each flag stands for is
// described in decl_nls.h; the folds run in the order compatibility zone,
// digits, then composition or decomposition of the whole text.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <cstring>
#include <string>

#include "platform/PWin32Api.h"

namespace {

std::u16string Normalize(const UNormalizer2* normalizer, const std::u16string& text) {
  if (text.empty())
    return text;
  std::u16string out(text.size() * 4 + 16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = unorm2_normalize(normalizer, text.data(), static_cast<int32_t>(text.size()), &out[0],
                                    static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = unorm2_normalize(normalizer, text.data(), static_cast<int32_t>(text.size()), &out[0], length, &status);
  }
  if (U_FAILURE(status))
    return text;
  out.resize(static_cast<size_t>(length));
  return out;
}

const UNormalizer2* Instance(const UNormalizer2* (*get)(UErrorCode*)) {
  UErrorCode status = U_ZERO_ERROR;
  return get(&status);
}

// The compatibility zone: CJK compatibility ideographs, presentation forms,
// half- and fullwidth forms.
bool InCompatibilityZone(char16_t unit) { return unit >= 0xF900 && unit <= 0xFFEF; }

std::u16string FoldCompatibilityZone(const std::u16string& text) {
  const UNormalizer2* nfkc = Instance(unorm2_getNFKCInstance);
  std::u16string out;
  for (char16_t unit : text) {
    if (InCompatibilityZone(unit))
      out += Normalize(nfkc, std::u16string(1, unit));
    else
      out.push_back(unit);
  }
  return out;
}

int DigitValue(UChar32 c) {
  const int type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
  if (type != U_NT_DECIMAL && type != U_NT_DIGIT)
    return -1;
  const double value = u_getNumericValue(c);
  if (value < 0 || value > 9 || value != static_cast<int>(value))
    return -1;
  return static_cast<int>(value);
}

std::u16string FoldDigits(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    UChar32 c = text[i];
    size_t units = 1;
    if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
      units = 2;
    }
    const int digit = c < 0x80 ? -1 : DigitValue(c);
    if (digit >= 0)
      out.push_back(static_cast<char16_t>(u'0' + digit));
    else
      out.append(text, i, units);
    i += units - 1;
  }
  return out;
}

}  // namespace

int WINAPI FoldStringW(DWORD dwMapFlags, LPCWCH lpSrcStr, int cchSrc, LPWSTR lpDestStr, int cchDest) {
  if (lpSrcStr == nullptr || cchSrc == 0 || cchSrc < -1 || cchDest < 0 || (cchDest != 0 && lpDestStr == nullptr) ||
      lpSrcStr == lpDestStr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD supported = MAP_FOLDCZONE | MAP_PRECOMPOSED | MAP_COMPOSITE | MAP_FOLDDIGITS;
  if (dwMapFlags == 0 || (dwMapFlags & ~supported) != 0 ||
      (dwMapFlags & (MAP_PRECOMPOSED | MAP_COMPOSITE)) == (MAP_PRECOMPOSED | MAP_COMPOSITE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t length = 0;
  if (cchSrc == -1) {
    while (lpSrcStr[length] != 0)
      ++length;
    ++length;
  } else {
    length = static_cast<size_t>(cchSrc);
  }
  std::u16string text(lpSrcStr, lpSrcStr + length);
  if (dwMapFlags & MAP_FOLDCZONE)
    text = FoldCompatibilityZone(text);
  if (dwMapFlags & MAP_FOLDDIGITS)
    text = FoldDigits(text);
  if (dwMapFlags & MAP_PRECOMPOSED)
    text = Normalize(Instance(unorm2_getNFCInstance), text);
  if (dwMapFlags & MAP_COMPOSITE)
    text = Normalize(Instance(unorm2_getNFDInstance), text);

  const int needed = static_cast<int>(text.size());
  if (cchDest == 0)
    return needed;
  if (needed > cchDest) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpDestStr, text.data(), text.size() * sizeof(WCHAR));
  return needed;
}
