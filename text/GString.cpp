#include "text/GString.h"

#include <cstring>
#include <cwctype>
#include <utility>

#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"

namespace {

char16_t LoadUnit(const uint8_t* data, int32_t index) {
  char16_t unit;
  std::memcpy(&unit, data + 2 * static_cast<size_t>(index), sizeof unit);
  return unit;
}

void StoreUnit(uint8_t* data, int32_t index, char16_t unit) {
  std::memcpy(data + 2 * static_cast<size_t>(index), &unit, sizeof unit);
}

GUnicodeEncoding* Unicode() { return static_cast<GUnicodeEncoding*>(GetUnicodeEncoding()); }

// First unit position at or after `from` where `needle` (UTF-16 bytes)
// starts in `text`, or -1. Byte matches at odd positions straddle two units
// and do not count.
int32_t FindUnits(const GBuffer& text, const GBuffer& needle, int32_t from) {
  // Past the end nothing is found; checked first, as 2 * from would overflow
  // for positions from 2^30 on.
  if (from > text.Length() / 2)
    return -1;
  int32_t at = text.Find(needle, 2 * from);
  while (at >= 0 && at % 2 != 0)
    at = text.Find(needle, at + 1);
  return at < 0 ? -1 : at / 2;
}

// A bytes buffer that owns its bytes: conversions may hand back views of
// their input, which here may be bytes of the caller that do not last.
void Own(GBuffer& buffer) {
  if (!buffer.IsOwned() && !buffer.IsEmpty())
    buffer.WritableData();
}

}  // namespace

void GString::SetEncoding(GEncoding* encoding) const {
  if (encoding == encoding_)
    return;
  if (encoding != nullptr)
    encoding->AddRef();
  if (encoding_ != nullptr)
    encoding_->Release();
  encoding_ = encoding;
}

GString GString::FromUnicodeBuffer(GBuffer&& units) {
  GString result;
  result.buffer_ = std::move(units);
  result.SetEncoding(GetUnicodeEncoding());
  return result;
}

GString::GString() : encoding_(nullptr) {}

GString::GString(const char* cstring) : encoding_(nullptr) {
  if (cstring != nullptr) {
    buffer_ = GBuffer(cstring);
    SetEncoding(GetASCIIEncoding());
  }
}

GString::GString(const void* bytes, int32_t length, GEncoding* encoding, bool keepBytes) : encoding_(nullptr) {
  if (encoding == nullptr)
    encoding = GetASCIIEncoding();  // bytes without an encoding are read as ASCII
  if (keepBytes || GIsUnicodeEncoding(encoding)) {
    buffer_ = GBuffer(bytes, length);
    SetEncoding(encoding);
    if (keepBytes)
      encoding->AfterAssign(*this);
    return;
  }
  GBuffer units;
  encoding->ToUnicode(GBuffer::View(bytes, length), GetUnicodeEncoding(), units);
  Own(units);
  Unicode()->Precompose(units);
  buffer_ = std::move(units);
  SetEncoding(GetUnicodeEncoding());
}

GString::GString(const GBuffer& bytes, GEncoding* encoding, bool keepBytes) : encoding_(nullptr) {
  if (encoding == nullptr)
    encoding = GetASCIIEncoding();
  if (keepBytes || GIsUnicodeEncoding(encoding)) {
    buffer_ = bytes;
    SetEncoding(encoding);
    if (keepBytes)
      encoding->AfterAssign(*this);
    return;
  }
  GBuffer units;
  encoding->ToUnicode(bytes, GetUnicodeEncoding(), units);
  Unicode()->Precompose(units);
  buffer_ = std::move(units);
  SetEncoding(GetUnicodeEncoding());
}

GString::GString(const GString& other) : buffer_(other.buffer_), encoding_(nullptr) { SetEncoding(other.encoding_); }

GString::GString(GString&& other) noexcept : buffer_(std::move(other.buffer_)), encoding_(other.encoding_) {
  other.encoding_ = nullptr;
}

GString& GString::operator=(const GString& other) {
  if (this != &other) {
    buffer_ = other.buffer_;
    SetEncoding(other.encoding_);
  }
  return *this;
}

GString& GString::operator=(GString&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    if (encoding_ != nullptr)
      encoding_->Release();
    encoding_ = other.encoding_;
    other.encoding_ = nullptr;
  }
  return *this;
}

GString::~GString() {
  if (encoding_ != nullptr)
    encoding_->Release();
}

GString GString::FromUTF16(const char16_t* units, int32_t count) {
  if (units == nullptr)
    return GString();
  if (count < 0) {
    count = 0;
    while (units[count] != 0)
      ++count;
  }
  return GString(units, 2 * count, GetUnicodeEncoding(), true);
}

