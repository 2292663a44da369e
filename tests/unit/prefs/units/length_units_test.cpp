// Length units: the unit table, the current unit from the settings, length
// texts, and the error texts' length arguments in the user's unit.
#include <gtest/gtest.h>

#include <string>

#include "errors/GLocalizedText.h"
#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefs.h"
#include "prefs/units/GLengthUnits.h"

namespace {

class LengthUnits : public testing::Test {
 protected:
  void SetUp() override {
    GStartFrameworkCore();
    settings_ = new GPrefMemoryModule();
    GPrefs::Register(GPrefs::kUserModule, settings_, true);
  }
  void TearDown() override { GStopFrameworkCore(); }  // also destroys the registered module

  void Store(const char* key, const char* value) { settings_->SetValue("General", key, GString(value)); }
  void StoreUnit(const char* abbreviation) { Store("UnitV3", abbreviation); }

  GPrefMemoryModule* settings_ = nullptr;
};

TEST_F(LengthUnits, TableHoldsTheSevenUnitsInOrder) {
  const struct {
    const char* name;
    double points;
  } rows[] = {{"pt", 1.0},   {"p", 12.0}, {"in", 72.0}, {"cm", 28.346456692913385}, {"mm", 2.834645669291339},
              {"m", 2834.645669291339}, {"ft", 864.0}};
  ASSERT_EQ(kLengthUnitCount, 7);
  for (int32_t i = 0; i < kLengthUnitCount; ++i) {
    EXPECT_EQ(GetUnitName(i).ToUTF8(), rows[i].name) << "index " << i;
    EXPECT_DOUBLE_EQ(GetUnitFactor(i), rows[i].points) << "index " << i;
  }
  for (int32_t outside : {-1, 7, 1000}) {
    EXPECT_EQ(GetUnitName(outside).ToUTF8(), "pt") << "index " << outside;
    EXPECT_EQ(GetUnitFactor(outside), 1.0) << "index " << outside;
  }
}

TEST_F(LengthUnits, FindUnitComparesExactlyAndDefaultsToPoints) {
  const struct {
    GString name;
    int32_t index;
  } rows[] = {
      {"pt", 0},          {"p", 1},   {"in", 2},  {"cm", 3},  {"mm", 4},   {"m", 5},      {"ft", 6},
      {GString::FromUTF16(u"cm"), 3},  // a UTF-16 text compares by its 8-bit form
      {"PT", 0},          {"In", 0},  {"MM", 0},  {"mm ", 0}, {" m", 0},   {"", 0},       {"inch", 0},
      {"f", 0},           {"ftx", 0}, {"px", 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(FindUnit(row.name), row.index) << "name \"" << row.name.ToUTF8() << "\"";
}

TEST_F(LengthUnits, CurrentUnitReadsUnitV3ThenUnitThenPoints) {
  const struct {
    const char* unitV3;  // null: not stored
    const char* unit;
    int32_t expected;
  } rows[] = {
      {nullptr, nullptr, 0}, {"mm", nullptr, 4}, {nullptr, "cm", 3}, {"in", "cm", 2},
      {"ft", "p", 6},        {"xx", "cm", 0},    // a present UnitV3 decides, also when it names no unit
      {"", "cm", 0},         {nullptr, "MM", 0},
  };
  for (const auto& row : rows) {
    settings_->RemoveSection("General");
    if (row.unitV3) Store("UnitV3", row.unitV3);
    if (row.unit) Store("Unit", row.unit);
    EXPECT_EQ(GetCurrentUnit(), row.expected)
        << "UnitV3 " << (row.unitV3 ? row.unitV3 : "(absent)") << ", Unit " << (row.unit ? row.unit : "(absent)");
  }
}

TEST_F(LengthUnits, CurrentUnitIsPointsWithoutAnySettingsModule) {
  GPrefs::Shutdown();
  EXPECT_EQ(GetCurrentUnit(), 0);
  EXPECT_EQ(FormatLength(12.5, 4).ToUTF8(), "12.5 pt");
}

TEST_F(LengthUnits, LengthTextUsesTheCurrentUnitWithAnExtraDecimalForLargeUnits) {
  const struct {
    const char* unit;
    double points;
    int32_t decimals;
    const char* text;
  } rows[] = {
      {"mm", 7.086614173228347, 4, "2.5 mm"},
      {"in", 36.0, 4, "0.5 in"},
      {"cm", 36.0, 3, "1.27 cm"},
      {"cm", 10.0, 4, "0.35278 cm"},  // 0.352777... with 4 + 1 decimals
      {"p", 1.0, 4, "0.08333 p"},     // picas are larger than 3 points too
      {"mm", 1.0, 4, "0.3528 mm"},    // 0.352777... with 4 decimals
      {"pt", 1.23456, 4, "1.2346 pt"},
      {"pt", 100.0, 4, "100 pt"},
      {"pt", -0.25, 2, "-0.25 pt"},
      {"m", 2834.645669291339, 0, "1 m"},
      {"ft", 432.0, 0, "0.5 ft"},
      {"in", 0.0, 4, "0 in"},
  };
  for (const auto& row : rows) {
    StoreUnit(row.unit);
    EXPECT_EQ(FormatLength(row.points, row.decimals).ToUTF8(), row.text)
        << row.points << " pt with " << row.decimals << " decimals in " << row.unit;
  }
}

TEST_F(LengthUnits, AppendLengthAddsToTheText) {
  StoreUnit("mm");
  GString text("Bleed: ");
  AppendLength(text, 7.086614173228347, 4);
  EXPECT_EQ(text.ToUTF8(), "Bleed: 2.5 mm");
}

TEST_F(LengthUnits, ErrorTextsWriteLengthsInTheCurrentUnitWhileTheCoreRuns) {
  GLocalizedText value{GString("Offset %1")};
  value.AddLengthArgument(7.086614173228347);
  StoreUnit("mm");
  EXPECT_EQ(ResolveText(value).ToUTF8(), "Offset 2.5 mm");
  StoreUnit("in");
  EXPECT_EQ(ResolveText(value).ToUTF8(), "Offset 0.09843 in") << "4 + 1 decimals in inches";

  // The last stop of the core puts the default formatter back.
  GStopFrameworkCore();
  EXPECT_EQ(ResolveText(value).ToUTF8(), "Offset 7.0866 pt");
  GStartFrameworkCore();  // for TearDown
  settings_ = new GPrefMemoryModule();
  GPrefs::Register(GPrefs::kUserModule, settings_, true);
}

}  // namespace
