#pragma once
// The encodings every GString can rely on without tables or the operating
// system: ASCII (the default of texts made from C strings), UTF-8 (path
// names) and UTF-16 in machine order (pref files and every text that has
// needed its characters). Get the shared instances through the accessors of
// text/GEncoding.h; the classes are public for tests and for code that must
// tell the encodings apart.
#include <cstdint>

#include "text/GEncoding.h"

// One byte per character: bytes 1-0x7F are themselves, bytes 0x80-0xFF have
// no character and read as the replacement character (lossy); a zero byte is
// copied and also makes the result lossy.
class GASCIIEncoding : public GEncoding {
 public:
  uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) override;
  const char* GetName() const override;  // "ASCIIEncoding"
  // Units above 0x7F become the replacement character (one for a surrogate
  // pair) and report 2; a zero unit is copied and reports 2; a dangling odd
  // byte reports 4.
  uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) override;
};

// UTF-8. Decoding copies a zero byte (lossy) and stops with status 4 at the
// first byte that does not continue a well-formed sequence; the units decoded
// before it stay in the output. Overlong forms, encoded surrogates and code
// points above U+10FFFF count as malformed, so that no two byte sequences
// read as the same text. A leading EF BB BF is not skipped here (the text
// readers do that).
class GUTF8Encoding : public GEncoding {
 public:
  uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) override;
  const char* GetName() const override;  // "UTF-8Encoding"
  // A lone surrogate becomes the replacement character (2); a zero unit is
  // copied (2); a dangling odd byte reports 4.
  uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) override;
};

// UTF-16 in machine order (little-endian on every supported system). Its
// table conversions (slots 2-6) map each code unit below 0x100 through the
// framework's character tables; AfterAssign precomposes the text.
class GUnicodeEncoding : public GEncoding {
 public:
  uint32_t MapToLowerLatin1(const GBuffer& text, GBuffer& out) override;
  uint32_t MapToUpperLatin1(const GBuffer& text, GBuffer& out) override;
  uint32_t MapStripDiacritics(const GBuffer& text, GBuffer& out) override;
  uint32_t MapToFileNameSafe(const GBuffer& text, GBuffer& out) override;
  uint32_t MapToPrintableASCII(const GBuffer& text, GBuffer& out) override;
  // A copy of the bytes; a dangling odd byte is dropped and reports 4.
  uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) override;
  const char* GetName() const override;  // "UnicodeEncoding"
  void AfterAssign(GString& string) override;
  int32_t Length(const void* cstring) const override;
  // Slot 14: a copy (a dangling odd byte is dropped and reports 4).
  uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) override;
  // Slot 15: replaces the text by its compatibility folding (the Windows
  // compatibility zone: half- and fullwidth forms, presentation forms, CJK
  // compatibility ideographs) through the platform encoding's Fold.
  virtual void FoldCompatibility(GBuffer& text);
  // Slot 16: replaces the text by its precomposed form through the platform
  // encoding's Fold. Text without any unit from U+0300 on is left as it is
  // without asking the system, as no such text can change.
  virtual void Precompose(GBuffer& text);
};

// True for the UTF-16 encoding (any instance of it).
bool GIsUnicodeEncoding(const GEncoding* encoding);
// True when both are the same encoding: the same instance or the same name.
bool GIsSameEncoding(const GEncoding* a, const GEncoding* b);

// Combines the statuses of two conversions: bitwise OR, where "exact" stays
// only while neither reported a problem.
uint32_t GCombineConversionStatus(uint32_t first, uint32_t second);
