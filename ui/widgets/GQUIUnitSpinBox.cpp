/*
 * Edits a length in points as text in the current unit. Typed text passes validate() on each
 * keystroke; when editing finishes, valueFromText evaluates it to points and textFromValue writes
 * the value back as a length text, while a changed value goes through Editing to ValueChanged. In
 * text mode, entered through EnterTextMode, those two conversions step aside so that a forced text
 * stays on show.
 */
#include "ui/widgets/GQUIUnitSpinBox.h"

#include <cmath>

#include <QLineEdit>
#include <QTimerEvent>

#include "prefs/units/GLengthUnits.h"
#include "ui/text/GQtText.h"
#include "ui/widgets/GQUIUnitExpression.h"

namespace {

constexpr double kLargestLength = 999999999999.0;  // points

}  // namespace

int GQUIUnitSpinBox::DecimalsForUnit(int32_t unit) {
  // The factor is the unit's length in points. A pica, 12 points, lies between 3 and the inch's 72
  // and gets 3 decimals.
  const double factor = GetUnitFactor(unit);
  if (factor <= 3.0)
    return 4;
  return factor >= GetUnitFactor(kUnitInches) ? 4 : 3;
}

GQUIUnitSpinBox::GQUIUnitSpinBox(QWidget* parent) : QDoubleSpinBox(parent), mValidator(this) {
  setRange(-kLargestLength, kLargestLength);
  setDecimals(DecimalsForUnit(GetCurrentUnit()));
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setKeyboardTracking(false);
  mValidator.setRegExp(UnitExpressionPattern());
  lineEdit()->setMaxLength(kLongestUnitExpression);
  Subscribe(kUnitChangedSignal);
  connect(this, SIGNAL(valueChanged(double)), this, SLOT(Editing(double)));
}

GQUIUnitSpinBox::~GQUIUnitSpinBox() { Unsubscribe(kUnitChangedSignal); }

QValidator::State GQUIUnitSpinBox::validate(QString& input, int& position) const {
  const QValidator::State state = mValidator.validate(input, position);
  if (mTextMode && state != QValidator::Invalid && input != mForcedText)
    mTextMode = false;
  return state;
}

double GQUIUnitSpinBox::valueFromText(const QString& text) const {
  if (mTextMode)
    return 0.0;
  return EvaluateUnitExpression(mValidator.regExp(), text, GetCurrentUnit());
}

QString GQUIUnitSpinBox::textFromValue(double value) const {
  if (mTextMode)
    return text();
  return ToQString(FormatLength(value, decimals()));
}

void GQUIUnitSpinBox::Receive(uint32_t, const GEmptyMessage&) {
  const int32_t unit = GetCurrentUnit();
  setSingleStep(GetUnitFactor(unit));
  // Fewer decimals can round the value itself, which is in points: 1.2346 becomes 1.235 at 3
  // decimals, and ValueChanged follows.
  setDecimals(DecimalsForUnit(unit));
  setValue(value());
}

void GQUIUnitSpinBox::EnterTextMode(const QString& text) {
  // Both members are set first because setText can run validate(), which leaves text mode when the
  // text differs from mForcedText.
  mTextMode = true;
  mForcedText = text;
  lineEdit()->setText(text);
}

void GQUIUnitSpinBox::clear() {
  // The value goes first: a change to 0 runs Editing, which would end a text mode entered before
  // it.
  setValue(0.0);
  EnterTextMode(QString());
}

void GQUIUnitSpinBox::forceValue(double inValue) {
  if (std::isnan(inValue)) {
    EnterTextMode(QString::number(inValue, 'g', 6));
    return;
  }
  mTextMode = false;
  setValue(inValue);
}

void GQUIUnitSpinBox::forceText(QString inValue) {
  bool ok = false;
  const double number = inValue.toDouble(&ok);
  if (ok && !std::isnan(number)) {
    mTextMode = false;
    setValue(number);
    return;
  }
  EnterTextMode(inValue);
}

void GQUIUnitSpinBox::Editing(double) {
  if (mTextMode) {
    // Qt rendered the new value while the field was still in text mode, so
    // the forced text would stay on show beside a value it does not match.
    mTextMode = false;
    lineEdit()->setText(textFromValue(value()));
  }
  const bool wasEmitting = mEmitting;
  mEmitting = true;
  emit ValueChanged(value());
  mEmitting = wasEmitting;
}

void GQUIUnitSpinBox::timerEvent(QTimerEvent* event) {
  // Auto-repeat must not step the value while a ValueChanged handler runs.
  if (mEmitting) {
    event->accept();
    return;
  }
  QDoubleSpinBox::timerEvent(event);
}

QAbstractSpinBox::StepEnabled GQUIUnitSpinBox::stepEnabled() const {
  // StepNone also keeps the arrow keys and the wheel from stepping the value.
  if (buttonSymbols() == QAbstractSpinBox::NoButtons)
    return StepNone;
  return StepUpEnabled | StepDownEnabled;
}
