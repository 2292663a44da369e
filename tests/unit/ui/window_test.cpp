// GQUIWindow: parent, modality and flags, geometry kept per class.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "files/GSpecialFolders.h"
#include "framework/messages/GUserMessage.h"
#include "ui/text/GQtText.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ui/UITestSupport.h"
#include "tests/unit/ui/window_test.h"
#include "ui/GQUIRuntime.h"
#include "ui/GQUIWindow.h"

namespace {

// Takes a GQUIWindow subclass through construction, show, hide, a screen change and exec, and
// checks its parent, flags and stored geometry. The fixture first redirects the plug-in
// preferences folder to a temporary one, so what the dialogs save lands in iniFile_, which the
// tests read back through QSettings objects of their own. That redirection has to come before the
// first dialog is built, since tests also check that the file is absent.
class WindowTest : public uitest::QtUITest {
 protected:
  void SetUp() override {
    QtUITest::SetUp();
    const std::string folder = gfwtest::MakeTempFolder("prefs");
    const GPathName prefs = FromQtFilePath(QString::fromStdString(folder));
    SetSpecialFolder(kSpecialFolderPluginPrefs, prefs);
    iniFile_ = QDir(QString::fromStdString(folder)).filePath(QStringLiteral("UIGeometrySettingsQt5.ini"));
  }
  QString iniFile_;
};

TEST_F(WindowTest, ModalWindowIsApplicationModalWithoutHelpButton) {
  GTestConnectorDialog modal(GString("Export\r\nto Connector"), true);
  EXPECT_EQ(modal.windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(modal.isModal());
  EXPECT_FALSE(modal.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(modal.windowType(), Qt::Dialog);
  EXPECT_EQ(modal.windowTitle(), QStringLiteral("Export\nto Connector"));
  EXPECT_TRUE(modal.isSizeGripEnabled());
  EXPECT_EQ(modal.GeometryFile(), iniFile_);

  GTestConnectorDialog tool(GString("Palette"), false);
  EXPECT_EQ(tool.windowType(), Qt::Tool);
  EXPECT_EQ(tool.windowModality(), Qt::NonModal);
}

TEST_F(WindowTest, ParentIsTheActiveWindowElseTheHostWrapper) {
  GTestConnectorDialog orphan(GString("a"), true);
  EXPECT_EQ(orphan.parentWidget(), nullptr) << "no active window and no host wrapper";
  QWidget given;
  // The given widget is never shown, so it cannot be the active window; the parent can only come
  // from the argument. It is declared before the child so that it is destroyed after it: a QWidget
  // deletes its remaining children, and this one lives on the stack.
  GTestConnectorDialog child(GString("b"), true, &given);
  EXPECT_EQ(child.parentWidget(), &given);

  QWidget active;
  active.show();
  active.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
  GTestConnectorDialog overActive(GString("c"), true);
  EXPECT_EQ(overActive.parentWidget(), &active) << "the active Qt window comes first";
}

TEST_F(WindowTest, FirstShowIsCentredThenTheGeometryIsKept) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QCursor::setPos(screen->geometry().center());
  ASSERT_FALSE(QFile::exists(iniFile_));
  {
    GTestConnectorDialog dialog(GString("Export to Connector"), true);
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.ClassKey(), QStringLiteral("GTestConnectorDialog")) << "the most derived class";
    const QRect s = screen->geometry();
    // The frame, title bar and borders included, is what gets centred. Both halves are integer
    // divisions: a screen 1920 wide at x 0 and a frame 300 wide give 960 - 150 = 810.
    const QRect f = dialog.frameGeometry();
    EXPECT_EQ(f.x(), s.x() + s.width() / 2 - f.width() / 2);
    EXPECT_EQ(f.y(), s.y() + s.height() / 2 - f.height() / 2);
    dialog.move(40, 50);
    // Differs from the 300 x 200 set before the first show, so the size checked on reopening can
    // only be the last one.
    dialog.resize(320, 210);
    dialog.hide();
  }
  QSettings ini(iniFile_, QSettings::IniFormat);
  EXPECT_TRUE(ini.contains(QStringLiteral("Geometry/GTestConnectorDialog"))) << "written after the first show";

  // Never resized or moved here, so its size and position have to come from the stored entry.
  GTestConnectorDialog again(GString("Export to Connector"), true);
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.size(), QSize(320, 210));
  EXPECT_EQ(again.pos(), QPoint(40, 50)) << "reopens where the user left it";
}

TEST_F(WindowTest, NeverShownWindowKeepsNothing) {
  { GTestConnectorDialog dialog(GString("x"), true); }
  EXPECT_FALSE(QFile::exists(iniFile_));
}

TEST_F(WindowTest, ScreenCountChangeSavesAndRestoresAtOnce) {
  GTestConnectorDialog dialog(GString("x"), false);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.move(60, 70);
  ASSERT_FALSE(QSettings(iniFile_, QSettings::IniFormat).contains(QStringLiteral("Geometry/GTestConnectorDialog")));
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
  emit QApplication::desktop()->screenCountChanged(2);
QT_WARNING_POP
  EXPECT_TRUE(QSettings(iniFile_, QSettings::IniFormat).contains(QStringLiteral("Geometry/GTestConnectorDialog")));
  EXPECT_EQ(dialog.pos(), QPoint(60, 70));
}

TEST_F(WindowTest, ExecRunsModallyAndReturnsTheResult) {
  GTestConnectorDialog dialog(GString("x"), true);
  // Has to be registered before exec(), which blocks until the dialog is done. The 7 passed to
  // done() is what exec() returns.
  uitest::WhenModalShown([](QWidget* modal) { static_cast<QDialog*>(modal)->done(7); });
  EXPECT_EQ(dialog.exec(), 7);
  EXPECT_TRUE(uitest::ModalWasShown());
}

}  // namespace
