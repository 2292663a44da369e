// GQUIUnitSpinBox as a user meets it: typing keystroke by keystroke, editing
// finished with Return or by leaving the field, the unit changing under it,
// and the text mode of clear/forceValue/forceText.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "framework/core/GSignal.h"
#include "tests/unit/ui/widgets/WidgetsTestSupport.h"
#include "ui/widgets/GQUIUnitSpinBox.h"

namespace {

using widgetstest::FrameworkFixture;
using widgetstest::Utf8;

constexpr double kMM = 2.834645669291339;

// Exposes the protected overrides.
class ProbeSpinBox : public GQUIUnitSpinBox {
 public:
  using GQUIUnitSpinBox::GQUIUnitSpinBox;
  using GQUIUnitSpinBox::stepEnabled;
};

// Counts the times a window loses the activation.
class ActivationWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowDeactivate)
      ++deactivations;
    return false;
  }
  int deactivations = 0;
};

// A window with the field under test and a second field to move focus to.
class UnitSpinBox : public FrameworkFixture {
 protected:
  void Show() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    box_ = new ProbeSpinBox(window_.get());
    other_ = new QLineEdit(window_.get());
    layout->addWidget(box_);
    layout->addWidget(other_);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    box_->setFocus();
    ASSERT_TRUE(box_->hasFocus());
  }
  void TearDown() override {
    window_.reset();
    FrameworkFixture::TearDown();
  }
  QLineEdit* Edit() const { return box_->findChild<QLineEdit*>(); }
  std::string Shown() const { return Utf8(Edit()->text()); }
  // Selects the field's text and types over it, one key at a time.
  void Type(const char* text) {
    Edit()->selectAll();
    QTest::keyClicks(box_, QString::fromUtf8(text));
  }
  void Return() { QTest::keyClick(box_, Qt::Key_Return); }

  std::unique_ptr<QWidget> window_;
  ProbeSpinBox* box_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(UnitSpinBox, ConstructionSetsRangeDecimalsByUnitAndNoButtons) {
  const struct {
    const char* unit;
    int decimals;
  } rows[] = {{"pt", 4}, {"p", 3}, {"in", 4}, {"cm", 3}, {"mm", 4}, {"m", 4}, {"ft", 4}};
  for (const auto& row : rows) {
    StoreUnit(row.unit);
    ProbeSpinBox box;
    EXPECT_EQ(box.decimals(), row.decimals) << row.unit;
    EXPECT_EQ(box.minimum(), -999999999999.0) << row.unit;
    EXPECT_EQ(box.maximum(), 999999999999.0) << row.unit;
    EXPECT_EQ(box.singleStep(), 1.0) << row.unit << ": Qt's step until the unit changes";
    EXPECT_EQ(box.buttonSymbols(), QAbstractSpinBox::NoButtons) << row.unit;
    EXPECT_FALSE(box.keyboardTracking()) << row.unit;
    EXPECT_EQ(box.stepEnabled(), QAbstractSpinBox::StepNone) << row.unit;
    EXPECT_FALSE(box.IsTextMode()) << row.unit;
  }
  ProbeSpinBox box;
  box.setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  EXPECT_EQ(box.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
}

TEST_F(UnitSpinBox, MetaObjectNamesBothBasesAndItsFiveMethods) {
  GQUIUnitSpinBox box;
  EXPECT_EQ(box.qt_metacast("GQUIUnitSpinBox"), static_cast<void*>(&box));
  GReceiver<GEmptyMessage>* receiver = &box;
  EXPECT_EQ(box.qt_metacast("GReceiver<GEmptyMessage>"), static_cast<void*>(receiver));
  EXPECT_EQ(box.qt_metacast("QDoubleSpinBox"), static_cast<void*>(static_cast<QDoubleSpinBox*>(&box)));
  EXPECT_EQ(box.qt_metacast("NoSuchClass"), nullptr);

  const QMetaObject* meta = box.metaObject();
  EXPECT_STREQ(meta->className(), "GQUIUnitSpinBox");
  const struct {
    const char* signature;
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
  } methods[] = {
      {"ValueChanged(double)", QMetaMethod::Signal, QMetaMethod::Public},
      {"clear()", QMetaMethod::Slot, QMetaMethod::Public},
      {"forceValue(double)", QMetaMethod::Slot, QMetaMethod::Public},
      {"forceText(QString)", QMetaMethod::Slot, QMetaMethod::Public},
      {"Editing(double)", QMetaMethod::Slot, QMetaMethod::Private},
  };
  ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 5);
  for (int i = 0; i < 5; ++i) {
    const QMetaMethod method = meta->method(meta->methodOffset() + i);
    EXPECT_EQ(method.methodSignature().toStdString(), methods[i].signature) << "method " << i;
    EXPECT_EQ(method.methodType(), methods[i].type) << methods[i].signature;
    EXPECT_EQ(method.access(), methods[i].access) << methods[i].signature;
  }
  EXPECT_EQ(meta->method(meta->indexOfMethod("forceValue(double)")).parameterNames().value(0), "inValue");
  EXPECT_EQ(meta->method(meta->indexOfMethod("forceText(QString)")).parameterNames().value(0), "inValue");
}

