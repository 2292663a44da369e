#include "text/lng/GStringFileReader.h"

#include <utility>

#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "text/GBuiltinEncodings.h"
#include "text/GStringTables.h"

namespace {

// Text readers read their files in chunks of this size.
constexpr int32_t kChunkSize = 1024;

// The token is exactly the ASCII literal.
bool Is(const GString& token, const char* literal) {
  const char16_t* units = token.UTF16();
  const int32_t length = token.Length();
  int32_t i = 0;
  for (; i < length && literal[i] != 0; ++i) {
    if (units[i] != static_cast<unsigned char>(literal[i]))
      return false;
  }
  return i == length && literal[i] == 0;
}

bool StartsWith(const GString& token, const char* literal) {
  const char16_t* units = token.UTF16();
  const int32_t length = token.Length();
  for (int32_t i = 0; literal[i] != 0; ++i) {
    if (i >= length || units[i] != static_cast<unsigned char>(literal[i]))
      return false;
  }
  return true;
}

// Position of "*/" at or after `from`, -1 when absent.
int32_t FindCommentEnd(const GString& token, int32_t from) {
  const char16_t* units = token.UTF16();
  const int32_t length = token.Length();
  for (int32_t i = from; i + 1 < length; ++i) {
    if (units[i] == u'*' && units[i + 1] == u'/')
      return i;
  }
  return -1;
}

// The decimal number at the start of the token; 0 without digits. Beyond 32
// bits the value wraps, as the identifier is a 32-bit number.
uint32_t LeadingNumber(const GString& token) {
  const char16_t* units = token.UTF16();
  const int32_t length = token.Length();
  uint32_t value = 0;
  for (int32_t i = 0; i < length && units[i] >= u'0' && units[i] <= u'9'; ++i)
    value = value * 10u + static_cast<uint32_t>(units[i] - u'0');
  return value;
}

GBuffer ASCIIOf(const GString& token) { return token.ToASCII(); }

// Ends the reader's use of the stream however Read leaves.
class TextScope {
 public:
  TextScope(GBin2TextStream*& slot, GBin2TextStream* text) : slot_(slot) { slot_ = text; }
  ~TextScope() { slot_ = nullptr; }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  GBin2TextStream*& slot_;
};

}  // namespace

// ---------------------------------------------------------------------------
// GStringFileReaderBase

GStringFileReaderBase::GStringFileReaderBase(const GPathName& file) : file(file) {}

GStringFileReaderBase::~GStringFileReaderBase() = default;

bool GStringFileReaderBase::IsDefined(const GBuffer& symbol) const {
  for (const GBuffer& defined : definedSymbols) {
    if (defined == symbol)
      return true;
  }
  return false;
}

void GStringFileReaderBase::DefineSymbol(const GBuffer& symbol) {
  if (!IsDefined(symbol))
    definedSymbols.push_back(GBuffer(symbol.Data(), symbol.Length()));
}

void GStringFileReaderBase::DefinePlatformSymbols() {
#if defined(_WIN32)
  DefineSymbol(GBuffer::Literal("WIN"));
#elif defined(__APPLE__)
  DefineSymbol(GBuffer::Literal("EA_OS_MACOSX"));
#elif defined(__linux__)
  DefineSymbol(GBuffer::Literal("EA_OS_LINUX"));
#endif
}

void GStringFileReaderBase::NormalizeLanguage(GBuffer& language) {
  struct Name {
    const char* name;
    const char* code;
  };
  static const Name kNames[] = {
      {"English", "enUS"}, {"French", "frFR"}, {"German", "deDE"}, {"Spanish", "esES"}, {"\"Neutral\"", "Neutral"},
  };
  for (const Name& name : kNames) {
    if (language == GBuffer::Literal(name.name)) {
      language = GBuffer(name.code);
      return;
    }
  }
}

bool GStringFileReaderBase::HandleOtherToken(const GString& token) {
  if (StartsWith(token, "//")) {
    text_->SkipRestOfLine();
    return true;
  }
  if (StartsWith(token, "/*"))
    return SkipBlockComment(token);
  if (StartsWith(token, "#"))
    return HandleDirective(token);
  return false;
}

bool GStringFileReaderBase::HandleUnknownDirective(const GString&) { return false; }

bool GStringFileReaderBase::HandleDirective(const GString& directive) {
  const bool ifdef = Is(directive, "#ifdef");
  if (ifdef || Is(directive, "#ifndef")) {
    GString symbol;
    if (!NextToken(symbol))
      return false;
    const bool defined = IsDefined(ASCIIOf(symbol));
    text_->SkipRestOfLine();
    if (defined == ifdef)
      return true;
    return SkipConditionalBlock();
  }
  if (Is(directive, "#endif")) {
    text_->SkipRestOfLine();
    return true;
  }
  return HandleUnknownDirective(directive);
}

