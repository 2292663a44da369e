#pragma once
// GLocalizedText: a user-visible text that is resolved only when shown, so that
// it appears in the language current at that moment. It is a string identifier
// (looked up in the string tables) or, with identifier 0, a literal format,
// plus arguments substituted for %1, %2, ... in order. Exceptions carry their
// messages and contexts as such values.
#include <cstdint>
#include <vector>

#include "text/GBuffer.h"
#include "text/GString.h"

class GPathName;

class GLocalizedText {
 public:
  GLocalizedText();  // empty
  explicit GLocalizedText(uint32_t id);
  // A literal format; %1, %2, ... in it are replaced by the arguments.
  explicit GLocalizedText(const GString& text);
  GLocalizedText(const GLocalizedText& other);
  GLocalizedText(GLocalizedText&& other) noexcept;
  GLocalizedText& operator=(const GLocalizedText& other);
  GLocalizedText& operator=(GLocalizedText&& other) noexcept;
  ~GLocalizedText();

  uint32_t GetID() const { return id_; }
  const GString& GetText() const { return text_; }
  int32_t GetArgumentCount() const;
  // Empty: no identifier and no literal text (arguments do not count).
  bool IsEmpty() const { return id_ == 0 && text_.IsEmpty(); }

  // Arguments. Each returns *this so that calls can be chained.
  // The text of a string identifier in the resolving language; empty when that
  // language has none.
  GLocalizedText& AddStringIDArgument(uint32_t id);
  GLocalizedText& AddIntArgument(int32_t value);
  GLocalizedText& AddTextArgument(const GString& text);
  // A path name given as its text; the form GPathName arguments are kept in.
  GLocalizedText& AddPathArgument(const GString& pathText);
  // Resolved in the same language; when it cannot be resolved there, the whole
  // text cannot.
  GLocalizedText& AddNestedArgument(const GLocalizedText& nested);
  // A length in points, written by the length-text formatter (see
  // SetLengthTextFormatter).
  GLocalizedText& AddLengthArgument(double points);

  GLocalizedText& AddArgument(int32_t value) { return AddIntArgument(value); }
  GLocalizedText& AddArgument(const GString& text) { return AddTextArgument(text); }
  GLocalizedText& AddArgument(const char* text) { return AddTextArgument(GString(text)); }
  GLocalizedText& AddArgument(const GLocalizedText& nested) { return AddNestedArgument(nested); }
  // Defined with GPathName in files/: appends the path's text through
  // AddPathArgument.
  GLocalizedText& AddArgument(const GPathName& path);
  // A string identifier and a length are not told apart from an integer by
  // their type; use AddStringIDArgument and AddLengthArgument.
  GLocalizedText& AddArgument(uint32_t) = delete;
  GLocalizedText& AddArgument(double) = delete;

  // When this is empty it becomes `other`; when `other` is empty nothing
  // changes; otherwise this becomes the literal "%1%2" with the old value and
  // `other` as nested arguments.
  GLocalizedText& Append(const GLocalizedText& other);

 private:
  friend bool ResolveTextInLanguage(const GLocalizedText& value, const GBuffer& language, GString& out);

  struct Argument;

  uint32_t id_;
  GString text_;
  std::vector<Argument> arguments_;
};

// The text in the current language and, when that fails, in "enUS"; empty
// when neither resolves.
GString ResolveText(const GLocalizedText& value);

// The text in one language. Fails (false, `out` empty) when the value's
// identifier has no text in that language or a nested argument fails; a
// string-identifier argument without a text there gives an empty text.
[[nodiscard]] bool ResolveTextInLanguage(const GLocalizedText& value, const GBuffer& language, GString& out);

// Length arguments are written in the user's current length unit, which the
// user-interface layer knows; it installs a formatter for it. The default
// writes points with at most 4 decimals and " pt" ("12.5 pt"). Null restores
// the default. Returns the previous formatter.
using GLengthTextFormatter = GString (*)(double points);
GLengthTextFormatter SetLengthTextFormatter(GLengthTextFormatter formatter);
