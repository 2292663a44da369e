// Special folders: the cache and what it asks the shell, codes set by the
// application, codes built on others, the platform locations, and uniquely
// named files and folders.
#include "files/GSpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "tests/unit/files/FilesTestSupport.h"

using filestest::Child;
using filestest::Exists;
using filestest::IsFolder;
using filestest::Native;
using filestest::Resolve;

namespace {

int gShellCalls = 0;
int32_t gLastCsidl = 0;

int32_t CountingQuery(int32_t csidl, GString& nativePath) {
  ++gShellCalls;
  gLastCsidl = csidl;
  return QuerySystemShellFolder(csidl, nativePath);
}

int32_t FailingQuery(int32_t csidl, GString&) {
  ++gShellCalls;
  gLastCsidl = csidl;
  return static_cast<int32_t>(0x80004005u);  // E_FAIL
}

std::string NameOf(const GPathName& path) {
  GString name;
  path.GetName(name);
  return name.ToUTF8();
}

uint32_t ErrorCodeOf(int32_t code) {
  try {
    GPathName path(code);
  } catch (const GSimpleException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

class SpecialFolderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override {
    ClearSpecialFolders();
    gShellCalls = 0;
    gLastCsidl = 0;
    previous_ = SetShellFolderQueryForTesting(CountingQuery);
  }
  void TearDown() override {
    SetShellFolderQueryForTesting(previous_);
    ClearSpecialFolders();
    EXPECT_EQ(GetContextDepth(), 0);
  }

  GShellFolderQuery previous_ = nullptr;
};

TEST_F(SpecialFolderTest, SecondQuestionIsAnsweredFromTheCache) {
  EXPECT_FALSE(IsSpecialFolderCached(kSpecialFolderUserPrefs));
  const GPathName first(kSpecialFolderUserPrefs);
  EXPECT_EQ(gShellCalls, 1);
  EXPECT_EQ(gLastCsidl, 26 | 0x8000) << "roaming application data, created when missing";
  EXPECT_TRUE(IsSpecialFolderCached(kSpecialFolderUserPrefs));
  EXPECT_TRUE(IsSpecialFolderCached(kSpecialFolderUserAppData)) << "the code it is built on";

  const GPathName second(kSpecialFolderUserPrefs);
  EXPECT_EQ(gShellCalls, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(NameOf(first), "Quarvin Prefs Folder");
  EXPECT_EQ(first.GetParent(), GPathName(kSpecialFolderUserAppData));
  EXPECT_EQ(gShellCalls, 1);

  ClearSpecialFolders();
  EXPECT_FALSE(IsSpecialFolderCached(kSpecialFolderUserPrefs));
  EXPECT_EQ(GPathName(kSpecialFolderUserPrefs), first);
  EXPECT_EQ(gShellCalls, 2) << "computed again after the cache was emptied";
}

TEST_F(SpecialFolderTest, ApplicationDataIsTheRunsOwn) {
  const GPathName appData(kSpecialFolderUserAppData);
  EXPECT_FALSE(appData.IsRelative());
  EXPECT_TRUE(GFileSystem::FolderExists(appData));
  EXPECT_EQ(GPathName(kSpecialFolderAppData), appData);
  EXPECT_EQ(GPathName(kSpecialFolderMaker), Child(appData, "Quarvin"));
#ifndef _WIN32
  // Windows takes the folder from the user's profile, not from APPDATA.
  EXPECT_EQ(appData, filestest::FromHostPath(std::getenv("APPDATA"))) << appData.GetPath().ToUTF8();
#endif
}

TEST_F(SpecialFolderTest, ShellFailureThrowsAndCachesNothing) {
  SetShellFolderQueryForTesting(FailingQuery);
  for (int32_t code : {kSpecialFolderUserAppData, kSpecialFolderUserPrefs, kSpecialFolderMaker}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorCodeOf(code), 40072u);
    EXPECT_FALSE(IsSpecialFolderCached(code));
  }
  EXPECT_FALSE(IsSpecialFolderCached(kSpecialFolderUserAppData));
  SetShellFolderQueryForTesting(CountingQuery);
  EXPECT_NO_THROW(GPathName path(kSpecialFolderUserPrefs));
}

TEST_F(SpecialFolderTest, SetCodesWinOverComputedOnes) {
  const GPathName computed(kSpecialFolderStrings);
  const GPathName own("C:/Plug-ins/Connector/Lng");
  SetSpecialFolder(kSpecialFolderStrings, own);
  EXPECT_EQ(GPathName(kSpecialFolderStrings), own);
  SetSpecialFolder(kSpecialFolderStrings, GPathName("C:/Other"));
  EXPECT_EQ(GPathName(kSpecialFolderStrings), GPathName("C:/Other"));
  ClearSpecialFolders();
  EXPECT_EQ(GPathName(kSpecialFolderStrings), computed);
}

TEST_F(SpecialFolderTest, UnsetAndUnknownCodesAreNotFound) {
  for (int32_t code : {36, 0, 1, 34, 999, -9}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorCodeOf(code), 40010u);
    EXPECT_FALSE(IsSpecialFolderCached(code));
  }
  const GPathName plugin("C:/Users/ann/AppData/Roaming/Quarvin Prefs Folder/Connector");
  SetSpecialFolder(kSpecialFolderPluginPrefs, plugin);
  EXPECT_EQ(GPathName(kSpecialFolderPluginPrefs), plugin);
}

TEST_F(SpecialFolderTest, ResourceCodesFollowTheModuleFile) {
  // With no module handle set, the framework's module is the executable.
  ASSERT_EQ(GetFrameworkModuleHandle(), nullptr);
  const GPathName module(kSpecialFolderFrameworkModule);
  EXPECT_EQ(module, GPathName(kSpecialFolderApplicationFile));
  GString baseName;
  module.GetBaseName(baseName);
  EXPECT_EQ(baseName.ToUTF8(), "files_tests");
  EXPECT_TRUE(GFileSystem::FileExists(module));

  const GPathName resources = Child(module.GetParent(), "Resources");
  EXPECT_EQ(GPathName(kSpecialFolderResources), resources);
  const struct {
    int32_t code;
    const char* name;
  } rows[] = {{7, "CMap"}, {21, "FontMetrics"}, {22, "Lng"}, {23, "ICC"}, {52, "xml"}, {54, "Artwork"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(GPathName(row.code), Child(resources, row.name));
  }
  EXPECT_EQ(gShellCalls, 0);
}

TEST_F(SpecialFolderTest, PlatformLocations) {
  GPathName file;
  GetModuleFile(file);
  EXPECT_EQ(file, GPathName(kSpecialFolderFrameworkModule));
  GetApplicationFile(file);
  EXPECT_EQ(file, GPathName(kSpecialFolderApplicationFile));

  const GPathName temporary(kSpecialFolderTemporary);
  EXPECT_EQ(temporary, filestest::FromHostPath(std::getenv("TMP"))) << temporary.GetPath().ToUTF8();
  GPathName debug;
  GetDebugFolder(debug);
  EXPECT_EQ(debug, Child(temporary, "QuarvinDebug"));

  GPathName current;
  GetCurrentFolder(current);
  EXPECT_EQ(current, filestest::FromHostPath(std::filesystem::current_path().string()));
}

// ---------------------------------------------------------------------------
// Unique files and folders

class UniqueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override { folder_ = filestest::TempFolder(testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0); }

  GPathName At(const char* relative) const { return Child(folder_, relative); }

  GPathName folder_;
};

// The number the digits of `name` make at `pattern`'s group.
int NumberIn(const std::string& name, const std::regex& pattern) {
  std::smatch match;
  if (!std::regex_match(name, match, pattern))
    return -1;
  return std::stoi(match[1].str());
}

TEST_F(UniqueTest, TemplatesGiveTheirPlaceholderDigits) {
  struct Row {
    const char* templateName;
    bool isFile;
    const char* pattern;
  };
  const Row rows[] = {
      {"T/out_XXX.pdf", true, "out_([0-9]{3})\\.pdf"},
      {"T/out.pdf", true, "out([0-9]{5})\\.pdf"},
      {"T/X_XX.txt", true, "X_([0-9]{2})\\.txt"},
      {"T/aXXb.txt", true, "a([0-9]{2})b\\.txt"},
      {"T/noext", true, "noext([0-9]{5})"},
      {"F/job", false, "job([0-9]{5})"},
      {"F/XXXXX", false, "([0-9]{5})"},
      {"F/job_XXXX", false, "job_([0-9]{4})"},
      {"F/name.ext", false, "name\\.ext([0-9]{5})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.templateName);
    const GPathName templatePath = At(row.templateName);
    const std::regex pattern(row.pattern);
    GPathName out;
    if (row.isFile)
      CreateUniqueFile(templatePath, out);
    else
      CreateUniqueFolder(templatePath, out);
    const int first = NumberIn(NameOf(out), pattern);
    EXPECT_GE(first, 0) << NameOf(out);
    EXPECT_EQ(out.GetParent(), templatePath.GetParent());
    EXPECT_TRUE(row.isFile ? Exists(out) && !IsFolder(out) : IsFolder(out));

    // The next call starts with the following number.
    GPathName next;
    if (row.isFile)
      CreateUniqueFile(templatePath, next);
    else
      CreateUniqueFolder(templatePath, next);
    const int second = NumberIn(NameOf(next), pattern);
    EXPECT_GE(second, 0) << NameOf(next);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Exists(out) && Exists(next));
  }
}

TEST_F(UniqueTest, NextNumberFollowsTheOneUsed) {
  const GPathName templatePath = At("seq_XXX.txt");
  const std::regex pattern("seq_([0-9]{3})\\.txt");
  GPathName out;
  CreateUniqueFile(templatePath, out);
  int previous = NumberIn(NameOf(out), pattern);
  ASSERT_GE(previous, 0);
  for (int i = 0; i < 3; ++i) {
    CreateUniqueFile(templatePath, out);
    const int number = NumberIn(NameOf(out), pattern);
    EXPECT_EQ(number, (previous + 1) % 1000);
    previous = number;
  }
}

TEST_F(UniqueTest, FileTypeSetsTheExtension) {
  GPathName out;
  CreateUniqueFile(At("report"), out, GFileType(GString("pdf")), true);
  EXPECT_GE(NumberIn(NameOf(out), std::regex("report([0-9]{5})\\.pdf")), 0) << NameOf(out);
  EXPECT_TRUE(Exists(out));
}

TEST_F(UniqueTest, TakenNumbersAreSkipped) {
  // Every number but one is taken; that one is found whatever the start.
  for (int i = 0; i < 10; ++i) {
    if (i != 7)
      filestest::WriteFile(At(("d_" + std::to_string(i) + ".txt").c_str()), "taken");
  }
  GPathName out;
  CreateUniqueFile(At("d_X.txt"), out);
  EXPECT_EQ(NameOf(out), "d_7.txt");
}

TEST_F(UniqueTest, ExhaustedFileTemplateThrows) {
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "out_%03d.pdf", i);
    filestest::WriteFile(At(name), "");
  }
  const GPathName templatePath = At("out_XXX.pdf");
  GPathName out("C:/previous");
  try {
    CreateUniqueFile(templatePath, out);
    ADD_FAILURE() << "created " << out.GetPath().ToUTF8();
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40063u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(templatePath) + ": Unique file or folder can't be created");
  }
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(filestest::TreeOf(folder_).size(), 1000u);
}

TEST_F(UniqueTest, FilesInTheWayOfFoldersCountAsTaken) {
  for (int i = 0; i < 10; ++i) filestest::WriteFile(At(("f_" + std::to_string(i)).c_str()), "");
  GPathName out;
  try {
    CreateUniqueFolder(At("f_X"), out);
    ADD_FAILURE() << "created " << out.GetPath().ToUTF8();
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40063u);
  }
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
