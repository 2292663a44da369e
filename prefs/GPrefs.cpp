#include "prefs/GPrefs.h"

#include <utility>
#include <vector>

#include "errors/GException.h"

namespace {

struct RegistryEntry {
  int32_t number;
  GPrefModule* module;
  bool owned;
};

std::vector<RegistryEntry>& Registry() {
  static std::vector<RegistryEntry> registry;
  return registry;
}

const GBuffer& SharingSection() {
  static const GBuffer section = GBuffer::Literal("PrefSharing");
  return section;
}

GPrefModule* Find(int32_t number) {
  for (const RegistryEntry& entry : Registry())
    if (entry.number == number) return entry.module;
  return nullptr;
}

GPrefModule& Require(int32_t number) {
  GPrefModule* module = Find(number);
  if (!module) throw GSimpleException(GPrefs::kUnknownModuleError);
  return *module;
}

// The module a write names, after the redirection of shared sections.
GPrefModule& WriteTarget(int32_t number, const GBuffer& section) {
  if (number == GPrefs::kUserModule && GPrefs::IsShared(section)) number = GPrefs::kSharedModule;
  return Require(number);
}

// Destroys the owned modules and empties the registry. The entries leave the
// registry before their modules go, so that a destructor that looks at the
// registry never meets a half-destroyed module.
void DestroyAll() {
  std::vector<RegistryEntry> entries;
  entries.swap(Registry());
  for (const RegistryEntry& entry : entries)
    if (entry.owned) delete entry.module;
}

}  // namespace

void GPrefs::Register(int32_t number, GPrefModule* module, bool owned) {
  if (!module) throw GSimpleException(kUnknownModuleError);
  std::vector<RegistryEntry>& registry = Registry();
  for (RegistryEntry& entry : registry) {
    if (entry.number != number) continue;
    RegistryEntry old = entry;
    entry.module = module;
    entry.owned = owned;
    if (old.owned && old.module != module) delete old.module;
    return;
  }
  auto at = registry.begin();
  while (at != registry.end() && at->number >= number) ++at;
  registry.insert(at, RegistryEntry{number, module, owned});
}

GPrefModule* GPrefs::GetModule(int32_t number) { return Find(number); }

int32_t GPrefs::GetModuleCount() { return static_cast<int32_t>(Registry().size()); }

bool GPrefs::IsShared(const GBuffer& section) {
  if (section == SharingSection()) return false;
  return Lookup(SharingSection(), section) == GString::Literal("true");
}

GString GPrefs::Lookup(const GBuffer& section, const GBuffer& key) {
  for (const RegistryEntry& entry : Registry()) {
    if (entry.number == kSharedModule) continue;
    if (entry.module->HasValue(section, key)) return entry.module->GetValue(section, key);
  }
  return GString();
}

GString GPrefs::Get(const GBuffer& section, const GBuffer& key) {
  if (IsShared(section)) {
    GPrefModule* shared = Find(kSharedModule);
    return shared ? shared->GetValue(section, key) : GString();
  }
  return Lookup(section, key);
}

bool GPrefs::Has(const GBuffer& section, const GBuffer& key) {
  for (const RegistryEntry& entry : Registry())
    if (entry.module->HasValue(section, key)) return true;
  return false;
}

bool GPrefs::GetBool(const GBuffer& section, const GBuffer& key) {
  return Get(section, key) == GString::Literal("true");
}

int32_t GPrefs::GetInt(const GBuffer& section, const GBuffer& key) { return Get(section, key).ToInt(); }

double GPrefs::GetReal(const GBuffer& section, const GBuffer& key) { return Get(section, key).ToReal(); }

GPathName GPrefs::GetPath(const GBuffer& section, const GBuffer& key) {
  GPathName path;
  path.SetPath(Get(section, key));
  return path;
}

GString GPrefs::GetFrom(int32_t number, const GBuffer& section, const GBuffer& key) {
  return Require(number).GetValue(section, key);
}

bool GPrefs::HasIn(int32_t number, const GBuffer& section, const GBuffer& key) {
  return Require(number).HasValue(section, key);
}

void GPrefs::RemoveValueIn(int32_t number, const GBuffer& section, const GBuffer& key) {
  Require(number).RemoveValue(section, key);
}

void GPrefs::RemoveSectionIn(int32_t number, const GBuffer& section) { Require(number).RemoveSection(section); }

void GPrefs::GetSectionsIn(int32_t number, GBufferList& list) { Require(number).GetSections(list); }

void GPrefs::Set(int32_t number, const GBuffer& section, const GBuffer& key, const GString& value) {
  WriteTarget(number, section).SetValue(section, key, value);
}

void GPrefs::SetBool(int32_t number, const GBuffer& section, const GBuffer& key, bool value) {
  Set(number, section, key, GString::Literal(value ? "true" : "false"));
}

void GPrefs::SetInt(int32_t number, const GBuffer& section, const GBuffer& key, int32_t value) {
  Set(number, section, key, GString::FromInt(value));
}

void GPrefs::SetReal(int32_t number, const GBuffer& section, const GBuffer& key, double value) {
  Set(number, section, key, GString::FromReal(value, GBuffer::Literal("%f")));
}

void GPrefs::SetPath(int32_t number, const GBuffer& section, const GBuffer& key, const GPathName& value) {
  Set(number, section, key, value.GetText());
}

void GPrefs::FlushAll() {
  // By index: a module's Flush may register or replace modules.
  for (size_t i = 0; i < Registry().size(); ++i) Registry()[i].module->Flush();
}

void GPrefs::Shutdown() {
  try {
    FlushAll();
  } catch (...) {
    DestroyAll();
    throw;
  }
  DestroyAll();
}
