// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// FormatMessage over our own table of the English system texts (as an English
// Windows 10 gives them, CR LF included) for every number the layer produces,
// and LocalAlloc/LocalFree for the buffers it hands out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PWin32Api.h"

namespace {

struct SystemMessage {
  DWORD id;
  const char* text;
};

// Sorted by number.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified.\r\n"},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, "The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_BAD_NETPATH, "The network path was not found.\r\n"},
    {ERROR_BAD_NET_NAME, "The network name cannot be found.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_NOT_LOCKED, "The segment is already unlocked.\r\n"},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore.\r\n"},
    {ERROR_PARTIAL_COPY, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
    {ERROR_DELETE_PENDING, "The file cannot be opened because it is in the process of being deleted.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address.\r\n"},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_NOACCESS, "Invalid access to memory location.\r\n"},
    {ERROR_INVALID_FLAGS, "Invalid flags.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_MAPPED_ALIGNMENT, "The base address or the file offset specified does not have the proper alignment.\r\n"},
    {ERROR_OLD_WIN_VERSION, "The specified program requires a newer version of Windows.\r\n"},
    {ERROR_NOT_FOUND, "Element not found.\r\n"},
    {ERROR_USER_MAPPED_FILE,
     "The requested operation cannot be performed on a file with a user-mapped section open.\r\n"},
    {ERROR_UNKNOWN_REVISION, "The revision level is unknown.\r\n"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.\r\n"},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done.\r\n"},
    {ERROR_INVALID_ACL, "The access control list (ACL) structure is invalid.\r\n"},
    {ERROR_INVALID_SID, "The security ID structure is invalid.\r\n"},
    {ERROR_INVALID_SECURITY_DESCR, "The security descriptor structure is invalid.\r\n"},
    {ERROR_ALLOTTED_SPACE_EXCEEDED, "No more memory is available for security information updates.\r\n"},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable.\r\n"},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file.\r\n"},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
    {ERROR_CTX_WINSTATION_NOT_FOUND, "The specified session cannot be found.\r\n"},
};

const char* FindSystemMessage(DWORD id) {
  const SystemMessage* end = kSystemMessages + sizeof kSystemMessages / sizeof kSystemMessages[0];
  const SystemMessage* found =
      std::lower_bound(kSystemMessages, end, id, [](const SystemMessage& m, DWORD wanted) { return m.id < wanted; });
  return found != end && found->id == id ? found->text : nullptr;
}

// The languages whose system texts are present: English (United States) and
// the neutral, user-default and system-default ids that resolve to it.
bool EnglishLanguage(DWORD language) {
  return language == 0 || language == 0x0409 || language == LANG_USER_DEFAULT || language == LANG_SYSTEM_DEFAULT;
}

std::u16string Widen(const char* text, UINT codePage) {
  if (*text == '\0')
    return std::u16string();
  const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  std::u16string wide(static_cast<size_t>(length > 0 ? length : 1), u'\0');
  if (length > 0)
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
  wide.resize(wide.size() - 1);
  return wide;
}

// Where the values of inserts come from.
class Arguments {
 public:
  Arguments(va_list* list, bool isArray, bool wideFunction) : list_(list), isArray_(isArray), wide_(wideFunction) {}

  bool present() const { return list_ != nullptr; }
  bool wideFunction() const { return wide_; }

  // Insert n (1-based) as a pointer-sized value. Values of a va_list are read
  // in order, one slot per insert number, as Windows reads them.
  DWORD_PTR Value(int n) {
    if (isArray_)
      return reinterpret_cast<const DWORD_PTR*>(list_)[n - 1];
    while (static_cast<int>(read_.size()) < n) {
      if (!copied_) {
        va_copy(copy_, *list_);
        copied_ = true;
      }
      read_.push_back(va_arg(copy_, DWORD_PTR));
    }
    return read_[static_cast<size_t>(n - 1)];
  }

  ~Arguments() {
    if (copied_)
      va_end(copy_);
  }

 private:
  va_list* list_;
  bool isArray_;
  bool wide_;
  bool copied_ = false;
  va_list copy_;
  std::vector<DWORD_PTR> read_;
};

