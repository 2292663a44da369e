#include "ui/widgets/GQUIUnitExpression.h"

#include <cfloat>
#include <cmath>

#include <QByteArray>
#include <QStringList>

#include "prefs/units/GLengthUnits.h"
#include "text/GString.h"
#include "ui/text/GQtText.h"

namespace {

constexpr int32_t kTermCount = 10;
// Inside the evaluator: no explicit unit seen yet.
constexpr int32_t kNoUnit = kLengthUnitCount;

// One term of a match: groups 3k-2, 3k-1 and 3k for term k (1-based).
struct Term {
  QString op;      // lower case
  QString number;  // "," replaced by "."
  QString unit;    // lower case
};

Term TermAt(const QRegExp& match, int32_t k) {
  // Groups past the last term are empty, which ends the evaluation.
  Term term;
  term.op = match.cap(3 * k - 2).toLower();
  term.number = match.cap(3 * k - 1).replace(QLatin1Char(','), QLatin1Char('.'));
  term.unit = match.cap(3 * k).toLower();
  return term;
}

double ReadNumber(const QString& number) {
  // The framework's parser: a lone sign or point reads as 0.
  const QByteArray bytes = number.toLatin1();
  return GParseReal(bytes.constData(), bytes.size());
}

int32_t UnitOf(const QString& unitText, int32_t currentUnit) {
  if (unitText.isEmpty())
    return currentUnit;
  return FindUnit(FromQString(unitText, false));
}

// Keeps the running result a finite number (see the header).
void Apply(double& result, double next) {
  if (std::isnan(next))
    return;
  if (std::isinf(next))
    next = next > 0 ? DBL_MAX : -DBL_MAX;
  result = next;
}

}  // namespace

QRegExp UnitExpressionPattern() {
  QStringList units;
  for (int32_t i = 0; i < kLengthUnitCount; ++i) {
    units << ToQString(GetUnitName(i));
  }
  const QString term =
      QStringLiteral("\\s*([+-]?[0-9]*[.,]?[0-9]*)\\s*(") + units.join(QLatin1Char('|')) + QStringLiteral(")?\\s*");
  QString pattern;
  for (int32_t k = 0; k < kTermCount; ++k) pattern += QStringLiteral("([+|-|*|/])?") + term;
  return QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp);
}

double EvaluateUnitExpression(QRegExp pattern, const QString& text, int32_t currentUnit) {
  // The pattern matches the empty text, so a match at 0 always exists.
  pattern.indexIn(text, 0, QRegExp::CaretAtZero);
  const double currentFactor = GetUnitFactor(currentUnit);
  double result = 0.0;
  int32_t firstUnit = kNoUnit;
  bool unitApplied = false;

  int32_t k = 1;
  Term term = TermAt(pattern, k);
  while (!term.number.isEmpty()) {
    const double value = ReadNumber(term.number);
    const int32_t unit = UnitOf(term.unit, currentUnit);
    if (!term.unit.isEmpty() && firstUnit == kNoUnit)
      firstUnit = unit;

    if (term.op.isEmpty() && term.number == QLatin1String("-")) {
      // "- 5": the minus stands alone and subtracts the next term, whose
      // operator is ignored and whose unit does not count as the first one.
      const Term next = TermAt(pattern, ++k);
      if (!next.number.isEmpty())
        Apply(result, result - ReadNumber(next.number) * GetUnitFactor(UnitOf(next.unit, currentUnit)));
      if (!unitApplied && firstUnit != kNoUnit)
        unitApplied = true;
    } else if (term.op.isEmpty() || term.op == QLatin1String("+")) {
      Apply(result, result + value * GetUnitFactor(unit));
      if (firstUnit != kNoUnit)
        unitApplied = true;
    } else if (term.op == QLatin1String("*")) {
      if (!unitApplied && firstUnit != kNoUnit) {
        unitApplied = true;
        Apply(result, (result / currentFactor) * (GetUnitFactor(unit) * value));
      } else {
        Apply(result, result * value);
      }
    } else if (term.op == QLatin1String("/")) {
      if (value != 0.0) {
        if (!unitApplied && firstUnit != kNoUnit) {
          unitApplied = true;
          Apply(result, result / currentFactor / value * GetUnitFactor(unit));
        } else {
          Apply(result, result / value);
        }
      }
    }
    // Any other operator ("|") skips its term.
    term = TermAt(pattern, ++k);
  }
  return result;
}