TEST_F(UnitSpinBox, TypingAnExpressionSetsTheValueWhenReturnIsPressed) {
  StoreUnit("mm");
  Show();
  QSignalSpy changes(box_, SIGNAL(ValueChanged(double)));
  const struct {
    const char* typed;
    double points;
    const char* shown;
  } rows[] = {
      {"1 in", 72.0, "25.4 mm"},
      {"10 + 2 in", 172.3464566929134, "60.8 mm"},  // a typed value keeps every digit
      {"10 * 2 in", 1440.0, "508 mm"},
      {"10 2", 12 * kMM, "12 mm"},
      {"5 - 3", 2 * kMM, "2 mm"},
      {"- 5", -5 * kMM, "-5 mm"},
      {"3,5 cm", 3.5 * 28.346456692913385, "35 mm"},
      {"2 IN", 144.0, "50.8 mm"},
      {"6 / 0", 6 * kMM, "6 mm"},
  };
  for (const auto& row : rows) {
    Type(row.typed);
    EXPECT_EQ(Shown(), row.typed) << "every key of \"" << row.typed << "\" is accepted";
    Return();
    EXPECT_NEAR(box_->value(), row.points, 1e-9) << row.typed;
    EXPECT_EQ(Shown(), row.shown) << row.typed;
    ASSERT_FALSE(changes.isEmpty()) << row.typed;
    EXPECT_NEAR(changes.takeLast().at(0).toDouble(), row.points, 1e-9) << row.typed;
  }
}

TEST_F(UnitSpinBox, KeysThatCannotContinueAnExpressionAreRefused) {
  StoreUnit("mm");
  Show();
  const struct {
    const char* typed;
    const char* kept;
  } rows[] = {
      {"1x", "1"},
      {"12 inch", "12 inc"},  // "c" may begin "cm"
      {"abc", "c"},
      {"5 % 2", "5  2"},
      {"1e3", "13"},
      {"2 mm x", "2 mm "},
      {"1 2 3 4 5 6 7 8 9 10 11", "1 2 3 4 5 6 7 8 9 10 "},  // no eleventh term
  };
  for (const auto& row : rows) {
    Type(row.typed);
    EXPECT_EQ(Shown(), row.kept) << "typed \"" << row.typed << "\"";
  }
}

TEST_F(UnitSpinBox, TakesAtMost256Characters) {
  // Matching the pattern takes time in proportion to the text, on every key.
  StoreUnit("pt");
  Show();
  const std::string spaces(300, ' ');
  Type((spaces + "1").c_str());
  EXPECT_EQ(Shown(), std::string(256, ' '));
  Edit()->selectAll();
  Edit()->insert(QString(255, ' ') + QStringLiteral("12"));  // a paste
  EXPECT_EQ(Edit()->text().size(), 256);
  Return();
  EXPECT_EQ(box_->value(), 1.0);
}