void GStringFileReaderBase::BeginFile() {}
void GStringFileReaderBase::EndFile() {}
void GStringFileReaderBase::BeginTable() {}

void GStringFileReaderBase::Read() {
  definedSymbols.clear();
  DefinePlatformSymbols();
  currentLanguage = GBuffer();
  currentEncoding.reset();
  pendingToken_ = GString();
  hasPendingToken_ = false;

  GFileInStream in(file);
  GBufferedInStreamDecorator buffered(&in, kChunkSize, false);
  GBin2TextStream text(&buffered, nullptr);
  TextScope scope(text_, &text);

  // Without an encoding the stream settles it at the first unit: UTF-16 or
  // UTF-8 only after a byte order mark, the platform's code page otherwise.
  text.PeekUnit();
  GEncoding* detected = text.GetEncoding();
  markedFile_ = GIsUnicodeEncoding(detected) || GIsSameEncoding(detected, GetUTF8Encoding());

  BeginFile();
  GString token;
  while (NextToken(token)) {
    if (Is(token, "StringTable"))
      ReadTable();
  }
  EndFile();
}

bool GStringFileReaderBase::NextToken(GString& token) {
  if (hasPendingToken_) {
    hasPendingToken_ = false;
    token = std::move(pendingToken_);
    pendingToken_ = GString();
    return true;
  }
  return text_->ReadWord(token);
}

void GStringFileReaderBase::ReadTable() {
  GString language;
  if (!NextToken(language))
    return;
  GString encodingName;
  NextToken(encodingName);
  text_->SkipRestOfLine();

  currentLanguage = ASCIIOf(language);
  NormalizeLanguage(currentLanguage);
  currentEncoding = GRef<GEncoding>(EncodingByName(ASCIIOf(encodingName)));
  // A byte order mark says for certain how the file is encoded, and a table
  // header cannot change that: the strings-from-run dump itself writes
  // Shift-JIS tables as UTF-16 under their own encoding's name. The header's
  // encoding is then only what the entries are recorded with.
  if (currentEncoding && !markedFile_)
    text_->SetEncoding(currentEncoding.get());

  BeginTable();
  uint32_t previousId = 0;
  GString token;
  for (;;) {
    if (!NextToken(token))
      return;
    if (Is(token, "String")) {
      if (!ReadEntry(previousId))
        return;
      continue;
    }
    if (!HandleOtherToken(token))
      return;
  }
}

bool GStringFileReaderBase::ReadEntry(uint32_t& previousId) {
  GString idToken;
  if (!NextToken(idToken))
    return false;
  const uint32_t id = Is(idToken, "Next,") ? previousId + 1 : LeadingNumber(idToken);
  previousId = id;

  text_->SkipBlank();
  GString value;
  bool hasText = false;
  for (;;) {
    GString piece;
    const GQuotedResult result = text_->ReadQuoted(piece);
    if (result == GQuotedResult::kNone)
      break;
    value.Append(piece);
    hasText = true;
    if (result == GQuotedResult::kUnterminated)
      break;
    text_->SkipRestOfLine();
    text_->SkipBlank();
  }
  // An entry without any quoted text stores nothing; what stands in the place
  // of its text is read as the next token (and usually ends the table).
  if (hasText)
    AddString(id, value);
  return true;
}

bool GStringFileReaderBase::SkipBlockComment(const GString& opening) {
  GString token = opening;
  int32_t from = 2;  // after the "/*", so that "/*/" does not close itself
  for (;;) {
    const int32_t end = FindCommentEnd(token, from);
    if (end >= 0) {
      if (end + 2 < token.Length()) {
        pendingToken_ = token.Mid(end + 2);
        hasPendingToken_ = true;
      }
      return true;
    }
    if (!NextToken(token))
      return false;
    from = 0;
  }
}

bool GStringFileReaderBase::SkipConditionalBlock() {
  int32_t depth = 1;
  GString first;
  for (;;) {
    if (!NextToken(first))
      return false;
    if (Is(first, "#ifdef") || Is(first, "#ifndef")) {
      ++depth;
    } else if (Is(first, "#endif") && --depth == 0) {
      text_->SkipRestOfLine();
      return true;
    }
    text_->SkipRestOfLine();
  }
}

// ---------------------------------------------------------------------------
// GStringFileReader

GStringFileReader::GStringFileReader(const GPathName& file) : GStringFileReaderBase(file) {}

GStringFileReader::~GStringFileReader() = default;

void GStringFileReader::BeginTable() {
  currentTable = GBuffer(currentLanguage.Data(), currentLanguage.Length());
  // Registering no rows creates the table when it is missing, so that a
  // language whose file holds an empty table still counts as present.
  GBuffer code(currentTable);
  RegisterStringTable(code.CString(), nullptr, nullptr, 0, false);
}

void GStringFileReader::AddString(uint32_t id, const GString& text) {
  SetStringInLanguage(currentTable, id, text, currentEncoding.get());
}
