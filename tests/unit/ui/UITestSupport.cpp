#include "tests/unit/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "framework/messages/GUserMessage.h"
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
  SetUserMessage(nullptr);
  TerminateQtUI();
  delete settings_;
  settings_ = nullptr;
}

void WhenModalShown(std::function<void(QWidget*)> act, int timeoutMs) {
  gModalShown = false;
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs]() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (!modal->isVisible())
        return;
      timer->stop();
      timer->deleteLater();
      delete clock;
      gModalShown = true;
      act(modal);
      return;
    }
    if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      ADD_FAILURE() << "no modal window was shown within " << timeoutMs << " ms";
      for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    }
  });
  timer->start();
}

bool ModalWasShown() { return gModalShown; }

void CloseAllWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    w->close();
  }
}

QString RunFolder() { return QString::fromStdString(gfwtest::RunFolder()); }

}  // namespace uitest
