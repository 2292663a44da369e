// The Connector registry read from files written byte by byte as the
// Connector application writes them, the queries on it, and the one rewrite
// the plug-in makes (RemoveConnectorFromPlugin), checked on the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connector/registry/GConnectorQueries.h"
#include "connector/registry/GConnectorRegistry.h"
#include "errors/GException.h"
#include "files/GSpecialFolders.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefSharedFileModule.h"
#include "tests/unit/connector/RegistryTestSupport.h"
#include "text/GEncoding.h"

namespace {

using namespace registrytest;

// One entry of the sample registry and what the plug-in must make of it.
struct SampleEntry {
  std::u16string key;
  std::u16string value;  // the stored text (usually a dict block)
  bool visible;          // parses: listed and findable
  std::u16string listedAs;
  bool offered;          // in ListPluginConnectors (when it is the first of its name)
};

std::vector<SampleEntry> SampleEntries() {
  return {
      {u"Key Alpha",
       DictText({{u"ActorName", u"Alpha"},
                 {u"ApplicationPath", InCache(u"700123/bin/Connector.exe")},
                 {u"ContextFilePath", InSettings(u"AlphaSettings/Alpha.pkg")},
                 {u"PDFSettings", u"Alpha Preset"},
                 {u"ConnectorName", u"Alpha Second Name"},
                 {u"ConnectorIconPath", u"C:/Icons/alpha.png"},
                 {u"IsVirtualPrinter", u"true"},
                 {u"IsPlugin", u"true"},
                 {u"IsActive", u"false"}}),
       true, u"Alpha", true},
      // Without "ActorName": listed and found under its key; empty
      // "PDFSettings" means the preset has the Connector's name.
      {u"Bravo", DictText({{u"PDFSettings", u""}, {u"IsPlugin", u"true"}}), true, u"Bravo", true},
      // Only the exact text "true" is true.
      {u"Key Charlie", DictText({{u"ActorName", u"Charlie"}, {u"IsPlugin", u"TRUE"}, {u"IsVirtualPrinter", u"True"}}),
       true, u"Charlie", false},
      // No "IsPlugin", no "ContextFilePath" although "ApplicationPath" is there.
      {u"Key Delta", DictText({{u"ActorName", u"Delta"}, {u"ApplicationPath", InCache(u"666/x.exe")}}),
       true, u"Delta", false},
      // Not a dict block: invisible.
      {u"Key Echo", u"ActorName=Echo\r\nIsPlugin=true\r\n", false, u"", false},
      // A valid block followed by an unrelated "#" line is accepted.
      {u"Key Foxtrot", DictText({{u"ActorName", u"Foxtrot"}, {u"IsPlugin", u"true"}}) + u"# added by the application\r\n", true,
       u"Foxtrot", true},
      // A "#" line in place of "#ENDDICT" ends the block as valid; what
      // follows it is not part of the entry.
      {u"Key Golf",
       u"#BEGINDICT\r\n\"ActorName\" \"Golf\"\r\n\"IsPlugin\" \"true\"\r\n#END\r\n\"PDFSettings\" \"Lost\"\r\n", true,
       u"Golf", true},
      // An empty line between entries makes the block invalid.
      {u"Key Hotel", u"#BEGINDICT\r\n\"ActorName\" \"Hotel\"\r\n\r\n\"IsPlugin\" \"true\"\r\n#ENDDICT\r\n", false, u"",
       false},
      // Leading blanks before the marker are allowed; any other text is not.
      {u"Key India", u"  \r\n#BEGINDICT\r\n\"ActorName\" \"India\"\r\n\"IsPlugin\" \"true\"\r\n#ENDDICT\r\n", true,
       u"India", true},
      {u"Key Juliet", u"x#BEGINDICT\r\n\"ActorName\" \"Juliet\"\r\n\"IsPlugin\" \"true\"\r\n#ENDDICT\r\n", false, u"",
       false},
      // Non-ASCII text in a name.
      {u"Key Kilo", DictText({{u"ActorName", u"K\u00F6ln \u6771\u4EAC"}, {u"IsPlugin", u"true"}}), true,
       u"K\u00F6ln \u6771\u4EAC", true},
  };
}

std::u16string SectionLines(const std::vector<SampleEntry>& entries) {
  std::u16string lines;
  for (const SampleEntry& entry : entries) lines += EntryLine(entry.key, entry.value);
  return lines;
}

class ConnectorRegistryTest : public RegistryTest {
 protected:
  void WriteSample() { WriteRegistry(SectionLines(SampleEntries())); }

