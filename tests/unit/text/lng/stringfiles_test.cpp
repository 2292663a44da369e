#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/startup/GFrameworkCore.h"
#include "tests/unit/text/lng/LngTestSupport.h"
#include "text/GStringTables.h"
#include "text/lng/GCoreStringTables.h"
#include "text/lng/GStringFiles.h"

using lngtest::Child;
using lngtest::WriteBytes;

namespace {

GStringFileSettings Settings(const char* prefix, int32_t lowest, int32_t highest, int32_t digits) {
  GStringFileSettings settings;
  settings.prefix = GString(prefix);
  settings.lowest = lowest;
  settings.highest = highest;
  settings.digitCount = digits;
  return settings;
}

TEST(StringFileNameTest, Rules) {
  const GStringFileSettings product = Settings("CSP", 0, 0, 0);
  const GStringFileSettings numbered = Settings("CSP", 1, 5, 2);
  struct Case {
    const char* name;  // UTF-8
    const char* language;
    const GStringFileSettings* settings;
    bool expected;
  };
  const Case cases[] = {
      {"CSP_frFR.lng", "frFR", &product, true},
      {"csp_frfr.LNG", "frFR", &product, true},
      {"CspFrFr.Lng", "frFR", &product, true},
      {"CSPfrFR.lng", "frFR", &product, true},
      {"CSP_UI_frFR_2023.lng", "frFR", &product, true},
      {"CSP_frFR.lng", "deDE", &product, false},
      {"XCSP_frFR.lng", "frFR", &product, false},
      {"frFR_CSP.lng", "frFR", &product, false},
      {"CSP_frFR.txt", "frFR", &product, false},
      {"CSP_frFR.lng.bak", "frFR", &product, false},
      {"CSP_frFR", "frFR", &product, false},
      {"CSP_frFR.", "frFR", &product, false},
      {"CSP_fr.lng", "frFR", &product, false},
      {"CSP.lng", "frFR", &product, false},
      {"CSP_frFR_\xC3\xA9.lng", "frFR", &product, false},
      {"CSP_frFR.l\xC3\xB1g", "frFR", &product, false},
      {".lng", "frFR", &product, false},
      // Two digits after the prefix, between 1 and 5.
      {"CSP03frFR.lng", "frFR", &numbered, true},
      {"CSP01frFR.lng", "frFR", &numbered, true},
      {"csp05_frfr.lng", "frFR", &numbered, true},
      {"CSP00frFR.lng", "frFR", &numbered, false},
      {"CSP06frFR.lng", "frFR", &numbered, false},
      {"CSP3frFRx.lng", "frFR", &numbered, true},  // "3f" reads as 3
      {"CSPfrFR03.lng", "frFR", &numbered, false},  // "fr" reads as 0
      {"CSP03frF.lng", "frFR", &numbered, false},
      {"CSP3frFR", "frFR", &numbered, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStringFileName(GString::FromUTF8(c.name), GBuffer(c.language), *c.settings), c.expected)
        << c.name << " for " << c.language;
  }

  // Long enough means prefix + language + digits: 3 + 4 + 2 units.
  const GStringFileSettings zeroToFive = Settings("CSP", 0, 5, 2);
  EXPECT_FALSE(IsStringFileName(GString("CSPfrFR.lng"), GBuffer("frFR"), zeroToFive));
  EXPECT_TRUE(IsStringFileName(GString("CSPfrFRxy.lng"), GBuffer("frFR"), zeroToFive));
}

class StringFilesLoadTest : public lngtest::StringFilesTest {
 protected:
  void SetUp() override {
    lngtest::StringFilesTest::SetUp();
    folder = lngtest::TempFolder("lng");
    ConfigureStringFiles(folder, GString("CSP"), 0, 0, 0);
  }
  static std::string Table(const char* language, uint32_t id, const char* text) {
    return std::string("StringTable ") + language + " WinAnsiEncoding\r\n\tString\t" + std::to_string(id) +
           ",\t\"" + text + "\"\r\nEndStringTable\r\n";
  }
  static std::string Text(const char* language, uint32_t id) {
    return GetStringInLanguage(GBuffer(language), id).ToUTF8();
  }

