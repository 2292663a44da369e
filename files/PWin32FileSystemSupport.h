#pragma once
// Pieces the Win32 file-system code of this folder shares (operations,
// iteration, special folders): the native text handed to the system, the
// path context kept while an operation runs, the absolute-path rule, and the
// shell calls behind shortcuts. Internal to files/: include it from .cpp files
// only, since it pulls in the platform header.
#include <cstdint>

#include "files/GPathContexts.h"
#include "files/GPathName.h"
#include "platform/PWin32Api.h"
#include "text/GString.h"

// "Invalid path": a relative path handed to an operation that needs an
// absolute one.
constexpr uint32_t kPWin32ErrorInvalidPath = 40068;

// The long native form of a path (the "\\?\" prefix from 247 units on), kept
// alive for the system call.
class PWin32NativePath {
 public:
  explicit PWin32NativePath(const GPathName& path) { path.GetLongNativePath(text_); }
  LPCWSTR Get() const { return PWinWide(text_.UTF16()); }
  const GString& Text() const { return text_; }

 private:
  GString text_;
};

// Throws GSimpleException 40068 for a relative path.
void PWin32RequireAbsolute(const GPathName& path);

// GetFileAttributesW of the long native path; INVALID_FILE_ATTRIBUTES (with
// the last error set) on failure.
DWORD PWin32Attributes(const GPathName& path);

// The shell's link attribute (SFGAO_LINK) of the entry; GSimpleException
// 40072 when the shell cannot describe it.
bool PWin32ShellReportsLink(const GPathName& path);

// The target of a shortcut file as native text, through IShellLinkW without
// user interface. COM failures: PWin32SystemException for Win32 HRESULTs,
// GSimpleException 40071 for the others.
void PWin32ResolveShellLink(const GPathName& link, GString& nativeTarget);
// Loads the shortcut `source` and saves it as `destination`.
void PWin32CopyShellLink(const GPathName& source, const GPathName& destination);

// The HRESULT rule of the shortcut calls: 0 passes; a failure of the Win32
// facility (7) throws PWin32SystemException with its Win32 error number; any
// other value throws GSimpleException 40071.
void PWin32CheckHResult(HRESULT result);
