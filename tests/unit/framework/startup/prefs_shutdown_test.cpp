// The framework core's last stop shuts the pref registry down: settings
// written during the run reach their files and the owned modules go.
#include <gtest/gtest.h>

#include <string>

#include "framework/startup/GFrameworkCore.h"
#include "prefs/GPrefFileModule.h"
#include "prefs/GPrefs.h"
#include "tests/support/TestEnvironment.h"
#include "text/GEncoding.h"

namespace {

GPathName PrefFile() {
  const std::string folder = gfwtest::MakeTempFolder("prefs");
  GPathName path;
#ifdef _WIN32
  path.SetFromNativePath(GString::FromUTF8(folder));
#else
  path.SetPath(GString::FromUTF8("Z:" + folder));
#endif
  path.Append(GString("Settings.pref"));
  return path;
}

TEST(FrameworkCorePrefs, TheLastStopSavesAndRemovesTheModules) {
  const GPathName file = PrefFile();
  ASSERT_EQ(GFrameworkCoreStartCount(), 0u);
  GStartFrameworkCore();
  GStartFrameworkCore();
  GPrefFileModule* module = new GPrefFileModule(file, GetUnicodeEncoding());
  GPrefs::Register(GPrefs::kUserModule, module, true);
  GPrefs::Set(GPrefs::kUserModule, GBuffer::Literal("General"), GBuffer::Literal("UnitV3"), GString("cm"));

  GStopFrameworkCore();
  EXPECT_EQ(GPrefs::GetModule(GPrefs::kUserModule), module) << "only the last stop shuts the registry down";
  GStopFrameworkCore();
  EXPECT_EQ(GPrefs::GetModuleCount(), 0);

  GPrefFileModule reread(file, GetUnicodeEncoding());
  EXPECT_EQ(reread.GetValue(GBuffer::Literal("General"), GBuffer::Literal("UnitV3")).ToUTF8(), "cm");
}

}  // namespace
