// The registry's lock file between the plug-in and the Connector
// application: the rewrite of an entry holds the exclusive lock from the
// reload through the save, so a change the application makes after the
// query opened the registry survives; reading queries share the lock and
// leave nothing locked. The application is played by a second copy of this
// program, run at fixed points of the rewrite through the registry's test
// hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "connector/registry/GConnectorQueries.h"
#include "connector/registry/GConnectorRegistry.h"
#include "errors/GException.h"
#include "files/GSpecialFolders.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefSharedFileModule.h"
#include "tests/support/ChildProcess.h"
#include "tests/unit/connector/RegistryTestSupport.h"
#include "text/GEncoding.h"

namespace {

using namespace registrytest;

const char kPeerFolderVariable[] = "GFW_REGISTRY_PEER_FOLDER";
const char kPeerActionVariable[] = "GFW_REGISTRY_PEER_ACTION";

std::u16string AlphaValue() {
  return DictText({{u"ActorName", u"Alpha"}, {u"PDFSettings", u"Alpha Preset"}, {u"IsPlugin", u"true"}});
}
std::u16string BravoValue() { return DictText({{u"ActorName", u"Bravo"}, {u"IsPlugin", u"true"}}); }
// Alpha after the application moved its package and renamed its preset.
std::u16string MovedAlphaValue() {
  return DictText({{u"ActorName", u"Alpha"},
                   {u"ContextFilePath", std::u16string(u"Z:/Connectors/Moved/Alpha.pkg")},
                   {u"PDFSettings", u"Moved Preset"},
                   {u"IsPlugin", u"true"},
                   {u"Extra", u"kept"}});
}
std::u16string NewcomerValue() {
  return DictText({{u"ActorName", u"Newcomer"}, {u"PDFSettings", u"New \"Preset\""}, {u"IsPlugin", u"true"}});
}

// The Connector application's side: runs only in the child that a test below
// starts, with the preferences folder of the parent's test and what to do.
TEST(ConnectorRegistryChild, ActsOnTheRegistry) {
  const char* folder = std::getenv(kPeerFolderVariable);
  const char* action = std::getenv(kPeerActionVariable);
  if (folder == nullptr || action == nullptr)
    GTEST_SKIP() << "the peer runs only as the child of the RegistryLockingTest tests";
  SetSpecialFolder(kSpecialFolderUserPrefs, FromHostPath(folder));
  const GPathName path = GetConnectorRegistryPath();
  const GBuffer section(kConnectorRegistrySection);
  const std::string what(action);
  if (what == "probe") {
    // Exits with 0 only when the lock is busy.
    GLockFile lock(GLockFile::GetLockPathFor(path));
    EXPECT_FALSE(lock.Lock(GLockFile::kShared)) << "the registry's lock was free";
    return;
  }
  GPrefSharedFileModule module(path, GetUnicodeEncoding());
  const std::unique_ptr<GLockFileGuard> hold = module.LockAndReload();
  if (what == "add")
    module.SetValue(section, GBuffer("Key Newcomer"), G(NewcomerValue()));
  else if (what == "remove")
    module.RemoveValue(section, GBuffer("Key Alpha"));
  else if (what == "move")
    module.SetValue(section, GBuffer("Key Alpha"), G(MovedAlphaValue()));
  else
    FAIL() << "unknown action " << what;
  module.Flush();
}

// Runs the registry hook's stages through a function of the test.
std::function<void(GConnectorRegistryStage)>& StageHandler() {
  static std::function<void(GConnectorRegistryStage)> handler;
  return handler;
}

void OnStage(GConnectorRegistryStage stage) {
  if (StageHandler()) StageHandler()(stage);
}

class ScopedStageHandler {
 public:
  explicit ScopedStageHandler(std::function<void(GConnectorRegistryStage)> handler) {
    StageHandler() = std::move(handler);
    previous_ = SetConnectorRegistryHookForTesting(&OnStage);
  }
  ~ScopedStageHandler() {
    SetConnectorRegistryHookForTesting(previous_);
    StageHandler() = nullptr;
  }

 private:
  GConnectorRegistryHook previous_;
};

class RegistryLockingTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    WriteRegistry(EntryLine(u"Key Alpha", AlphaValue()) + EntryLine(u"Key Bravo", BravoValue()));
  }

  // Runs the peer to its end; its exit code (0: it did what it was asked).
  int RunPeer(const std::string& action) {
    gfwtest::ChildProcess peer;
    if (!peer.SpawnSelf("ConnectorRegistryChild.ActsOnTheRegistry",
                        {{kPeerFolderVariable, HostPath(prefsFolder_)}, {kPeerActionVariable, action}}))
      return -100;
    return peer.Wait();
  }

  // Nobody holds the lock: an exclusive lock is granted at once.
  bool LockIsFree() {
    GLockFile lock(lockPath_);
    return lock.Lock(GLockFile::kExclusive);
  }

  bool IsOffered(const char* name) {
    const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
    ConnectorInfo record;
    return FindConnector(*registry, GString(name), record) && record.isPlugin;
  }
};

