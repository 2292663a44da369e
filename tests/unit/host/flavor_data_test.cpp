// The product identity: version texts, the published strings, the dates and
// the strings-from-run dump when an identity is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <tuple>

#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "framework/startup/GFrameworkCore.h"
#include "host/GflFlavorData.h"
#include "prefs/GPrefFileModule.h"
#include "tests/unit/host/HostTestSupport.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GStringDump.h"

namespace fs = std::filesystem;

namespace {

class FlavorDataTest : public testing::Test {
 protected:
  void SetUp() override { GStartFrameworkCore(); }
  void TearDown() override { GStopFrameworkCore(); }

  static GflFlavorData* Make(int32_t major, int32_t minor, int32_t stage, int32_t stageNumber,
                             const char* productCode = "ZPR") {
    return new GflFlavorData(GString("Quarvin Pontrel_VE2023_64"), GString("Pontrel_VE2023_64"),
                             GString("Pontrel_VE2023_64"), GString("com.example.test.Pontrel_VE2023_64"),
                             GString(productCode), major, minor, stage, stageNumber, 1462741, GString("extra"), 2);
  }
};

TEST_F(FlavorDataTest, VersionTexts) {
  struct Row {
    int32_t major, minor, stage, stageNumber;
    const char* version;
  };
  const Row rows[] = {
      {23, 0, 4, 0, "23"},
      {9, 0, 4, 0, "09"},
      {0, 0, 4, 0, "00"},
      {23, 205, 4, 0, "23.2.0.5"},
      {23, 300, 4, 0, "23 update 3"},
      {23, 100, 4, 0, "23 update 1"},
      {23, 10, 4, 0, "23.0.1.0"},
      {23, 1999, 4, 0, "23.19.9.9"},
      {23, 0, 2, 1, "23 Beta 1"},
      {23, 0, 3, 2, "23 RC 2"},
      {23, 0, 1, 3, "23 Alpha 3"},
      {23, 205, 2, 1, "23.2.0.5 Beta 1"},
      {23, 300, 3, 4, "23 update 3 RC 4"},
      {23, 0, 0, 7, "23"},  // any stage but 1 to 3 is a final release
      {23, 0, 5, 7, "23"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.major) + "/" + std::to_string(row.minor) + "/" + std::to_string(row.stage) +
                 "/" + std::to_string(row.stageNumber));
    std::unique_ptr<GflFlavorData> identity(Make(row.major, row.minor, row.stage, row.stageNumber));
    EXPECT_EQ(identity->GetVersionText().ToUTF8(), row.version);
    EXPECT_EQ(identity->GetFullVersionText().ToUTF8(), std::string(row.version) + " Build 1462741 (64bit)");
    EXPECT_EQ(GetString(kGflVersionTextString).ToUTF8(), row.version) << "the newest identity's text is published";
  }
}

TEST_F(FlavorDataTest, FieldsAndPublishedStrings) {
  std::unique_ptr<GflFlavorData> identity(Make(23, 205, 4, 0));
  EXPECT_EQ(identity->GetMajorVersion(), 23);
  EXPECT_EQ(identity->GetMinorVersion(), 205);
  EXPECT_EQ(identity->GetReleaseStage(), 4);
  EXPECT_EQ(identity->GetStageNumber(), 0);
  EXPECT_EQ(identity->GetBuildNumber(), 1462741);
  EXPECT_EQ(identity->GetExtraNumber(), 2);
  EXPECT_EQ(identity->GetShortName().ToUTF8(), "Pontrel_VE2023_64");
  EXPECT_EQ(identity->CopyProductName().ToUTF8(), "Pontrel_VE2023_64");

  struct Row {
    uint32_t id;
    const char* text;
  };
  const Row published[] = {
      {2000000, "Quarvin Pontrel_VE2023_64"},
      {2000001, "Pontrel_VE2023_64"},
      {2000002, "com.example.test.Pontrel_VE2023_64"},
      {2000003, "ZPR"},
      {2000004, "23"},
      {2000005, "2"},  // the minor version divided by 100
      {2000006, "23.2.0.5"},
      {2000010, "extra"},
  };
  for (const Row& row : published) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(GetStringInLanguage(GBuffer::Literal("enUS"), row.id).ToUTF8(), row.text);
  }
  EXPECT_EQ(GetDumpNamePrefix().ToUTF8(), "ZPR");

  identity->SetProductCode(GString("QQX"));
  EXPECT_EQ(identity->GetProductCode().ToUTF8(), "QQX");
  EXPECT_EQ(GetString(2000003).ToUTF8(), "QQX") << "setting the code publishes again";
  EXPECT_EQ(GetDumpNamePrefix().ToUTF8(), "QQX");
}

