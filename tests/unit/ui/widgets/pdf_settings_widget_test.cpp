// GCUSPDFSettingsAdjWdt: loading from and storing into a Connector's
// settings, the enabling of the bleed controls, the tri-state "All
// Printer's Marks", DataChanged, and screenshots of the widget.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include "export/GCPTProjectSettings.h"
#include "prefs/GPrefModule.h"
#include "tests/unit/ui/widgets/WidgetsTestSupport.h"
#include "ui/widgets/GCUSPDFSettingsAdjWdt.h"
#include "ui/widgets/GQUIUnitSpinBox.h"

namespace {

using widgetstest::FrameworkFixture;
using widgetstest::Utf8;

using Settings = std::map<std::string, std::string>;

// The fixture for the widget's tests. Each test starts with a new widget over a running framework
// core whose stored unit is "mm", so the texts it checks end in "mm". Data goes in through Load
// and comes back through Store, both using throwaway memory modules. Clicks and typing go through
// Toggle and TypeAmount, which send keys to the control they focus, so a test that uses them calls
// Show first.
class PDFSettingsWidget : public FrameworkFixture {
 protected:
  void SetUp() override {
    // The base starts the core and registers the module that StoreUnit writes to, so it comes
    // first. The unit is stored before the widget is built, so its amount fields meet "mm" from
    // the start.
    FrameworkFixture::SetUp();
    StoreUnit("mm");
    widget_ = std::make_unique<GCUSPDFSettingsAdjWdt>();
  }
  void TearDown() override {
    // Reverse order of SetUp: the widget is destroyed while the framework core it was built under
    // is still running.
    widget_.reset();
    FrameworkFixture::TearDown();
  }

  // The plug-in's dialog hides these four.
  void HidePluginParts() {
    // Call this before loading or toggling marks when a test depends on "All Printer's Marks",
    // because a hidden bleed mark is left out of that box's state.
    widget_->SetSlugAreaVisible(false);
    widget_->SetPrintSpreadsVisible(false);
    widget_->SetBleedMarkVisible(false);
    widget_->SetMarkWeightVisible(false);
  }
  void Show() {
    widget_->show();
    widget_->activateWindow();
    // Waits until the window is active, since focus and key input depend on it. The ASSERT macros
    // return from the function they stand in, so this helper has to be void.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget_.get()));
  }

