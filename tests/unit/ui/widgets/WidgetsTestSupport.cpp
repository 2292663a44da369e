#include "tests/unit/ui/widgets/WidgetsTestSupport.h"

#include <cstdlib>
#include <memory>

#include <QApplication>

#include "framework/core/GSignal.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefs.h"
#include "tests/support/TestEnvironment.h"

namespace widgetstest {

namespace {

class QtApplication : public testing::Environment {
 public:
  void SetUp() override {
    // Offscreen on Linux, whatever the environment chose for other
    // programs; on Windows the platform the plug-in gets in the host (the
    // static Qt of a test program carries no other). GFW_WIDGET_TESTS_PLATFORM
    // names another platform ("xcb") to watch.
#ifdef _WIN32
    const char* fallback = "windows";
#else
    const char* fallback = "offscreen";
#endif
    const char* platform = std::getenv("GFW_WIDGET_TESTS_PLATFORM");
    gfwtest::SetEnv("QT_QPA_PLATFORM", platform && *platform ? platform : fallback);
    static int argc = 1;
    static char name[] = "ui_widgets_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

testing::Environment* const gQtApplication = testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace

void FrameworkFixture::SetUp() {
  GStartFrameworkCore();
  settings_ = new GPrefMemoryModule();
  GPrefs::Register(GPrefs::kUserModule, settings_, true);
}

void FrameworkFixture::TearDown() {
  GStopFrameworkCore();  // destroys the settings module as well
  settings_ = nullptr;
}

void FrameworkFixture::StoreUnit(const char* abbreviation) {
  if (abbreviation == nullptr)
    settings_->RemoveValue("General", "UnitV3");
  else
    settings_->SetValue("General", "UnitV3", GString(abbreviation));
}

void FrameworkFixture::ChangeUnit(const char* abbreviation) {
  StoreUnit(abbreviation);
  Send(GetSignal<GEmptyMessage>(105), GEmptyMessage());
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace widgetstest
