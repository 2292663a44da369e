// Fuzz target: the length-expression evaluator of the unit spin box. Every
// text the field's pattern does not refuse must evaluate to a finite number
// in every unit, and a text without an explicit unit must scale with the
// unit of its bare numbers (all of them are taken in that unit). The scaling
// is checked where rounding cannot hide it: no subtraction (which can
// cancel) and numbers of at most 15 characters (no intermediate overflow).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QRegExpValidator>
#include <QString>

#include "framework/startup/GFrameworkCore.h"
#include "prefs/units/GLengthUnits.h"
#include "ui/widgets/GQUIUnitExpression.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& text, int32_t unit, double value) {
  std::fprintf(stderr, "%s: unit %d, value %.17g, text \"%s\"\n", what, static_cast<int>(unit), value,
               text.toUtf8().constData());
  std::abort();
}

// No explicit unit, no minus sign, short numbers.
bool ScalesExactly(const QRegExp& match) {
  for (int k = 1; k <= 10; ++k) {
    if (!match.cap(3 * k).isEmpty() || match.cap(3 * k - 1).size() > 15 || match.cap(3 * k - 1).contains('-'))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Encodings for the unit names; the core stays up for the run (also under a
  // replay driver that knows nothing of libFuzzer's initialisation hook).
  static const bool started = (GStartFrameworkCore(), true);
  (void)started;
  if (size > static_cast<size_t>(kLongestUnitExpression) * 4) return 0;  // UTF-8 of the longest field text
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  static const QRegExp pattern = UnitExpressionPattern();
  static const QRegExpValidator validator(pattern);
  QString input = text;
  int position = input.size();
  if (validator.validate(input, position) == QValidator::Invalid) return 0;

  double inPoints = 0.0;
  for (int32_t unit = 0; unit < kLengthUnitCount; ++unit) {
    const double value = EvaluateUnitExpression(pattern, text, unit);
    if (!std::isfinite(value)) Fail("not finite", text, unit, value);
    if (unit == kUnitPoints) inPoints = value;
  }

  QRegExp match = pattern;
  match.indexIn(text, 0, QRegExp::CaretAtZero);
  if (ScalesExactly(match)) {
    for (int32_t unit = 1; unit < kLengthUnitCount; ++unit) {
      const double value = EvaluateUnitExpression(pattern, text, unit);
      const double expected = inPoints * GetUnitFactor(unit);
      // The same operations with other roundings: a relative bound.
      if (std::fabs(value - expected) > 1e-12 * std::fabs(expected))
        Fail("bare numbers do not follow the unit", text, unit, value);
    }
  }
  return 0;
}
