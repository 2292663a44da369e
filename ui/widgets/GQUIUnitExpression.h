#pragma once
// The length expressions a unit spin box accepts: up to ten terms, each an
// optional operator ("+", "*", "/"; "|" is admitted and ignored), a number
// with "." or "," as decimal point and an optional sign, and an optional
// unit abbreviation: "10 + 2 in", "3,5 cm", "5 - 3", "10 * 2 in".
//
// Bare numbers are in the current unit, a number with a unit in that unit.
// Terms written one after another or with "+" are added, a minus sign (with
// or without a space before the digits) subtracts, "*" and "/" scale by a
// plain factor; but when the first term that names a unit is a "*" or "/"
// term, the bare numbers before it are taken in that unit ("10 * 2 in" is
// 20 in). A division by zero is skipped.
#include <cstdint>

#include <QRegExp>
#include <QString>

// The pattern of a whole expression: ten copies of "([+|-|*|/])?" followed
// by the term pattern, so that term k has the capture groups 3k-2
// (operator), 3k-1 (number) and 3k (unit). Inside the operator class "|-|"
// is a range of the single character "|": a minus sign is never an
// operator, it belongs to the number that follows (or is a number of its
// own, "-" alone, when a space separates it from the digits). Every part is
// optional, so the empty text matches. Case-insensitive.
QRegExp UnitExpressionPattern();

// The longest text a unit field takes. Matching costs time in proportion to
// the text (about a millisecond per 15 characters), and the field matches on
// every keystroke; ten terms fit easily.
constexpr int kLongestUnitExpression = 256;

// The value of an expression in points, with `currentUnit` (0 to 6) the unit
// of bare numbers. `pattern` is a copy of UnitExpressionPattern() (the
// match is stored in it). Text that does not start with a number gives 0;
// evaluation ends at the first term without a number. The result is always
// finite: a term whose result would not be a number is skipped, and an
// overflow stops at the largest finite value.
double EvaluateUnitExpression(QRegExp pattern, const QString& text, int32_t currentUnit);
