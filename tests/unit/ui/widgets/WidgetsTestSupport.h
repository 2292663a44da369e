#pragma once
// Shared by the widget tests: a Qt application for the whole program (on
// the offscreen platform, on Windows the windows one, unless
// GFW_WIDGET_TESTS_PLATFORM names another)
// and a fixture with the framework core running and a settings module as
// module -3, in which the tests store the user's unit.
#include <gtest/gtest.h>

#include <string>

#include <QString>

#include "prefs/GPrefModule.h"

namespace widgetstest {

class FrameworkFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "General"/"UnitV3"; null removes it.
  void StoreUnit(const char* abbreviation);
  // Stores the unit and sends the unit-changed signal 105.
  void ChangeUnit(const char* abbreviation);

  GPrefMemoryModule* settings_ = nullptr;
};

std::string Utf8(const QString& text);

}  // namespace widgetstest
