#pragma once
// Windows code pages as framework encodings: conversions through
// MultiByteToWideChar / WideCharToMultiByte and folding through FoldStringW.
// The factory reads the system locale's ANSI code page and caches one
// encoding per code page.
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/core/GRefCount.h"
#include "text/GPlatformEncoding.h"

class PWinPlatformEncoding : public GPlatformEncoding {
 public:
  explicit PWinPlatformEncoding(uint32_t codePage);

  // Strict conversion first; when the bytes are not valid in the code page
  // they are converted leniently and the status is 4.
  uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) override;
  const char* GetName() const override;  // "WinPlatformEncoding_CodePage" + code page
  // Characters without a code become the replacement character (2); a
  // failing system conversion gives 4 and an empty result.
  uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) override;
  bool Fold(GBuffer& text, bool compatibility) override;

  uint32_t CodePage() const { return codePage_; }

 private:
  uint32_t codePage_;
  char name_[48];
};

class PWinPlatformEncodingFactory : public GPlatformEncodingFactory {
 public:
  GPlatformEncoding* GetSystemEncoding() override;
  GPlatformEncoding* GetJapaneseEncoding() override;
  GPlatformEncoding* GetEncodingForCodePage(uint32_t codePage) override;

  // The system locale's default ANSI code page (GetLocaleInfoA with
  // LOCALE_IDEFAULTANSICODEPAGE read with "%u"; the process's ANSI code page
  // when the locale does not answer).
  static uint32_t SystemCodePage();

 private:
  std::mutex mutex_;
  std::vector<GRef<PWinPlatformEncoding>> encodings_;
  PWinPlatformEncoding* system_ = nullptr;
};
