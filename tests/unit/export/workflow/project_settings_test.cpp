// The Connector's project settings through the accessor: the choice and
// weight numbers and their texts, flags that count only as exactly "true",
// numbers written as "%f" without trailing zeros.
#include <gtest/gtest.h>

#include <string>

#include "export/GCPTProjectSettings.h"
#include "prefs/GPrefModule.h"

namespace {

// Reads the raw text in the module, past the accessor, so a wrong key or spelling in a setter
// can't be hidden by a getter with the same mistake.
std::string Stored(const GPrefMemoryModule& module, const char* key) {
  return module.GetValue(GBuffer::Literal("PluginSettings"), GBuffer(key)).ToUTF8();
}

// Puts raw text under a key, including spellings that the setters don't write.
void Store(GPrefMemoryModule& module, const char* key, const char* value) {
  module.SetValue(GBuffer::Literal("PluginSettings"), GBuffer(key), GString::FromUTF8(value));
}

// Unknown text falls back to a default that differs by key: 0 for BleedChoice and 1 for
// MarkWeight. The match is exact, so "bleedvalueset" gives 0 and not 1, and "MarkWeight0.50" gives
// 1 and not 2. The number 0 for "MarkWeight0125" is thus a real match, not the fallback.
TEST(ProjectSettings, BleedChoiceAndMarkWeightReadTheirTexts) {
  const struct {
    const char* key;
    const char* text;
    int32_t number;
  } rows[] = {
      {"BleedChoice", "BleedValueSet", 1},        {"BleedChoice", "BleedUseDocSettingsSet", 2},
      {"BleedChoice", "BleedNotSet", 0},          {"BleedChoice", "bleedvalueset", 0},
      {"BleedChoice", "", 0},                     {"MarkWeight", "MarkWeight0125", 0},
      {"MarkWeight", "MarkWeight025", 1},         {"MarkWeight", "MarkWeight050", 2},
      {"MarkWeight", "MarkWeight0.50", 1},        {"MarkWeight", "", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " \"" + row.text + "\"");
    // A new module for each row keeps the text of an earlier row from answering for this one.
    GPrefMemoryModule module;
    Store(module, row.key, row.text);
    const GCPTProjectSettings settings(module);
    EXPECT_EQ(std::string(row.key) == "BleedChoice" ? settings.GetBleedChoice() : settings.GetMarkWeight(),
              row.number);
  }
}

// Numbers outside 0 to 2 are not stored or clamped but written as the default text. BleedChoice 7
// and -1 both become "BleedNotSet", and MarkWeight 3 becomes "MarkWeight025", not the nearer
// "MarkWeight050". Reading such a setting back therefore gives 0 or 1 and not the number that was
// set.
TEST(ProjectSettings, BleedChoiceAndMarkWeightWriteTheirTexts) {
  const struct {
    bool bleed;
    int32_t number;
    const char* text;
  } rows[] = {
      {true, 0, "BleedNotSet"},      {true, 1, "BleedValueSet"},  {true, 2, "BleedUseDocSettingsSet"},
      {true, 7, "BleedNotSet"},      {true, -1, "BleedNotSet"},   {false, 0, "MarkWeight0125"},
      {false, 1, "MarkWeight025"},   {false, 2, "MarkWeight050"}, {false, 3, "MarkWeight025"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.bleed ? "BleedChoice " : "MarkWeight ") + std::to_string(row.number));
    GPrefMemoryModule module;
    GCPTProjectSettings settings(module);
    if (row.bleed)
      settings.SetBleedChoice(row.number);
    else
      settings.SetMarkWeight(row.number);
    EXPECT_EQ(Stored(module, row.bleed ? "BleedChoice" : "MarkWeight"), row.text);
  }
}

// Other common spellings of a true value, a trailing space and empty text all read as off, with no
// error.
TEST(ProjectSettings, FlagsCountOnlyAsExactlyTrue) {
  const struct {
    const char* text;
    bool on;
  } rows[] = {{"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {"true ", false}, {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    GPrefMemoryModule module;
    // All ten flags get the same text, so one expected value serves for the whole list of getters
    // below.
    for (const char* key : {"IncludeFilePackage", "UserSettings", "Trim", "Bleed", "PrinterRegistration",
                            "ColorBars", "PageInfo", "PrinterMarks", "PrintSpreads", "BleedSlugArea"})
      Store(module, key, row.text);
    const GCPTProjectSettings s(module);
    const bool flags[] = {s.GetIncludeFilePackage(), s.GetUserSettings(), s.GetTrim(),        s.GetBleed(),
                          s.GetPrinterRegistration(), s.GetColorBars(),   s.GetPageInfo(),    s.GetPrinterMarks(),
                          s.GetPrintSpreads(),        s.GetBleedSlugArea()};
    for (bool flag : flags) EXPECT_EQ(flag, row.on);
  }
}

// All setters write into one module before anything is checked, so a setter that wrote to
// another's key would leave a wrong or missing text in the table.
TEST(ProjectSettings, SettersWriteTheKeysOfTheTable) {
  GPrefMemoryModule module;
  GCPTProjectSettings s(module);
  s.SetIncludeFilePackage(true);
  s.SetTrim(false);
  s.SetBleed(true);
  s.SetPrinterRegistration(true);
  s.SetColorBars(false);
  s.SetPageInfo(true);
  s.SetPrinterMarks(true);
  s.SetPrintSpreads(false);
  s.SetBleedSlugArea(true);
  // The values cover the trimming of "%f" output: 3.5 is first "3.500000" and ends as "3.5", 3.0
  // loses its point as well and ends as "3", and 0 must keep the digit before the point, giving
  // "0" and not empty text.
  s.SetBleedTopValue(3.5);
  s.SetBleedBottomValue(3.0);
  s.SetBleedInsideValue(0.125);
  s.SetBleedOutsideValue(0);
  s.SetMarkOffset(6.25);
  const struct {
    const char* key;
    const char* text;
  } expected[] = {
      {"IncludeFilePackage", "true"}, {"Trim", "false"},           {"Bleed", "true"},
      {"PrinterRegistration", "true"}, {"ColorBars", "false"},     {"PageInfo", "true"},
      {"PrinterMarks", "true"},       {"PrintSpreads", "false"},   {"BleedSlugArea", "true"},
      {"BleedTopValue", "3.5"},       {"BleedBottomValue", "3"},   {"BleedInsideValue", "0.125"},
      {"BleedOutsideValue", "0"},     {"MarkOffset", "6.25"},
  };
  for (const auto& row : expected) EXPECT_EQ(Stored(module, row.key), row.text) << row.key;
  // The getters parse the trimmed text again; both values are exact in binary, so nothing is lost
  // on the way.
  EXPECT_DOUBLE_EQ(s.GetBleedTopValue(), 3.5);
  EXPECT_DOUBLE_EQ(s.GetMarkOffset(), 6.25);
  // Asks for the key itself, since an empty or "false" value would already count as written. None
  // of the setters above may add it as a side effect.
  EXPECT_FALSE(module.HasValue(GBuffer::Literal("PluginSettings"), GBuffer::Literal("UserSettings")))
      << "the user's permission is the Connector's alone";
}

}  // namespace
