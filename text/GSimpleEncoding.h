#pragma once
// The table encodings: one byte per character through a fixed 256-entry
// table, each code with its UTF-16 unit and its glyph name from the Adobe
// Glyph List. GSimpleEncoding does the work over a GEncodingTableData
// (text/generated, made by tools/gen_encoding_tables.py); the five named
// encodings only choose their table and name. Instances are immutable.
#include <cstdint>

#include "text/GCustomEncoding.h"

struct GEncodingTableData;

class GSimpleEncoding : public GCustomEncoding {
 public:
  // Bytes to UTF-16. An undefined code becomes the replacement character and
  // makes the result lossy (2); a zero byte is copied and also reports 2.
  uint32_t ToUnicode(const GBuffer& bytes, GEncoding* unicode, GBuffer& out) override;
  // The glyph name of the code in a one-byte text; false (and `out` empty)
  // for an undefined code, a code without a name or a text of another length.
  bool GetGlyphName(const GBuffer& oneByte, GBuffer& out) override;
  // The one-byte code of a glyph name (case-sensitive); `out` empty when the
  // table has no such name. A name given to two codes yields the lower one.
  void GetCodeForGlyph(const GBuffer& name, GBuffer& out) override;
  const char* GetName() const override;
  int32_t Length(const void* cstring) const override;
  // UTF-16 to bytes. A character without a code becomes the replacement
  // character (one per character: a surrogate pair gives one) and reports 2; a
  // zero unit is copied and reports 2; a dangling odd byte reports 4.
  uint32_t FromUnicode(const GBuffer& utf16, GBuffer& out) override;

  // The code of one UTF-16 unit, or -1 when the table has none.
  int32_t CodeForUnit(char16_t unit) const;
  // The UTF-16 unit of a code, 0 when undefined.
  char16_t UnitForCode(uint8_t code) const;

 protected:
  explicit GSimpleEncoding(const GEncodingTableData& table);

 private:
  const GEncodingTableData& table_;
  // Codes of the units below 0x100 (-1 where none); the rest are found by
  // binary search in the table's sorted index.
  int16_t latin1Codes_[256];
};

class GMacRomanEncoding : public GSimpleEncoding {
 public:
  GMacRomanEncoding();
  const char* GetName() const override;
};

class GPDFDocEncoding : public GSimpleEncoding {
 public:
  GPDFDocEncoding();
  const char* GetName() const override;
};

class GStandardEncoding : public GSimpleEncoding {
 public:
  GStandardEncoding();
  const char* GetName() const override;
};

class GWinAnsiEncoding : public GSimpleEncoding {
 public:
  GWinAnsiEncoding();
  const char* GetName() const override;
};

class GMacExpertEncoding : public GSimpleEncoding {
 public:
  GMacExpertEncoding();
  const char* GetName() const override;
};
