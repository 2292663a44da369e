#pragma once
// Encodings of the operating system (Windows code pages) and the factory that
// makes them. The factory creates one encoding per code page on first use and
// keeps it until the encodings are stopped; the framework's platform encoding
// is the factory's system encoding (the ANSI code page of the system locale).
#include <cstdint>

#include "text/GEncoding.h"
#include "text/GCustomEncoding.h"

class GPlatformEncoding : public GCustomEncoding {
 public:
  // Slot 15: replaces UTF-16 text by its folded form: precomposition, or with
  // `compatibility` the folding of the compatibility zone. False (text
  // unchanged) when the system refuses.
  virtual bool Fold(GBuffer& text, bool compatibility) = 0;

 protected:
  GPlatformEncoding() = default;
};

class GPlatformEncodingFactory {
 public:
  virtual ~GPlatformEncodingFactory() = default;
  // The encoding of the system locale's ANSI code page, looked up once.
  virtual GPlatformEncoding* GetSystemEncoding() = 0;
  // Code page 932 (Shift-JIS).
  virtual GPlatformEncoding* GetJapaneseEncoding() = 0;
  // The encoding of any code page; one shared instance per code page.
  virtual GPlatformEncoding* GetEncodingForCodePage(uint32_t codePage) = 0;
};

// The process-wide factory (created on first use, deleted by GStopEncodings).
GPlatformEncodingFactory* GetPlatformEncodingFactory();