// One insert with its !format!: strings (s, S, with h/l/w modifiers) and
// integers (c, d, i, u, x, X, o, with h/l/I32/I64/ll modifiers, flags, width
// and precision). False for a format FormatMessage does not accept.
bool FormatInsert(const std::string& format, DWORD_PTR value, Arguments& args, std::u16string& out) {
  size_t pos = 0;
  std::string prefix;  // flags, width, precision
  while (pos < format.size() && std::strchr("-+ #0123456789.", format[pos]) != nullptr)
    prefix += format[pos++];
  bool wide = args.wideFunction();
  bool is64 = false;
  bool isShort = false;
  if (format.compare(pos, 3, "I64") == 0) {
    is64 = true;
    pos += 3;
  } else if (format.compare(pos, 3, "I32") == 0) {
    pos += 3;
  } else if (format.compare(pos, 2, "ll") == 0) {
    is64 = true;
    pos += 2;
  } else if (pos < format.size() && format[pos] == 'I') {
    is64 = true;  // pointer-sized
    ++pos;
  } else if (pos < format.size() && (format[pos] == 'l' || format[pos] == 'w')) {
    wide = true;
    ++pos;
  } else if (pos < format.size() && format[pos] == 'h') {
    wide = false;
    isShort = true;
    ++pos;
  }
  if (pos + 1 != format.size())
    return false;
  const char conversion = format[pos];
  if (conversion == 's' || conversion == 'S') {
    if (conversion == 'S' && prefix.size() == format.size() - 1)
      wide = !args.wideFunction();
    std::u16string text;
    if (value == 0)
      text = u"(null)";
    else if (wide)
      text = reinterpret_cast<const WCHAR*>(value);
    else
      text = Widen(reinterpret_cast<const char*>(value), CP_ACP);
    // Width and precision as printf applies them to strings.
    const bool left = prefix.find('-') != std::string::npos;
    const size_t dot = prefix.find('.');
    const std::string widthText = prefix.substr(0, dot);
    const size_t digits = widthText.find_first_of("123456789");
    const size_t width = digits == std::string::npos ? 0 : std::strtoul(widthText.c_str() + digits, nullptr, 10);
    if (dot != std::string::npos)
      text = text.substr(0, std::strtoul(prefix.c_str() + dot + 1, nullptr, 10));
    if (text.size() < width)
      text = left ? text + std::u16string(width - text.size(), u' ') : std::u16string(width - text.size(), u' ') + text;
    out += text;
    return true;
  }
  if (conversion == 'c' || conversion == 'C') {
    out.push_back(static_cast<char16_t>(wide ? static_cast<WCHAR>(value) : static_cast<unsigned char>(value)));
    return true;
  }
  if (std::strchr("diuxXo", conversion) == nullptr)
    return false;
  char buffer[80];
  const std::string spec = "%" + prefix + "ll" + conversion;
  long long number = 0;
  const bool isSigned = conversion == 'd' || conversion == 'i';
  if (is64)
    number = static_cast<long long>(value);
  else if (isShort)
    number = isSigned ? static_cast<long long>(static_cast<int16_t>(value)) : static_cast<long long>(static_cast<uint16_t>(value));
  else
    number = isSigned ? static_cast<long long>(static_cast<int32_t>(value)) : static_cast<long long>(static_cast<uint32_t>(value));
  std::snprintf(buffer, sizeof buffer, spec.c_str(), number);
  for (const char* p = buffer; *p; ++p)
    out.push_back(static_cast<unsigned char>(*p));
  return true;
}

// Expands escapes and inserts of a message. Returns ERROR_SUCCESS or the
// error FormatMessage fails with.
DWORD Expand(const std::u16string& message, bool ignoreInserts, Arguments& args, std::u16string& out) {
  for (size_t i = 0; i < message.size(); ++i) {
    const char16_t c = message[i];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= message.size())
      break;
    const char16_t next = message[++i];
    if (next >= u'1' && next <= u'9') {
      const size_t start = i - 1;
      int number = next - u'0';
      if (i + 1 < message.size() && message[i + 1] >= u'0' && message[i + 1] <= u'9')
        number = number * 10 + (message[++i] - u'0');
      std::string format = "s";
      if (i + 1 < message.size() && message[i + 1] == u'!') {
        const size_t close = message.find(u'!', i + 2);
        if (close == std::u16string::npos)
          return ERROR_INVALID_PARAMETER;
        format.clear();
        for (size_t k = i + 2; k < close; ++k)
          format.push_back(static_cast<char>(message[k]));
        i = close;
      }
      if (ignoreInserts) {
        out.append(message, start, i + 1 - start);
        continue;
      }
      if (!args.present())
        return ERROR_INVALID_PARAMETER;
      if (!FormatInsert(format, args.Value(number), args, out))
        return ERROR_INVALID_PARAMETER;
      continue;
    }
    switch (next) {
      case u'0':
        return ERROR_SUCCESS;  // ends the message without a line break
      case u'n':
        out += u"\r\n";
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      default:
        out.push_back(next);  // %% %. %! %space and any other character
        break;
    }
  }
  return ERROR_SUCCESS;
}

