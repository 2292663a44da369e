#pragma once
// The framework core's own built-in English texts that live above the text
// library: the length-unit names (plural, singular, abbreviation) and the
// date texts (month names, date and time patterns). The framework core
// registers them when it starts; the registry never lets them replace a text
// that is already there.
#include <cstdint>

// First identifiers of the three unit-name columns; a unit's row is the
// column plus its index (0 points ... 6 feet; 25 pixels per inch).
constexpr uint32_t kUnitNamePluralBase = 1300;
constexpr uint32_t kUnitNameSingularBase = 1400;
constexpr uint32_t kUnitNameAbbreviationBase = 1500;
// 2401 "January" ... 2412 "December", then the patterns "%2 %1, %3" (month,
// day, year) and "%3:%2:%1" (hours, minutes, seconds).
constexpr uint32_t kMonthNameBase = 2401;
constexpr uint32_t kDatePattern = 2413;
constexpr uint32_t kTimePattern = 2414;

// Registers both tables for "enUS" in "WinAnsiEncoding".
void GRegisterCoreStringTables();
