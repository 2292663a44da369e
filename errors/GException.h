#pragma once
// The framework's exceptions. Each carries a numeric error code whose text is
// a row of the error table (a built-in string table), so the message is
// translated like any other text, and the context of the thread that made it
// ("Copying a to b", see GExceptionContext.h). Throw by value, catch by
// reference; GetExceptionText gives the text to show.
#include <cstdint>
#include <memory>
#include <new>

#include "errors/GLocalizedText.h"
#include "text/GString.h"

class GException {
 public:
  // Takes the calling thread's innermost context, except for code 2451 (out of
  // memory), which must not allocate. Running out of memory while the context
  // is taken leaves the exception without context instead of running the
  // out-of-memory handling.
  explicit GException(uint32_t code) noexcept;
  // A copy keeps the context of the original. (Taking it again from the
  // copying thread's stack would lose it, or pick an unrelated one, whenever
  // the copy is made after the context was popped, as when a caught exception
  // is stored or thrown again.)
  GException(const GException& other) noexcept;
  GException& operator=(const GException& other) noexcept;
  virtual ~GException();

  // The error table's row for the code.
  virtual GLocalizedText GetMessage() const;
  // The context, ": " and the message; the message alone without context.
  virtual GLocalizedText GetFullMessage() const;
  virtual uint32_t GetErrorCode() const;

  bool HasContext() const { return context_ != nullptr; }
  // Empty when there is none.
  const GLocalizedText& GetContext() const;

 private:
  uint32_t code_;
  // Shared and immutable, so that copying an exception never allocates.
  std::shared_ptr<const GLocalizedText> context_;
};

class GSimpleException : public GException {
 public:
  explicit GSimpleException(uint32_t code) noexcept : GException(code) {}
  GSimpleException(const GSimpleException& other) noexcept = default;
  ~GSimpleException() override;
};

// The user cancelled the operation (code 2459, "Action has been canceled").
class GAbortException : public GException {
 public:
  static constexpr uint32_t kCode = 2459;
  GAbortException() noexcept : GException(kCode) {}
  GAbortException(const GAbortException& other) noexcept = default;
  ~GAbortException() override;
};

// An error code with a text of its own, shown instead of the code's row.
class GCustomException : public GException {
 public:
  // Without custom text: the message is the code's row.
  explicit GCustomException(uint32_t code) noexcept : GException(code) {}
  // The text is taken literally (it is not looked up or formatted with
  // arguments), also when it is empty.
  GCustomException(uint32_t code, const GString& text);
  GCustomException(const GCustomException& other) noexcept = default;
  ~GCustomException() override;

  GLocalizedText GetMessage() const override;
  bool HasCustomText() const { return text_ != nullptr; }

 private:
  std::shared_ptr<const GString> text_;
};

// A failed Win32 call (code 40073). The message is the system's own text for
// the Win32 error number, in English when the current language is "enUS" and
// in the user's or system's language otherwise.
class PWin32SystemException : public GException {
 public:
  static constexpr uint32_t kCode = 40073;
  explicit PWin32SystemException(uint32_t win32Code) noexcept : GException(kCode), win32Code_(win32Code) {}
  PWin32SystemException(const PWin32SystemException& other) noexcept = default;
  ~PWin32SystemException() override;

  GLocalizedText GetMessage() const override;
  uint32_t GetWin32ErrorCode() const { return win32Code_; }

 private:
  uint32_t win32Code_;
};

// Out of memory (code 2451). Also a std::bad_alloc, so that code catching the
// standard exception sees it. Creating one allocates nothing and takes no
// context.
class GMemoryException : public GException, public std::bad_alloc {
 public:
  static constexpr uint32_t kCode = 2451;
  GMemoryException() noexcept : GException(kCode) {}
  GMemoryException(const GMemoryException& other) noexcept = default;
  ~GMemoryException() override;

  const char* what() const noexcept override;
};

// The message of the exception (without its context) in the current language.
GString GetExceptionText(const GException& exception);

// Throws PWin32SystemException with GetLastError when `result` is false and
// the last error is not 0.
void ThrowLastErrorIfFailed(bool result);
// The same when the handle is null or INVALID_HANDLE_VALUE (a Win32 HANDLE).
void ThrowLastErrorIfInvalidHandle(void* handle);
