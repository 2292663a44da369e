#pragma once
// Internal to the non-Windows platform layer: what the security attributes
// of a new named object mean for the permission bits of its backing file.
// Owner bits stand for the creating user, the other bits for every other
// user (group bits equal the other bits); r is "may read", w "may write".
#include <sys/types.h>

#include "platform/PWin32Api.h"

enum class PWinObjectKind {
  kMutex,    // any right to a mutex needs both bits
  kSection,  // mapping for reading needs r, for writing r and w
};

// ERROR_SUCCESS and the bits, or the error for a malformed descriptor
// (ERROR_INVALID_SECURITY_DESCR, ERROR_INVALID_ACL, ERROR_INVALID_SID).
DWORD PWinObjectModeFromAttributes(const SECURITY_ATTRIBUTES* attributes, PWinObjectKind kind, mode_t& mode);

// Whether a file of these bits and this owner admits the calling process to
// read (and write). Root is not exempt: Windows lets no administrator past a
// DACL either.
bool PWinObjectModeAdmits(mode_t mode, uid_t owner, bool read, bool write);
