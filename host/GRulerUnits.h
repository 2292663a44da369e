#pragma once
// The framework's seven length units (index 0 to 6) and how the host's
// document ruler units map onto them. The plug-in stores the current
// document's unit under "General"/"UnitV3" by its abbreviation.
#include <cstdint>

struct GLengthUnit {
  const char* abbreviation;
  double points;  // points per unit
};

constexpr int32_t kLengthUnitCount = 7;
constexpr GLengthUnit kLengthUnits[kLengthUnitCount] = {
    {"pt", 1.0},
    {"p", 12.0},
    {"in", 72.0},
    {"cm", 28.346456692913385},
    {"mm", 2.834645669291339},
    {"m", 2834.645669291339},
    {"ft", 864.0},
};

// Inches 2, centimetres 3, points 0, picas 1, millimetres 4; any other code 0.
constexpr int32_t UnitIndexForRulerCode(int16_t rulerCode) {
  switch (rulerCode) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 0;
    case 4:
      return 1;
    case 5:
      return 4;
    default:
      return 0;
  }
}