  std::vector<SampleEntry> SampleInTableOrder() {
    std::map<std::u16string, SampleEntry> byKey;
    for (const SampleEntry& entry : SampleEntries()) byKey.emplace(entry.key, entry);
    std::vector<SampleEntry> ordered;
    for (const std::u16string& key : KeysInTableOrder()) ordered.push_back(byKey.at(key));
    EXPECT_EQ(ordered.size(), byKey.size()) << "every entry of the file is in the table";
    return ordered;
  }
};

std::vector<std::u16string> Texts(const GStringList& list) {
  std::vector<std::u16string> texts;
  for (const GString& text : list) texts.push_back(U16(text));
  return texts;
}

std::string Describe(const std::vector<std::u16string>& list) {
  std::string text;
  for (const std::u16string& item : list) text += (text.empty() ? "" : ", ") + Narrow(item);
  return "[" + text + "]";
}

TEST_F(ConnectorRegistryTest, LivesInThePreferencesFolder) {
  GPathName expected(kSpecialFolderUserPrefs);
  expected.Append(GString("Printer Processor"));
  expected.Append(GString("QuarvinDivizarAzuvovidu.prefs"));
  EXPECT_EQ(U16(registryPath_.GetText()), U16(expected.GetText()));
  EXPECT_EQ(U16(lockPath_.GetText()), U16(expected.GetText()) + u"lock");

  GPathName maker(kSpecialFolderMaker);
  EXPECT_EQ(U16(GetConnectorCacheFolder().GetText()), U16(maker.GetText()) + u"/Connector/Cache");
  EXPECT_EQ(U16(GetConnectorSettingsCacheFolder().GetText()), U16(maker.GetText()) + u"/Connector/Cache/Settings");
}

// A missing registry is an empty one: the folder is made, the file and the
// lock file are not.
TEST_F(ConnectorRegistryTest, MissingRegistryIsEmpty) {
  ASSERT_FALSE(Exists(registryPath_.GetParent()));
  GStringList list{GString("stale")};
  EXPECT_FALSE(ListPluginConnectors(list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Exists(registryPath_.GetParent()));
  EXPECT_FALSE(Exists(registryPath_));
  EXPECT_FALSE(Exists(lockPath_));

  GString out;
  EXPECT_FALSE(GetConnectorPDFSettings(GString("Alpha"), out));
  EXPECT_FALSE(GetConnectorSettingsFolder(GString("Alpha"), out));
  EXPECT_FALSE(RemoveConnectorFromPlugin(GString("Alpha")));
  EXPECT_FALSE(Exists(registryPath_));
}

TEST_F(ConnectorRegistryTest, EmptyNameIsAnsweredWithoutOpeningTheRegistry) {
  GString out;
  EXPECT_FALSE(GetConnectorPDFSettings(GString(), out));
  EXPECT_FALSE(GetConnectorSettingsFolder(GString(), out));
  EXPECT_FALSE(RemoveConnectorFromPlugin(GString()));
  EXPECT_FALSE(Exists(registryPath_.GetParent())) << "opening the registry would have made its folder";
}

TEST_F(ConnectorRegistryTest, ReadsEveryFieldOfAnEntry) {
  WriteSample();
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  ASSERT_TRUE(FindConnector(*registry, GString("Alpha"), record));
  EXPECT_EQ(U16(record.applicationPath.GetText()), InCache(u"700123/bin/Connector.exe"));
  EXPECT_EQ(U16(record.contextFilePath.GetText()), InSettings(u"AlphaSettings/Alpha.pkg"));
  EXPECT_TRUE(record.isVirtualPrinter);
  EXPECT_TRUE(record.isPlugin);
  EXPECT_EQ(U16(record.pdfSettings), u"Alpha Preset");
  EXPECT_EQ(U16(record.connectorName), u"Alpha Second Name");
  EXPECT_EQ(U16(record.iconPath.GetText()), u"C:/Icons/alpha.png");
  EXPECT_FALSE(record.isActive);
  EXPECT_EQ(GetApplicationVersion(record), 700123);
  GString folder;
  EXPECT_TRUE(GetSettingsFolderName(record, folder));
  EXPECT_EQ(U16(folder), u"AlphaSettings");
}

// Keys absent from an entry give the empty record's fields, whatever the
// record held before; "IsActive" absent means active.
TEST_F(ConnectorRegistryTest, AbsentKeysGiveTheEmptyRecord) {
  WriteSample();
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  ASSERT_TRUE(FindConnector(*registry, GString("Alpha"), record));
  ASSERT_TRUE(FindConnector(*registry, GString("Delta"), record));
  EXPECT_EQ(U16(record.applicationPath.GetText()), InCache(u"666/x.exe"));
  EXPECT_TRUE(record.contextFilePath.IsEmpty());
  EXPECT_TRUE(record.iconPath.IsEmpty());
  EXPECT_FALSE(record.isVirtualPrinter);
  EXPECT_FALSE(record.isPlugin);
  EXPECT_TRUE(record.pdfSettings.IsEmpty());
  EXPECT_TRUE(record.connectorName.IsEmpty());
  EXPECT_TRUE(record.isActive);
  EXPECT_EQ(GetApplicationVersion(record), 666);
  GString folder("stale");
  EXPECT_FALSE(GetSettingsFolderName(record, folder));
  EXPECT_TRUE(folder.IsEmpty());

  // A name that matches nothing leaves the record alone.
  record.connectorName = GString("kept");
  EXPECT_FALSE(FindConnector(*registry, GString("Nobody"), record));
  EXPECT_EQ(U16(record.connectorName), u"kept");
}

TEST_F(ConnectorRegistryTest, QueriesByName) {
  WriteSample();
  struct Row {
    const char16_t* name;
    bool found;
    const char16_t* pdfSettings;
  };
  const Row rows[] = {
      {u"Alpha", true, u"Alpha Preset"},
      {u"Key Alpha", true, u"Alpha Preset"},  // the key is a second way to match
      {u"alpha", false, u""},                 // case-sensitive
      {u"Bravo", true, u"Bravo"},             // empty PDFSettings: the name itself
      {u"Charlie", true, u"Charlie"},
      {u"Echo", false, u""},
      {u"Key Echo", false, u""},  // the key of an entry that does not parse
      {u"Foxtrot", true, u"Foxtrot"},
      {u"Golf", true, u"Golf"},  // "PDFSettings" after the "#" line is not read
      {u"Hotel", false, u""},
      {u"India", true, u"India"},
      {u"Juliet", false, u""},
      {u"K\u00F6ln \u6771\u4EAC", true, u"K\u00F6ln \u6771\u4EAC"},
      {u"Nobody", false, u""},
  };
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  for (const Row& row : rows) {
    SCOPED_TRACE("name: " + Narrow(row.name));
    GString out;
    EXPECT_EQ(GetConnectorPDFSettings(G(row.name), out), row.found);
    if (row.found) {
      EXPECT_EQ(U16(out), row.pdfSettings);
    }
    // The queries and FindConnector on an opened registry agree.
    ConnectorInfo viaQuery, viaModule;
    ASSERT_EQ(FindRegisteredConnector(G(row.name), viaQuery), row.found);
    ASSERT_EQ(FindConnector(*registry, G(row.name), viaModule), row.found);
    EXPECT_EQ(U16(viaQuery.pdfSettings), U16(viaModule.pdfSettings));
    EXPECT_EQ(viaQuery.isPlugin, viaModule.isPlugin);
    EXPECT_EQ(U16(viaQuery.applicationPath.GetText()), U16(viaModule.applicationPath.GetText()));
  }
}

TEST_F(ConnectorRegistryTest, ListsNamesInTableOrder) {
  WriteSample();
  std::vector<std::u16string> listed, offered;
  for (const SampleEntry& entry : SampleInTableOrder()) {
    if (entry.visible)
      listed.push_back(entry.listedAs);
    if (entry.visible && entry.offered)
      offered.push_back(entry.listedAs);
  }

  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GStringList names{GString("stale")};
  EXPECT_TRUE(ListConnectorNames(*registry, names));
  EXPECT_EQ(Texts(names), listed) << Describe(Texts(names));

  GStringList plugins{GString("stale")};
  EXPECT_TRUE(ListPluginConnectors(plugins));
  EXPECT_EQ(Texts(plugins), offered) << Describe(Texts(plugins));
}

// A section whose entries all fail to parse still counts as a list with
// keys, but nothing is offered.
TEST_F(ConnectorRegistryTest, SectionWithoutReadableEntries) {
  WriteRegistry(EntryLine(u"Key Echo", u"not a block") + EntryLine(u"Key Hotel", u"#BEGINDICT\r\n\"A\" \"1\"\r\n\r\n\"B\" \"2\"\r\n#ENDDICT\r\n"));
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GStringList names;
  EXPECT_TRUE(ListConnectorNames(*registry, names));
  EXPECT_TRUE(names.empty());
  GStringList plugins;
  EXPECT_FALSE(ListPluginConnectors(plugins));

  WriteRegistry(u"");
  const std::unique_ptr<GPrefSharedFileModule> empty = OpenConnectorRegistry();
  EXPECT_FALSE(ListConnectorNames(*empty, names));
}

// A file that is not a pref document reads as an empty registry.
TEST_F(ConnectorRegistryTest, DamagedFileReadsAsEmpty) {
  WriteBytes(registryPath_, UTF16LE(u"#BEGINDICT\r\n" + EntryLine(u"Key Alpha", DictText({{u"IsPlugin", u"true"}})),
                                    true));
  GStringList plugins;
  EXPECT_FALSE(ListPluginConnectors(plugins));
  GString out;
  EXPECT_FALSE(GetConnectorPDFSettings(GString("Key Alpha"), out));
}

// Two entries with one "ActorName", and a name that is one entry's key and
// another's "ActorName": the first entry in table order answers, for
// finding, for the plug-in flag of the list and for the rewrite.
TEST_F(ConnectorRegistryTest, FirstEntryInTableOrderWins) {
  const std::vector<std::pair<std::u16string, std::u16string>> entries = {
      {u"Twin 1", DictText({{u"ActorName", u"Twin"}, {u"PDFSettings", u"One"}, {u"IsPlugin", u"true"}})},
      {u"Twin 2", DictText({{u"ActorName", u"Twin"}, {u"PDFSettings", u"Two"}, {u"IsPlugin", u"false"}})},
      {u"Twin 3", DictText({{u"ActorName", u"Twin"}, {u"PDFSettings", u"Three"}, {u"IsPlugin", u"true"}})},
      {u"Lima", DictText({{u"ActorName", u"Mike"}, {u"PDFSettings", u"By key"}, {u"IsPlugin", u"true"}})},
      {u"Key Lima", DictText({{u"ActorName", u"Lima"}, {u"PDFSettings", u"By actor"}, {u"IsPlugin", u"true"}})},
  };
  std::u16string section;
  for (const auto& entry : entries) section += EntryLine(entry.first, entry.second);
  WriteRegistry(section);

  const std::vector<std::u16string> order = KeysInTableOrder();
  auto first = [&](std::initializer_list<const char16_t*> keys) {
    for (const std::u16string& key : order)
      for (const char16_t* candidate : keys)
        if (key == candidate) return key;
    return std::u16string();
  };
  const std::map<std::u16string, std::u16string> presetOf = {
      {u"Twin 1", u"One"}, {u"Twin 2", u"Two"}, {u"Twin 3", u"Three"}, {u"Lima", u"By key"}, {u"Key Lima", u"By actor"}};
  const std::u16string firstTwin = first({u"Twin 1", u"Twin 2", u"Twin 3"});
  const std::u16string firstLima = first({u"Lima", u"Key Lima"});
  SCOPED_TRACE("table order: " + Describe(order));

  GString out;
  ASSERT_TRUE(GetConnectorPDFSettings(GString("Twin"), out));
  EXPECT_EQ(U16(out), presetOf.at(firstTwin));
  ASSERT_TRUE(GetConnectorPDFSettings(GString("Lima"), out));
  EXPECT_EQ(U16(out), presetOf.at(firstLima));

  // Every "Twin" in the list is judged by the first one's flag.
  GStringList plugins;
  ListPluginConnectors(plugins);
  const auto twins = std::count_if(plugins.begin(), plugins.end(), [](const GString& n) { return n == GString("Twin"); });
  EXPECT_EQ(twins, firstTwin == u"Twin 2" ? 0 : 3) << Describe(Texts(plugins));

  // The rewrite goes to that same entry; the other twins keep their bytes.
  ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Twin")));
  const std::map<std::u16string, std::u16string> lines = SectionLinesOf(RegistryBytes());
  for (const auto& entry : entries) {
    SCOPED_TRACE(Narrow(entry.first));
    ASSERT_EQ(lines.count(entry.first), 1u);
    EXPECT_EQ(lines.at(entry.first) == EntryLine(entry.first, entry.second), entry.first != firstTwin);
  }
}

struct PathRow {
  const char* label;
  std::u16string path;  // internal form
  bool ok;
  std::u16string folder;
  int32_t version;
};

// The first folder below the settings cache folder names a Connector's
// settings; the first folder below the cache folder is the application's
// version.
TEST_F(ConnectorRegistryTest, FirstFolderBelowTheCacheFolders) {
  const std::u16string cache = U16(GetConnectorCacheFolder().GetText());
  std::u16string upperCache = cache;
  std::transform(upperCache.begin(), upperCache.end(), upperCache.begin(),
                 [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; });
  const PathRow rows[] = {
      {"package in its folder", InSettings(u"Alpha/pkg.zip"), true, u"Alpha", 0},
      {"deeper package", InSettings(u"Alpha/b/c/pkg.zip"), true, u"Alpha", 0},
      {"package right in the settings folder", InSettings(u"pkg.zip"), true, u"pkg.zip", 0},
      {"the settings folder itself", U16(GetConnectorSettingsCacheFolder().GetText()), true, u"", 0},
      {"version folder", InCache(u"700123/bin/app.exe"), true, u"..", 700123},
      {"version 666", InCache(u"666"), true, u"..", 666},
      {"leading digits", InCache(u"12abc/app.exe"), true, u"..", 12},
      {"no digits", InCache(u"App/700000/app.exe"), true, u"..", 0},
      {"the cache folder itself", cache, true, u"..", 0},
      {"cache folder in upper case", upperCache + u"/637640/app.exe", true, u"..", 637640},
      {"outside the cache", cache + u"/../../Other/700000/app.exe", true, u"..", 0},
      {"another drive", u"Q:/Connector/Cache/700000/app.exe", false, u"", 0},
      {"a server share", u"//server/share/Connector/Cache/700000", false, u"", 0},
      {"relative", u"Connector/Cache/700000", false, u"", 0},
      {"empty", u"", false, u"", 0},
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(std::string(row.label) + ": " + Narrow(row.path));
    ConnectorInfo record;
    record.contextFilePath = GPathName(G(row.path));
    record.applicationPath = GPathName(G(row.path));
    GString folder("stale");
    EXPECT_EQ(GetSettingsFolderName(record, folder), row.ok);
    EXPECT_EQ(U16(folder), row.folder);
    EXPECT_EQ(GetApplicationVersion(record), row.version);
  }
}

// Path texts another program may write, of which some once had a root longer
// than the text: every query answers, and such a path gives no folder.
TEST_F(ConnectorRegistryTest, OddPathTextsAnswerEveryQuery) {
  const std::u16string paths[] = {u"/:", u"/a:", u"\\:", u"x/x/a:", u"/dir/name:", u"/c:/ ", u"C:", u"Disk:",
                                  u"//", u":"};
  std::u16string lines;
  int n = 0;
  for (const std::u16string& path : paths) {
    const std::u16string name = u"Odd" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    lines += EntryLine(u"Key " + name, DictText({{u"ActorName", name},
                                                  {u"ApplicationPath", path},
                                                  {u"ContextFilePath", path},
                                                  {u"ConnectorIconPath", path},
                                                  {u"IsPlugin", u"true"}}));
  }
  WriteRegistry(lines);
  GStringList names;
  EXPECT_TRUE(ListPluginConnectors(names));
  EXPECT_EQ(names.size(), std::size(paths));
  n = 0;
  for (const std::u16string& path : paths) {
    SCOPED_TRACE("path: " + Narrow(path));
    const GString name = G(u"Odd" + std::u16string(1, static_cast<char16_t>(u'A' + n++)));
    ConnectorInfo record;
    EXPECT_TRUE(FindRegisteredConnector(name, record));
    GString out;
    EXPECT_TRUE(GetConnectorPDFSettings(name, out));
    EXPECT_FALSE(GetConnectorSettingsFolder(name, out));
    EXPECT_EQ(GetApplicationVersion(record), 0);
  }
}

TEST_F(ConnectorRegistryTest, SettingsFolderQuery) {
  WriteSample();
  GString out;
  EXPECT_TRUE(GetConnectorSettingsFolder(GString("Alpha"), out));
  EXPECT_EQ(U16(out), u"AlphaSettings");
  EXPECT_FALSE(GetConnectorSettingsFolder(GString("Delta"), out)) << "no context file path";
  EXPECT_FALSE(GetConnectorSettingsFolder(GString("Nobody"), out));
}

// Every query reads the file again: a change on disk, even one that keeps
// the file's size, is seen by the next query.
TEST_F(ConnectorRegistryTest, EachQuerySeesTheFileAsItIsNow) {
  auto write = [&](const char16_t* preset, const char16_t* plugin) {
    WriteRegistry(EntryLine(u"Key Alpha", DictText({{u"ActorName", u"Alpha"},
                                                    {u"PDFSettings", preset},
                                                    {u"ContextFilePath", InSettings(u"A/p.pkg")},
                                                    {u"IsPlugin", plugin}})));
  };
  write(u"Preset A", u"true");
  const size_t size = RegistryBytes().size();
  GString out;
  ASSERT_TRUE(GetConnectorPDFSettings(GString("Alpha"), out));
  EXPECT_EQ(U16(out), u"Preset A");

  write(u"Preset B", u"fals");
  ASSERT_EQ(RegistryBytes().size(), size);
  ASSERT_TRUE(GetConnectorPDFSettings(GString("Alpha"), out));
  EXPECT_EQ(U16(out), u"Preset B");
  GStringList plugins;
  EXPECT_FALSE(ListPluginConnectors(plugins));

  ConnectorInfo record;
  ASSERT_TRUE(FindRegisteredConnector(GString("Key Alpha"), record));
  EXPECT_EQ(U16(record.pdfSettings), u"Preset B");
  EXPECT_EQ(U16(record.contextFilePath.GetText()), InSettings(u"A/p.pkg"));
  EXPECT_FALSE(record.isPlugin);

  write(u"Preset A", u"true");
  ASSERT_TRUE(GetConnectorPDFSettings(GString("Alpha"), out));
  EXPECT_EQ(U16(out), u"Preset A");
  EXPECT_TRUE(ListPluginConnectors(plugins));

  std::error_code ignored;
  std::filesystem::remove(HostPath(registryPath_), ignored);
  EXPECT_FALSE(GetConnectorPDFSettings(GString("Alpha"), out));
  EXPECT_FALSE(FindRegisteredConnector(GString("Alpha"), record));
  EXPECT_FALSE(FindRegisteredConnector(GString(), record));
}

TEST_F(ConnectorRegistryTest, ReadRegistryEntryTakesTextInAnyEncoding) {
  GPrefKeyTable map;
  const std::string utf8 = "#BEGINDICT\r\n\"ActorName\" \"K\xC3\xB6ln\"\r\n#ENDDICT\r\n";
  ASSERT_TRUE(ReadRegistryEntry(map, GString::FromUTF8(utf8)));
  ASSERT_NE(map.Find(GBuffer("ActorName")), nullptr);
  EXPECT_EQ(U16(*map.Find(GBuffer("ActorName"))), u"K\u00F6ln");

  EXPECT_FALSE(ReadRegistryEntry(map, GString("\"ActorName\" \"x\"")));
  EXPECT_EQ(map.Count(), 0u) << "a failed read leaves no entries from earlier reads";
  EXPECT_FALSE(ReadRegistryEntry(map, GString()));
  EXPECT_TRUE(ReadRegistryEntry(map, GString("#BEGINDICT\r\n#ENDDICT\r\n")));
  EXPECT_EQ(map.Count(), 0u);
}

// The rewrite changes "IsPlugin" and writes the record's fields, keeps the
// entry's further keys, and leaves every other entry's line byte for byte.
TEST_F(ConnectorRegistryTest, RemoveFromPluginKeepsEverythingElse) {
  const std::u16string alpha = DictText({{u"ActorName", u"Alpha"},
                                          {u"ApplicationPath", InCache(u"700123/./bin/../bin/Connector.exe")},
                                          {u"ContextFilePath", InSettings(u"AlphaSettings/Alpha.pkg")},
                                          {u"ConnectorIconPath", u"C:/Icons/sub/../alpha.png/"},
                                          {u"PDFSettings", u"Alpha Preset"},
                                          {u"IsPlugin", u"true"},
                                          {u"Colour", u"dark \"blue\" \\ grey"},
                                          {u"Notes", u"line one\r\nline two"},
                                          {u"Owner", u"J\u00FCrgen \u6771\u4EAC"}});
  std::vector<SampleEntry> others = SampleEntries();
  others.erase(others.begin());  // Alpha is replaced by the richer one above
  WriteRegistry(EntryLine(u"Key Alpha", alpha) + SectionLines(others));
  ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Alpha")));
  const std::string after = RegistryBytes();

  // Document frame as written: mark, markers and blank lines, CR LF.
  const std::string head = UTF16LE(u"#BEGINPREFS\r\n\r\n\"DivizarAzuvoviduRegistry\"\r\n#BEGINDICT\r\n", true);
  const std::string tail = UTF16LE(u"#ENDDICT\r\n\r\n#ENDPREFS\r\n", false);
  ASSERT_GE(after.size(), head.size() + tail.size());
  EXPECT_EQ(after.substr(0, head.size()), head);
  EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
  const std::map<std::u16string, std::u16string> lines = SectionLinesOf(after);
  EXPECT_EQ(lines.size(), others.size() + 1) << "no entry added or lost";
  for (const SampleEntry& entry : others) {
    SCOPED_TRACE(Narrow(entry.key));
    ASSERT_EQ(lines.count(entry.key), 1u);
    EXPECT_EQ(lines.at(entry.key), EntryLine(entry.key, entry.value)) << "kept byte for byte";
  }

  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GPrefKeyTable map;
  ASSERT_TRUE(ReadRegistryEntry(map, registry->GetValue(GBuffer(kConnectorRegistrySection), GBuffer("Key Alpha"))));
  const std::map<std::u16string, std::u16string> expected = {
      {u"ActorName", u"Alpha"},
      {u"ApplicationPath", InCache(u"700123/bin/Connector.exe")},
      {u"ContextFilePath", InSettings(u"AlphaSettings/Alpha.pkg")},
      {u"ConnectorIconPath", u"C:/Icons/alpha.png"},
      {u"PDFSettings", u"Alpha Preset"},
      {u"ConnectorName", u""},
      {u"IsVirtualPrinter", u"false"},
      {u"IsPlugin", u"false"},
      {u"IsActive", u"true"},
      {u"Colour", u"dark \"blue\" \\ grey"},
      {u"Notes", u"line one\r\nline two"},
      {u"Owner", u"J\u00FCrgen \u6771\u4EAC"},
  };
  std::map<std::u16string, std::u16string> actual;
  for (const auto& entry : map) actual[U16(GString(entry.Key(), GetASCIIEncoding(), false))] = U16(entry.Value());
  EXPECT_EQ(actual, expected);

  GStringList plugins;
  ListPluginConnectors(plugins);
  EXPECT_EQ(std::count(plugins.begin(), plugins.end(), GString("Alpha")), 0);
  EXPECT_TRUE(Exists(lockPath_)) << "the save leaves the lock file beside the registry";
}

// An entry found by its key gets that name as its "ActorName".
TEST_F(ConnectorRegistryTest, RemoveByKeyWritesTheActorName) {
  WriteSample();
  ASSERT_TRUE(RemoveConnectorFromPlugin(GString("Bravo")));
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  ASSERT_TRUE(FindConnector(*registry, GString("Bravo"), record));
  EXPECT_FALSE(record.isPlugin);
  GPrefKeyTable map;
  ASSERT_TRUE(ReadRegistryEntry(map, registry->GetValue(GBuffer(kConnectorRegistrySection), GBuffer("Bravo"))));
  ASSERT_NE(map.Find(GBuffer("ActorName")), nullptr);
  EXPECT_EQ(U16(*map.Find(GBuffer("ActorName"))), u"Bravo");
}

TEST_F(ConnectorRegistryTest, RemoveOfAnUnknownNameLeavesTheFileAlone) {
  WriteSample();
  const std::string before = RegistryBytes();
  EXPECT_FALSE(RemoveConnectorFromPlugin(GString("Nobody")));
  EXPECT_FALSE(RemoveConnectorFromPlugin(GString("Echo")));
  EXPECT_EQ(RegistryBytes(), before);

  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  EXPECT_FALSE(UpdateConnector(*registry, GString("Nobody"), record));
  EXPECT_EQ(RegistryBytes(), before);
}

// A registry that breaks off after the Connectors' section (another
// program's section cut short by a crash) still answers from what was read,
// but the rewrite of an entry must not save it: that would drop everything
// after the damage. The rewrite fails, and the file stays as it is.
TEST_F(ConnectorRegistryTest, RewriteRefusesARegistryReadOnlyInPart) {
  std::u16string document = RegistryDocument(SectionLines(SampleEntries()));
  const size_t end = document.rfind(u"#ENDPREFS");
  ASSERT_NE(end, std::u16string::npos);
  document = document.substr(0, end) + u"\"Other Program\"\r\n#BEGINDICT\r\n\"Window\" \"10 20 3";
  WriteBytes(registryPath_, UTF16LE(document, true));
  const std::string before = RegistryBytes();

  GString preset;
  EXPECT_TRUE(GetConnectorPDFSettings(GString("Alpha"), preset)) << "reading answers from what was read";
  try {
    RemoveConnectorFromPlugin(GString("Alpha"));
    ADD_FAILURE() << "a registry read only in part was saved over";
  } catch (const GException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40056u);
  }
  EXPECT_EQ(RegistryBytes(), before);
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  EXPECT_TRUE(registry->HasUnreadContent());
  GLockFile lock(lockPath_);
  EXPECT_TRUE(lock.Lock(GLockFile::kExclusive)) << "the failed rewrite left the lock held";
}

}  // namespace
