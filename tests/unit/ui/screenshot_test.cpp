// Pictures of a message box and of a window with a collapsible frame, for a
// person to look at: written to GFW_SCREENSHOT_DIR (else the run folder).
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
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

QString ScreenshotFolder() {
  const char* folder = std::getenv("GFW_SCREENSHOT_DIR");
  const QString path = folder != nullptr && *folder ? QString::fromLocal8Bit(folder) : uitest::RunFolder();
  QDir().mkpath(path);
  return path;
}

// Saves the picture and checks that it shows something.
void Save(QWidget* widget, const QString& name) {
  const QImage image = widget->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 50);
  EXPECT_GT(image.height(), 30);
  const QString file = ScreenshotFolder() + QLatin1Char('/') + name;
  EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
  std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
}

class ScreenshotTest : public uitest::QtUITest {
 protected:
};

TEST_F(ScreenshotTest, MessageBox) {
  GCSPUUserMessage handler;
  uitest::WhenModalShown([](QWidget* box) {
    Save(box, QStringLiteral("message-box.png"));
    QTest::keyClick(box, Qt::Key_Return);
  });
  handler.ShowError(GString("Export to Connector error"),
                    GString("Unable to automatically launch Connector.\r\nLaunch the Connector manually and try again."));
  EXPECT_TRUE(uitest::ModalWasShown());
}

TEST_F(ScreenshotTest, WindowWithCollapsibleFrame) {
  GTestConnectorDialog dialog(GString("Export to Connector"), false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Connector:"), new QLineEdit(QStringLiteral("Demo")));
  layout->addLayout(form);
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  Save(&dialog, QStringLiteral("window-collapsible-frame.png"));
}

}  // namespace