GString GString::FromUTF8(const char* bytes, int32_t length) {
  if (bytes == nullptr)
    return GString();
  if (length < 0)
    length = static_cast<int32_t>(std::strlen(bytes));
  return GString(bytes, length, GetUTF8Encoding(), true);
}

GString GString::Literal(const char* cstring) {
  GString result;
  if (cstring != nullptr) {
    result.buffer_ = GBuffer::Literal(cstring);
    result.SetEncoding(GetASCIIEncoding());
  }
  return result;
}

bool GString::IsUnicode() const { return GIsUnicodeEncoding(encoding_); }

void GString::Clear() {
  buffer_.Clear();
  SetEncoding(nullptr);
}

void GString::ToUnicode() const {
  if (encoding_ == nullptr || GIsUnicodeEncoding(encoding_))
    return;
  GBuffer units;
  encoding_->ToUnicode(buffer_, GetUnicodeEncoding(), units);
  Own(units);
  Unicode()->Precompose(units);
  buffer_ = std::move(units);
  SetEncoding(GetUnicodeEncoding());
}

int32_t GString::Length() const {
  ToUnicode();
  return buffer_.Length() / 2;
}

char16_t GString::At(int32_t position) const {
  ToUnicode();
  if (position < 0 || position >= buffer_.Length() / 2)
    return 0;
  return LoadUnit(buffer_.Data(), position);
}

const char16_t* GString::UTF16() const {
  ToUnicode();
  return buffer_.CString16();
}

GBuffer GString::Convert(GEncoding* target, uint32_t* status) const {
  GBuffer out;
  uint32_t result = kConversionExact;
  if (target != nullptr && encoding_ != nullptr) {
    if (GIsSameEncoding(encoding_, target)) {
      out = buffer_;
    } else if (GIsUnicodeEncoding(encoding_)) {
      result = target->FromUnicode(buffer_, out);
    } else {
      GBuffer units;
      result = encoding_->ToUnicode(buffer_, GetUnicodeEncoding(), units);
      Unicode()->Precompose(units);
      result = GCombineConversionStatus(result, target->FromUnicode(units, out));
    }
  }
  if (status != nullptr)
    *status = result;
  return out;
}

GBuffer GString::ToASCII() const { return Convert(GetASCIIEncoding()); }

std::string GString::ToUTF8() const {
  const GBuffer bytes = Convert(GetUTF8Encoding());
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
}

std::u16string GString::ToStdU16() const {
  ToUnicode();
  const int32_t count = buffer_.Length() / 2;
  std::u16string result(static_cast<size_t>(count), u'\0');
  if (count > 0)
    std::memcpy(&result[0], buffer_.Data(), 2 * static_cast<size_t>(count));
  return result;
}

GString GString::Mid(int32_t position, int32_t count) const {
  ToUnicode();
  const int32_t units = buffer_.Length() / 2;
  if (position < 0)
    position = 0;
  if (position > units)
    position = units;
  if (count < 0 || count > units - position)
    count = units - position;
  return FromUnicodeBuffer(buffer_.Sub(2 * position, 2 * count));
}

int32_t GString::Find(const GString& text, int32_t from) const {
  ToUnicode();
  text.ToUnicode();
  if (text.IsEmpty())
    return 0;
  if (from < 0)
    from = 0;
  return FindUnits(buffer_, text.buffer_, from);
}

int32_t GString::FindChar(char16_t unit, int32_t from) const {
  ToUnicode();
  return buffer_.Find16(unit, from);
}

int32_t GString::ReverseFindChar(char16_t unit, int32_t from) const {
  ToUnicode();
  return buffer_.ReverseFind16(unit, from);
}

bool GString::Replace(int32_t from, const GString& oldText, const GString& newText) {
  ToUnicode();
  oldText.ToUnicode();
  newText.ToUnicode();
  if (oldText.IsEmpty())
    return false;
  if (from < 0)
    from = 0;
  // Copies, as either text may be this string.
  const GBuffer needle = oldText.buffer_;
  const GBuffer replacement = newText.buffer_;
  int32_t hit = FindUnits(buffer_, needle, from);
  if (hit < 0)
    return false;
  const int32_t oldUnits = needle.Length() / 2;
  GBuffer result;
  int32_t done = 0;  // units of this string already handled
  while (hit >= 0) {
    result.Append(buffer_.Data() + 2 * static_cast<size_t>(done), 2 * (hit - done));
    result.Append(replacement);
    done = hit + oldUnits;
    hit = FindUnits(buffer_, needle, done);
  }
  result.Append(buffer_.Data() + 2 * static_cast<size_t>(done), buffer_.Length() - 2 * done);
  buffer_ = std::move(result);
  SetEncoding(GetUnicodeEncoding());
  return true;
}