  QCheckBox* Box(const char* name) const {
    // Controls are found by object name, so these names tie the tests to the widget. Renaming one
    // there makes the lookup null, and the check prints the name that was asked for.
    auto* box = widget_->findChild<QCheckBox*>(QLatin1String(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
  }
  GQUIUnitSpinBox* Amount(const char* name) const { return widget_->findChild<GQUIUnitSpinBox*>(QLatin1String(name)); }
  QComboBox* WeightList() const { return widget_->findChild<QComboBox*>(QStringLiteral("mWeightList")); }

  // Toggles a check box as a user does, with the space bar.
  void Toggle(const char* name) {
    QCheckBox* box = Box(name);
    box->setFocus();
    // Sends a press and a release, so the box goes through Qt's own click handling, including the
    // step to the next state of a partly checked box. Calling setChecked would bypass that.
    QTest::keyClick(box, Qt::Key_Space);
  }
  // Types into an amount field and presses Return.
  void TypeAmount(const char* name, const char* text) {
    GQUIUnitSpinBox* amount = Amount(name);
    amount->setFocus();
    // Selecting the old text makes the typed characters replace it. With "3 mm" in the field,
    // typing "2" leaves "2" and not a mixture of both.
    amount->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(amount, QString::fromUtf8(text));
    QTest::keyClick(amount, Qt::Key_Return);
  }

  void Load(const Settings& values) {
    // Holds only the keys given, so for the others the test sees what the widget does with a
    // missing value. The module ends with this function, so the widget has to take its values
    // during the load.
    GPrefMemoryModule module;
    for (const auto& value : values)
      module.SetValue("PluginSettings", value.first.c_str(), GString(value.second.c_str()));
    widget_->LoadFromSettings(GCPTProjectSettings(module));
  }
  // What storing writes, read back from the module by key.
  Settings Store() const {
    // Starts empty, so the returned map holds exactly the keys that the widget wrote and none left
    // from an earlier Load.
    GPrefMemoryModule settings;
    GCPTProjectSettings accessor(settings);
    widget_->StoreToSettings(accessor);
    Settings values;
    GBufferList keys;
    settings.GetKeys("PluginSettings", keys);
    for (GBuffer& key : keys)
      values[std::string(key.CString())] = settings.GetValue("PluginSettings", key).ToUTF8();
    return values;
  }

  // Some tests replace this widget, either to build it under a translator or to give each table
  // row a fresh state.
  std::unique_ptr<GCUSPDFSettingsAdjWdt> widget_;
};

TEST_F(PDFSettingsWidget, ControlsCarryTheirTextsAndToolTips) {
  const char* marks = "Select marks to be included in the final PDF.";
  const char* weight = "Enter the line weight amount for crop and bleed mark lines.";
  const char* offset = "Marks are offset from the page by this value.";
  const struct {
    const char* name;
    const char* text;  // null: not a check box or label with a text
    const char* toolTip;
  } rows[] = {
      {"mAllMarksBox", "All Printer's Marks", marks},
      {"mCropBox", "Crop", marks},
      {"mBleedMarkBox", "Bleed", marks},
      {"mRegistrationBox", "Registration", marks},
      {"mColorBarsBox", "Color Bars", marks},
      {"mPageInfoBox", "Page Information", marks},
      {"mWeightLabel", "Weight:", weight},
      {"mWeightList", nullptr, weight},
      {"mOffsetLabel", "Offset:", offset},
      {"mOffset", nullptr, offset},
      {"mBleedBox", "Bleed:", "Check this option and enter the bleed amount."},
      {"mUseDocBleedBox", "Use Document Bleed Settings",
       "Check this option to use the bleed amounts defined within the original document"},
      {"mSlugAreaBox", "Include Slug Area (For Bleed)", "Check this option to include a slug area in the bleed."},
      {"mPrintSpreadsBox", "Print Spreads", "Check this to print spreads from an InDesign document."},
  };
  for (const auto& row : rows) {
    QWidget* control = widget_->findChild<QWidget*>(QLatin1String(row.name));
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_EQ(Utf8(control->toolTip()), row.toolTip) << row.name;
    // The weight list and the offset field have no caption of their own; for them the tool tip is
    // the whole check.
    if (!row.text) continue;
    // A row with a text is either a check box or a label, so whatever fails this cast is read as a
    // QLabel.
    if (auto* box = qobject_cast<QCheckBox*>(control))
      EXPECT_EQ(Utf8(box->text()), row.text) << row.name;
    else
      EXPECT_EQ(Utf8(qobject_cast<QLabel*>(control)->text()), row.text) << row.name;
  }
  QComboBox* list = WeightList();
  ASSERT_EQ(list->count(), 3);
  const char* items[] = {"0.125 pt", "0.25 pt", "0.50 pt"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(list->itemText(i)), items[i]) << "item " << i;
    // The item data repeats the position, 0 to 2, so an entry can be identified without its
    // translated text.
    EXPECT_EQ(list->itemData(i).toInt(), i) << "item " << i;
  }
  EXPECT_EQ(Amount("mBleedAmount")->maximumWidth(), 80);
  EXPECT_EQ(Amount("mOffset")->maximumWidth(), 80);
}

#ifdef GFW_STRINGS_FOLDER
TEST_F(PDFSettingsWidget, TextsComeThroughTheTranslator) {
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral(GFW_STRINGS_FOLDER "/Plugin_deDE.qm")));
  // The translator has to be installed before the widget is built, because the texts under test
  // are fetched during construction.
  QCoreApplication::installTranslator(&german);
  widget_ = std::make_unique<GCUSPDFSettingsAdjWdt>();
  // Taken out again at once, so the German texts found below are those the widget got while it was
  // being built.
  QCoreApplication::removeTranslator(&german);
  const struct {
    const char* name;
    const char* english;
  } rows[] = {{"mAllMarksBox", "All Printer's Marks"}, {"mBleedBox", "Bleed:"}, {"mPageInfoBox", "Page Information"}};
  for (const auto& row : rows) {
    // Asks the translator object directly, which works although it is no longer installed in the
    // application.
    const QString expected = german.translate("GCUSPDFSettingsAdjWdt", row.english);
    ASSERT_FALSE(expected.isEmpty()) << row.english;
    // If the German text equalled the English one, the next comparison would pass without any
    // translation having taken place.
    EXPECT_NE(Utf8(expected), row.english);
    EXPECT_EQ(Box(row.name)->text(), expected) << row.name;
  }
  EXPECT_EQ(widget_->findChild<QLabel*>(QStringLiteral("mWeightLabel"))->text(),
            german.translate("GCUSPDFSettingsAdjWdt", "Weight:"));
}
#endif

