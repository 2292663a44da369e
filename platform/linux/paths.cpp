// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// Native paths to POSIX paths: drive Z: is the root, every other drive and
// every network path is missing, and the text is normalised the way Windows
// normalises a path before the file system sees it.
#include "platform/linux/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/PWinPaths.h"

namespace {

// Full native paths without the \\?\ prefix stay below these lengths
// (terminator excluded), as on a Windows without long-path opt-in.
constexpr size_t kMaxFilePath = MAX_PATH - 1;
constexpr size_t kMaxDirectoryPath = MAX_PATH - 12 - 1;
constexpr size_t kMaxVerbatimPath = 32767 - 1;

bool IsSeparator(char16_t c, bool verbatim) { return c == u'\\' || (!verbatim && c == u'/'); }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(const std::u16string& text, size_t pos, const char16_t* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (pos + i >= text.size() || AsciiUpper(text[pos + i]) != AsciiUpper(prefix[i]))
      return false;
  }
  return true;
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr)
      return buffer.data();
    if (errno != ERANGE)
      return "/";  // a deleted current folder: Windows keeps a name, the root is the closest we have
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::u16string> SplitPosix(const std::string& posix) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= posix.size()) {
    size_t end = posix.find('/', start);
    if (end == std::string::npos)
      end = posix.size();
    if (end > start)
      parts.push_back(PWinUtf16FromUtf8(posix.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

DWORD CheckComponent(const std::u16string& name, bool verbatim, bool wildcardsAllowed) {
  for (char16_t c : name) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|')
      return ERROR_INVALID_NAME;
    if ((c == u'*' || c == u'?') && !wildcardsAllowed)
      return ERROR_INVALID_NAME;
    if (c == u'/' && verbatim)  // not a separator behind \\?\, and no name may hold it
      return ERROR_INVALID_NAME;
  }
  return ERROR_SUCCESS;
}

bool HasWildcard(const std::u16string& name) {
  return name.find(u'*') != std::u16string::npos || name.find(u'?') != std::u16string::npos;
}

// Windows drops trailing dots and spaces of the last component ("a.txt. " is
// "a.txt") unless the path ends in a separator.
void TrimTrailingDotsAndSpaces(std::u16string& name) {
  while (!name.empty() && (name.back() == u'.' || name.back() == u' '))
    name.pop_back();
}

DWORD ParseVerbatim(const std::u16string& text, std::vector<std::u16string>& parts, bool& trailing) {
  const size_t pos = 4;  // after \\?\ .
  if (StartsWithNoCase(text, pos, u"UNC\\"))
    return ERROR_BAD_NETPATH;
  if (text.size() < pos + 2 || !IsAsciiLetter(text[pos]) || text[pos + 1] != u':')
    return ERROR_PATH_NOT_FOUND;  // volume GUID paths and devices do not exist here
  if (AsciiUpper(text[pos]) != u'Z')
    return ERROR_PATH_NOT_FOUND;
  std::u16string rest = text.substr(pos + 2);
  if (rest.empty())
    return ERROR_SUCCESS;  // the volume itself: the root
  if (rest[0] != u'\\')
    return ERROR_PATH_NOT_FOUND;  // no drive-relative paths behind the prefix
  rest.erase(0, 1);
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string::npos)
      end = rest.size();
    std::u16string part = rest.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..")
      return ERROR_INVALID_NAME;  // the file system sees these literally and refuses them
    parts.push_back(std::move(part));
    start = end + 1;
  }
  trailing = !rest.empty() && rest.back() == u'\\';
  return ERROR_SUCCESS;
}

DWORD ParseNormal(const std::u16string& text, PWinPathUse use, std::vector<std::u16string>& parts, bool& trailing) {
  size_t pos = 0;
  bool fromRoot = false;
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == u':') {
    if (AsciiUpper(text[0]) != u'Z')
      return ERROR_PATH_NOT_FOUND;
    pos = 2;
    fromRoot = pos < text.size() && IsSeparator(text[pos], false);
  } else {
    fromRoot = IsSeparator(text[0], false);
  }
  if (!fromRoot)
    parts = SplitPosix(CurrentFolder());

  std::vector<std::u16string> tokens;
  size_t start = pos;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end], false))
      ++end;
    tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  trailing = IsSeparator(text.back(), false) && text.size() > pos;
  if (!trailing && !tokens.empty()) {
    std::u16string& last = tokens.back();
    const bool pattern = use == PWinPathUse::kFindPattern && HasWildcard(last);
    if (last != u"." && last != u".." && !pattern) {
      TrimTrailingDotsAndSpaces(last);
      if (last.empty())
        tokens.pop_back();
    }
  }
  for (std::u16string& token : tokens) {
    if (token.empty() || token == u".")
      continue;
    if (token == u"..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(std::move(token));
  }
  return ERROR_SUCCESS;
}

