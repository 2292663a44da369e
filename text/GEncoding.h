#pragma once
// GEncoding: how the bytes of a GString are read. Every encoding converts
// between its bytes and UTF-16, the framework's common form; a conversion
// between two other encodings always passes through UTF-16. The built-in
// encodings are shared, immutable, reference-counted instances.
#include <cstdint>

#include "framework/core/GRefCount.h"
#include "text/GBuffer.h"

class GString;

// Status words of conversions, combined with bitwise OR when chained; a
// chained result keeps "exact" only when no step had a problem, so that it
// is exactly kConversionExact or a combination of 2 and 4
// (GCombineConversionStatus in text/GBuiltinEncodings.h).
enum GConversionStatus : uint32_t {
  kConversionExact = 1,
  kConversionLossy = 2,    // the replacement character '@' was used, or a zero byte was met
  kConversionInvalid = 4,  // the input was not valid in its encoding
};

// Written for every code without a counterpart in the target encoding.
constexpr char16_t kReplacementCharacter = 0x40;

class GEncoding : public GThreadSafeRefCount {
 public:
  ~GEncoding() override;  // slot 0
  // Slot 1: bytes of this encoding for a text in another encoding.
  virtual uint32_t FromEncoding(const GBuffer& text, GEncoding* source, GBuffer& out);
  // Slots 2-6: the text in UTF-16 mapped through one of the built-in 256-entry
  // character tables (code units above 0xFF pass unchanged). The base turns
  // the text into UTF-16 and hands it to the Unicode encoding's same slot.
  virtual uint32_t MapToLowerLatin1(const GBuffer& text, GBuffer& out);
  virtual uint32_t MapToUpperLatin1(const GBuffer& text, GBuffer& out);
  virtual uint32_t MapStripDiacritics(const GBuffer& text, GBuffer& out);
  virtual uint32_t MapToFileNameSafe(const GBuffer& text, GBuffer& out);
  virtual uint32_t MapToPrintableASCII(const GBuffer& text, GBuffer& out);
  // Slot 7: UTF-16 for the bytes.
  virtual uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) = 0;
  // Slot 8: the glyph name of a one-byte code (table encodings); false when none.
  virtual bool GetGlyphName(const GBuffer& oneByte, GBuffer& out);
  // Slot 9: the one-byte code of a glyph name (table encodings); empty when unknown.
  virtual void GetCodeForGlyph(const GBuffer& name, GBuffer& out);
  // Slot 10.
  virtual const char* GetName() const = 0;
  // Slot 11.
  virtual bool IsNamed(const char* name) const;
  // Slot 12: runs when a GString keeps its bytes in this encoding.
  virtual void AfterAssign(GString& string);
  // Slot 13: bytes before the terminator (a 16-bit zero for UTF-16).
  virtual int32_t Length(const void* cstring) const;
  // Slot 14: bytes of this encoding for UTF-16 text.
  virtual uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) = 0;
};

// Built-in instances: created by GStartEncodings in the order ASCII, Mac Roman,
// PDFDoc, Unicode, Mac Expert, Standard, UTF-8, Win ANSI, released by
// GStopEncodings. The accessors create an instance on first use when the
// encodings were not started, so that low-level code and tests work alone.
GEncoding* GetASCIIEncoding();
GEncoding* GetUTF8Encoding();
GEncoding* GetUnicodeEncoding();
GEncoding* GetMacRomanEncoding();
GEncoding* GetPDFDocEncoding();
GEncoding* GetStandardEncoding();
GEncoding* GetWinAnsiEncoding();
GEncoding* GetMacExpertEncoding();
// The system's ANSI code page (GetSystemEncoding of the platform factory).
GEncoding* GetPlatformEncoding();

// Counted: the first start creates the instances, the last stop releases them
// and the platform encoding factory (strings keep what they still refer to).
void GStartEncodings();
void GStopEncodings();