bool GString::ReplaceChar(int32_t from, char16_t oldUnit, char16_t newUnit) {
  ToUnicode();
  if (oldUnit == newUnit)
    return false;
  int32_t at = buffer_.Find16(oldUnit, from < 0 ? 0 : from);
  if (at < 0)
    return false;
  uint8_t* data = buffer_.WritableData();
  const int32_t units = buffer_.Length() / 2;
  for (; at < units; ++at) {
    if (LoadUnit(data, at) == oldUnit)
      StoreUnit(data, at, newUnit);
  }
  return true;
}

void GString::Remove(int32_t position, int32_t count) {
  ToUnicode();
  const int32_t units = buffer_.Length() / 2;
  if (position < 0 || position >= units || count == 0)
    return;
  if (count < 0 || count > units - position)
    count = units - position;
  buffer_.Remove(2 * position, 2 * count);
}

void GString::Insert(int32_t position, const GString& text) {
  ToUnicode();
  text.ToUnicode();
  if (text.IsEmpty())
    return;
  const int32_t units = buffer_.Length() / 2;
  if (position < 0)
    position = 0;
  if (position > units)
    position = units;
  buffer_.Insert(2 * position, text.buffer_.Data(), text.buffer_.Length());
  SetEncoding(GetUnicodeEncoding());
}

void GString::InsertChar(int32_t position, char16_t unit) {
  ToUnicode();
  if (position < 0 || position > buffer_.Length() / 2)
    return;
  buffer_.Insert(2 * position, &unit, 2);
  SetEncoding(GetUnicodeEncoding());
}

GString& GString::Append(const GString& text) {
  if (text.IsEmpty())
    return *this;
  if (IsEmpty()) {
    *this = text;
    return *this;
  }
  if (!GIsSameEncoding(encoding_, text.encoding_)) {
    ToUnicode();
    text.ToUnicode();
  }
  buffer_.Append(text.buffer_);
  return *this;
}

GString& GString::AppendChar(char16_t unit) {
  ToUnicode();
  buffer_.AppendUnit(unit);
  SetEncoding(GetUnicodeEncoding());
  return *this;
}

GString operator+(const GString& a, const GString& b) {
  GString result(a);
  result.Append(b);
  return result;
}

namespace {

template <class Mapping>
void MapUnits(GBuffer& buffer, Mapping mapping) {
  const int32_t units = buffer.Length() / 2;
  uint8_t* data = nullptr;
  for (int32_t i = 0; i < units; ++i) {
    const char16_t unit = LoadUnit(buffer.Data(), i);
    if (unit >= 0xD800 && unit <= 0xDFFF)
      continue;  // halves of a pair are no characters of their own
    const char16_t mapped = mapping(unit);
    if (mapped == unit)
      continue;
    if (data == nullptr)
      data = buffer.WritableData();
    StoreUnit(data, i, mapped);
  }
}

char16_t ToCase(char16_t unit, bool upper) {
  const std::wint_t mapped = upper ? std::towupper(static_cast<std::wint_t>(unit))
                                   : std::towlower(static_cast<std::wint_t>(unit));
  // A mapping that leaves the 16-bit range (not made by any known C library)
  // keeps the unit.
  const uint32_t wide = static_cast<uint32_t>(mapped);  // wint_t is 16 bits on Windows
  return wide <= 0xFFFF ? static_cast<char16_t>(wide) : unit;
}

}  // namespace

void GString::ToLower() {
  ToUnicode();
  MapUnits(buffer_, [](char16_t unit) { return ToCase(unit, false); });
}

void GString::ToUpper() {
  ToUnicode();
  MapUnits(buffer_, [](char16_t unit) { return ToCase(unit, true); });
}

void GString::Split(const GString& separator, GStringList& list, bool keepEmpty) const {
  list.clear();
  ToUnicode();
  separator.ToUnicode();
  if (IsEmpty()) {
    if (keepEmpty)
      list.push_back(FromUnicodeBuffer(GBuffer()));
    return;
  }
  const GBuffer needle = separator.buffer_;
  const int32_t units = buffer_.Length() / 2;
  const int32_t step = needle.Length() / 2;
  int32_t start = 0;
  if (step > 0) {
    for (int32_t hit = FindUnits(buffer_, needle, 0); hit >= 0; hit = FindUnits(buffer_, needle, start)) {
      if (hit > start || keepEmpty)
        list.push_back(Mid(start, hit - start));
      start = hit + step;
    }
  }
  if (start < units || keepEmpty)
    list.push_back(Mid(start, units - start));
}