TEST_F(PDFSettingsWidget, StartsWithMarksUncheckedAndBleedControlsDisabled) {
  for (const char* name : {"mAllMarksBox", "mCropBox", "mBleedMarkBox", "mRegistrationBox", "mColorBarsBox",
                           "mPageInfoBox", "mBleedBox", "mUseDocBleedBox", "mSlugAreaBox", "mPrintSpreadsBox"})
    EXPECT_EQ(Box(name)->checkState(), Qt::Unchecked) << name;
  EXPECT_FALSE(Box("mUseDocBleedBox")->isEnabled());
  EXPECT_FALSE(Amount("mBleedAmount")->isEnabled());
  // The mark offset does not depend on the bleed box, so it can be edited from the start.
  EXPECT_TRUE(Amount("mOffset")->isEnabled());
}

// One widget serves the rows in order, and the order matters: the second row checks the document
// box, and the third expects it still checked although "BleedNotSet" disables it. The amount is
// enabled only when bleed is on and the document box is off, so the first row enables it and the
// second does not.
TEST_F(PDFSettingsWidget, BleedChoiceLoadsBothBoxesAndTheEnabling) {
  const struct {
    const char* choice;
    bool bleed, document, documentEnabled, amountEnabled;
    const char* stored;
  } rows[] = {
      {"BleedValueSet", true, false, true, true, "BleedValueSet"},
      {"BleedUseDocSettingsSet", true, true, true, false, "BleedUseDocSettingsSet"},
      {"BleedNotSet", false, true, false, false, "BleedNotSet"},  // the document box keeps its state
      {"Unknown", false, true, false, false, "BleedNotSet"},
  };
  for (const auto& row : rows) {
    Load({{"BleedChoice", row.choice}});
    EXPECT_EQ(Box("mBleedBox")->isChecked(), row.bleed) << row.choice;
    EXPECT_EQ(Box("mUseDocBleedBox")->isChecked(), row.document) << row.choice;
    EXPECT_EQ(Box("mUseDocBleedBox")->isEnabled(), row.documentEnabled) << row.choice;
    EXPECT_EQ(Amount("mBleedAmount")->isEnabled(), row.amountEnabled) << row.choice;
    // An unrecognised choice is not written back as it came: "Unknown" loads as bleed off and is
    // stored as "BleedNotSet".
    EXPECT_EQ(Store()["BleedChoice"], row.stored) << row.choice;
  }
}

