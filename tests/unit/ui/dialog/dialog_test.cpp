// The Connector dialog driven as a user drives it: Connectors set up by the
// Connector application stand-in in this test's private APPDATA, keys typed
// and buttons clicked with QTest, and the export tool's properties and the
// registry file checked afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include "connector/registry/GConnectorQueries.h"
#include "export/GCPTPluginStrings.h"
#include "export/GCPTSaveAsAction.h"
#include "export/GCPTSaveAsTool.h"
#include "files/GSpecialFolders.h"
#include "framework/messages/GUserMessage.h"
#include "prefs/GPrefs.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/FileTestSupport.h"
#include "tests/unit/ui/UITestSupport.h"
#include "ui/GQUICollapsibleFrame.h"
#include "ui/GQUIWindow.h"
#include "ui/dialog/GCSPUSaveAsVorantidePDFDialog.h"
#include "ui/text/GQtText.h"

namespace {

// Runs the stand-in's "add" with this process's environment (the test's
// private APPDATA), so the registry and packages are the real ones. The
// arguments quote with single quotes; on Windows the command interpreter
// takes double ones.
void AddConnector(std::string arguments) {
  const std::string program = gfwtest::BuildTreePath(GFW_CONNECTOR_APP);
#ifdef _WIN32
  for (char& c : arguments)
    if (c == '\'')
      c = '"';
  // cmd /c takes away the first and the last quote of a command holding more
  // than two: one more pair keeps the program's own.
  const std::string command = "\"\"" + program + "\" add " + arguments + " >NUL 2>&1\"";
#else
  const std::string command = "'" + program + "' add " + arguments + " >/dev/null 2>&1";
#endif
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// An action that records what it was asked to export instead of asking a
// host; succeeding exports then go to the hand-off, which finds no listener.
class RecordingAction : public GCPTSaveAsAction {
 public:
  bool ExportDocument(const GCPTSaveAsProperties& properties, const GPathName&) override {
    ++exports;
    return true;
  }
  bool ExportPackage(const GPathName&) override { return true; }
  int exports = 0;
};

class RecordingMessages : public GUserMessage {
 public:
  explicit RecordingMessages(std::vector<std::string>* shown) : shown_(shown) {}
  void ShowError(const GString& title, const GString& text) override {
    shown_->push_back(ToQString(title).toStdString() + ": " + ToQString(text).toStdString());
  }

 private:
  std::vector<std::string>* shown_;
};

std::string Text(const GString& text) { return ToQString(text).toStdString(); }

// A person clicks a check box or radio button on its indicator: the middle
// of a wide one is outside what it takes as a click.
void ClickIndicator(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

class ConnectorDialog : public uitest::QtUITest {
 protected:
  void SetUp() override {
    uitest::QtUITest::SetUp();
    RegisterPluginStrings();
    // The plug-in's preferences folder, where the geometry file lives.
    SetSpecialFolder(kSpecialFolderPluginPrefs,
                     FromQtFilePath(QString::fromStdString(gfwtest::MakeTempFolder("prefs"))));
    SetUserMessage(new RecordingMessages(&messages_));
    flags_ = std::make_unique<GCPTFeatureFlags>();
    for (int32_t key = 0; key <= 5; ++key)
      flags_->Set(key, key == 5);
    action_ = std::make_unique<RecordingAction>();
    tool_ = std::make_unique<GCPTSaveAsTool>(*action_, *flags_);
  }
  void TearDown() override {
    dialog_.reset();
    tool_.reset();
    action_.reset();
    flags_.reset();
    uitest::QtUITest::TearDown();
  }

  // Three Connectors whose names sort otherwise than their preset names.
  static void AddConnectors(const char* options) {
    const std::string settings = " --pdf-settings '" + gfwtest::BuildTreePath(GFW_EXAMPLE_SETTINGS) + "'";
    AddConnector(std::string("Zeta ") + options + settings +
                 " --preset 'Alpha Press' --user-settings --bleed 8.5 --marks trim,registration");
    AddConnector(std::string("Alpha ") + options + settings + " --preset 'Zulu Screen'");
    AddConnector(std::string("Mid ") + options + settings +
                 " --preset 'Mike Proof' --user-settings --include-file-package");
  }
  static void SetUpTestSuite() {
    gfwtest::UsePrivateRoamingFolder();
    AddConnectors("--replace");
  }

  void Open() {
    dialog_ = std::make_unique<GCSPUSaveAsVorantidePDFDialog>(GString("Export to Connector"), tool_.get());
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  template <class T>
  T* Child(const char* name) {
    T* widget = dialog_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QComboBox* List() { return Child<QComboBox>("mPDFSettingsList"); }
  QPushButton* Ok() { return Child<QPushButton>("mOkButton"); }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int i = 0; i < List()->count(); ++i)
      items.push_back(List()->itemText(i).toStdString());
    return items;
  }

  std::vector<std::string> messages_;
  std::unique_ptr<GCPTFeatureFlags> flags_;
  std::unique_ptr<RecordingAction> action_;
  std::unique_ptr<GCPTSaveAsTool> tool_;
  std::unique_ptr<GCSPUSaveAsVorantidePDFDialog> dialog_;
};

TEST_F(ConnectorDialog, ListsConnectorsByPresetNameAndRemembersTheChoice) {
  GPrefs::Set(GPrefs::kUserModule, "CSPluginUI", "LastSelectedPDFSetting", GString("Gone"));
  Open();
  // Without the three Connectors the steps below have nothing to select.
  ASSERT_EQ(Items(), (std::vector<std::string>{"Alpha Press", "Mike Proof", "Zulu Screen"}));
  // A remembered Connector that no longer exists: the first after sorting.
  EXPECT_EQ(List()->currentIndex(), 0);
  EXPECT_EQ(List()->currentData().toString().toStdString(), "Zeta");
  EXPECT_EQ(Text(GPrefs::Get("CSPluginUI", "LastSelectedPDFSetting")), "Zeta");
  EXPECT_EQ(Text(tool_->GetProperties()->GetConnectorName()), "Zeta");

  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(Text(GPrefs::Get("CSPluginUI", "LastSelectedPDFSetting")), "Mid");
  dialog_.reset();
  Open();
  EXPECT_EQ(List()->currentData().toString().toStdString(), "Mid");
  EXPECT_TRUE(Child<QLabel>("mStatusLabel")->text().isEmpty());
  EXPECT_TRUE(Ok()->isEnabled());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ConnectorDialog, WindowHasNoCloseButtonAndFixedSize) {
  Open();
  const Qt::WindowFlags flags = dialog_->windowFlags();
  EXPECT_EQ(static_cast<unsigned>(flags), 0x2001003u);
  EXPECT_EQ(dialog_->layout()->sizeConstraint(), QLayout::SetFixedSize);
  EXPECT_EQ(dialog_->windowTitle().toStdString(), "Export to Connector");
  EXPECT_TRUE(dialog_->isModal());
}

struct RangeRow {
  const char* typed;
  const char* shown;
};

TEST_F(ConnectorDialog, RangeEditRefusesKeystrokesThatBreakTheForm) {
  Open();
  auto* range = Child<QRadioButton>("mPageRange");
  auto* edit = Child<QLineEdit>("mRangeEdit");
  EXPECT_FALSE(edit->isEnabled()) << "\"All\" is checked at first";
  EXPECT_EQ(edit->placeholderText().toStdString(), "e.g. 1-5,8,11-13");
  ClickIndicator(range);
  ASSERT_TRUE(edit->isEnabled());
  const RangeRow rows[] = {
      {"1-5,8,11-13", "1-5,8,11-13"},
      {"1,,2", "1,2"},   // the second comma is refused
      {"-3", "3"},       // a range cannot start with "-"
      {"1 2", "12"},     // no spaces anywhere
      {" 4", "4"},
      {"5-", "5-"},      // the beginning of a range may stay
      {"1-5,", "1-5,"},
      {"2--3", "2-3"},
      {"a7", "7"},
  };
  for (const RangeRow& row : rows) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(row.typed));
    EXPECT_EQ(edit->text().toStdString(), row.shown) << "typed: " << row.typed;
  }
  ClickIndicator(Child<QRadioButton>("mAllPages"));
  EXPECT_FALSE(edit->isEnabled());
}

TEST_F(ConnectorDialog, OkHandsTheRangeUnchangedAndExports) {
  for (const char* text : {"5-", ""}) {
    Open();
    ClickIndicator(Child<QRadioButton>("mPageRange"));
    QTest::keyClicks(Child<QLineEdit>("mRangeEdit"), QString::fromLatin1(text));
    const int before = action_->exports;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(action_->exports, before + 1) << text;
    ASSERT_NE(action_->GetProperties(), nullptr);
    EXPECT_TRUE(action_->GetProperties()->GetUsePageRange()) << text;
    EXPECT_EQ(Text(action_->GetProperties()->GetPageRange()), text);
    dialog_.reset();
  }
  // No listener runs here: the tool says so once per export.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            "Export to Connector error: Unable to automatically launch Connector. Launch the Connector manually and "
            "try again.");
  EXPECT_EQ(messages_[1], messages_[0]);
}