void GString::Join(const GStringList& list, const GString& separator, GString& out) {
  GString result;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0)
      result.Append(separator);
    result.Append(list[i]);
  }
  out = std::move(result);
}

bool GEscapeLetterCombines(char16_t letter, const char16_t* units, int32_t count) {
  // Only units from U+0300 on combine (as GUnicodeEncoding::Precompose
  // knows); the run of them that follows decides.
  int32_t end = 0;
  while (end < count && units[end] >= 0x300)
    ++end;
  if (end == 0)
    return false;
  GBuffer probe;
  probe.AppendUnit(letter);
  probe.Append(units, 2 * end);
  Unicode()->Precompose(probe);
  return probe.Length() < 2 || LoadUnit(probe.Data(), 0) != letter;
}

namespace {

const char16_t* Following(const uint8_t* data, int32_t unit) {
  return reinterpret_cast<const char16_t*>(data + 2 * static_cast<size_t>(unit));
}

}  // namespace

GString GString::Escape() const {
  ToUnicode();
  const int32_t units = buffer_.Length() / 2;
  const uint8_t* data = buffer_.Data();
  GBuffer result;
  result.Reserve(buffer_.Length() + 16);
  for (int32_t i = 0; i < units; ++i) {
    const char16_t unit = LoadUnit(data, i);
    switch (unit) {
      case u'\\':
        result.AppendUnit(u'\\');
        result.AppendUnit(u'\\');
        break;
      case u'"':
        result.AppendUnit(u'\\');
        result.AppendUnit(u'"');
        break;
      case u'\t':
        // Before a mark that would combine with the escape's letter the tab
        // is written as it is; readers keep raw tabs inside quotes.
        if (GEscapeLetterCombines(u't', Following(data, i + 1), units - i - 1)) {
          result.AppendUnit(u'\t');
          break;
        }
        result.AppendUnit(u'\\');
        result.AppendUnit(u't');
        break;
      case u'\r':
      case u'\n': {
        // CR LF and LF CR are one line end each.
        const char16_t partner = unit == u'\r' ? u'\n' : u'\r';
        if (i + 1 < units && LoadUnit(data, i + 1) == partner)
          ++i;
        if (GEscapeLetterCombines(u'n', Following(data, i + 1), units - i - 1)) {
          // As the tab: the line end itself, in the form "\n" reads as.
          result.AppendUnit(u'\r');
          result.AppendUnit(u'\n');
          break;
        }
        result.AppendUnit(u'\\');
        result.AppendUnit(u'n');
        break;
      }
      default:
        result.AppendUnit(unit);
        break;
    }
  }
  return FromUnicodeBuffer(std::move(result));
}

GString GString::QuoteAndEscape() const {
  GString escaped = Escape();
  escaped.InsertChar(0, u'"');
  escaped.AppendChar(u'"');
  return escaped;
}

GString GString::Format(std::initializer_list<GString> arguments) const {
  return FormatWith(arguments.begin(), static_cast<int32_t>(arguments.size()));
}

GString GString::Format(const GStringList& arguments) const {
  return FormatWith(arguments.data(), static_cast<int32_t>(arguments.size()));
}

GString GString::FormatWith(const GString* args, int32_t argumentCount) const {
  ToUnicode();
  for (int32_t i = 0; i < argumentCount; ++i)
    args[i].ToUnicode();

  const int32_t units = buffer_.Length() / 2;
  const uint8_t* data = buffer_.Data();
  GBuffer result;
  result.Reserve(buffer_.Length() + 32);
  int32_t nextSequential = 0;  // arguments taken by %s so far
  int32_t i = 0;
  while (i < units) {
    const char16_t unit = LoadUnit(data, i);
    if (unit == u'%' && i + 1 < units) {
      const char16_t next = LoadUnit(data, i + 1);
      const GString* argument = nullptr;
      if (next >= u'1' && next <= u'9' && next - u'0' <= argumentCount)
        argument = &args[next - u'1'];
      else if (next == u's' && nextSequential < argumentCount)
        argument = &args[nextSequential++];
      if (argument != nullptr) {
        result.Append(argument->buffer_);
        i += 2;
        continue;
      }
    }
    result.AppendUnit(unit);
    ++i;
  }
  return FromUnicodeBuffer(std::move(result));
}

bool GString::operator==(const GString& other) const {
  if (GIsSameEncoding(encoding_, other.encoding_))
    return buffer_ == other.buffer_;
  ToUnicode();
  other.ToUnicode();
  return buffer_ == other.buffer_;
}

uint32_t GString::Hash() const {
  ToUnicode();
  return buffer_.Hash();
}
