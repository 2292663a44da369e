#include "errors/GLocalizedText.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "text/GStringTables.h"

struct GLocalizedText::Argument {
  enum class Kind { kStringID, kInt, kText, kPathName, kNested, kLength };

  explicit Argument(Kind k) : kind(k) {}
  Argument(const Argument& other)
      : kind(other.kind),
        number(other.number),
        length(other.length),
        text(other.text),
        nested(other.nested ? std::make_unique<GLocalizedText>(*other.nested) : nullptr) {}
  Argument(Argument&&) noexcept = default;
  Argument& operator=(const Argument& other) {
    Argument copy(other);
    return *this = std::move(copy);
  }
  Argument& operator=(Argument&&) noexcept = default;
  ~Argument() = default;

  Kind kind;
  uint32_t number = 0;  // the string identifier, or the integer's bits
  double length = 0.0;
  GString text;  // text and path name
  std::unique_ptr<GLocalizedText> nested;
};

namespace {

GString DefaultLengthText(double points) { return GString::FromReal(points, 4) + GString(" pt"); }

std::atomic<GLengthTextFormatter> gLengthFormatter{&DefaultLengthText};

const GBuffer& EnglishCode() {
  static const GBuffer code = GBuffer::Literal("enUS");
  return code;
}

// GString::Format takes its arguments as an initializer list; the count of a
// value's arguments is known only at run time, so a table of instantiations
// bridges the two. Counts above the table's size are not met in practice.
constexpr size_t kMaxFormatArguments = 32;

template <size_t... I>
GString FormatFixed(const GString& format, const std::vector<GString>& arguments, std::index_sequence<I...>) {
  return format.Format({arguments[I]...});
}

template <size_t N>
GString FormatCount(const GString& format, const std::vector<GString>& arguments) {
  return FormatFixed(format, arguments, std::make_index_sequence<N>());
}

using FormatFunction = GString (*)(const GString&, const std::vector<GString>&);

template <size_t... N>
constexpr std::array<FormatFunction, sizeof...(N)> MakeFormatTable(std::index_sequence<N...>) {
  return {{&FormatCount<N>...}};
}

GString FormatArguments(const GString& format, const std::vector<GString>& arguments) {
  static constexpr auto kTable = MakeFormatTable(std::make_index_sequence<kMaxFormatArguments + 1>());
  size_t count = arguments.size() < kMaxFormatArguments ? arguments.size() : kMaxFormatArguments;
  return kTable[count](format, arguments);
}

}  // namespace

GLocalizedText::GLocalizedText() : id_(0) {}

GLocalizedText::GLocalizedText(uint32_t id) : id_(id) {}

GLocalizedText::GLocalizedText(const GString& text) : id_(0), text_(text) {}

GLocalizedText::GLocalizedText(const GLocalizedText& other) = default;
GLocalizedText::GLocalizedText(GLocalizedText&& other) noexcept = default;
GLocalizedText& GLocalizedText::operator=(const GLocalizedText& other) = default;
GLocalizedText& GLocalizedText::operator=(GLocalizedText&& other) noexcept = default;
GLocalizedText::~GLocalizedText() = default;

int32_t GLocalizedText::GetArgumentCount() const { return static_cast<int32_t>(arguments_.size()); }

GLocalizedText& GLocalizedText::AddStringIDArgument(uint32_t id) {
  Argument argument(Argument::Kind::kStringID);
  argument.number = id;
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::AddIntArgument(int32_t value) {
  Argument argument(Argument::Kind::kInt);
  argument.number = static_cast<uint32_t>(value);
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::AddTextArgument(const GString& text) {
  Argument argument(Argument::Kind::kText);
  argument.text = text;
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::AddPathArgument(const GString& pathText) {
  Argument argument(Argument::Kind::kPathName);
  argument.text = pathText;
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::AddNestedArgument(const GLocalizedText& nested) {
  Argument argument(Argument::Kind::kNested);
  argument.nested = std::make_unique<GLocalizedText>(nested);
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::AddLengthArgument(double points) {
  Argument argument(Argument::Kind::kLength);
  argument.length = points;
  arguments_.push_back(std::move(argument));
  return *this;
}

GLocalizedText& GLocalizedText::Append(const GLocalizedText& other) {
  if (IsEmpty()) {
    if (&other != this)
      *this = other;
    return *this;
  }
  if (other.IsEmpty())
    return *this;
  GLocalizedText joined{GString("%1%2")};
  joined.AddNestedArgument(*this);
  joined.AddNestedArgument(other);
  *this = std::move(joined);
  return *this;
}

bool ResolveTextInLanguage(const GLocalizedText& value, const GBuffer& language, GString& out) {
  out.Clear();
  GString format;
  if (value.id_ != 0) {
    if (!GetStringInLanguage(language, value.id_, format))
      return false;
  } else {
    format = value.text_;
  }

  if (value.arguments_.empty()) {
    out = format;
    return true;
  }

  std::vector<GString> texts;
  texts.reserve(value.arguments_.size());
  for (const GLocalizedText::Argument& argument : value.arguments_) {
    using Kind = GLocalizedText::Argument::Kind;
    switch (argument.kind) {
      case Kind::kStringID: {
        GString text;
        if (!GetStringInLanguage(language, argument.number, text))
          text.Clear();
        texts.push_back(std::move(text));
        break;
      }
      case Kind::kInt:
        texts.push_back(GString::FromInt(static_cast<int32_t>(argument.number)));
        break;
      case Kind::kText:
      case Kind::kPathName:
        texts.push_back(argument.text);
        break;
      case Kind::kNested: {
        GString text;
        if (!ResolveTextInLanguage(*argument.nested, language, text))
          return false;
        texts.push_back(std::move(text));
        break;
      }
      case Kind::kLength:
        texts.push_back(gLengthFormatter.load()(argument.length));
        break;
    }
  }
  out = FormatArguments(format, texts);
  return true;
}

GString ResolveText(const GLocalizedText& value) {
  GString text;
  // Copied: resolving loads languages on demand, which may change the string
  // tables' state the reference points into.
  const GBuffer current = GetCurrentLanguage();
  if (ResolveTextInLanguage(value, current, text))
    return text;
  if (current != EnglishCode() && ResolveTextInLanguage(value, EnglishCode(), text))
    return text;
  return GString();
}

GLengthTextFormatter SetLengthTextFormatter(GLengthTextFormatter formatter) {
  return gLengthFormatter.exchange(formatter ? formatter : &DefaultLengthText);
}
