#pragma once
// GQUIUnitSpinBox: the numeric field for lengths. Its value is in points; it
// shows the value in the user's current unit with the unit's abbreviation
// ("25.4 mm"), accepts short expressions that may mix units ("10 + 2 in",
// see GQUIUnitExpression.h), refuses keystroke by keystroke what cannot
// become one, and renders itself again when the unit changes (signal 105,
// kUnitChangedSignal).
//
// The value changes only when editing finishes (Return or loss of focus).
// Clients listen to ValueChanged, which follows every valueChanged.
//
// Text mode: clear(), forceValue(NaN) and forceText() with a non-number show
// a text instead of a number (an empty field after clear()). Finishing an
// edit that left that text unchanged keeps the text and gives the value 0
// (or, for a text that is no expression, keeps the value); typing something
// else or a new value leaves text mode.
#include <cstdint>

#include <QDoubleSpinBox>
#include <QRegExpValidator>
#include <QString>

#include "framework/core/GSignal.h"

class GQUIUnitSpinBox : public QDoubleSpinBox, public GReceiver<GEmptyMessage> {
  Q_OBJECT

 public:
  explicit GQUIUnitSpinBox(QWidget* parent = nullptr);
  ~GQUIUnitSpinBox() override;

  QValidator::State validate(QString& input, int& position) const override;
  // The expression's value in points; 0 in text mode.
  double valueFromText(const QString& text) const override;
  // The length text in the current unit; in text mode the text shown.
  QString textFromValue(double value) const override;

  // Unit changed: one unit per step, the unit's decimals, rendered again.
  void Receive(uint32_t signalId, const GEmptyMessage& message) override;

  bool IsTextMode() const { return mTextMode; }

  // Decimals of the value in points for a unit: 3 for picas and
  // centimetres, 4 for the others.
  static int DecimalsForUnit(int32_t unit);

 signals:
  void ValueChanged(double value);

 public slots:
  // Value 0, then an empty field in text mode.
  void clear() override;
  // NaN: text mode with the value's text ('g', 6); otherwise the value.
  void forceValue(double inValue);
  // A number (read by QString::toDouble, as points) sets the value; any other
  // text is shown in text mode.
  void forceText(QString inValue);

 protected:
  void timerEvent(QTimerEvent* event) override;
  StepEnabled stepEnabled() const override;

 private slots:
  void Editing(double value);

 private:
  void EnterTextMode(const QString& text);

  QRegExpValidator mValidator;
  bool mEmitting = false;
  // validate() leaves text mode as soon as the user changes the text.
  mutable bool mTextMode = false;
  QString mForcedText;
};