TEST_F(UnitSpinBox, ValueChangesOnlyWhenEditingFinishes) {
  StoreUnit("mm");
  Show();
  box_->setValue(72.0);
  QSignalSpy changes(box_, SIGNAL(ValueChanged(double)));
  Type("2 in");
  EXPECT_EQ(box_->value(), 72.0) << "keyboard tracking is off";
  EXPECT_TRUE(changes.isEmpty());

  other_->setFocus();  // leaving the field finishes the edit
  EXPECT_EQ(box_->value(), 144.0);
  EXPECT_EQ(Shown(), "50.8 mm");
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.at(0).at(0).toDouble(), 144.0);
}

TEST_F(UnitSpinBox, UnfinishedTextKeepsThePreviousValue) {
  StoreUnit("mm");
  Show();
  box_->setValue(72.0);
  Type("1 i");  // a beginning of "1 in"
  EXPECT_EQ(Shown(), "1 i");
  Return();
  EXPECT_EQ(box_->value(), 72.0);
  EXPECT_EQ(Shown(), "25.4 mm");
}

TEST_F(UnitSpinBox, NoStepsWithoutButtons) {
  StoreUnit("mm");
  Show();
  box_->setValue(10.0);
  QTest::keyClick(box_, Qt::Key_Up);
  QTest::keyClick(box_, Qt::Key_PageUp);
  QTest::keyClick(box_, Qt::Key_Down);
  EXPECT_EQ(box_->value(), 10.0);
}

TEST_F(UnitSpinBox, UnitChangeRendersAgainWithTheNewStepAndDecimals) {
  Show();
  box_->setValue(36.0);
  EXPECT_EQ(Shown(), "36 pt") << "no unit stored: points";

  ChangeUnit("cm");
  EXPECT_EQ(Shown(), "1.27 cm");
  EXPECT_EQ(box_->singleStep(), 28.346456692913385);
  EXPECT_EQ(box_->decimals(), 3);
  EXPECT_EQ(box_->value(), 36.0);

  ChangeUnit("in");
  EXPECT_EQ(Shown(), "0.5 in");
  EXPECT_EQ(box_->singleStep(), 72.0);
  EXPECT_EQ(box_->decimals(), 4);

  ChangeUnit(nullptr);
  EXPECT_EQ(Shown(), "36 pt");
  EXPECT_EQ(box_->singleStep(), 1.0);
}

TEST_F(UnitSpinBox, StepsOneUnitWithButtonsShownButNotWhileAHandlerRuns) {
  Show();
  ChangeUnit("mm");
  box_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  box_->setValue(0.0);
  int calls = 0;
  double duringHandler = -1.0;
  bool holding = false;
  QObject counting;  // the connection goes with it, before the variables it uses
  QObject::connect(box_, &GQUIUnitSpinBox::ValueChanged, &counting, [&](double) {
    // Only the steps of a hold count, not the reset before one.
    if (!holding)
      return;
    // The second step comes from the auto-repeat timer; while this handler
    // runs, long enough for several more repeats, none may step.
    if (++calls == 2) {
      QTest::qWait(1000);
      duringHandler = box_->value();
    }
  });
  QStyleOptionSpinBox option;
  option.initFrom(box_);
  option.buttonSymbols = box_->buttonSymbols();
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
  option.stepEnabled = box_->stepEnabled();
  const QRect up = box_->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box_);
  ASSERT_TRUE(up.isValid());
  // The pointer rests on the button, as a person's would: a move the system
  // reports while the button repeats (Windows sends one when any window
  // under the pointer changes) must find it there, or the repeat stops.
  QCursor::setPos(box_->mapToGlobal(up.center()));
  // The repeat also stops, as it should, when the window loses the
  // activation; a new Wine desktop still setting itself up has taken it
  // from the test's window. Only a hold that lost it is tried again.
  ActivationWatch watch;
  window_->installEventFilter(&watch);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    box_->setValue(0.0);
    calls = 0;
    watch.deactivations = 0;
    holding = true;
    QTest::mousePress(box_, Qt::LeftButton, Qt::NoModifier, up.center());
    EXPECT_NEAR(box_->value(), kMM, 1e-4) << "one step is one millimetre";
    for (int waited = 0; calls < 2 && waited < 5000; waited += 10) QTest::qWait(10);
    QTest::mouseRelease(box_, Qt::LeftButton, Qt::NoModifier, up.center());
    holding = false;
    if (calls >= 2 || watch.deactivations == 0)
      break;
    std::fprintf(stderr, "hold %d: the window lost the activation; holding again\n", attempt);
  }
  window_->removeEventFilter(&watch);
  ASSERT_GE(calls, 2) << "the auto-repeat never stepped (window deactivated " << watch.deactivations << " times)";
  EXPECT_NEAR(duringHandler, 2 * kMM, 1e-4);
}

