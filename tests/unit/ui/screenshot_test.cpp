// Pictures of a message box and of a window with a collapsible frame, for a
// person to look at (uitest::SaveScreenshots).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include "framework/messages/GUserMessage.h"
#include "tests/unit/ui/UITestSupport.h"
#include "tests/unit/ui/window_test.h"
#include "ui/GCSPUUserMessage.h"
#include "ui/GQUICollapsibleFrame.h"
#include "ui/GQUIRuntime.h"

namespace {

// Adds nothing to the base fixture; it only groups these tests under a name of their own.
class ScreenshotTest : public uitest::QtUITest {
 protected:
};

TEST_F(ScreenshotTest, MessageBox) {
  GCSPUUserMessage handler;
  // The picture has to be taken from the callback, while the box is open, because ShowError
  // returns only after Return has closed it.
  uitest::WhenModalShown([](QWidget* box) {
    uitest::SaveScreenshots(box, QStringLiteral("message-box"));
    QTest::keyClick(box, Qt::Key_Return);
  });
  handler.ShowError(GString("Export to Connector error"),
                    GString("Unable to automatically launch Connector.\r\nLaunch the Connector manually and try again."));
  EXPECT_TRUE(uitest::ModalWasShown());
}

TEST_F(ScreenshotTest, WindowWithCollapsibleFrame) {
  // Lives on the stack and owns its layout and the widgets placed in it, so the plain new calls
  // below need no delete.
  GTestConnectorDialog dialog(GString("Export to Connector"), false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Connector:"), new QLineEdit(QStringLiteral("Demo")));
  layout->addLayout(form);
  // Builds one frame with false and one with true, so that a single picture shows both states of
  // the same content.
  for (bool open : {false, true}) {
    auto* frame = new GQUICollapsibleFrame(&dialog, QStringLiteral("Options"), QStringLiteral("Options"), open, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    frame->SetHeaderWidget(line);
    frame->SetMode(GQUICollapsibleFrame::kHeaderAlwaysShown);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(new QCheckBox(QStringLiteral("Include bleed")));
    contentLayout->addWidget(new QCheckBox(QStringLiteral("Crop marks")));
    frame->SetContentWidget(content);
    layout->addWidget(frame);
  }
  dialog.resize(360, 240);
  dialog.show();
  // Waits until the window system has exposed the window. A picture taken right after show could
  // catch it before it is painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  uitest::SaveScreenshots(&dialog, QStringLiteral("window-collapsible-frame"));
}

}  // namespace
