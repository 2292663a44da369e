#pragma once
// A program's command-line arguments as UTF-8 text. On Windows main() gets
// its arguments in the ANSI code page: letters outside it (a folder named in
// CJK letters) come as "?", and those inside it ("Broschüre €.svg" on page
// 1252) as that page's bytes, not UTF-8. The arguments are read again from
// the wide command line and made UTF-8 once, here. Elsewhere they are the
// bytes the system passed, as they stand.
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/PWin32Api.h"
#endif

// argv[0] first, as main() has them.
inline std::vector<std::string> PWinUtf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count >= 1) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::string text;
      const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      if (length > 1) {
        text.resize(static_cast<size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], length, nullptr, nullptr);
        text.resize(static_cast<size_t>(length - 1));
      }
      arguments.push_back(text);
    }
    LocalFree(wide);
    return arguments;
  }
  // Without the wide command line (it cannot be split): the ANSI arguments.
  if (wide != nullptr)
    LocalFree(wide);
#endif
  return std::vector<std::string>(argv, argv + argc);
}