  GPathName folder;
};

TEST_F(StringFilesLoadTest, ReadsTheQualifyingFilesOfTheFolderOnly) {
  WriteBytes(Child(folder, "CSP_frFR_b.lng"), Table("frFR", 1, "b wins"));
  WriteBytes(Child(folder, "csp_frFR_a.LNG"), Table("frFR", 1, "a") + Table("frFR", 2, "only in a"));
  WriteBytes(Child(folder, "CSP_deDE.lng"), Table("deDE", 1, "other language"));
  WriteBytes(Child(folder, "OTHER_frFR.lng"), Table("frFR", 3, "wrong prefix"));
  WriteBytes(Child(folder, "sub/CSP_frFR.lng"), Table("frFR", 4, "sub-folder"));

  EXPECT_EQ(LoadStringFiles(GBuffer("frFR")), 2);
  EXPECT_EQ(Text("frFR", 1), "b wins");  // files are read in the order of their names
  EXPECT_EQ(Text("frFR", 2), "only in a");
  EXPECT_EQ(Text("frFR", 3), "");
  EXPECT_EQ(Text("frFR", 4), "");
  EXPECT_EQ(LoadStringFiles(GBuffer("xxXX")), 0);
}

TEST_F(StringFilesLoadTest, MissingOrUnconfiguredFolderReadsNothing) {
  ConfigureStringFiles(Child(folder, "missing"), GString("CSP"), 0, 0, 0);
  EXPECT_EQ(LoadStringFiles(GBuffer("frFR")), 0);
  ConfigureStringFiles(GPathName(), GString("CSP"), 0, 0, 0);
  EXPECT_EQ(LoadStringFiles(GBuffer("frFR")), 0);
  ConfigureStringFiles(GPathName("relative/folder"), GString("CSP"), 0, 0, 0);
  EXPECT_EQ(LoadStringFiles(GBuffer("frFR")), 0);
  // A file where the folder should be.
  WriteBytes(Child(folder, "CSP_frFR.lng"), Table("frFR", 1, "x"));
  ConfigureStringFiles(Child(folder, "CSP_frFR.lng"), GString("CSP"), 0, 0, 0);
  EXPECT_EQ(LoadStringFiles(GBuffer("frFR")), 0);
}

TEST_F(StringFilesLoadTest, LanguagesLoadOnFirstUseAndFallBackToEnglish) {
  const GStringTableRow rows[] = {{30060014, "Export to Connector error"}, {30060001, "No current document"}};
  RegisterStringTable("enUS", "WinAnsiEncoding", rows, 2, false);
  WriteBytes(Child(folder, "CSP_frFR.lng"), Table("frFR", 30060001, "Pas de document"));

  EXPECT_TRUE(SetCurrentLanguage(GBuffer("frFR")));
  EXPECT_EQ(lngtest::Code(GetCurrentLanguage()), "frFR");
  EXPECT_EQ(GetString(30060001).ToUTF8(), "Pas de document");
  EXPECT_EQ(GetString(30060014).ToUTF8(), "Export to Connector error");
  EXPECT_TRUE(GetString(1234567).IsEmpty());
}

int32_t gLoaderCalls = 0;
int32_t CountingLoader(const GBuffer& language) {
  ++gLoaderCalls;
  return LoadStringFiles(language);
}

TEST_F(StringFilesLoadTest, ALanguageWithoutFilesIsSearchedOnce) {
  gLoaderCalls = 0;
  SetStringFileLoader(&CountingLoader);
  EXPECT_FALSE(SetCurrentLanguage(GBuffer("itIT")));
  EXPECT_EQ(lngtest::Code(GetCurrentLanguage()), "enUS");
  EXPECT_EQ(gLoaderCalls, 1);

  // A file that appears later is not seen: the folder is not searched again.
  WriteBytes(Child(folder, "CSP_itIT.lng"), Table("itIT", 1, "uno"));
  EXPECT_FALSE(SetCurrentLanguage(GBuffer("itIT")));
  EXPECT_EQ(lngtest::Code(GetCurrentLanguage()), "enUS");
  EXPECT_TRUE(GetStringInLanguage(GBuffer("itIT"), 1).IsEmpty());
  EXPECT_EQ(gLoaderCalls, 1);

  // Another language is searched, and finds its file.
  WriteBytes(Child(folder, "CSP_esES.lng"), Table("esES", 1, "uno"));
  EXPECT_TRUE(SetCurrentLanguage(GBuffer("esES")));
  EXPECT_EQ(gLoaderCalls, 2);
  EXPECT_EQ(GetString(1).ToUTF8(), "uno");
}

TEST_F(StringFilesLoadTest, StopRemovesTheLoader) {
  WriteBytes(Child(folder, "CSP_frFR.lng"), Table("frFR", 1, "un"));
  GStartStringFiles();  // counted: one more start ...
  GStopStringFiles();   // ... and its stop leave the loader in place
  EXPECT_EQ(GetStringInLanguage(GBuffer("frFR"), 1).ToUTF8(), "un");

  GStopStringFiles();
  WriteBytes(Child(folder, "CSP_deDE.lng"), Table("deDE", 1, "eins"));
  EXPECT_FALSE(SetCurrentLanguage(GBuffer("deDE")));
  GStartStringFiles();  // the fixture's stop needs it
}

TEST(CoreStringTablesTest, FrameworkCoreRegistersUnitNamesAndDates) {
  GStartFrameworkCore();
  struct Row {
    uint32_t id;
    const char* text;
  };
  const Row rows[] = {
      {1300, "Points"},          {1301, "Picas"},       {1302, "Inches"},     {1303, "Centimeters"},
      {1304, "Millimeters"},     {1305, "Meters"},      {1306, "Feet"},       {1325, "Pixels per inch"},
      {1400, "Point"},           {1401, "Pica"},        {1402, "Inch"},       {1403, "Centimeter"},
      {1404, "Millimeter"},      {1405, "Meter"},       {1406, "Foot"},       {1425, "Pixel per inch"},
      {1500, "pt"},              {1501, "p"},           {1502, "in"},         {1503, "cm"},
      {1504, "mm"},              {1505, "m"},           {1506, "ft"},         {1525, "ppi"},
      {2401, "January"},         {2402, "February"},    {2403, "March"},      {2404, "April"},
      {2405, "May"},             {2406, "June"},        {2407, "July"},       {2408, "August"},
      {2409, "September"},       {2410, "October"},     {2411, "November"},   {2412, "December"},
      {2413, "%2 %1, %3"},       {2414, "%3:%2:%1"},    {921032, "English"},  {921033, "English"},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows)
    expected.push_back("enUS " + std::to_string(row.id) + " WinAnsiEncoding " + row.text);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> registered;
  for (const std::string& entry : lngtest::Snapshot()) {
    const uint32_t id = static_cast<uint32_t>(std::stoul(entry.substr(5)));
    if ((id >= 1300 && id <= 1599) || (id >= 2400 && id <= 2419) || id == 921032 || id == 921033)
      registered.push_back(entry);
  }
  EXPECT_EQ(registered, expected);
  EXPECT_EQ(GetString(kUnitNameAbbreviationBase + 3).ToUTF8(), "cm");

  // The core's start installed the string-file loader.
  const GPathName folder = lngtest::TempFolder("core");
  WriteBytes(Child(folder, "CSP_deDE.lng"), "StringTable deDE WinAnsiEncoding\nString 2401, \"Januar\"\n");
  ConfigureStringFiles(folder, GString("CSP"), 0, 0, 0);
  EXPECT_TRUE(SetCurrentLanguage(GBuffer("deDE")));
  EXPECT_EQ(GetString(kMonthNameBase).ToUTF8(), "Januar");
  EXPECT_EQ(GetString(kMonthNameBase + 1).ToUTF8(), "February");

  GStopFrameworkCore();
  ConfigureStringFiles(GPathName(), GString(), 0, 0, 0);
  EXPECT_TRUE(GetString(1300).IsEmpty());
}

}  // namespace
