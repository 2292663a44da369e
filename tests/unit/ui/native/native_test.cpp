/*
 * Checks the choice of the interface language from a language id, the English texts registered
 * with the framework core, and the path of the geometry settings file. No Qt application is
 * created. The text test has to start the core, register the texts and only then look them up. It
 * stops the core at the end, and the path test clears the folder it has set, so neither leaves its
 * global state to later tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/GSpecialFolders.h"
#include "framework/startup/GFrameworkCore.h"
#include "text/GStringTables.h"
#include "ui/native/GUIFrameworkStrings.h"
#include "ui/native/GUIGeometryFile.h"
#include "ui/native/GUILanguage.h"

namespace {

// Copies by length, so the buffer needs no terminating zero, and a failed comparison prints
// readable text.
std::string Text(const GBuffer& code) { return std::string(reinterpret_cast<const char*>(code.Data()), code.Length()); }

TEST(UILanguage, OnlyTheNineShippedLanguagesAreChosen) {
  struct Case {
    // A Windows language id: the low ten bits are the language, the rest the regional variant.
    // 0x040C and 0x080C share 0x0C and both give "frFR"; 0x043A has 0x3A, which is 58.
    uint16_t langId;
    const char* code;
  };
  const Case cases[] = {
      {0x0409, "enUS"}, {0x0809, "enUS"},  // English (US, UK)
      {0x0407, "deDE"}, {0x0C0A, "esES"}, {0x040C, "frFR"}, {0x080C, "frFR"},  // Belgian French
      {0x0410, "itIT"}, {0x0413, "nlNL"}, {0x0411, "jaJA"}, {0x0415, "plPL"}, {0x0804, "zhCN"},
      {0x0416, "enUS"},  // Portuguese: "ptBR" is known but not shipped
      {0x0419, "enUS"},  // Russian
      {0x041D, "enUS"},  // Swedish
      {0x0000, "enUS"}, {0x043A, "enUS"},  // 58 and above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(ChooseUILanguage(c.langId)), c.code) << "language id 0x" << std::hex << c.langId;
  }
  EXPECT_FALSE(IsSupportedUILanguage(GBuffer::Literal("ptBR")));
  EXPECT_TRUE(IsSupportedUILanguage(GBuffer::Literal("zhCN")));
}

TEST(UIFrameworkStrings, RegistersTheEightySevenEnglishTexts) {
  GStartFrameworkCore();
  RegisterUIFrameworkStrings();
  struct Case {
    uint32_t id;
    const char* text;
  };
  // Texts as the user sees them; line ends are CR LF in every build.
  const Case cases[] = {
      {1, "Framework DEBUG Alert\r\n\r\n%1\r\n\r\n"},
      {11, "OK"},
      {21, "Yes to All"},
      {1100, "Don't show this message again"},
      {2421, "Select \"%1\""},
      {2443, "Passwords do not match"},
      {11010027, "b"},
      {11010039,
       "Add pages or intervals (e.g. 1-10,15,20-).\r\nAdd R to count from the back (e.g. R3-R1 for the last 3 pages)."},
      {11010144, "Move Down"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetString(c.id).ToUTF8(), c.text) << c.id;
  // Every identifier of the table's ranges, and nothing between them.
  const uint32_t ranges[][2] = {{1, 1},         {11, 21},       {1100, 1100},     {2021, 2022},
                                {2100, 2100},   {2421, 2423},   {2430, 2431},     {2440, 2443},
                                {11010000, 11010006}, {11010010, 11010013}, {11010015, 11010027},
                                {11010030, 11010039}, {11010040, 11010045}, {11010050, 11010051},
                                {11010070, 11010072}, {11010103, 11010109}, {11010114, 11010117},
                                {11010119, 11010119}, {11010140, 11010144}};
  int count = 0;
  for (const auto& range : ranges)
    for (uint32_t id = range[0]; id <= range[1]; ++id) {
      GString text;
      // This form of GetString reports whether the identifier is registered, which the form
      // returning the text does not show.
      EXPECT_TRUE(GetString(id, text)) << id;
      ++count;
    }
  // Both ends of a range count, so {11, 21} gives 11. The ranges below 11010000 hold 25
  // identifiers and the others 62, together 87. A text added to the table needs its range here
  // too.
  EXPECT_EQ(count, kUIFrameworkStringCount);
  GString none;
  // 2 lies in the gap between 1 and 11, and 11010014 in the one between 11010013 and 11010015.
  EXPECT_FALSE(GetString(2, none));
  EXPECT_FALSE(GetString(11010014, none));
  GStopFrameworkCore();
}

TEST(UIGeometryFile, LivesInThePluginPreferencesFolder) {
  SetSpecialFolder(kSpecialFolderPluginPrefs, GPathName("C:/Prefs/Plugin"));
  EXPECT_EQ(GetUIGeometryFile().GetPath().ToUTF8(), "C:/Prefs/Plugin/UIGeometrySettingsQt5.ini");
  ClearSpecialFolders();
}

}  // namespace
