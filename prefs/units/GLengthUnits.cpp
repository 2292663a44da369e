#include "prefs/units/GLengthUnits.h"

#include <cstring>

#include "prefs/GPrefs.h"
#include "text/GBuffer.h"

namespace {

struct Unit {
  const char* abbreviation;
  double points;
};

constexpr Unit kUnits[kLengthUnitCount] = {
    {"pt", 1.0},
    {"p", 12.0},
    {"in", 72.0},
    {"cm", 28.346456692913385},
    {"mm", 2.834645669291339},
    {"m", 2834.645669291339},
    {"ft", 864.0},
};

const Unit& UnitAt(int32_t index) {
  return index >= 0 && index < kLengthUnitCount ? kUnits[index] : kUnits[kUnitPoints];
}

}  // namespace

int32_t GetCurrentUnit() {
  const GBuffer section = GBuffer::Literal("General");
  for (const char* key : {"UnitV3", "Unit"}) {
    const GBuffer keyBuffer = GBuffer::Literal(key);
    if (GPrefs::Has(section, keyBuffer))
      return FindUnit(GPrefs::Get(section, keyBuffer));
  }
  return kUnitPoints;
}

double GetUnitFactor(int32_t index) { return UnitAt(index).points; }

GString GetUnitName(int32_t index) { return GString::Literal(UnitAt(index).abbreviation); }

int32_t FindUnit(const GString& name) {
  const GBuffer bytes = name.ToASCII();
  for (int32_t i = 0; i < kLengthUnitCount; ++i) {
    const size_t length = std::strlen(kUnits[i].abbreviation);
    if (static_cast<size_t>(bytes.Length()) == length && std::memcmp(bytes.Data(), kUnits[i].abbreviation, length) == 0)
      return i;
  }
  return kUnitPoints;
}

GString FormatLength(double points, int32_t decimals) {
  GString text;
  AppendLength(text, points, decimals);
  return text;
}

void AppendLength(GString& text, double points, int32_t decimals) {
  const int32_t unit = GetCurrentUnit();
  const double factor = GetUnitFactor(unit);
  // The large units need one more decimal for the same precision in points.
  text.Append(GString::FromReal(points / factor, factor > 3.0 ? decimals + 1 : decimals));
  text.AppendChar(u' ');
  text.Append(GetUnitName(unit));
}

GString LengthTextForMessages(double points) { return FormatLength(points, 4); }
