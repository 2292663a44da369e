// The length-expression evaluator and the pattern that admits expressions
// keystroke by keystroke.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <QRegExpValidator>

#include "prefs/units/GLengthUnits.h"
#include "tests/unit/ui/widgets/WidgetsTestSupport.h"
#include "ui/widgets/GQUIUnitExpression.h"

namespace {

using widgetstest::FrameworkFixture;

// Points per unit.
constexpr double kMM = 2.834645669291339;
// Derived from 72 points to the inch: 72 / 2.54 for a centimetre, and a tenth of that for a
// millimetre.
constexpr double kCM = 28.346456692913385;
constexpr double kIN = 72.0;

// Evaluates a text to points. The unit passed in is the one that bare numbers take, millimetres
// unless a test says otherwise, and the pattern is fetched anew for each call.
class UnitExpression : public FrameworkFixture {
 protected:
  double Evaluate(const char* text, int32_t unit = kUnitMillimeters) {
    return EvaluateUnitExpression(UnitExpressionPattern(), QString::fromUtf8(text), unit);
  }
};

// Each term has an optional operator, number and unit, so an empty text matches too. In the
// operator brackets "|-|" is a range holding just "|", so "-" is not an operator there: a minus is
// captured with the number, either as the sign of "-3" or alone, which subtracts the next term.
TEST_F(UnitExpression, PatternIsTenTermsOfOperatorNumberAndUnit) {
  const QRegExp pattern = UnitExpressionPattern();
  const QString term = QStringLiteral("([+|-|*|/])?\\s*([+-]?[0-9]*[.,]?[0-9]*)\\s*(pt|p|in|cm|mm|m|ft)?\\s*");
  EXPECT_EQ(pattern.pattern(), term.repeated(10));
  // Three captures for each of ten terms. Code that reads operator, number and unit by position
  // depends on this grouping.
  EXPECT_EQ(pattern.captureCount(), 30);
  EXPECT_EQ(pattern.caseSensitivity(), Qt::CaseInsensitive);
  EXPECT_EQ(pattern.patternSyntax(), QRegExp::RegExp);
}

// Terms are taken from left to right, and terms without an operator are added. So "5 -3" is 5 plus
// -3, "1..2" is 1. plus .2, and "10 + 2 in" is 28.346 + 144 = 172.346 points, the bare 10 having
// been taken as millimetres before the inch appeared.
TEST_F(UnitExpression, EvaluatesInTheCurrentUnitWithMixedUnits) {
  const struct {
    const char* text;
    double points;
  } rows[] = {
      {"1 in", 72.0},
      {"10 + 2 in", 172.3464566929134},  // 10 mm + 2 in
      {"10 * 2 in", 1440.0},             // the first unit reinterprets the bare 10: 20 in
      {"10 / 2 in", 5 * kIN},            // likewise: 5 in
      {"10 2", 12 * kMM},
      {"5 - 3", 2 * kMM},
      {"5 -3", 2 * kMM},
      {"5-3", 2 * kMM},
      {"- 5", -5 * kMM},
      {"-5", -5 * kMM},
      {"- 5 in", -5 * kIN},
      {"+5", 5 * kMM},
      {"3,5 cm", 3.5 * kCM},
      {"2 IN", 2 * kIN},
      {"2In", 2 * kIN},
      {"6 / 0", 6 * kMM},  // division by zero skipped
      {"6 / 0 in", 6 * kMM},
      {"1 in * 2", 2 * kIN},  // after a unit was applied "*" is a plain factor
      {"1 in + 1 cm", kIN + kCM},
      {"2 * 3", 6 * kMM},
      {"8 / 2", 4 * kMM},
      {"1 | 2", 1 * kMM},  // "|" skips its term
      {"5 pt", 5.0},
      {"5mm", 5 * kMM},
      {"5 m", 5 * 2834.645669291339},
      {"2p", 24.0},
      {"1 ft", 864.0},
      {".5 in", 36.0},
      {"3.", 3 * kMM},
      {"1 2 3 4 5 6 7 8 9 10", 55 * kMM},
      {"1 2 3 4 5 6 7 8 9 10 11", 55 * kMM},  // ten terms at most
      {"", 0.0},
      {"   ", 0.0},
      {"in", 0.0},  // no number
      {"abc", 0.0},
      {"5 * - 3", 3 * kMM},  // "-" as a number is 0: 5 * 0, then + 3
      {"1..2", 1.2 * kMM},
      {"--1", 1 * kMM},  // "-" subtracts the next term, -1
  };
  for (const auto& row : rows)
    EXPECT_NEAR(Evaluate(row.text), row.points, 1e-9) << "text \"" << row.text << "\"";
}

// The same "2" in each unit: two picas are 2 * 12 = 24 points, and two feet are 2 * 864 = 1728.
TEST_F(UnitExpression, BareNumbersFollowTheCurrentUnit) {
  const struct {
    int32_t unit;
    double points;
  } rows[] = {{kUnitPoints, 2.0}, {kUnitPicas, 24.0}, {kUnitInches, 144.0}, {kUnitCentimeters, 2 * kCM},
              {kUnitMillimeters, 2 * kMM}, {kUnitMeters, 2 * 2834.645669291339}, {kUnitFeet, 1728.0}};
  for (const auto& row : rows) EXPECT_NEAR(Evaluate("2", row.unit), row.points, 1e-9) << "unit " << row.unit;
}

// Only finiteness is required, not a particular value. Infinity would also lead to NaN in sums
// such as infinity minus infinity, and isfinite refuses both. The last text divides by about
// 1e-321, which is not zero, so the rule that skips division by zero does not cover it, yet the
// quotient exceeds the largest double.
TEST_F(UnitExpression, OverflowStaysFinite) {
  const std::string huge(300, '9');
  const std::string texts[] = {
      huge + " ft * " + huge,                  // beyond the largest double
      huge + " ft * " + huge + " * 0",         // would be inf * 0
      "0 * " + std::string(308, '9') + " ft",  // would be 0 * inf
      huge + " ft * " + huge + " - " + huge + " ft * " + huge,
      "1 / 0." + std::string(320, '0') + "1 ft",
  };
  for (const std::string& text : texts) {
    const double value = Evaluate(text.c_str());
    EXPECT_TRUE(std::isfinite(value)) << "text of " << text.size() << " characters: " << value;
  }
}

// The validator is stricter than the evaluator: "abc" evaluates to 0 and an eleventh term is
// ignored there, but here both are refused. Intermediate means that more typing can still complete
// the text.
TEST_F(UnitExpression, PatternRefusesWhatCannotBecomeAnExpression) {
  QRegExpValidator validator(UnitExpressionPattern());
  const struct {
    const char* text;
    QValidator::State state;
  } rows[] = {
      {"", QValidator::Acceptable},
      {"1 in", QValidator::Acceptable},
      {"10 + 2 in", QValidator::Acceptable},
      {"3,5 cm", QValidator::Acceptable},
      {"5 -", QValidator::Acceptable},
      {"5 *", QValidator::Acceptable},
      {"- 5", QValidator::Acceptable},
      {"1 2 3 4 5 6 7 8 9 10", QValidator::Acceptable},
      {"1 i", QValidator::Intermediate},  // on the way to "in"
      {"1 c", QValidator::Intermediate},
      {"1 f", QValidator::Intermediate},
      {"1 2 3 4 5 6 7 8 9 10 11", QValidator::Invalid},
      {"abc", QValidator::Invalid},
      {"1 inch", QValidator::Invalid},
      {"1e5", QValidator::Invalid},
      {"1 % 2", QValidator::Invalid},
      {"1 x", QValidator::Invalid},
      {"1..2", QValidator::Acceptable},  // "1." and ".2"
      {"--1", QValidator::Acceptable},   // "-" and "-1"
  };
  for (const auto& row : rows) {
    QString text = QString::fromUtf8(row.text);
    // The validator takes the text and cursor position by non-const reference, so both need
    // variables. The cursor stands at the end, as after typing.
    int position = text.size();
    EXPECT_EQ(validator.validate(text, position), row.state) << "text \"" << row.text << "\"";
  }
}

}  // namespace
