#pragma once
// Length units: lengths are held in points (1/72 inch) everywhere and shown
// in the user's current unit, which the plug-in stores by its abbreviation
// under "General"/"UnitV3" (the older key "Unit" is read when that is
// absent). These services need no user interface: error texts write their
// length arguments through FormatLength too.
#include <cstdint>

#include "text/GString.h"

// Sent (a GEmptyMessage) after the unit preference changed; fields that show
// lengths render themselves again.
constexpr uint32_t kUnitChangedSignal = 105;

// The seven units, indexed 0 to 6.
constexpr int32_t kLengthUnitCount = 7;
constexpr int32_t kUnitPoints = 0;
constexpr int32_t kUnitPicas = 1;
constexpr int32_t kUnitInches = 2;
constexpr int32_t kUnitCentimeters = 3;
constexpr int32_t kUnitMillimeters = 4;
constexpr int32_t kUnitMeters = 5;
constexpr int32_t kUnitFeet = 6;

// Index 0 to 6 of the current unit: "General"/"UnitV3", else "General"/"Unit"
// (abbreviations, through FindUnit), else points.
int32_t GetCurrentUnit();
// Points per unit. An index outside 0 to 6 counts as points.
double GetUnitFactor(int32_t index);
// "pt", "p", "in", "cm", "mm", "m", "ft"; "pt" for an index outside 0 to 6.
GString GetUnitName(int32_t index);
// The index of an abbreviation, compared byte for byte (case-sensitive) in
// the default 8-bit encoding; 0 (points) when it names no unit.
int32_t FindUnit(const GString& name);

// The text of a length in the current unit: points / factor with `decimals`
// decimals (one more for the units larger than 3 points: cm, in, m, ft),
// trailing zeros and point removed, then a space and the abbreviation:
// FormatLength(36, 4) in inches gives "0.5 in".
GString FormatLength(double points, int32_t decimals);
void AppendLength(GString& text, double points, int32_t decimals);

// The length text of error messages (4 decimals). The framework core
// installs it as the length-argument formatter of GLocalizedText.
GString LengthTextForMessages(double points);