// The application adds a Connector after the query opened the registry and
// before the rewrite: the rewrite reloads under the lock and keeps it.
TEST_F(RegistryLockingTest, ConnectorAddedBeforeTheRewriteIsKept) {
  int peerExit = -1;
  {
    ScopedStageHandler handler([&](GConnectorRegistryStage stage) {
      if (stage == GConnectorRegistryStage::kUpdateBeforeLock)
        peerExit = RunPeer("add");
    });
    ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Alpha")));
  }
  ASSERT_EQ(peerExit, 0) << "the peer could not add its Connector";

  const std::map<std::u16string, std::u16string> lines = SectionLinesOf(RegistryBytes());
  ASSERT_EQ(lines.count(u"Key Newcomer"), 1u) << "the application's Connector was lost";
  EXPECT_EQ(lines.at(u"Key Newcomer"), EntryLine(u"Key Newcomer", NewcomerValue()));
  EXPECT_EQ(lines.at(u"Key Bravo"), EntryLine(u"Key Bravo", BravoValue()));
  EXPECT_FALSE(IsOffered("Alpha"));
  EXPECT_TRUE(IsOffered("Newcomer"));
  EXPECT_TRUE(LockIsFree());
}

// The application removes the entry meanwhile: there is nothing to rewrite,
// and the old copy must not bring the entry back.
TEST_F(RegistryLockingTest, EntryRemovedBeforeTheRewriteStaysRemoved) {
  int peerExit = -1;
  {
    ScopedStageHandler handler([&](GConnectorRegistryStage stage) {
      if (stage == GConnectorRegistryStage::kUpdateBeforeLock)
        peerExit = RunPeer("remove");
    });
    EXPECT_FALSE(RemoveConnectorFromPlugin(GString("Alpha")));
  }
  ASSERT_EQ(peerExit, 0);
  const std::map<std::u16string, std::u16string> lines = SectionLinesOf(RegistryBytes());
  EXPECT_EQ(lines.count(u"Key Alpha"), 0u);
  EXPECT_EQ(lines.count(u"Key Bravo"), 1u);
  EXPECT_TRUE(LockIsFree());
}

// The application changes the very entry meanwhile (moves its package):
// the rewrite reads the entry again under the lock and changes only the
// plug-in flag, so the new package path and preset stay.
TEST_F(RegistryLockingTest, ChangeToTheSameEntryBeforeTheRewriteIsKept) {
  int peerExit = -1;
  {
    ScopedStageHandler handler([&](GConnectorRegistryStage stage) {
      if (stage == GConnectorRegistryStage::kUpdateBeforeLock)
        peerExit = RunPeer("move");
    });
    ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Alpha")));
  }
  ASSERT_EQ(peerExit, 0) << "the peer could not change the entry";
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  ASSERT_TRUE(FindConnector(*registry, GString("Alpha"), record));
  EXPECT_FALSE(record.isPlugin);
  EXPECT_EQ(U16(record.contextFilePath.GetText()), std::u16string(u"Z:/Connectors/Moved/Alpha.pkg"))
      << "the package path read before the lock was written back";
  EXPECT_EQ(U16(record.pdfSettings), u"Moved Preset");
  GPrefKeyTable map;
  ASSERT_TRUE(ReadRegistryEntry(map, registry->GetValue(GBuffer(kConnectorRegistrySection), GBuffer("Key Alpha"))));
  ASSERT_NE(map.Find(GBuffer("Extra")), nullptr);
  EXPECT_EQ(U16(*map.Find(GBuffer("Extra"))), u"kept");
  EXPECT_TRUE(LockIsFree());
}

// Between the reload and the save the exclusive lock is held: another
// process cannot even read. Afterwards it is released.
TEST_F(RegistryLockingTest, LockIsHeldFromTheReloadThroughTheSave) {
  int peerExit = -1;
  bool sawSaveStage = false;
  {
    ScopedStageHandler handler([&](GConnectorRegistryStage stage) {
      if (stage == GConnectorRegistryStage::kUpdateBeforeSave) {
        sawSaveStage = true;
        peerExit = RunPeer("probe");
      }
    });
    ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Alpha")));
  }
  ASSERT_TRUE(sawSaveStage);
  EXPECT_EQ(peerExit, 0) << "another process got the lock while the entry was being rewritten";
  EXPECT_FALSE(IsOffered("Alpha"));
  EXPECT_TRUE(LockIsFree());
}

// Readers share the lock: the reading queries answer while another reader
// holds it, and none leaves the lock held.
TEST_F(RegistryLockingTest, ReadingQueriesShareTheLock) {
  {
    GLockFile reader(lockPath_);
    ASSERT_TRUE(reader.Lock(GLockFile::kShared));
    GStringList plugins;
    EXPECT_TRUE(ListPluginConnectors(plugins));
    EXPECT_EQ(plugins.size(), 2u);
    GString out;
    EXPECT_TRUE(GetConnectorPDFSettings(GString("Alpha"), out));
    EXPECT_EQ(U16(out), u"Alpha Preset");
    EXPECT_FALSE(GetConnectorSettingsFolder(GString("Alpha"), out));
  }
  EXPECT_TRUE(LockIsFree());
}

// An edit that declines or fails saves nothing and releases the lock.
TEST_F(RegistryLockingTest, EditThatDeclinesOrFailsSavesNothing) {
  const std::string before = RegistryBytes();
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  EXPECT_FALSE(EditConnectorRegistry(*registry, [](GPrefModule& module) {
    module.RemoveSection(GBuffer(kConnectorRegistrySection));
    return false;
  }));
  EXPECT_TRUE(LockIsFree());
  EXPECT_THROW(EditConnectorRegistry(*registry,
                                     [](GPrefModule& module) -> bool {
                                       module.RemoveSection(GBuffer(kConnectorRegistrySection));
                                       throw GSimpleException(40092);
                                     }),
               GSimpleException);
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(RegistryBytes(), before);
}

}  // namespace