TEST_F(PDFSettingsWidget, BleedBoxesEnableTheAmountAsTheUserClicks) {
  Show();
  Toggle("mBleedBox");
  EXPECT_TRUE(Box("mUseDocBleedBox")->isEnabled());
  EXPECT_TRUE(Amount("mBleedAmount")->isEnabled());
  EXPECT_EQ(Store()["BleedChoice"], "BleedValueSet");
  Toggle("mUseDocBleedBox");
  EXPECT_FALSE(Amount("mBleedAmount")->isEnabled());
  EXPECT_EQ(Store()["BleedChoice"], "BleedUseDocSettingsSet");
  // The document box is still checked here, but with bleed off it no longer decides: the stored
  // choice becomes "BleedNotSet" and the amount stays disabled.
  Toggle("mBleedBox");
  EXPECT_FALSE(Box("mUseDocBleedBox")->isEnabled());
  EXPECT_FALSE(Amount("mBleedAmount")->isEnabled());
  EXPECT_EQ(Store()["BleedChoice"], "BleedNotSet");
}

// Checks the direction from the single marks to the box above them. One to four of five give the
// partial state, five give checked and none gives unchecked.
TEST_F(PDFSettingsWidget, AllMarksFollowsTheMarksOneByOne) {
  Show();
  Toggle("mCropBox");
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::PartiallyChecked);
  for (const char* name : {"mBleedMarkBox", "mRegistrationBox", "mColorBarsBox"}) {
    Toggle(name);
    EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::PartiallyChecked) << "after " << name;
  }
  Toggle("mPageInfoBox");
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::Checked);
  // A tri-state box in Qt steps from unchecked to partly checked when clicked. With the third
  // state off, a user's click moves only between unchecked and checked.
  EXPECT_FALSE(Box("mAllMarksBox")->isTristate());
  EXPECT_EQ(Store()["PrinterMarks"], "true");

  Toggle("mRegistrationBox");
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Store()["PrinterMarks"], "true") << "partly checked counts as set";
  // Registration is already off, so clearing the other four leaves no mark set.
  for (const char* name : {"mCropBox", "mBleedMarkBox", "mColorBarsBox", "mPageInfoBox"}) Toggle(name);
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::Unchecked);
  EXPECT_EQ(Store()["PrinterMarks"], "false");
}

// Checks the other direction, from the box down to the marks. From partly checked a click
// completes the set instead of clearing it, so only the click after that switches the marks off.
TEST_F(PDFSettingsWidget, AllMarksSetsEveryMarkAndPartlyCheckedGoesToChecked) {
  Show();
  Toggle("mAllMarksBox");
  for (const char* name : {"mCropBox", "mBleedMarkBox", "mRegistrationBox", "mColorBarsBox", "mPageInfoBox"})
    EXPECT_TRUE(Box(name)->isChecked()) << name;
  Toggle("mColorBarsBox");
  ASSERT_EQ(Box("mAllMarksBox")->checkState(), Qt::PartiallyChecked);
  Toggle("mAllMarksBox");
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::Checked);
  EXPECT_TRUE(Box("mColorBarsBox")->isChecked());
  Toggle("mAllMarksBox");
  for (const char* name : {"mCropBox", "mBleedMarkBox", "mRegistrationBox", "mColorBarsBox", "mPageInfoBox"})
    EXPECT_FALSE(Box(name)->isChecked()) << name;
  const Settings stored = Store();
  // The stored keys differ from the control names: the crop mark is "Trim", and "Bleed" is the
  // bleed mark, not the bleed box, whose state goes into "BleedChoice".
  for (const char* key : {"PrinterMarks", "Trim", "Bleed", "PrinterRegistration", "ColorBars", "PageInfo"})
    EXPECT_EQ(stored.at(key), "false") << key;
}

TEST_F(PDFSettingsWidget, HiddenBleedMarkIsLeftOutOfAllMarks) {
  HidePluginParts();
  Show();
  // With the bleed mark hidden four marks count, so three of them are still partial and the fourth
  // completes the set.
  for (const char* name : {"mCropBox", "mRegistrationBox", "mColorBarsBox"}) Toggle(name);
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::PartiallyChecked);
  Toggle("mPageInfoBox");
  EXPECT_EQ(Box("mAllMarksBox")->checkState(), Qt::Checked);
  EXPECT_FALSE(Box("mBleedMarkBox")->isChecked());

  Toggle("mAllMarksBox");  // off
  Toggle("mAllMarksBox");  // on again
  EXPECT_FALSE(Box("mBleedMarkBox")->isChecked()) << "the hidden box is not changed";
  const Settings stored = Store();
  EXPECT_EQ(stored.at("PrinterMarks"), "true");
  // The hidden mark is still written, with its unchanged state, even though "PrinterMarks" is
  // true.
  EXPECT_EQ(stored.at("Bleed"), "false");
  EXPECT_EQ(stored.at("Trim"), "true");
}

