#pragma once
// GString: the framework's text value, a GBuffer plus the encoding its bytes
// are read in. Text stays in the encoding it was made with until an operation
// needs characters; it is then converted once, in place, to precomposed UTF-16
// and stays UTF-16. Positions and lengths of character operations are UTF-16
// code units.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/GBuffer.h"

class GEncoding;
class GString;

using GStringList = std::vector<GString>;

class GString {
 public:
  GString();  // empty, no encoding
  // An ASCII string of a C string.
  GString(const char* cstring);
  // Bytes in an encoding. With keepBytes the bytes are kept as they are (the
  // encoding's AfterAssign hook runs: UTF-16 is precomposed); otherwise they
  // are converted to precomposed UTF-16 at once (UTF-16 is taken as it is).
  // A null encoding means ASCII, as for C strings. The GBuffer form keeps a
  // view as a view when the bytes are kept.
  GString(const void* bytes, int32_t length, GEncoding* encoding, bool keepBytes);
  GString(const GBuffer& bytes, GEncoding* encoding, bool keepBytes);
  GString(const GString& other);
  GString(GString&& other) noexcept;
  GString& operator=(const GString& other);
  GString& operator=(GString&& other) noexcept;
  ~GString();

  // Convenience constructors for code and tests (count or length -1: up to
  // the terminator). UTF-16 is precomposed; UTF-8 keeps its bytes until
  // characters are needed.
  static GString FromUTF16(const char16_t* units, int32_t count = -1);
  static GString FromUTF8(const char* bytes, int32_t length = -1);
  static GString FromUTF8(const std::string& text) { return FromUTF8(text.data(), static_cast<int32_t>(text.size())); }
  // A view of a literal in ASCII: no copy until the text is changed.
  static GString Literal(const char* cstring);

  // The raw representation.
  const GBuffer& Buffer() const { return buffer_; }
  GEncoding* Encoding() const { return encoding_; }
  bool IsUnicode() const;

  bool IsEmpty() const { return buffer_.IsEmpty(); }
  void Clear();  // empties the text and drops the encoding

  // Converts to precomposed UTF-16 in place (no-op when already UTF-16 or
  // without encoding). Character operations call it themselves.
  void ToUnicode() const;
  // UTF-16 length in code units.
  int32_t Length() const;
  char16_t At(int32_t position) const;
  // Zero-terminated UTF-16 text.
  const char16_t* UTF16() const;

  // Conversion into another encoding; a null encoding gives an empty buffer.
  // The status (1 exact, 2 lossy, 4 invalid) is stored when asked for.
  GBuffer Convert(GEncoding* target, uint32_t* status = nullptr) const;
  GBuffer ToASCII() const;
  std::string ToUTF8() const;
  std::u16string ToStdU16() const;

  // Character operations (positions in code units; see the header comment).
  GString Mid(int32_t position, int32_t count = -1) const;
  int32_t Find(const GString& text, int32_t from = 0) const;
  int32_t FindChar(char16_t unit, int32_t from = 0) const;
  int32_t ReverseFindChar(char16_t unit, int32_t from = -1) const;  // from -1: the last unit
  bool Replace(int32_t from, const GString& oldText, const GString& newText);
  bool ReplaceChar(int32_t from, char16_t oldUnit, char16_t newUnit);
  void Remove(int32_t position, int32_t count);
  void Insert(int32_t position, const GString& text);
  void InsertChar(int32_t position, char16_t unit);
  GString& Append(const GString& text);
  GString& AppendChar(char16_t unit);
  GString& operator+=(const GString& text) { return Append(text); }
  // Each code unit through towlower / towupper, so the C library's current
  // locale decides: in the default "C" locale (Windows and Linux alike) only
  // the ASCII letters change. Surrogate halves are left alone.
  void ToLower();
  void ToUpper();

  void Split(const GString& separator, GStringList& list, bool keepEmpty) const;
  static void Join(const GStringList& list, const GString& separator, GString& out);

  // The dict escaping (backslash, double quote, line ends, tabs), without or
  // with surrounding double quotes. A tab or line end right before a mark
  // that would combine with the escape's letter ("\n" + U+0303 is "\ñ" once
  // precomposed) is written as it is, a line end as CR LF, so that the text
  // reads back unchanged.
  GString Escape() const;
  GString QuoteAndEscape() const;

  // %1..%9 and %s substitution; the result is UTF-16. A list serves
  // callers that gather their arguments at run time.
  GString Format(std::initializer_list<GString> arguments) const;
  GString Format(const GStringList& arguments) const;
  template <class... Args>
  GString Format(const Args&... arguments) const {
    return Format({GString(arguments)...});
  }

  // Numbers.
  static GString FromInt(int32_t value);
  static GString FromUInt(uint32_t value);
  static GString FromUInt64(uint64_t value);
  // printf format such as "%f", then trailing zeros and a trailing point
  // removed (only where the fraction ends the text: "%e" keeps its zeros). A
  // format that is not exactly one conversion of a double (f F e E g G a A,
  // with flags, width and precision) gives an empty text instead of reading
  // arguments that are not there.
  static GString FromReal(double value, const GBuffer& printfFormat);
  // At most 16 decimals, rounded half up, trailing zeros removed; "nan",
  // "inf" (with "-" for a set sign bit).
  static GString FromReal(double value, int32_t decimals);
  int32_t ToInt() const;  // atol of the ASCII text; out of range clamped to 32 bits
  double ToReal() const;  // the framework's parser on the leading number; 0 for a non-number

  bool operator==(const GString& other) const;
  bool operator!=(const GString& other) const { return !(*this == other); }
  uint32_t Hash() const;  // of the UTF-16 form

 private:
  friend class GUnicodeEncoding;  // AfterAssign precomposes the bytes in place

  // A string of UTF-16 bytes taken as they are.
  static GString FromUnicodeBuffer(GBuffer&& units);
  GString FormatWith(const GString* arguments, int32_t count) const;
  void SetEncoding(GEncoding* encoding) const;

  mutable GBuffer buffer_;
  mutable GEncoding* encoding_;  // counted reference, may be null
};

GString operator+(const GString& a, const GString& b);

// The framework's text-to-real parser (no leading blanks skipped), rounding
// correctly to the nearest double whatever the number of digits. Returns the
// value; *ok, when given, tells whether the text was a number. `end`, when
// given, receives the number of bytes consumed. A length of -1 reads up to
// the terminator. A decimal exponent beyond 10^308 (after the first 17
// significant digits) or below 10^-616 gives no value (0, not ok).
double GParseReal(const char* text, int32_t length, bool* ok = nullptr, int32_t* end = nullptr);

// Whether an escape's letter (the "n" of "\n", the "t" of "\t") would combine
// with the marks at the start of the `count` units that follow it once the
// text is precomposed ("\n" before U+0303 would read as "\ñ"). The writers of
// escaped text then write the tab or line end as it is.
bool GEscapeLetterCombines(char16_t letter, const char16_t* units, int32_t count);
