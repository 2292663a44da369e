#pragma once
// Shared by the errors tests: starts the string tables and the error table
// once per test program, and a context whose message is a given value.
#include <mutex>
#include <string>

#include "errors/GErrorTable.h"
#include "errors/GExceptionContext.h"
#include "errors/GLocalizedText.h"
#include "text/GStringTables.h"

namespace errorstest {

inline void StartErrorsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    GStartStringTables();
    GStartErrors();
  });
}

inline std::string Resolve(const GLocalizedText& value) { return ResolveText(value).ToUTF8(); }

inline GLocalizedText Literal(const char* text) { return GLocalizedText(GString::FromUTF8(text)); }

class TextContext : public GExceptionContext {
 public:
  explicit TextContext(const GLocalizedText& message) : message_(message) {}
  GLocalizedText GetMessage() const override { return message_; }

 private:
  GLocalizedText message_;
};

// Pushes a literal context for one scope.
class ScopedContext {
 public:
  explicit ScopedContext(const GLocalizedText& message) { PushContext(new TextContext(message)); }
  explicit ScopedContext(const char* text) : ScopedContext(Literal(text)) {}
  ~ScopedContext() { PopContext(); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
};

}  // namespace errorstest