// The state of "All Printer's Marks" after loading comes from the single marks; the stored
// "PrinterMarks" value does not decide it. The same four marks give checked when the bleed mark is
// hidden and partly checked when it is shown.
TEST_F(PDFSettingsWidget, LoadsMarksAndComputesAllMarks) {
  struct Row {
    Settings values;
    bool hideBleedMark;
    Qt::CheckState all;
  };
  const Settings fourMarks = {{"Trim", "true"}, {"PrinterRegistration", "true"}, {"ColorBars", "true"},
                              {"PageInfo", "true"}};
  Settings fiveMarks = fourMarks;
  fiveMarks["Bleed"] = "true";
  const Row rows[] = {
      {fiveMarks, false, Qt::Checked},
      {fourMarks, true, Qt::Checked},  // the hidden bleed mark does not count
      {fourMarks, false, Qt::PartiallyChecked},
      {{{"Trim", "true"}}, false, Qt::PartiallyChecked},
      {{{"PrinterRegistration", "true"}}, false, Qt::PartiallyChecked},
      {{{"PrinterMarks", "true"}}, false, Qt::Unchecked},  // no mark set: the marks decide
      {{{"Trim", "TRUE"}, {"PrinterMarks", "yes"}}, false, Qt::Unchecked},  // only "true" is true
      {{}, false, Qt::Unchecked},
  };
  int index = 0;
  for (const auto& row : rows) {
    // A new widget for each row, so neither a check state nor the visibility set for the row
    // before can affect the result.
    widget_ = std::make_unique<GCUSPDFSettingsAdjWdt>();
    // Set before loading, because the load computes the combined state from the marks that count
    // at that time.
    widget_->SetBleedMarkVisible(!row.hideBleedMark);
    Load(row.values);
    EXPECT_EQ(Box("mAllMarksBox")->checkState(), row.all) << "row " << index;
    // The count guards the lookup, since at() throws for a key the row does not have. Comparing
    // with "true" exactly makes the "TRUE" row expect an unchecked box.
    EXPECT_EQ(Box("mCropBox")->isChecked(), row.values.count("Trim") && row.values.at("Trim") == "true")
        << "row " << index;
    ++index;
  }
}

TEST_F(PDFSettingsWidget, MarkWeightMapsItsThreeTextsAndDefaultsToAQuarterPoint) {
  const struct {
    const char* stored;
    const char* shown;
    const char* written;
  } rows[] = {
      {"MarkWeight0125", "0.125 pt", "MarkWeight0125"},
      {"MarkWeight025", "0.25 pt", "MarkWeight025"},
      {"MarkWeight050", "0.50 pt", "MarkWeight050"},
      {"MarkWeight100", "0.25 pt", "MarkWeight025"},
      {"", "0.25 pt", "MarkWeight025"},
  };
  // The rows share one widget. The unknown "MarkWeight100" follows the row that selects 0.50 pt,
  // so the 0.25 pt it shows is the fallback and not a leftover selection.
  for (const auto& row : rows) {
    Load({{"MarkWeight", row.stored}});
    EXPECT_EQ(Utf8(WeightList()->currentText()), row.shown) << "\"" << row.stored << "\"";
    EXPECT_EQ(Store()["MarkWeight"], row.written) << "\"" << row.stored << "\"";
  }
}

