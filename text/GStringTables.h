#pragma once
// Numbered texts in per-language string tables. Modules register built-in
// English tables at start-up; translated tables come from string files that a
// higher layer loads the first time a language is asked for (see
// SetStringFileLoader). Lookups fall back to "enUS" and end with an empty
// string, so a missing text never fails.
#include <cstdint>

#include "text/GBuffer.h"
#include "text/GString.h"

class GEncoding;

struct GStringTableRow {
  uint32_t id;       // 0xFFFFFFFF: the previous row's identifier plus one
  const char* text;  // plain bytes in the table's encoding, or hexadecimal pairs
};

// Adds built-in rows to the language's table (created when missing). A row
// never replaces an identifier the table already holds. Line ends become the
// platform's: CR LF, on Linux as well, since the product is a Windows program
// and its texts should read the same in every build. The texts are stored in
// UTF-16; each entry remembers the encoding it came in (none for an unknown
// encoding name, whose texts are then read as ASCII).
void RegisterStringTable(const char* language, const char* encodingName, const GStringTableRow* rows,
                         int32_t rowCount, bool textsInHex);

// Neutral table, then the current language, then "enUS", then empty. The
// reference stays valid until the entry is replaced or the tables stop.
const GString& GetString(uint32_t id);
bool GetString(uint32_t id, GString& out);
// Only that language's table (loaded on demand).
const GString& GetStringInLanguage(const GBuffer& language, uint32_t id);
bool GetStringInLanguage(const GBuffer& language, uint32_t id, GString& out);
// Stores a text into a language's table, replacing an entry with the same
// identifier (what string files do).
void SetStringInLanguage(const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding);

// Loads the language on demand; makes it current when it has a table (true),
// otherwise makes "enUS" current (false).
bool SetCurrentLanguage(const GBuffer& language);
const GBuffer& GetCurrentLanguage();

// "WinAnsiEncoding", "MacRomanEncoding", "UnicodeEncoding", "ShiftJISEncoding",
// "UTF8Encoding"; null for any other name.
GEncoding* EncodingByName(const GBuffer& name);

// The user-interface language code for a Windows language identifier
// ("deDE" for 7, "enUS" for anything not in the table).
GBuffer LanguageCodeForLangId(uint16_t langId);

// String files: the loader reads the files of one language into the tables
// and returns how many it read. It runs at most once per language.
using GStringFileLoader = int32_t (*)(const GBuffer& language);
void SetStringFileLoader(GStringFileLoader loader);

// Visits every table entry (used by the strings-from-run dump): the known
// languages in the order their tables were made, then "Neutral"; each table's
// entries by ascending identifier. The visitor may change the tables; the walk
// goes over the entries as they were when it began.
using GStringTableVisitor = void (*)(void* context, const GBuffer& language, uint32_t id, const GString& text,
                                     GEncoding* encoding);
void VisitStringTables(GStringTableVisitor visitor, void* context);

// Counted: the first start makes "enUS" (current) and "Neutral" and
// registers the framework core's texts 921032 and 921033; the last stop
// deletes every table and forgets the searched languages. The functions
// above also work without a start (the two tables are made on first use).
void GStartStringTables();
void GStopStringTables();
