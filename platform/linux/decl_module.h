#pragma once
// Module handles and module file names. A module is the program or a shared
// object loaded into the process; its HMODULE is the address where its first
// segment is mapped, as a Windows module handle is its image base. File names
// come from /proc/self/exe (the program) and the dynamic loader (the others),
// as Z: paths. Modules are never counted: GetModuleHandleExW accepts the
// reference-count flags but nothing is ever unloaded through them.
// Included through platform/PWin32Api.h.
#include "platform/linux/decl_types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// nullptr gives the program itself; a name is compared with the file names of
// the loaded modules (without regard to case, with or without folder).
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// With FROM_ADDRESS, lpModuleName is any address inside the module.
BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// Truncates to nSize - 1 units, terminates and fails with
// ERROR_INSUFFICIENT_BUFFER (returning nSize) when the name does not fit.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