TEST_F(PDFSettingsWidget, AmountsLoadAsPointsAndShowInTheUserUnit) {
  Load({{"BleedChoice", "BleedValueSet"},
        {"BleedTopValue", "8.503937"},
        {"BleedBottomValue", "1"},
        {"MarkOffset", "7.086614"},
        {"BleedSlugArea", "true"},
        {"PrintSpreads", "true"}});
  // 3 mm is 3 * 2.834646 = 8.503937 pt. The bottom value of 1 pt differs on purpose, so the text
  // shows which side was read.
  EXPECT_EQ(Utf8(Amount("mBleedAmount")->text()), "3 mm") << "loaded from the top value";
  EXPECT_EQ(Utf8(Amount("mOffset")->text()), "2.5 mm");
  EXPECT_TRUE(Box("mSlugAreaBox")->isChecked());
  EXPECT_TRUE(Box("mPrintSpreadsBox")->isChecked());
  const Settings stored = Store();
  // The widget has one amount for four sides, so storing replaces the loaded bottom value of 1 as
  // well. The loaded 8.503937 comes back with four decimals.
  for (const char* side : {"BleedTopValue", "BleedBottomValue", "BleedInsideValue", "BleedOutsideValue"})
    EXPECT_EQ(stored.at(side), "8.5039") << side;
  EXPECT_EQ(stored.at("MarkOffset"), "7.0866");
  EXPECT_EQ(stored.at("BleedSlugArea"), "true");
  EXPECT_EQ(stored.at("PrintSpreads"), "true");
}

TEST_F(PDFSettingsWidget, TypedBleedGoesToAllFourSides) {
  Show();
  // The amount field is disabled until bleed is on, so this has to come before typing into it.
  Toggle("mBleedBox");
  // The field takes expressions. The unit at the end applies to the whole quotient: 1 / 8 of 72 pt
  // is 9 pt, although the user's unit is mm.
  TypeAmount("mBleedAmount", "1/8 in");
  TypeAmount("mOffset", "2 mm");
  const Settings stored = Store();
  for (const char* side : {"BleedTopValue", "BleedBottomValue", "BleedInsideValue", "BleedOutsideValue"})
    EXPECT_EQ(stored.at(side), "9") << side << ": 1/8 in is 9 pt";
  EXPECT_EQ(stored.at("MarkOffset"), "5.669291") << "2 mm with %f";
  // Fixes the full set of keys: six for marks, the bleed choice, four sides, slug area, spreads,
  // weight and offset. A key added to or dropped from storing changes this number.
  EXPECT_EQ(stored.size(), 15u);
}

TEST_F(PDFSettingsWidget, DataChangedFollowsUserChangesButNotLoading) {
  Show();
  // Created before the load, so a signal sent during loading would be counted.
  QSignalSpy changes(widget_.get(), SIGNAL(DataChanged()));
  Load({{"BleedChoice", "BleedUseDocSettingsSet"}, {"Trim", "true"}, {"MarkWeight", "MarkWeight050"},
        {"MarkOffset", "3"}, {"BleedTopValue", "9"}, {"BleedSlugArea", "true"}});
  EXPECT_EQ(changes.size(), 0) << "loading is silent";

  // The actions run in this order and build on each other. The load leaves the amount disabled by
  // the document box; the third action clears that box, and only then can the fourth type an
  // amount.
  const struct {
    const char* action;
    std::function<void()> act;
  } rows[] = {
      {"crop mark", [&] { Toggle("mCropBox"); }},
      {"all marks", [&] { Toggle("mAllMarksBox"); }},
      {"document bleed box", [&] { Toggle("mUseDocBleedBox"); }},  // enables the amount
      {"bleed amount", [&] { TypeAmount("mBleedAmount", "2"); }},
      {"bleed box", [&] { Toggle("mBleedBox"); }},
      {"slug area", [&] { Toggle("mSlugAreaBox"); }},
      {"spreads", [&] { Toggle("mPrintSpreadsBox"); }},
      {"weight", [&] {
         WeightList()->setFocus();
         // One step up from the loaded 0.50 pt selects 0.25 pt, which is checked at the end.
         QTest::keyClick(WeightList(), Qt::Key_Up);
       }},
      {"offset", [&] { TypeAmount("mOffset", "4"); }},
  };
  for (const auto& row : rows) {
    changes.clear();
    row.act();
    // At least one, not exactly one: a single action may change several controls, as "All
    // Printer's Marks" does.
    EXPECT_GE(changes.size(), 1) << row.action;
  }
  EXPECT_EQ(Utf8(Amount("mBleedAmount")->text()), "2 mm");
  EXPECT_EQ(Utf8(WeightList()->currentText()), "0.25 pt");
  EXPECT_EQ(Utf8(Amount("mOffset")->text()), "4 mm");
}

