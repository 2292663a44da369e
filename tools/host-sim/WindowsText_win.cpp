/*
 * Converts text between UTF-8 and UTF-16 in two passes, one asking the system for the length and
 * one filling a string of that size. Error messages are fetched as UTF-16, trimmed and handed back
 * through the same conversion.
 */
#include "tools/host-sim/WindowsText.h"

#include <windows.h>

namespace hostsim {

std::wstring Wide(const std::string& text) {
  if (text.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A failed conversion reports length 0, so the result is then an empty string.
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty())
    return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
  return text;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the message and stores its address in buffer, hence the cast; inserts
  // stay unexpanded because no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  // The text was copied above, so the system's buffer can go.
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty())
    return "Windows error " + std::to_string(code);
  return Utf8(text);
}

}  // namespace hostsim
