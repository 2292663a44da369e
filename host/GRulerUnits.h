#pragma once
// How the host's document ruler units map onto the framework's length units
// (prefs/units). The plug-in stores the current document's unit under
// "General"/"UnitV3" by its abbreviation (GetUnitName).
#include <cstdint>

#include "prefs/units/GLengthUnits.h"

// Inches 2, centimetres 3, points 0, picas 1, millimetres 4; any other code 0.
constexpr int32_t UnitIndexForRulerCode(int16_t rulerCode) {
  switch (rulerCode) {
    case 1:
      return kUnitInches;
    case 2:
      return kUnitCentimeters;
    case 3:
      return kUnitPoints;
    case 4:
      return kUnitPicas;
    case 5:
      return kUnitMillimeters;
    default:
      return kUnitPoints;
  }
}