size_t NativeLength(const std::vector<std::u16string>& parts, bool trailing) {
  if (parts.empty())
    return 3;  // Z:\ .
  size_t length = 2;
  for (const std::u16string& part : parts)
    length += 1 + part.size();
  return length + (trailing ? 1 : 0);
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string PWinUtf8FromUtf16(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::u16string PWinUtf16FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  auto continuation = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char b = byte(i);
    uint32_t code = 0xFFFD;
    size_t used = 1;
    if (b < 0x80) {
      code = b;
    } else if (b >= 0xC2 && b < 0xE0 && continuation(i + 1)) {
      code = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
      used = 2;
    } else if (b >= 0xE0 && b < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
      code = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
      used = 3;
      if (code < 0x800)
        code = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      code = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
             (byte(i + 3) & 0x3Fu);
      used = 4;
      if (code < 0x10000 || code > 0x10FFFF)
        code = 0xFFFD;
    }
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += used;
  }
  return out;
}

DWORD PWinPosixFromNative(LPCWSTR native, PWinPathUse use, std::string& posix) {
  posix.clear();
  if (native == nullptr || native[0] == 0)
    return ERROR_PATH_NOT_FOUND;
  const std::u16string text(native);
  const bool verbatim = text.size() >= 4 && text[0] == u'\\' && text[1] == u'\\' && text[2] == u'?' &&
                        text[3] == u'\\';
  std::vector<std::u16string> parts;
  bool trailing = false;
  DWORD error;
  if (verbatim) {
    error = ParseVerbatim(text, parts, trailing);
  } else if (text.size() >= 2 && IsSeparator(text[0], false) && IsSeparator(text[1], false)) {
    // \\.\ and \\?\ with forward slashes name devices; anything else is a server.
    const bool device = text.size() >= 4 && (text[2] == u'.' || text[2] == u'?') && IsSeparator(text[3], false);
    error = device ? ERROR_PATH_NOT_FOUND : ERROR_BAD_NETPATH;
  } else {
    error = ParseNormal(text, use, parts, trailing);
  }
  if (error != ERROR_SUCCESS)
    return error;

  for (size_t i = 0; i < parts.size(); ++i) {
    const bool wildcards = use == PWinPathUse::kFindPattern && i + 1 == parts.size();
    error = CheckComponent(parts[i], verbatim, wildcards);
    if (error != ERROR_SUCCESS)
      return error;
  }
  const size_t length = NativeLength(parts, trailing);
  if (verbatim) {
    if (length > kMaxVerbatimPath)
      return ERROR_FILENAME_EXCED_RANGE;
  } else if (use == PWinPathUse::kCreateDirectory) {
    if (length > kMaxDirectoryPath)
      return ERROR_FILENAME_EXCED_RANGE;
  } else if (use != PWinPathUse::kAny && length > kMaxFilePath) {
    return ERROR_PATH_NOT_FOUND;
  }

  posix = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      posix += '/';
    posix += PWinUtf8FromUtf16(parts[i]);
  }
  if (trailing && !parts.empty())
    posix += '/';
  return ERROR_SUCCESS;
}

std::u16string PWinNativeFromPosix(const std::string& posix) {
  const std::u16string text = PWinUtf16FromUtf8(posix);
  std::u16string out;
  const bool absolute = !text.empty() && text[0] == u'/';
  if (absolute)
    out = u"Z:";
  for (char16_t c : text) {
    if (c == u'/') {
      if (out.empty() || out.back() != u'\\')
        out += u'\\';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PWinBaseName(const std::string& posix) {
  size_t end = posix.size();
  while (end > 1 && posix[end - 1] == '/')
    --end;
  const size_t slash = posix.rfind('/', end - 1);
  if (slash == std::string::npos)
    return posix.substr(0, end);
  return posix.substr(slash + 1, end - slash - 1);
}

std::string PWinParentPath(const std::string& posix) {
  size_t end = posix.size();
  while (end > 1 && posix[end - 1] == '/')
    --end;
  const size_t slash = posix.rfind('/', end - 1);
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return posix.substr(0, slash);
}

DWORD PWinMissingPathError(const std::string& posix) {
  struct stat parent;
  if (stat(PWinParentPath(posix).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode))
    return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

DWORD PWinNotAFolderError(const std::string& posix) {
  if (posix.size() > 1 && posix.back() == '/') {
    std::string named = posix;
    while (named.size() > 1 && named.back() == '/')
      named.pop_back();
    struct stat status;
    if (lstat(named.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
      return ERROR_INVALID_NAME;
  }
  return ERROR_PATH_NOT_FOUND;
}

DWORD PWinCopyOutWithSizeProtocol(const std::u16string& text, LPWSTR buffer, DWORD bufferLength) {
  if (buffer == nullptr || bufferLength <= text.size())
    return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::u16string PWinNativeToPosixPath(const std::u16string& native) {
  std::string posix;
  if (PWinPosixFromNative(native.c_str(), PWinPathUse::kAny, posix) != ERROR_SUCCESS)
    return std::u16string();
  return PWinUtf16FromUtf8(posix);
}

std::u16string PWinPosixToNativePath(const std::u16string& posix) {
  return PWinNativeFromPosix(PWinUtf8FromUtf16(posix));
}
