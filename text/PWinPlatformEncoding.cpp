#include "text/PWinPlatformEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/PWin32Api.h"
#include "platform/PWinCodePageRules.h"

namespace {

// UTF-16 of a buffer as WCHARs. A view may sit at an odd address; such units
// are copied into an aligned buffer first.
class AlignedUnits {
 public:
  explicit AlignedUnits(const GBuffer& text) : count_(text.Length() / 2) {
    const uint8_t* data = text.Data();
    if (reinterpret_cast<uintptr_t>(data) % alignof(WCHAR) == 0) {
      units_ = reinterpret_cast<const WCHAR*>(data);
    } else {
      copy_ = GBuffer(data, 2 * count_);
      units_ = reinterpret_cast<const WCHAR*>(copy_.WritableData());
    }
  }
  const WCHAR* Units() const { return units_; }
  int Count() const { return count_; }

 private:
  int count_;
  const WCHAR* units_ = nullptr;
  GBuffer copy_;
};

LPWSTR WritableUnits(GBuffer& buffer) { return reinterpret_cast<LPWSTR>(buffer.WritableData()); }

}  // namespace

PWinPlatformEncoding::PWinPlatformEncoding(uint32_t codePage) : codePage_(codePage) {
  std::snprintf(name_, sizeof name_, "WinPlatformEncoding_CodePage%u", static_cast<unsigned>(codePage));
}

const char* PWinPlatformEncoding::GetName() const { return name_; }

uint32_t PWinPlatformEncoding::ToUnicode(const GBuffer& bytes, GEncoding* /*unicode*/, GBuffer& out) {
  const int count = bytes.Length();
  if (count == 0) {
    out.Clear();
    return kConversionExact;
  }
  LPCCH source = reinterpret_cast<LPCCH>(bytes.Data());
  uint32_t status = kConversionExact;
  // Precomposed and strict where the page allows it: UTF-8 takes only the
  // strict flag, some pages no flag at all (and then cannot report invalid
  // bytes).
  const DWORD allowed = PWinMultiByteFlagsAllowed(codePage_);
  DWORD flags = (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS) & allowed;
  int needed = MultiByteToWideChar(codePage_, flags, source, count, nullptr, 0);
  if (needed <= 0) {
    // Not valid in the code page: take what the lenient conversion gives.
    status = kConversionInvalid;
    flags = MB_PRECOMPOSED & allowed;
    needed = MultiByteToWideChar(codePage_, flags, source, count, nullptr, 0);
    if (needed <= 0) {
      out.Clear();
      return kConversionInvalid;
    }
  }
  GBuffer result;
  result.SetLength(2 * needed);
  const int written = MultiByteToWideChar(codePage_, flags, source, count, WritableUnits(result), needed);
  if (written <= 0) {
    out.Clear();
    return kConversionInvalid;
  }
  result.SetLength(2 * written);
  out = std::move(result);
  return status;
}

uint32_t PWinPlatformEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) {
  const uint32_t dangling = utf16.Length() % 2 != 0 ? static_cast<uint32_t>(kConversionInvalid) : 0;
  AlignedUnits units(utf16);
  if (units.Count() == 0) {
    out.Clear();
    return dangling != 0 ? dangling : static_cast<uint32_t>(kConversionExact);
  }
  const char defaultCharacter[2] = {static_cast<char>(kReplacementCharacter), 0};
  const bool withDefault = PWinCodePageTakesDefaultCharacter(codePage_);
  BOOL usedDefault = FALSE;
  const int needed = WideCharToMultiByte(codePage_, 0, units.Units(), units.Count(), nullptr, 0,
                                         withDefault ? defaultCharacter : nullptr, withDefault ? &usedDefault : nullptr);
  if (needed <= 0) {
    out.Clear();
    return kConversionInvalid;
  }
  GBuffer result;
  result.SetLength(needed);
  usedDefault = FALSE;
  const int written = WideCharToMultiByte(codePage_, 0, units.Units(), units.Count(),
                                          reinterpret_cast<LPSTR>(result.WritableData()), needed,
                                          withDefault ? defaultCharacter : nullptr, withDefault ? &usedDefault : nullptr);
  if (written <= 0) {
    out.Clear();
    return kConversionInvalid;
  }
  result.SetLength(written);
  out = std::move(result);
  uint32_t status = dangling;
  if (usedDefault)
    status |= kConversionLossy;
  return status != 0 ? status : static_cast<uint32_t>(kConversionExact);
}

bool PWinPlatformEncoding::Fold(GBuffer& text, bool compatibility) {
  AlignedUnits units(text);
  if (units.Count() == 0)
    return true;
  const DWORD flags = compatibility ? MAP_FOLDCZONE : MAP_PRECOMPOSED;
  const int needed = FoldStringW(flags, units.Units(), units.Count(), nullptr, 0);
  if (needed <= 0)
    return false;
  GBuffer result;
  result.SetLength(2 * needed);
  const int written = FoldStringW(flags, units.Units(), units.Count(), WritableUnits(result), needed);
  if (written <= 0)
    return false;
  result.SetLength(2 * written);
  text = std::move(result);
  return true;
}

uint32_t PWinPlatformEncodingFactory::SystemCodePage() {
  char answer[16] = {};
  unsigned codePage = 0;
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, answer, static_cast<int>(sizeof answer)) > 0 &&
      std::sscanf(answer, "%u", &codePage) == 1 && codePage != 0)
    return codePage;
  // Locales without an ANSI code page answer 0.
  return GetACP();
}

GPlatformEncoding* PWinPlatformEncodingFactory::GetEncodingForCodePage(uint32_t codePage) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const GRef<PWinPlatformEncoding>& encoding : encodings_) {
    if (encoding->CodePage() == codePage)
      return encoding.get();
  }
  encodings_.emplace_back(new PWinPlatformEncoding(codePage));
  return encodings_.back().get();
}

GPlatformEncoding* PWinPlatformEncodingFactory::GetSystemEncoding() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (system_ != nullptr)
      return system_;
  }
  GPlatformEncoding* encoding = GetEncodingForCodePage(SystemCodePage());
  std::lock_guard<std::mutex> lock(mutex_);
  if (system_ == nullptr)
    system_ = static_cast<PWinPlatformEncoding*>(encoding);
  return system_;
}

GPlatformEncoding* PWinPlatformEncodingFactory::GetJapaneseEncoding() { return GetEncodingForCodePage(932); }
