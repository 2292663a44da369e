// The PDF presets in the host's settings folder: one read-only file per
// plug-in Connector, host names in brackets, the table update with its
// deleted, spare and moved entries, and failed installations.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "export/GCPTPdfPresets.h"
#include "export/GCPTSmartPathName.h"
#include "files/GFileSystem.h"
#include "tests/support/FileTestSupport.h"
#include "tests/unit/export/workflow/WorkflowTestSupport.h"

namespace {

// Same text as the default PDF settings of AddConnector, so a preset made from a call without
// settings can be compared with it byte for byte.
const char kPdfSettings[] = "<< /CompatibilityLevel 1.6 >> setdistillerparams\n";

// Each test drives one table through UpdatePresetTable and then compares three views of the
// result: the entries, the files in the preset folder and the names given to the host.
class PresetTest : public workflowtest::WorkflowTest {
 protected:
  void SetUp() override {
    // The base set-up comes before the skip because googletest still calls TearDown for a test
    // skipped here, and TearDown relies on that set-up.
    WorkflowTest::SetUp();
    if (!CanWritePackages())
      GTEST_SKIP() << "no package writer in this build";
  }
  void TearDown() override {
    // The entries take their files with them, so the table is emptied while the folders of the
    // test still exist. The folder is removed next, which also clears the plain file that some
    // tests put in its place.
    ClearPresetTable(table);
    GFileSystem::SafeRemoveFile(GetPdfPresetFolder());
    WorkflowTest::TearDown();
  }
  GCPTPresetTable table;
};

TEST_F(PresetTest, EveryPluginConnectorGetsAReadOnlyPresetKnownByItsNameInBrackets) {
  AddConnector("Proof");
  AddConnector("Press");
  // The last argument registers it as no plug-in Connector. Three Connectors are registered, but
  // the update may list only two.
  AddConnector("Hidden", {}, kPdfSettings, 700000, false);
  UpdatePresetTable(table);
  EXPECT_EQ(table.Count(), 2u);
  const std::vector<std::string> files = PresetFiles();
  ASSERT_EQ(files.size(), 2u);
  for (const char* name : {"Proof", "Press"}) {
    SCOPED_TRACE(name);
    const GCPTPresetEntry* entry = LookUpPreset(table, GString(name));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->IsInstalled()) << entry->errorText.ToUTF8();
    // An attempt is counted once a file could be made; the blocked installation further down
    // leaves this at 0.
    EXPECT_EQ(entry->installationAttempted, 1);
    GString file;
    entry->GetPresetPath().GetName(file);
    // The pattern fixes only the form, five digits after the prefix, because the number itself is
    // not promised to a caller.
    EXPECT_TRUE(std::regex_match(file.ToUTF8(), std::regex("Quarvin_Connector_PDF[0-9]{5}\\.joboptions")))
        << file.ToUTF8();
    EXPECT_EQ(gfwtest::ReadBytes(entry->GetPresetPath()), kPdfSettings);
    EXPECT_TRUE(GFileSystem::TestAttribute(entry->GetPresetPath(), GFileSystem::kAttributeReadOnly, false));
    const std::string base = file.ToUTF8().substr(0, file.ToUTF8().size() - std::string(".joboptions").size());
    EXPECT_EQ(GetHostPresetName(*entry).ToUTF8(), "[" + base + "]");
    // The brackets follow the file's attribute at the time of the call, not a value stored in the
    // entry. Clearing read-only turns "[Quarvin_Connector_PDF00001]" into the same name without
    // brackets, with no update in between.
    GFileSystem::SetAttribute(entry->GetPresetPath(), GFileSystem::kAttributeReadOnly, false, false);
    EXPECT_EQ(GetHostPresetName(*entry).ToUTF8(), base) << "a writable file goes without brackets";
  }
  EXPECT_EQ(LookUpPreset(table, GString("Hidden")), nullptr);
  EXPECT_EQ(TemporaryEntries(), std::vector<std::string>{}) << "the extracted copies are gone";
}

