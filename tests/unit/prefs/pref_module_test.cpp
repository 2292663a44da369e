// GPrefModule's table operations, change groups and dirty tracking, seen
// through GPrefMemoryModule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/GPrefModule.h"
#include "text/GBuiltinEncodings.h"

namespace {

std::string Text(const GString& value) { return value.ToUTF8(); }

std::vector<std::string> Names(const GBufferList& list) {
  std::vector<std::string> names;
  for (const GBuffer& b : list) names.emplace_back(reinterpret_cast<const char*>(b.Data()), b.Length());
  return names;
}

// Counts the calls of the store slots.
class CountingModule : public GPrefMemoryModule {
 public:
  void Load() override {
    ++loads;
    GPrefMemoryModule::Load();
  }
  void Save() override {
    ++saves;
    GPrefMemoryModule::Save();
  }
  int loads = 0;
  int saves = 0;
};

TEST(PrefModule, AbsentValueIsEmptyAndHasValueTellsStoredEmptyApart) {
  GPrefMemoryModule m;
  EXPECT_TRUE(m.GetValue("S", "K").IsEmpty());
  EXPECT_FALSE(m.HasValue("S", "K"));
  EXPECT_FALSE(m.IsDirty());

  m.SetValue("S", "K", GString());
  EXPECT_TRUE(m.HasValue("S", "K"));
  EXPECT_TRUE(m.GetValue("S", "K").IsEmpty());
  EXPECT_FALSE(m.HasValue("S", "k")) << "keys compare byte for byte";
  EXPECT_FALSE(m.HasValue("s", "K")) << "sections compare byte for byte";
  EXPECT_TRUE(m.IsDirty());
}

TEST(PrefModule, SetValueReplacesAndKeepsTheValuesEncoding) {
  GPrefMemoryModule m;
  m.SetValue("S", "K", "one");
  GString utf8(reinterpret_cast<const uint8_t*>("\xC3\xA9t\xC3\xA9"), 5, GetUTF8Encoding(), true);
  m.SetValue("S", "K", utf8);
  const GString& stored = m.GetValue("S", "K");
  EXPECT_EQ(Text(stored), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(GIsSameEncoding(stored.Encoding(), GetUTF8Encoding()));
  EXPECT_EQ(m.GetSectionTable().Find("S")->Count(), 1u);
}

TEST(PrefModule, SetValueFromItsOwnStoredValueIsSafe) {
  GPrefMemoryModule m;
  m.SetValue("A", "k", "value");
  // Enough new sections to make the table rebuild while the argument refers
  // into it.
  for (int i = 0; i < 40; ++i) {
    std::string name = "S" + std::to_string(i);
    m.SetValue(GBuffer(name.c_str()), "k", m.GetValue("A", "k"));
  }
  EXPECT_EQ(Text(m.GetValue("S39", "k")), "value");
  EXPECT_EQ(Text(m.GetValue("A", "k")), "value");
}

TEST(PrefModule, RollbackRestoresValuesSectionsAndDirtyFlag) {
  GPrefMemoryModule m;
  m.SetValue("S", "K", "old");
  m.Save();
  ASSERT_FALSE(m.IsDirty());

  m.BeginChanges();
  m.SetValue("S", "K", "new");
  m.SetValue("New", "K", "x");
  m.RemoveValue("S", "Gone");
  EXPECT_EQ(Text(m.GetValue("S", "K")), "new");
  EXPECT_TRUE(m.IsDirty());
  m.EndChanges(false);

  EXPECT_EQ(Text(m.GetValue("S", "K")), "old");
  EXPECT_FALSE(m.HasValue("New", "K"));
  EXPECT_EQ(m.GetSectionTable().Find("New"), nullptr) << "a section made in the group goes too";
  EXPECT_FALSE(m.IsDirty());
  EXPECT_EQ(m.GetChangeDepth(), 0);
}

TEST(PrefModule, KeptValueSurvivesRollbackAndMarksTheRestoredStateDirty) {
  GPrefMemoryModule m;
  m.SetValue("S", "K", "old");
  m.Save();

  m.BeginChanges();
  m.SetValue("S", "Other", "dropped");
  m.SetValueKept("S", "K", "kept");
  m.SetValueKept("Fresh", "K", "also kept");
  m.EndChanges(false);

  EXPECT_EQ(Text(m.GetValue("S", "K")), "kept");
  EXPECT_EQ(Text(m.GetValue("Fresh", "K")), "also kept");
  EXPECT_FALSE(m.HasValue("S", "Other"));
  EXPECT_TRUE(m.IsDirty()) << "the kept value is an unsaved change";
}

TEST(PrefModule, SetValueKeptOutsideAGroupIsSetValue) {
  GPrefMemoryModule m;
  m.SetValueKept("S", "K", "v");
  EXPECT_EQ(Text(m.GetValue("S", "K")), "v");
  EXPECT_TRUE(m.IsDirty());
}

TEST(PrefModule, NestedGroups) {
  struct Row {
    const char* name;
    bool innerKeep;
    bool outerKeep;
    const char* expected;
  };
  const Row rows[] = {
      {"inner keeps, outer not", true, false, "changed"},
      {"outer keeps, inner not", false, true, "changed"},
      {"both keep", true, true, "changed"},
      {"neither keeps", false, false, "orig"},
  };
  for (const Row& row : rows) {
    GPrefMemoryModule m;
    m.SetValue("S", "K", "orig");
    m.BeginChanges();
    m.BeginChanges();
    m.SetValue("S", "K", "changed");
    m.EndChanges(row.innerKeep);
    EXPECT_EQ(m.GetChangeDepth(), 1) << row.name;
    EXPECT_EQ(Text(m.GetValue("S", "K")), "changed") << row.name << ": nothing happens before the outermost end";
    m.EndChanges(row.outerKeep);
    EXPECT_EQ(Text(m.GetValue("S", "K")), row.expected) << row.name;
  }
}

TEST(PrefModule, KeepFlagDoesNotCarryIntoTheNextGroup) {
  GPrefMemoryModule m;
  m.SetValue("S", "K", "a");
  m.BeginChanges();
  m.EndChanges(true);
  m.BeginChanges();
  m.SetValue("S", "K", "b");
  m.EndChanges(false);
  EXPECT_EQ(Text(m.GetValue("S", "K")), "a");
}

TEST(PrefModule, UnbalancedEndChangesDoesNothing) {
  GPrefMemoryModule m;
  m.SetValue("S", "K", "a");
  m.EndChanges(false);
  EXPECT_EQ(m.GetChangeDepth(), 0);
  EXPECT_EQ(Text(m.GetValue("S", "K")), "a");
}

TEST(PrefModule, RemoveSectionAndRemoveValueMarkDirty) {
  GPrefMemoryModule m;
  m.RemoveSection("Absent");
  EXPECT_TRUE(m.IsDirty()) << "also when the section is absent";

  m.SetValue("S", "A", "1");
  m.SetValue("S", "B", "2");
  m.SetDirty(false);
  m.RemoveValue("S", "A");
  EXPECT_TRUE(m.IsDirty());
  m.RemoveValue("S", "B");
  GBufferList sections;
  m.GetSections(sections);
  EXPECT_EQ(Names(sections), std::vector<std::string>{"S"}) << "an emptied section stays";

  m.SetDirty(false);
  m.RemoveValue("Absent", "X");
  EXPECT_TRUE(m.IsDirty());

  m.SetValue("T", "A", "1");
  m.RemoveSection("T");
  EXPECT_FALSE(m.HasValue("T", "A"));
  EXPECT_EQ(m.GetSectionTable().Find("T"), nullptr);
}

TEST(PrefModule, EnumerationFollowsTableOrderAndAppends) {
  GPrefMemoryModule m;
  for (int i = 0; i < 30; ++i) {
    std::string name = "Section" + std::to_string(i);
    m.SetValue(GBuffer(name.c_str()), GBuffer(("key" + std::to_string(i % 7)).c_str()), "v");
    m.SetValue("Keys", GBuffer(("k" + std::to_string(i)).c_str()), GString::FromInt(i));
  }
  GBufferList sections;
  sections.push_back(GBuffer("already there"));
  m.GetSections(sections);
  std::vector<std::string> expected{"already there"};
  for (const auto& e : m.GetSectionTable())
    expected.emplace_back(reinterpret_cast<const char*>(e.Key().Data()), e.Key().Length());
  EXPECT_EQ(Names(sections), expected);
  EXPECT_EQ(sections.size(), 32u);

  GBufferList keys;
  m.GetKeys("Keys", keys);
  std::vector<std::string> expectedKeys;
  for (const auto& e : *m.GetSectionTable().Find("Keys"))
    expectedKeys.emplace_back(reinterpret_cast<const char*>(e.Key().Data()), e.Key().Length());
  EXPECT_EQ(Names(keys), expectedKeys);
  EXPECT_EQ(keys.size(), 30u);

  GBufferList none;
  m.GetKeys("Absent", none);
  EXPECT_TRUE(none.empty());
}

TEST(PrefModule, GetSectionClearsTheMapFirst) {
  GPrefMemoryModule m;
  m.SetValue("S", "A", "1");
  m.SetValue("S", "B", "2");
  GPrefKeyTable map;
  map.Set(GBuffer("stale"), GString("x"));
  m.GetSection("S", map);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_FALSE(map.Contains("stale"));
  EXPECT_EQ(Text(*map.Find("B")), "2");

  m.GetSection("Absent", map);
  EXPECT_TRUE(map.IsEmpty());
}

TEST(PrefModule, CopyFromSetsEveryValueAndMarksDirty) {
  GPrefMemoryModule from;
  from.SetValue("A", "1", "a1");
  from.SetValue("A", "2", "a2");
  from.SetValue("B", "1", GString());
  GPrefMemoryModule to;
  to.SetValue("A", "1", "replaced");
  to.SetValue("C", "1", "stays");
  to.SetDirty(false);
  to.CopyFrom(from);
  EXPECT_TRUE(to.IsDirty());
  EXPECT_EQ(Text(to.GetValue("A", "1")), "a1");
  EXPECT_EQ(Text(to.GetValue("A", "2")), "a2");
  EXPECT_TRUE(to.HasValue("B", "1"));
  EXPECT_EQ(Text(to.GetValue("C", "1")), "stays");

  GPrefMemoryModule empty;
  to.SetDirty(false);
  to.CopyFrom(empty);
  EXPECT_TRUE(to.IsDirty());

  to.CopyFrom(to);
  EXPECT_EQ(Text(to.GetValue("A", "2")), "a2");
}

TEST(PrefModule, MemoryModuleSavesOnlyWhenDirtyAndLoadRestoresTheStoredCopy) {
  CountingModule m;
  m.SetValue("S", "K", "saved");
  m.Flush();
  EXPECT_EQ(m.saves, 1) << "Flush is Save";
  EXPECT_FALSE(m.IsDirty());
  EXPECT_EQ(Text(*m.GetStoredTable().Find("S")->Find("K")), "saved");

  m.SetValue("S", "K", "unsaved");
  m.SetDirty(false);
  m.Save();
  EXPECT_EQ(Text(*m.GetStoredTable().Find("S")->Find("K")), "saved") << "a clean module saves nothing";

  m.SetValue("S", "Extra", "x");
  m.Reload();
  EXPECT_EQ(m.loads, 1) << "Reload is Load";
  EXPECT_FALSE(m.IsDirty());
  EXPECT_EQ(Text(m.GetValue("S", "K")), "saved");
  EXPECT_FALSE(m.HasValue("S", "Extra"));
}

TEST(PrefModule, EncodingIsACountedReference) {
  GEncoding* utf8 = GetUTF8Encoding();
  const int32_t before = utf8->RefCount();
  {
    GPrefMemoryModule m;
    m.SetEncoding(utf8);
    EXPECT_EQ(m.GetEncoding(), utf8);
    EXPECT_EQ(utf8->RefCount(), before + 1);
    m.SetEncoding(GetUnicodeEncoding());
    EXPECT_EQ(utf8->RefCount(), before);
    m.SetEncoding(utf8);
  }
  EXPECT_EQ(utf8->RefCount(), before) << "the destructor releases the encoding";
}

}  // namespace
