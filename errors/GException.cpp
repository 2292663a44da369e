#include "errors/GException.h"

#include "errors/GExceptionContext.h"
#include "framework/core/GBlockAllocator.h"
#include "platform/PWin32Api.h"
#include "text/GStringTables.h"

namespace {

constexpr DWORD kFormatFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;  // 4352
constexpr DWORD kLanguageEnglishUS = 1033;
constexpr DWORD kLanguageUserDefault = 1024;
constexpr DWORD kLanguageSystemDefault = 2048;

const GLocalizedText& EmptyText() {
  static const GLocalizedText empty;
  return empty;
}

bool CurrentLanguageIsEnglish() { return GetCurrentLanguage() == GBuffer::Literal("enUS"); }

// The system's text for a Win32 error in one language, without the line end
// the system puts after it. False when the system has none.
bool SystemErrorText(DWORD win32Code, DWORD language, GString& out) {
  LPWSTR buffer = nullptr;
  DWORD length = FormatMessageW(kFormatFlags, nullptr, win32Code, language, reinterpret_cast<LPWSTR>(&buffer), 0,
                                nullptr);
  if (buffer == nullptr)
    return false;
  // Freed also when building the text throws.
  struct LocalBuffer {
    LPWSTR p;
    ~LocalBuffer() { LocalFree(reinterpret_cast<HLOCAL>(p)); }
  } holder{buffer};
  if (length == 0)
    return false;
  if (length >= 2 && buffer[length - 2] == u'\r' && buffer[length - 1] == u'\n')
    length -= 2;
  out = GString::FromUTF16(PWinUtf16(buffer), static_cast<int32_t>(length));
  return true;
}

}  // namespace

// ----- GException

GException::GException(uint32_t code) noexcept : code_(code) {
  if (code == GMemoryException::kCode)
    return;
  try {
    GOutOfMemoryHandlingOff noHandling;
    GLocalizedText context;
    if (GetInnermostContextMessage(context) && !context.IsEmpty())
      context_ = std::make_shared<const GLocalizedText>(std::move(context));
  } catch (...) {
    // Out of memory (or a context that cannot describe itself): the exception
    // goes without context rather than failing to be made.
    context_.reset();
  }
}

GException::GException(const GException& other) noexcept = default;
GException& GException::operator=(const GException& other) noexcept = default;
GException::~GException() = default;

GLocalizedText GException::GetMessage() const { return GLocalizedText(code_); }

GLocalizedText GException::GetFullMessage() const {
  if (!context_)
    return GetMessage();
  GLocalizedText full(*context_);
  full.Append(GLocalizedText(GString(": ")));
  full.Append(GetMessage());
  return full;
}

uint32_t GException::GetErrorCode() const { return code_; }

const GLocalizedText& GException::GetContext() const { return context_ ? *context_ : EmptyText(); }

// ----- The family

GSimpleException::~GSimpleException() = default;

GAbortException::~GAbortException() = default;

GCustomException::GCustomException(uint32_t code, const GString& text)
    : GException(code), text_(std::make_shared<const GString>(text)) {}

GCustomException::~GCustomException() = default;

GLocalizedText GCustomException::GetMessage() const {
  if (text_)
    return GLocalizedText(*text_);
  return GException::GetMessage();
}

PWin32SystemException::~PWin32SystemException() = default;

GLocalizedText PWin32SystemException::GetMessage() const {
  bool english = CurrentLanguageIsEnglish();
  GString text;
  if (SystemErrorText(win32Code_, english ? kLanguageEnglishUS : kLanguageUserDefault, text) ||
      (english && SystemErrorText(win32Code_, kLanguageUserDefault, text)) ||
      SystemErrorText(win32Code_, kLanguageSystemDefault, text))
    return GLocalizedText(text);

  DWORD lastCallError = GetLastError();
  GLocalizedText fallback(GString("Get system error string for error code %1 failed with error code %2"));
  fallback.AddTextArgument(GString::FromUInt(win32Code_));
  fallback.AddTextArgument(GString::FromUInt(lastCallError));
  return fallback;
}

GMemoryException::~GMemoryException() = default;

const char* GMemoryException::what() const noexcept { return "bad allocation"; }

// ----- Helpers

GString GetExceptionText(const GException& exception) { return ResolveText(exception.GetMessage()); }

void ThrowLastErrorIfFailed(bool result) {
  if (result)
    return;
  DWORD error = GetLastError();
  if (error != 0)
    throw PWin32SystemException(error);
}

void ThrowLastErrorIfInvalidHandle(void* handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    return;
  DWORD error = GetLastError();
  if (error != 0)
    throw PWin32SystemException(error);
}
