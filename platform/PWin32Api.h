#pragma once
// The Win32 API as the framework sees it. This is the one header that includes
// <windows.h>. On Windows it is nothing more; on other systems it declares the
// subset of the API the framework uses (documented names, types, constants and
// signatures) and the platform library implements it over POSIX with Windows
// behaviour and Windows error numbers, so that the same PWin32 code builds and
// runs everywhere.
//
// Wide text: WCHAR is a 16-bit UTF-16 unit on both systems (wchar_t on Windows,
// char16_t elsewhere). GW("text") makes a wide literal of WCHAR type; the
// framework keeps UTF-16 as char16_t and casts at the call with PWinWide /
// PWinUtf16 below.
//
// Where the non-Windows layer knowingly differs from Windows, the declaration
// header of that area says so.

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <psapi.h>
#include <sddl.h>
#include <wtsapi32.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <security.h>

#define GW(text) L##text

// <windows.h> maps these names to their A/W functions with macros; the
// framework has methods of the same names (GException::GetMessage), and calls
// the Win32 functions by their explicit W or A names.
#undef GetMessage
#undef GetObject

#else  // !_WIN32

#include "platform/linux/decl_types.h"
#include "platform/linux/decl_errors.h"
#include "platform/linux/decl_sync.h"
#include "platform/linux/decl_nls.h"
#include "platform/linux/decl_version.h"
#include "platform/linux/decl_registry.h"
#include "platform/linux/decl_files.h"
#include "platform/linux/decl_module.h"
#include "platform/linux/decl_com.h"
#include "platform/linux/decl_shell.h"
#include "platform/linux/decl_security.h"
#include "platform/linux/decl_objects.h"
#include "platform/linux/decl_process.h"
#include "platform/linux/decl_windows.h"

#define GW(text) u##text

#endif  // _WIN32

static_assert(sizeof(WCHAR) == 2, "WCHAR must be a UTF-16 code unit");

// The framework's UTF-16 (char16_t) seen as WCHAR text and back. Identity on
// systems where WCHAR is char16_t.
inline LPCWSTR PWinWide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
inline LPWSTR PWinWide(char16_t* text) { return reinterpret_cast<LPWSTR>(text); }
inline const char16_t* PWinUtf16(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* PWinUtf16(LPWSTR text) { return reinterpret_cast<char16_t*>(text); }
