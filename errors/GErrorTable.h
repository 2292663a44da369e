#pragma once
// The error table: the English texts of every error code of the framework,
// a built-in string table (language "enUS", encoding "WinAnsiEncoding") whose
// identifiers are the codes. GStartErrors registers it and makes running out
// of memory throw GMemoryException; the framework core calls it at start-up.
#include <cstdint>

#include "text/GStringTables.h"

// Counted: only the first start and the last stop do work. The string tables
// must have been started.
void GStartErrors();
void GStopErrors();

// The support-portal address that error 40091 names (a build setting).
const char* GetSupportPortalAddress();

// The built-in rows, in code order.
const GStringTableRow* GetErrorTableRows(int32_t& count);