TEST_F(FlavorDataTest, BuildDateTextHasTheCompilersForm) {
  std::unique_ptr<GflFlavorData> identity(Make(23, 0, 4, 0));
  const std::string text = identity->GetBuildDateText().ToUTF8();
  EXPECT_TRUE(std::regex_match(text, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                                                "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << text;
}

TEST_F(FlavorDataTest, FileDateIsTheLaterDateOfTheModuleFile) {
  std::unique_ptr<GflFlavorData> identity(Make(23, 0, 4, 0));
  const GPathName module(static_cast<int32_t>(kSpecialFolderFrameworkModule));
  GDateTime created;
  GDateTime modified;
  GFileSystem::GetCreationTime(module, created);
  GFileSystem::GetModificationTime(module, modified);
  const GDateTime date = identity->GetFileDate();
  auto key = [](const GDateTime& d) { return std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second); };
  EXPECT_GE(date.year, 2000);
  EXPECT_TRUE(key(date) >= key(created) && key(date) >= key(modified));
  EXPECT_TRUE(key(date) == key(created) || key(date) == key(modified));
}

TEST_F(FlavorDataTest, ReplacingTheInstalledIdentityRunsTheDump) {
  // An identity an earlier test left installed goes before the switch is on.
  InstallFlavorData(nullptr);
  // A host executable with the dump's switch file beside it.
  const GPathName hostFolder = hosttest::TempFolder("host");
  SetSpecialFolder(kSpecialFolderApplicationFile, hosttest::Child(hostFolder, "Host.exe"));
  {
    GPrefFileModule switchFile(hosttest::Child(hostFolder, "QuarvinStringFiles.prefs"), GetUnicodeEncoding());
    switchFile.SetValue(GBuffer::Literal("General"), GBuffer::Literal("OutputFolder"), GString());
    switchFile.Save();
  }
  const fs::path dumps = fs::path(hosttest::HostPath(hosttest::Child(hostFolder, "StringFiles")));

  GflFlavorData* first = Make(23, 0, 4, 0, "ZPR");
  InstallFlavorData(first);
  EXPECT_EQ(GetFlavorData(), first);
  InstallFlavorData(first);
  EXPECT_FALSE(fs::exists(dumps)) << "installing the same identity again deletes nothing";

  InstallFlavorData(Make(23, 0, 4, 0, "ZPR"));
  ASSERT_TRUE(fs::is_directory(dumps)) << "the replaced identity ran the dump";
  int runs = 0;
  for (const fs::directory_entry& run : fs::directory_iterator(dumps)) {
    ++runs;
    EXPECT_EQ(run.path().filename().string().rfind("strings from run Quarvin Pontrel_VE2023_64 UTC_", 0), 0u)
        << run.path();
    EXPECT_TRUE(fs::exists(run.path() / "ZPR__StringFile_enUS_0.lng")) << "named with the product code";
  }
  EXPECT_EQ(runs, 1);

  InstallFlavorData(nullptr);
  EXPECT_EQ(GetFlavorData(), nullptr);
  ClearSpecialFolders();
}

}  // namespace