TEST_F(PresetTest, UpdatesKeepInstalledPresetsAndDeleteThoseOfUnregisteredConnectors) {
  AddConnector("Proof");
  AddConnector("Press");
  UpdatePresetTable(table);
  // Kept as a pointer, so that the check after the second update shows that the very same entry
  // survived and was not rebuilt.
  GCPTPresetEntry* proof = LookUpPreset(table, GString("Proof"));
  // The path is copied now, since the entry that holds it is gone after the next update.
  const GPathName pressFile = LookUpPreset(table, GString("Press"))->GetPresetPath();
  RemoveConnector("Press");
  UpdatePresetTable(table);
  EXPECT_EQ(LookUpPreset(table, GString("Proof")), proof) << "kept as it was";
  EXPECT_EQ(LookUpPreset(table, GString("Press")), nullptr);
  EXPECT_FALSE(gfwtest::Exists(pressFile));
  EXPECT_EQ(PresetFiles().size(), 1u);
  ClearPresetTable(table);
  EXPECT_EQ(PresetFiles(), std::vector<std::string>{}) << "the files go with their entries";
}

TEST_F(PresetTest, AFailedInstallationKeepsItsMessageAndIsTriedAgain) {
  // The Connector itself is readable, so it gets an entry; only the installation of its preset can
  // fail.
  AddConnector("Proof");
  // A file where the preset folder should be.
  gfwtest::WriteBytes(GetPdfPresetFolder(), "in the way");
  UpdatePresetTable(table);
  GCPTPresetEntry* entry = LookUpPreset(table, GString("Proof"));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->IsInstalled());
  // Count 0 together with a null presetFile marks a failure before any file existed. The entry
  // stays in the table and can be tried again.
  EXPECT_EQ(entry->installationAttempted, 0) << "no file could be made";
  EXPECT_EQ(entry->presetFile, nullptr);
  EXPECT_NE(entry->errorText.ToUTF8().find("Settings"), std::string::npos) << entry->errorText.ToUTF8();
  EXPECT_EQ(GetHostPresetName(*entry).ToUTF8(), "");

  ASSERT_TRUE(GFileSystem::SafeRemoveFile(GetPdfPresetFolder()));
  // Nothing about the Connector changed, so this update has to retry because the entry is not
  // installed.
  UpdatePresetTable(table);
  entry = LookUpPreset(table, GString("Proof"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->IsInstalled()) << entry->errorText.ToUTF8();
}

TEST_F(PresetTest, ASpareEntryGoesToANewlyListedConnector) {
  AddConnector("Proof");
  gfwtest::WriteBytes(GetPdfPresetFolder(), "in the way");
  UpdatePresetTable(table);
  // Not installed and with no attempt counted, this entry owns no file, which is what makes it
  // spare and fit for another Connector.
  GCPTPresetEntry* spare = LookUpPreset(table, GString("Proof"));
  ASSERT_NE(spare, nullptr);
  ASSERT_EQ(spare->installationAttempted, 0);
  ASSERT_TRUE(GFileSystem::SafeRemoveFile(GetPdfPresetFolder()));

  // One name leaves and another arrives before the same update, so that update finds both an entry
  // without a Connector and a Connector without an entry.
  RemoveConnector("Proof");
  AddConnector("Press");
  UpdatePresetTable(table);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(LookUpPreset(table, GString("Proof")), nullptr) << "moved";
  // The pointer proves that the entry was moved; a delete followed by an insert could also give a
  // count of 1.
  EXPECT_EQ(LookUpPreset(table, GString("Press")), spare) << "the spare entry, handed over as it is";
  // The hand-over does not promise an installed preset, so installation is checked only after a
  // second update.
  UpdatePresetTable(table);
  EXPECT_TRUE(LookUpPreset(table, GString("Press"))->IsInstalled()) << "and installed by the next update";
}

TEST_F(PresetTest, AConnectorWhosePackageCannotBeReadGetsNoEntry) {
  AddConnector("Proof");
  // The registry entry remains and only the package behind it is spoiled. Unlike a blocked preset
  // folder, this leaves no entry with an error text.
  gfwtest::WriteBytes(PackageOf("Proof"), "PK damaged");
  UpdatePresetTable(table);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(PresetFiles(), std::vector<std::string>{});
}

}  // namespace
