#pragma once
// The framework's built-in 256-entry character tables behind the table
// conversions of GEncoding (slots 2-6). Each maps the code units 0-0xFF of
// UTF-16 text; units from 0x100 on pass unchanged.
//   lower Latin-1:     A-Z and the Latin-1 capitals to their small letters;
//   upper Latin-1:     the reverse (ß, µ and ÿ have no Latin-1 capital and stay);
//   strip diacritics:  Latin-1 letters with marks to their base letter (Æ, Þ, ß stay);
//   file-name safe:    control codes and \ / : * ? " < > | to '_';
//   printable ASCII:   0x20-0x7E stay, letters with marks lose them, a few
//                      signs get an ASCII look-alike, everything else becomes
//                      the replacement character.
#include <cstdint>

#include "text/GBuffer.h"

enum class GCharacterTable { kLowerLatin1, kUpperLatin1, kStripDiacritics, kFileNameSafe, kPrintableASCII };

// The 256 entries of a table.
const char16_t* GCharacterTableEntries(GCharacterTable table);

// Maps UTF-16 text through a table. Status 2 when a unit became the
// replacement character, 4 when the text had a dangling odd byte (dropped).
uint32_t GMapThroughCharacterTable(GCharacterTable table, const GBuffer& utf16, GBuffer& out);