// FORMAT_MESSAGE_MAX_WIDTH_MASK: the message's own line breaks become spaces
// (hard breaks from %n were already written as CR LF and stay); a width
// below 0xFF also breaks lines longer than it at their last space.
std::u16string ApplyWidth(const std::u16string& message, DWORD width) {
  std::u16string joined;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n') {
      joined.push_back(u' ');
      ++i;
    } else {
      joined.push_back(message[i]);
    }
  }
  if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK)
    return joined;
  std::u16string out;
  size_t lineStart = 0;
  size_t lastSpace = std::u16string::npos;
  for (char16_t c : joined) {
    out.push_back(c);
    if (c == u' ')
      lastSpace = out.size() - 1;
    if (out.size() - lineStart > width && lastSpace != std::u16string::npos && lastSpace >= lineStart) {
      out.replace(lastSpace, 1, u"\r\n");
      lineStart = lastSpace + 2;
      lastSpace = std::u16string::npos;
    }
  }
  return out;
}

// The message as UTF-16, or 0 and the error to report.
DWORD BuildMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language, bool wideFunction, va_list* list,
                   std::u16string& result) {
  const bool fromString = (flags & FORMAT_MESSAGE_FROM_STRING) != 0;
  const bool fromModule = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
  const bool fromSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  std::u16string message;
  if (fromString) {
    if (fromModule || fromSystem || source == nullptr)
      return ERROR_INVALID_PARAMETER;
    message = wideFunction ? std::u16string(static_cast<const WCHAR*>(source))
                           : Widen(static_cast<const char*>(source), CP_ACP);
  } else if (fromSystem) {
    // No module here carries a message table, so FROM_HMODULE adds nothing.
    if (!EnglishLanguage(language))
      return ERROR_RESOURCE_LANG_NOT_FOUND;
    const char* text = FindSystemMessage(id);
    if (text == nullptr)
      return ERROR_MR_MID_NOT_FOUND;
    message = Widen(text, CP_ACP);
  } else if (fromModule) {
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  Arguments args(list, (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0, wideFunction);
  std::u16string expanded;
  const DWORD error = Expand(message, (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, args, expanded);
  if (error != ERROR_SUCCESS)
    return error;
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  result = width != 0 ? ApplyWidth(expanded, width) : expanded;
  return ERROR_SUCCESS;
}

// Stores the text (without terminator) in the caller's buffer or in a new
// local block; returns its length or 0 after setting the error.
template <typename Char>
DWORD Store(DWORD flags, const std::basic_string<Char>& text, Char* buffer, DWORD nSize) {
  const DWORD length = static_cast<DWORD>(text.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (buffer == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const size_t count = std::max<size_t>(nSize, text.size() + 1);
    Char* block = static_cast<Char*>(LocalAlloc(LMEM_FIXED, count * sizeof(Char)));
    if (block == nullptr)
      return 0;
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(Char));
    *reinterpret_cast<Char**>(buffer) = block;
    return length;
  }
  if (buffer == nullptr || length + 1 > nSize) {
    SetLastError(buffer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
  return length;
}

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes != 0 ? uBytes : 1) : std::malloc(uBytes != 0 ? uBytes : 1);
  if (block == nullptr)
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

LPVOID WINAPI LocalLock(HLOCAL hMem) {
  if (hMem == nullptr)
    SetLastError(ERROR_INVALID_HANDLE);
  return hMem;
}

BOOL WINAPI LocalUnlock(HLOCAL hMem) {
  // Fixed blocks are never locked: FALSE with ERROR_NOT_LOCKED, as Windows
  // answers for them.
  SetLastError(hMem == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_LOCKED);
  return FALSE;
}

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
  std::u16string text;
  const DWORD error = BuildMessage(dwFlags, lpSource, dwMessageId, dwLanguageId, true, Arguments, text);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  return Store<WCHAR>(dwFlags, text, lpBuffer, nSize);
}

DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
  std::u16string text;
  const DWORD error = BuildMessage(dwFlags, lpSource, dwMessageId, dwLanguageId, false, Arguments, text);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  std::string narrow;
  if (!text.empty()) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    narrow.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
  }
  return Store<char>(dwFlags, narrow, lpBuffer, nSize);
}