TEST_F(ConnectorDialog, AltTurnsOkIntoRemove) {
  Open();
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Zeta");
  QTest::keyPress(dialog_.get(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(Ok()->text().toStdString(), "Remove");
  EXPECT_EQ(dialog_->GetMode(), GCSPUSaveAsVorantidePDFDialog::kRemoveMode);
  QTest::mouseClick(Ok(), Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(dialog_->isVisible()) << "Remove never closes the dialog";
  EXPECT_EQ(action_->exports, 0);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mike Proof", "Zulu Screen"}));
  EXPECT_EQ(List()->currentIndex(), 0);
  ConnectorInfo record;
  ASSERT_TRUE(FindRegisteredConnector(GString("Zeta"), record));
  EXPECT_FALSE(record.isPlugin);
  QTest::keyRelease(dialog_.get(), Qt::Key_Alt);
  EXPECT_EQ(Ok()->text().toStdString(), "OK");
  EXPECT_EQ(dialog_->GetMode(), GCSPUSaveAsVorantidePDFDialog::kOkMode);
  EXPECT_TRUE(messages_.empty());
  AddConnectors("--replace");  // back for the other tests
}

TEST_F(ConnectorDialog, OptionsOnlyForConnectorsWithUserSettings) {
  Open();
  auto* frame = Child<GQUICollapsibleFrame>("mOptionsFrame");
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Zeta");
  EXPECT_TRUE(frame->isVisible());
  EXPECT_FALSE(Child<QCheckBox>("mIncludePackageBox")->isVisible()) << "feature flag 4 is false";
  // Loaded from the Connector's settings: crop and registration marks.
  auto* crop = dialog_->findChild<QCheckBox*>(QLatin1String("mCropBox"));
  ASSERT_NE(crop, nullptr);
  EXPECT_TRUE(crop->isChecked());

  List()->setFocus();
  QTest::keyClick(List(), Qt::Key_End);  // "Zulu Screen": Alpha, without user settings
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Alpha");
  EXPECT_FALSE(frame->isVisible());
  const GString trimBefore = tool_->GetSettings()->Module().GetValue("PluginSettings", "Trim");
  QTest::mouseClick(Ok(), Qt::LeftButton);
  ASSERT_NE(action_->GetProperties(), nullptr);
  GPrefModule& stored = action_->GetProperties()->GetSettingsModule();
  EXPECT_EQ(Text(stored.GetValue("PluginSettings", "IncludeFilePackage")), "false");
  // The widget still shows Zeta's crop mark; none of it reaches Alpha.
  EXPECT_EQ(Text(stored.GetValue("PluginSettings", "Trim")), Text(trimBefore));
  EXPECT_NE(Text(stored.GetValue("PluginSettings", "Trim")), "true");
}

TEST_F(ConnectorDialog, UserAdjustmentsAreStoredOnOk) {
  Open();
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Zeta");
  auto* colorBars = dialog_->findChild<QCheckBox*>(QLatin1String("mColorBarsBox"));
  ASSERT_NE(colorBars, nullptr);
  dialog_->findChild<GQUICollapsibleFrame*>("mOptionsFrame")->SetOpen(true);
  ClickIndicator(colorBars);
  QTest::mouseClick(Ok(), Qt::LeftButton);
  GPrefModule& stored = action_->GetProperties()->GetSettingsModule();
  EXPECT_EQ(Text(stored.GetValue("PluginSettings", "ColorBars")), "true");
  EXPECT_EQ(Text(stored.GetValue("PluginSettings", "Trim")), "true");
  EXPECT_EQ(Text(stored.GetValue("PluginSettings", "IncludeFilePackage")), "false");
}

// The dialog as the user leaves it before OK: a range typed and the options
// open (pictures for a person to look at).
TEST_F(ConnectorDialog, Screenshot) {
  Open();
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Zeta");
  ClickIndicator(Child<QRadioButton>("mPageRange"));
  QTest::keyClicks(Child<QLineEdit>("mRangeEdit"), QStringLiteral("1,3"));
  dialog_->findChild<GQUICollapsibleFrame*>("mOptionsFrame")->SetOpen(true);
  EXPECT_TRUE(Child<QRadioButton>("mPageRange")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>("mAllPages")->isChecked());
  uitest::SaveScreenshots(dialog_.get(), QStringLiteral("connector-dialog"));
}

class ConnectorDialogWithPackages : public ConnectorDialog {
 protected:
  void SetUp() override {
    ConnectorDialog::SetUp();
    flags_->Set(4, true);
  }
};

TEST_F(ConnectorDialogWithPackages, IncludePackageChoiceIsRememberedPerConnector) {
  GPrefs::Set(GPrefs::kUserModule, "CSPluginUI", "LastSelectedPDFSetting", GString("Mid"));
  Open();
  auto* box = Child<QCheckBox>("mIncludePackageBox");
  ASSERT_EQ(List()->currentData().toString().toStdString(), "Mid");
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->isChecked()) << "from the Connector's own IncludeFilePackage";
  GString folder;
  ASSERT_TRUE(GetConnectorSettingsFolder(GString("Mid"), folder));
  const GBuffer section = folder.Convert(GetUTF8Encoding());
  EXPECT_EQ(Text(GPrefs::GetFrom(GPrefs::kUserModule, section, "IncludeFilePackageChecked")), "true");
  ClickIndicator(box);
  EXPECT_EQ(Text(GPrefs::GetFrom(GPrefs::kUserModule, section, "IncludeFilePackageChecked")), "false");

  // A remembered choice of a Connector that is gone disappears on Cancel.
  GPrefs::Set(GPrefs::kUserModule, "Gone-Connector", "IncludeFilePackageChecked", GString("true"));
  GPrefs::Set(GPrefs::kUserModule, "Unrelated", "Key", GString("kept"));
  QTest::mouseClick(Child<QPushButton>("mCancelButton"), Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(action_->exports, 0);
  EXPECT_FALSE(GPrefs::HasIn(GPrefs::kUserModule, "Gone-Connector", "IncludeFilePackageChecked"));
  EXPECT_TRUE(GPrefs::HasIn(GPrefs::kUserModule, "Unrelated", "Key"));
  EXPECT_TRUE(GPrefs::HasIn(GPrefs::kUserModule, section, "IncludeFilePackageChecked"));

  dialog_.reset();
  Open();
  EXPECT_FALSE(Child<QCheckBox>("mIncludePackageBox")->isChecked()) << "the remembered choice wins";
}

TEST_F(ConnectorDialog, GeometryIsWrittenAfterTheFirstDialogAndRestored) {
  Open();
  dialog_->move(dialog_->pos() + QPoint(37, 23));
  const QPoint moved = dialog_->pos();
  const QString file = dialog_->GeometryFile();
  dialog_.reset();
  ASSERT_TRUE(QFile::exists(file));
  QSettings stored(file, QSettings::IniFormat);
  EXPECT_TRUE(stored.contains("Geometry/GCSPUSaveAsVorantidePDFDialog"));
  Open();
  EXPECT_EQ(dialog_->pos(), moved);
}

TEST_F(ConnectorDialog, NoConnectorsLeavesOnlyCancel) {
  // Every Connector taken off the plug-in's list.
  GStringList names;
  ListPluginConnectors(names);
  for (const GString& name : names)
    ASSERT_TRUE(RemoveConnectorFromPlugin(name));
  Open();
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(Child<QLabel>("mStatusLabel")->text().toStdString(), "No PDF Settings found");
  EXPECT_FALSE(Ok()->isEnabled());
  EXPECT_FALSE(Child<GQUICollapsibleFrame>("mOptionsFrame")->isVisible());
  EXPECT_EQ(Text(GPrefs::Get("CSPluginUI", "LastSelectedPDFSetting")), "");
  QTest::mouseClick(Child<QPushButton>("mCancelButton"), Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  dialog_.reset();
  AddConnectors("--replace");
}

}  // namespace