TEST_F(UnitSpinBox, ClearShowsAnEmptyFieldThatStaysEmpty) {
  StoreUnit("mm");
  Show();
  box_->setValue(72.0);
  box_->clear();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(box_->value(), 0.0);
  EXPECT_TRUE(box_->IsTextMode());
  Return();
  EXPECT_EQ(Shown(), "") << "finishing the edit unchanged keeps the field empty";
  EXPECT_EQ(box_->value(), 0.0);
  EXPECT_TRUE(box_->IsTextMode());

  QTest::keyClicks(box_, QStringLiteral("5"));
  EXPECT_FALSE(box_->IsTextMode()) << "typing leaves text mode";
  Return();
  EXPECT_NEAR(box_->value(), 5 * kMM, 1e-4);
  EXPECT_EQ(Shown(), "5 mm");
}

TEST_F(UnitSpinBox, ForceTextTakesNumbersAsPointsAndShowsWords) {
  StoreUnit("pt");
  Show();
  box_->forceText(QStringLiteral("12.5"));
  EXPECT_FALSE(box_->IsTextMode());
  EXPECT_EQ(box_->value(), 12.5);
  EXPECT_EQ(Shown(), "12.5 pt");

  box_->forceText(QStringLiteral("mixed"));
  EXPECT_TRUE(box_->IsTextMode());
  EXPECT_EQ(Shown(), "mixed");
  EXPECT_EQ(box_->value(), 12.5);
  Return();  // "mixed" is no expression: Qt keeps the value, the field its text
  EXPECT_EQ(Shown(), "mixed");
  EXPECT_EQ(box_->value(), 12.5);

  box_->forceText(QStringLiteral("nan"));
  EXPECT_TRUE(box_->IsTextMode()) << "a text that reads as NaN is shown, not set";
  EXPECT_EQ(Shown(), "nan");
}

TEST_F(UnitSpinBox, ForceValueShowsNaNAsTextAndSetsNumbers) {
  StoreUnit("mm");
  Show();
  box_->forceValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(box_->IsTextMode());
  EXPECT_EQ(Shown(), "nan");
  box_->forceValue(7.086614173228347);
  EXPECT_FALSE(box_->IsTextMode());
  EXPECT_EQ(Shown(), "2.5 mm");
}

TEST_F(UnitSpinBox, ANewValueLeavesTextModeAndIsShown) {
  StoreUnit("mm");
  Show();
  box_->clear();
  QSignalSpy changes(box_, SIGNAL(ValueChanged(double)));
  box_->setValue(72.0);
  EXPECT_FALSE(box_->IsTextMode());
  EXPECT_EQ(Shown(), "25.4 mm") << "the field must not keep showing the cleared text";
  EXPECT_EQ(changes.size(), 1);
}

TEST_F(UnitSpinBox, SubscribesToTheUnitSignalOnceAndLeavesItWhenDestroyed) {
  GSignal<GEmptyMessage>* signal = GetSignal<GEmptyMessage>(105);
  const int32_t before = signal->Receivers().Count();
  {
    GQUIUnitSpinBox box;
    EXPECT_EQ(signal->Receivers().Count(), before + 1);
    ASSERT_EQ(box.SubscribedIds().Count(), 1);
    EXPECT_EQ(box.SubscribedIds()[0], 105u);
  }
  EXPECT_EQ(signal->Receivers().Count(), before);
  ChangeUnit("cm");  // nothing left to call
}

}  // namespace
