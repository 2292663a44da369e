// GPrefs: registration order and replacement, lookups across modules, the
// "PrefSharing" redirection, typed values, flushing and shut-down.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "prefs/GPrefs.h"

namespace {

std::string Text(const GString& value) { return value.ToUTF8(); }

// A memory module that reports its flushes and its destruction, and can be
// made to fail when saving.
class ProbeModule : public GPrefMemoryModule {
 public:
  ProbeModule(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
  ~ProbeModule() override {
    if (log_) log_->push_back(std::string("destroyed ") + name_);
  }
  void Save() override {
    if (log_) log_->push_back(std::string("saved ") + name_);
    if (failSave) throw GSimpleException(2464);
    GPrefMemoryModule::Save();
  }
  bool failSave = false;

 private:
  const char* name_;
  std::vector<std::string>* log_;
};

class PrefRegistry : public testing::Test {
 protected:
  void TearDown() override {
    try {
      GPrefs::Shutdown();
    } catch (const GException&) {
    }
    ASSERT_EQ(GPrefs::GetModuleCount(), 0);
  }
  std::vector<std::string> log;
};

TEST_F(PrefRegistry, KeepsDescendingOrderAndLookupTakesTheFirstModuleThatHasTheValue) {
  auto* low = new ProbeModule("low", &log);
  auto* high = new ProbeModule("high", &log);
  auto* mid = new ProbeModule("mid", &log);
  GPrefs::Register(-5, low, true);
  GPrefs::Register(4, high, true);
  GPrefs::Register(-3, mid, true);

  low->SetValue("S", "K", "from low");
  mid->SetValue("S", "K", "from mid");
  low->SetValue("S", "OnlyLow", "low only");
  mid->SetValue("S", "Empty", GString());
  low->SetValue("S", "Empty", "hidden");

  EXPECT_EQ(Text(GPrefs::Lookup("S", "K")), "from mid");
  EXPECT_EQ(Text(GPrefs::Get("S", "OnlyLow")), "low only");
  EXPECT_EQ(Text(GPrefs::Get("S", "Empty")), "") << "a stored empty value counts as present";
  EXPECT_TRUE(GPrefs::Get("S", "Absent").IsEmpty());

  GPrefs::FlushAll();
  EXPECT_EQ(log, (std::vector<std::string>{"saved high", "saved mid", "saved low"}));
}

TEST_F(PrefRegistry, ReplacingDestroysTheOldModuleOnlyWhenItWasOwned) {
  ProbeModule unowned("unowned", &log);
  GPrefs::Register(-3, &unowned, false);
  GPrefs::Register(-3, new ProbeModule("owned", &log), true);
  EXPECT_TRUE(log.empty()) << "an unowned module is not destroyed";
  EXPECT_EQ(GPrefs::GetModuleCount(), 1);

  auto* next = new ProbeModule("next", &log);
  GPrefs::Register(-3, next, true);
  EXPECT_EQ(log, std::vector<std::string>{"destroyed owned"});
  EXPECT_EQ(GPrefs::GetModule(-3), next);

  GPrefs::Register(-3, next, true);  // the same module again
  EXPECT_EQ(log.size(), 1u) << "re-registering a module does not destroy it";
  EXPECT_EQ(GPrefs::GetModuleCount(), 1);

  EXPECT_THROW(GPrefs::Register(-1, nullptr, false), GException);
}

TEST_F(PrefRegistry, LookupSkipsTheSharedModuleButHasSeesIt) {
  auto* shared = new ProbeModule("shared", nullptr);
  GPrefs::Register(GPrefs::kSharedModule, shared, true);
  auto* user = new ProbeModule("user", nullptr);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  shared->SetValue("S", "K", "shared value");
  shared->SetValue("S", "Both", "shared");
  user->SetValue("S", "Both", "user");

  EXPECT_TRUE(GPrefs::Get("S", "K").IsEmpty());
  EXPECT_TRUE(GPrefs::Lookup("S", "K").IsEmpty());
  EXPECT_TRUE(GPrefs::Has("S", "K"));
  EXPECT_EQ(Text(GPrefs::Get("S", "Both")), "user");
  EXPECT_EQ(Text(GPrefs::GetFrom(GPrefs::kSharedModule, "S", "K")), "shared value");
  EXPECT_TRUE(GPrefs::HasIn(GPrefs::kSharedModule, "S", "K"));
  EXPECT_FALSE(GPrefs::HasIn(GPrefs::kUserModule, "S", "K"));
}

TEST_F(PrefRegistry, SharingRedirectsReadsAndUserWritesOfMarkedSections) {
  auto* shared = new ProbeModule("shared", nullptr);
  auto* user = new ProbeModule("user", nullptr);
  auto* other = new ProbeModule("other", nullptr);
  GPrefs::Register(GPrefs::kSharedModule, shared, true);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  GPrefs::Register(-4, other, true);

  struct Row {
    const char* flag;  // value of PrefSharing/S; null: absent
    bool shared;
  };
  const Row rows[] = {{"true", true}, {nullptr, false}, {"True", false}, {"1", false}, {"", false}, {"true ", false}};
  for (const Row& row : rows) {
    const std::string name = row.flag ? std::string("\"") + row.flag + "\"" : "absent";
    user->RemoveSection("PrefSharing");
    user->RemoveSection("S");
    shared->RemoveSection("S");
    if (row.flag) user->SetValue("PrefSharing", "S", row.flag);
    EXPECT_EQ(GPrefs::IsShared("S"), row.shared) << name;

    user->SetValue("S", "K", "user value");
    shared->SetValue("S", "K", "shared value");
    EXPECT_EQ(Text(GPrefs::Get("S", "K")), row.shared ? "shared value" : "user value") << name;
    shared->RemoveValue("S", "K");
    user->RemoveValue("S", "K");
    user->SetValue("S", "OnlyUser", "u");
    EXPECT_EQ(Text(GPrefs::Get("S", "OnlyUser")), row.shared ? "" : "u") << name << ": -2 alone is read";

    GPrefs::Set(GPrefs::kUserModule, "S", "W", "written");
    EXPECT_EQ(shared->HasValue("S", "W"), row.shared) << name;
    EXPECT_EQ(user->HasValue("S", "W"), !row.shared) << name;

    GPrefs::SetBool(-4, "S", "Other", true);
    EXPECT_TRUE(other->HasValue("S", "Other")) << name << ": only writes to -3 are redirected";
    EXPECT_FALSE(shared->HasValue("S", "Other")) << name;
  }
}

TEST_F(PrefRegistry, PrefSharingIsNeverSharedItself) {
  auto* shared = new ProbeModule("shared", nullptr);
  auto* user = new ProbeModule("user", nullptr);
  GPrefs::Register(GPrefs::kSharedModule, shared, true);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  user->SetValue("PrefSharing", "PrefSharing", "true");
  user->SetValue("PrefSharing", "S", "true");
  EXPECT_FALSE(GPrefs::IsShared("PrefSharing"));
  EXPECT_EQ(Text(GPrefs::Get("PrefSharing", "S")), "true");
  // The flag is read by the general lookup, which skips -2.
  shared->SetValue("PrefSharing", "T", "true");
  EXPECT_FALSE(GPrefs::IsShared("T"));
}

TEST_F(PrefRegistry, TypedValuesAreStoredAsText) {
  auto* user = new ProbeModule("user", nullptr);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  const int32_t n = GPrefs::kUserModule;

  GPrefs::SetBool(n, "T", "On", true);
  GPrefs::SetBool(n, "T", "Off", false);
  EXPECT_EQ(Text(user->GetValue("T", "On")), "true");
  EXPECT_EQ(Text(user->GetValue("T", "Off")), "false");
  EXPECT_TRUE(GPrefs::GetBool("T", "On"));
  EXPECT_FALSE(GPrefs::GetBool("T", "Off"));
  EXPECT_FALSE(GPrefs::GetBool("T", "Absent"));
  user->SetValue("T", "Upper", "TRUE");
  EXPECT_FALSE(GPrefs::GetBool("T", "Upper")) << "only the exact text true is true";

  GPrefs::SetInt(n, "T", "Neg", -2147483647 - 1);
  EXPECT_EQ(Text(user->GetValue("T", "Neg")), "-2147483648");
  EXPECT_EQ(GPrefs::GetInt("T", "Neg"), -2147483647 - 1);
  struct IntRow {
    const char* text;
    int32_t value;
  };
  for (const IntRow& row : {IntRow{"42", 42}, IntRow{"12abc", 12}, IntRow{"abc", 0}, IntRow{"", 0},
                            IntRow{" 7", 7}, IntRow{"-3x", -3}}) {
    user->SetValue("T", "I", row.text);
    EXPECT_EQ(GPrefs::GetInt("T", "I"), row.value) << "\"" << row.text << "\"";
  }
  EXPECT_EQ(GPrefs::GetInt("T", "Absent"), 0);

  struct RealRow {
    double value;
    const char* text;
  };
  for (const RealRow& row : {RealRow{1.5, "1.5"}, RealRow{2.0, "2"}, RealRow{-0.25, "-0.25"}, RealRow{0.0, "0"}}) {
    GPrefs::SetReal(n, "T", "R", row.value);
    EXPECT_EQ(Text(user->GetValue("T", "R")), row.text) << row.value;
    EXPECT_EQ(GPrefs::GetReal("T", "R"), row.value) << row.text;
  }

  GPathName path("C:/Users/ann/./Out/../Documents");
  GPrefs::SetPath(n, "T", "P", path);
  EXPECT_EQ(Text(user->GetValue("T", "P")), "C:/Users/ann/Documents");
  EXPECT_EQ(Text(GPrefs::GetPath("T", "P").GetText()), "C:/Users/ann/Documents");
  EXPECT_TRUE(GPrefs::GetPath("T", "Absent").IsEmpty());
}

TEST_F(PrefRegistry, PerNumberOperations) {
  auto* user = new ProbeModule("user", nullptr);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  GPrefs::Set(GPrefs::kUserModule, "A", "1", "x");
  GPrefs::Set(GPrefs::kUserModule, "B", "1", "y");
  GPrefs::Set(GPrefs::kUserModule, "B", "2", "z");
  GBufferList sections;
  GPrefs::GetSectionsIn(GPrefs::kUserModule, sections);
  EXPECT_EQ(sections.size(), 2u);
  GPrefs::RemoveValueIn(GPrefs::kUserModule, "B", "1");
  EXPECT_FALSE(user->HasValue("B", "1"));
  EXPECT_TRUE(user->HasValue("B", "2"));
  GPrefs::RemoveSectionIn(GPrefs::kUserModule, "B");
  EXPECT_FALSE(user->HasValue("B", "2"));
}

TEST_F(PrefRegistry, UnregisteredNumbersThrowInvalidParameter) {
  auto* user = new ProbeModule("user", nullptr);
  GPrefs::Register(GPrefs::kUserModule, user, true);
  GBufferList list;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetFrom", [] { GPrefs::GetFrom(7, "S", "K"); }},
      {"HasIn", [] { GPrefs::HasIn(7, "S", "K"); }},
      {"RemoveValueIn", [] { GPrefs::RemoveValueIn(7, "S", "K"); }},
      {"RemoveSectionIn", [] { GPrefs::RemoveSectionIn(7, "S"); }},
      {"GetSectionsIn", [&list] { GPrefs::GetSectionsIn(7, list); }},
      {"Set", [] { GPrefs::Set(7, "S", "K", "v"); }},
      {"SetInt", [] { GPrefs::SetInt(7, "S", "K", 1); }},
      {"redirected Set without -2",
       [user] {
         user->SetValue("PrefSharing", "S", "true");
         GPrefs::Set(GPrefs::kUserModule, "S", "K", "v");
       }},
  };
  for (const auto& call : calls) {
    try {
      call.second();
      ADD_FAILURE() << call.first << " did not throw";
    } catch (const GException& e) {
      EXPECT_EQ(e.GetErrorCode(), 40017u) << call.first;
    }
  }
  EXPECT_FALSE(user->HasValue("S", "K")) << "the redirected write must not fall back to -3";
  EXPECT_TRUE(GPrefs::Get("S", "K").IsEmpty()) << "reading a shared section without -2 gives empty text";
}

TEST_F(PrefRegistry, ShutdownFlushesDestroysOwnedModulesAndEmptiesTheRegistry) {
  ProbeModule unowned("unowned", &log);
  GPrefs::Register(-1, new ProbeModule("first", &log), true);
  GPrefs::Register(-2, &unowned, false);
  GPrefs::Register(-3, new ProbeModule("third", &log), true);
  GPrefs::Shutdown();
  EXPECT_EQ(log, (std::vector<std::string>{"saved first", "saved unowned", "saved third", "destroyed first",
                                           "destroyed third"}));
  EXPECT_EQ(GPrefs::GetModuleCount(), 0);
  EXPECT_EQ(GPrefs::GetModule(-3), nullptr);
}

TEST_F(PrefRegistry, ShutdownStopsFlushingAtTheFirstFailureButStillCleansUp) {
  auto* failing = new ProbeModule("failing", &log);
  failing->failSave = true;
  GPrefs::Register(-1, new ProbeModule("first", &log), true);
  GPrefs::Register(-2, failing, true);
  GPrefs::Register(-3, new ProbeModule("third", &log), true);
  try {
    GPrefs::Shutdown();
    ADD_FAILURE() << "the flush failure was not passed on";
  } catch (const GException& e) {
    EXPECT_EQ(e.GetErrorCode(), 2464u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"saved first", "saved failing", "destroyed first", "destroyed failing",
                                           "destroyed third"}));
  EXPECT_EQ(GPrefs::GetModuleCount(), 0);
}

}  // namespace
