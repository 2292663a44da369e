/*
 * Each test runs over a freshly started framework core and Qt runtime, set up in one order and
 * taken down in the reverse. Work that must happen while a modal window holds the thread goes
 * through WhenReady, whose polling timer fires in whatever event loop is running and ends in
 * either the action or the timeout. WhenModalShown builds on it and leaves its result in
 * gModalShown for ModalWasShown to read. Screenshots wait for exposure and for animations before
 * pixels are taken.
 */
#include "tests/unit/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "framework/messages/GUserMessage.h"
#include "tests/support/FileTestSupport.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefs.h"
#include "tests/support/TestEnvironment.h"
#include "ui/GQUIRuntime.h"

namespace uitest {
namespace {
bool gModalShown = false;
}

ScopedSettings::ScopedSettings(const std::vector<std::pair<const char*, const char*>>& general) {
  // The private folder is chosen before the core starts, so startup already runs with it. Settings
  // are written last, once their module is registered.
  gfwtest::UsePrivateRoamingFolder();
  GStartFrameworkCore();
  GPrefs::Register(GPrefs::kUserModule, new GPrefMemoryModule, true);
  for (const auto& setting : general)
    GPrefs::Set(GPrefs::kUserModule, GBuffer::Literal("General"), GBuffer::Literal(setting.first),
                GString(setting.second));
}

ScopedSettings::~ScopedSettings() { GStopFrameworkCore(); }

void QtUITest::SetUp() {
  settings_ = new ScopedSettings;
  InitializeQtUI();
}

void QtUITest::TearDown() {
  CloseAllWindows();
  // A handler may point into the test that installed it, as the dialog test's does with its
  // message vector, so it is dropped while the fixture still exists.
  SetUserMessage(nullptr);
  TerminateQtUI();
  delete settings_;
  settings_ = nullptr;
}

void WhenReady(std::function<bool()> ready, std::function<void()> act, int timeoutMs,
               std::function<void()> timedOut, int intervalMs) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(intervalMs);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, ready, act, timeoutMs, timedOut]() {
    const bool isReady = ready();
    // The condition is asked before the clock, so a late success still counts: with a limit of
    // 5000, a true answer at 5004 ms leads to act, a false one to timedOut.
    if (!isReady && clock->elapsed() <= timeoutMs)
      return;
    // Stopped before acting: what follows may run an event loop of its own.
    timer->stop();
    // The timer is still emitting its signal here, so its deletion is left to the event loop.
    timer->deleteLater();
    delete clock;
    if (isReady)
      act();
    else
      timedOut();
  });
  timer->start();
}

void WhenModalShown(std::function<void(QWidget*)> act, int timeoutMs) {
  gModalShown = false;
  // Both callbacks share this one pointer, and QPointer turns null if the widget is destroyed.
  auto shown = std::make_shared<QPointer<QWidget>>();
  WhenReady(
      [shown] {
        QWidget* modal = QApplication::activeModalWidget();
        *shown = modal;
        return modal != nullptr && modal->isVisible();
      },
      [shown, act] {
        gModalShown = true;
        act(*shown);
      },
      timeoutMs,
      [timeoutMs] {
        ADD_FAILURE() << "no modal window was shown within " << timeoutMs << " ms";
        CloseAllWindows();
      });
}

bool ModalWasShown() { return gModalShown; }

void CloseAllWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    w->close();
  }
}

namespace {

QString ScreenshotFolder() {
  const char* folder = std::getenv("GFW_SCREENSHOT_DIR");
  const QString path = folder != nullptr && *folder ? BuildTreePath(folder) : RunFolder();
  QDir().mkpath(path);
  return path;
}

void SaveImage(const QImage& image, const QString& name) {
  // A failed ASSERT leaves only this function, so after a null first picture SaveScreenshots still
  // goes on to the second.
  ASSERT_FALSE(image.isNull()) << name.toStdString();
  EXPECT_GT(image.width(), 50) << name.toStdString();
  EXPECT_GT(image.height(), 30) << name.toStdString();
  const QString file = ScreenshotFolder() + QLatin1Char('/') + name;
  EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
  std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
}

bool AnimationRuns(QWidget* window) {
  for (const QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
    if (animation->state() == QAbstractAnimation::Running)
      return true;
  return false;
}

}  // namespace

// Running out of time is no failure: the caller continues with whatever is drawn by then.
void WaitForAnimations(QWidget* window, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (AnimationRuns(window) && clock.elapsed() < timeoutMs) QTest::qWait(20);
}

void SaveScreenshots(QWidget* window, const QString& name) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
  WaitForAnimations(window);
  SaveImage(window->grab().toImage(), name + QStringLiteral(".png"));
  // What the screen shows needs the window painted there first.
  QTest::qWait(100);
  const QRect frame = window->frameGeometry();
  QScreen* screen = window->screen();
  ASSERT_NE(screen, nullptr);
  SaveImage(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage(),
            name + QStringLiteral("-screen.png"));
}

QString BuildTreePath(const char* path) { return QString::fromStdString(gfwtest::BuildTreePath(path)); }

QString RunFolder() { return QDir::fromNativeSeparators(QString::fromStdString(gfwtest::RunFolder())); }

}  // namespace uitest
