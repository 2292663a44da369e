#include <gtest/gtest.h>

#include "framework/core/GCoreServices.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GLog.h"
#include "text/GEncoding.h"
#include "text/GString.h"
#include "text/GStringTables.h"

namespace {

bool HasErrorTexts() { return GetString(2451) == GString("Out of memory"); }

TEST(FrameworkCore, NestedStartsNeedAsManyStops) {
  ASSERT_EQ(GFrameworkCoreStartCount(), 0u);
  GStartFrameworkCore();
  GStartFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 2u);
  EXPECT_TRUE(HasErrorTexts());
  EXPECT_EQ(GetString(921032), GString("English"));
  EXPECT_NE(GetLogSettings(), nullptr);

  GStopFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 1u);
  EXPECT_TRUE(HasErrorTexts()) << "the first of two stops must not tear down";
  EXPECT_GT(GCoreServicesStartCount(), 0);

  GStopFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  EXPECT_FALSE(HasErrorTexts());
  EXPECT_EQ(GCoreServicesStartCount(), 0);
  EXPECT_EQ(GetLogSettings(), nullptr);
}

TEST(FrameworkCore, UnmatchedStopIsClamped) {
  GStopFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
  GStartFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 1u);
  EXPECT_TRUE(HasErrorTexts());
  GStopFrameworkCore();
  EXPECT_EQ(GFrameworkCoreStartCount(), 0u);
}

TEST(FrameworkCore, RestartAfterFullStopWorksAgain) {
  for (int round = 0; round < 3; ++round) {
    GStartFrameworkCore();
    EXPECT_TRUE(HasErrorTexts()) << "round " << round;
    EXPECT_STREQ(GetUTF8Encoding()->GetName(), "UTF-8Encoding") << "round " << round;
    GStopFrameworkCore();
  }
}

}  // namespace
