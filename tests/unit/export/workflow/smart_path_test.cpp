// Self-deleting temporary paths and their records in "SmartFileList", and
// the sweep at the temporary-file module's start and stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export/GCPTPdfPresets.h"
#include "export/GCPTSmartPathName.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "prefs/GPrefs.h"
#include "tests/support/FileTestSupport.h"
#include "tests/unit/export/workflow/WorkflowTestSupport.h"

namespace {

using workflowtest::WorkflowTest;

// Reads the preference directly, so the checks don't depend on the class that writes the records.
GString Record(const char* key) {
  return GPrefs::GetFrom(GPrefs::kUserModule, GBuffer::Literal("SmartFileList"), GBuffer(key));
}
// Tells a removed record from one that is merely empty.
bool HasRecord(const char* key) {
  return GPrefs::HasIn(GPrefs::kUserModule, GBuffer::Literal("SmartFileList"), GBuffer(key));
}
// Plants records with no GCPTSmartPathName behind them, as a process that ended without its
// destructors would leave them.
void SetRecord(const char* key, const GString& value) {
  GPrefs::Set(GPrefs::kUserModule, GBuffer::Literal("SmartFileList"), GBuffer(key), value);
}

// Only builds the path; the tests create the file or folder themselves.
GPathName InTemporary(const char* relative) {
  GPathName path(static_cast<int32_t>(kSpecialFolderTemporary));
  path.Append(GString(relative));
  return path;
}

using SmartPathTest = WorkflowTest;

TEST_F(SmartPathTest, AFileAndAFolderAreRecordedWhileTheyLiveAndDeletedAfter) {
  const GPathName file = InTemporary("a.joboptions");
  const GPathName folder = InTemporary("12345");
  gfwtest::WriteBytes(file, "preset");
  gfwtest::WriteBytes(GPathName(folder, GPathName("PrinterFiles/x.joboptions")), "extracted");
  // A plain delete can fail on a read-only file, and installed presets are read-only, so the
  // attribute must not stop the clean-up.
  GFileSystem::SetAttribute(file, GFileSystem::kAttributeReadOnly, true, false);
  {
    // Held by pointer so that it can be destroyed while the second path is still alive; a folder
    // that stays then shows that each object deletes only its own path.
    auto first = std::make_unique<GCPTSmartPathName>(file);
    const GCPTSmartPathName second(folder);
    EXPECT_EQ(first->GetRecordKey().ToUTF8(), "FilePathName_1");
    EXPECT_EQ(second.GetRecordKey().ToUTF8(), "FilePathName_2");
    EXPECT_EQ(Record("FilePathName_1").ToUTF8(), file.GetText().ToUTF8());
    EXPECT_EQ(Record("FilePathName_2").ToUTF8(), folder.GetText().ToUTF8());
    // The highest number handed out, not the number of live records: it stays 2 after both records
    // are gone.
    EXPECT_EQ(Record("MaxCount").ToUTF8(), "2");
    first.reset();
    EXPECT_FALSE(gfwtest::Exists(file)) << "deleted although read-only";
    EXPECT_FALSE(HasRecord("FilePathName_1"));
    EXPECT_TRUE(gfwtest::Exists(folder));
  }
  EXPECT_FALSE(gfwtest::Exists(folder)) << "with everything in it";
  EXPECT_FALSE(HasRecord("FilePathName_2"));
  EXPECT_EQ(Record("MaxCount").ToUTF8(), "2") << "the highest number used stays";
}

TEST_F(SmartPathTest, AnEmptyPathRecordsAndDeletesNothing) {
  { const GCPTSmartPathName nothing{GPathName()}; }
  // Not even the count is written, so an empty path uses up no number.
  EXPECT_FALSE(HasRecord("MaxCount"));
  EXPECT_FALSE(HasRecord("FilePathName_1"));
}

TEST_F(SmartPathTest, TheSweepDeletesWhatACrashLeftInsideTheTemporaryPlaces) {
  const GPathName file = InTemporary("left.pdf");
  const GPathName folder = InTemporary("54321");
  // The preset folder counts as a temporary place as well, although it is not below the temporary
  // folder's own entries used above.
  GPathName preset = GetPdfPresetFolder();
  preset.Append(GString("Quarvin_Connector_PDF00001.joboptions"));
  const GPathName elsewhere = GPathName(gfwtest::TempFolder("keep"), GPathName("mine.txt"));
  gfwtest::WriteBytes(file, "x");
  gfwtest::WriteBytes(GPathName(folder, GPathName("inner/deep.txt")), "x");
  gfwtest::WriteBytes(preset, "x");
  gfwtest::WriteBytes(elsewhere, "not a temporary file");
  // The sweep goes through the numbers 1 to 6. Number 3 is left out on purpose: a gap is normal
  // once a path has been deleted, and must not end the sweep early.
  SetRecord("MaxCount", GString("6"));
  SetRecord("FilePathName_1", file.GetText());
  SetRecord("FilePathName_2", folder.GetText());
  SetRecord("FilePathName_4", preset.GetText());
  // This record and the relative one after it are dropped without deleting anything, so they are
  // not looked at again by later sweeps.
  SetRecord("FilePathName_5", elsewhere.GetText());
  SetRecord("FilePathName_6", GString("relative/path"));
  // Names the same file as record 1, but 7 lies above the count of 6, so the record stays even
  // though its file goes.
  SetRecord("FilePathName_7", file.GetText());  // beyond MaxCount

  GSweepSmartFileList();
  EXPECT_FALSE(gfwtest::Exists(file));
  EXPECT_FALSE(gfwtest::Exists(folder));
  EXPECT_FALSE(gfwtest::Exists(preset));
  EXPECT_EQ(gfwtest::ReadBytes(elsewhere), "not a temporary file") << "a record never deletes outside them";
  for (const char* key : {"FilePathName_1", "FilePathName_2", "FilePathName_4", "FilePathName_5", "FilePathName_6"})
    EXPECT_FALSE(HasRecord(key)) << key;
  EXPECT_TRUE(HasRecord("FilePathName_7"));
  // Back to 0, so numbering starts again once the list has been swept.
  EXPECT_EQ(Record("MaxCount").ToUTF8(), "0");
}

// A missing count and a count below 1 differ: without a count nothing is written at all, while -2
// is replaced by 0. In both cases no record is visited, so FilePathName_1 stays.
TEST_F(SmartPathTest, TheSweepLeavesListsWithoutACountAndResetsCountsBelowOne) {
  SetRecord("FilePathName_1", InTemporary("x").GetText());
  GSweepSmartFileList();
  EXPECT_FALSE(HasRecord("MaxCount"));
  EXPECT_TRUE(HasRecord("FilePathName_1"));
  SetRecord("MaxCount", GString("-2"));
  GSweepSmartFileList();
  EXPECT_EQ(Record("MaxCount").ToUTF8(), "0");
  EXPECT_TRUE(HasRecord("FilePathName_1"));
}

TEST_F(SmartPathTest, OnlyTheModulesFirstStartAndLastStopSweep) {
  const GPathName file = InTemporary("left.pdf");
  // Each sweep uses up the file and its record, so both are put back before the next step.
  auto record = [&] {
    gfwtest::WriteBytes(file, "x");
    SetRecord("MaxCount", GString("1"));
    SetRecord("FilePathName_1", file.GetText());
  };
  record();
  // The start count goes 1, 2, 1, 0 through this test. Only the steps from 0 to 1 and from 1 to 0
  // sweep.
  GStartTemporaryFileModule();
  EXPECT_FALSE(gfwtest::Exists(file)) << "the first start sweeps";
  record();
  GStartTemporaryFileModule();
  GStopTemporaryFileModule();
  EXPECT_TRUE(gfwtest::Exists(file)) << "neither a second start nor the first of two stops";
  GStopTemporaryFileModule();
  EXPECT_FALSE(gfwtest::Exists(file)) << "the last stop sweeps";
  // One stop too many; an unsigned count that went below 0 would wrap to a huge value, and the
  // next start would no longer be the first.
  GStopTemporaryFileModule();
  EXPECT_EQ(GTemporaryFileModuleStartCount(), 0u) << "never below 0";
}

}  // namespace