TEST_F(PDFSettingsWidget, StoringWhileLoadingDoesNothing) {
  GPrefMemoryModule written;
  GCPTProjectSettings accessor(written);
  // Tries to store from inside the load, when the crop box changes. At that moment other controls
  // may still hold old values, so a store that went through could write a mixture of old and new
  // settings.
  QObject::connect(Box("mCropBox"), &QCheckBox::stateChanged, [&](int) { widget_->StoreToSettings(accessor); });
  Load({{"Trim", "true"}});
  GBufferList sections;
  written.GetSections(sections);
  EXPECT_TRUE(sections.empty());
  // The same call outside a load has to write, which shows that storing is blocked only for the
  // duration of the load.
  widget_->StoreToSettings(accessor);
  EXPECT_EQ(written.GetValue("PluginSettings", "Trim").ToUTF8(), "true");
}

// Uses isHidden because this window is never shown: isVisible would be false for each control,
// while isHidden is true only for those hidden explicitly.
TEST_F(PDFSettingsWidget, SetVisibleHidesTheControls) {
  HidePluginParts();
  for (const char* name : {"mSlugAreaBox", "mPrintSpreadsBox", "mBleedMarkBox", "mWeightLabel", "mWeightList"})
    EXPECT_TRUE(widget_->findChild<QWidget*>(QLatin1String(name))->isHidden()) << name;
  for (const char* name : {"mAllMarksBox", "mCropBox", "mRegistrationBox", "mColorBarsBox", "mPageInfoBox",
                           "mOffset", "mOffsetLabel", "mBleedBox", "mBleedAmount", "mUseDocBleedBox"})
    EXPECT_FALSE(widget_->findChild<QWidget*>(QLatin1String(name))->isHidden()) << name;
  // One switch governs both the weight label and its list, so they have to come back together.
  widget_->SetMarkWeightVisible(true);
  EXPECT_FALSE(widget_->findChild<QWidget*>(QStringLiteral("mWeightLabel"))->isHidden());
  EXPECT_FALSE(WeightList()->isHidden());
}

// Screenshots for a person to look at: every part, and the parts the
// plug-in shows.
TEST_F(PDFSettingsWidget, Screenshots) {
  QDir().mkpath(QStringLiteral(GFW_SCREENSHOT_DIR));
  const struct {
    const char* file;
    bool pluginParts;
  } rows[] = {{"pdf_settings_widget_all.png", false}, {"pdf_settings_widget_plugin.png", true}};
  for (const auto& row : rows) {
    widget_ = std::make_unique<GCUSPDFSettingsAdjWdt>();
    // Hidden before the size is taken, so that the size hint covers only the parts in the picture.
    if (row.pluginParts) HidePluginParts();
    Load({{"BleedChoice", "BleedValueSet"}, {"BleedTopValue", "8.503937"}, {"Trim", "true"},
          {"PrinterRegistration", "true"}, {"MarkOffset", "7.086614"}});
    // At least 420 pixels wide, with the height from the hint: a hint of 300 x 200 would become
    // 420 x 200.
    widget_->resize(widget_->sizeHint().expandedTo(QSize(420, 0)));
    Show();
    const QImage image = widget_->grab().toImage();
    ASSERT_FALSE(image.isNull()) << row.file;
    const QString path = QStringLiteral(GFW_SCREENSHOT_DIR "/") + QLatin1String(row.file);
    EXPECT_TRUE(image.save(path)) << Utf8(path);
  }
}

}  // namespace
