#include "prefs/GPrefModule.h"

#include <utility>

GSettingsInterface::~GSettingsInterface() = default;

namespace {

const GString& EmptyValue() {
  static const GString empty;
  return empty;
}

}  // namespace

// Counts an enumeration while it runs, also when copying throws.
class GPrefModule::EnumerationScope {
 public:
  explicit EnumerationScope(const GPrefModule& module) : depth_(module.enumerationDepth_) { ++depth_; }
  ~EnumerationScope() { --depth_; }
  EnumerationScope(const EnumerationScope&) = delete;
  EnumerationScope& operator=(const EnumerationScope&) = delete;

 private:
  int32_t& depth_;
};

GPrefModule::GPrefModule(GEncoding* encoding) : encoding_(encoding) {}

GPrefModule::~GPrefModule() = default;

const GString& GPrefModule::GetValue(const GBuffer& section, const GBuffer& key) const {
  if (const GPrefKeyTable* keys = sections_.Find(section)) {
    if (const GString* value = keys->Find(key)) return *value;
  }
  return EmptyValue();
}

void GPrefModule::SetValue(const GBuffer& section, const GBuffer& key, const GString& value) {
  dirty_ = true;
  // A copy first: `value` may be a reference into this very table, which the
  // insertion of a new section or key can move.
  GString copy(value);
  sections_.FindOrInsert(section).Set(key, std::move(copy));
}

bool GPrefModule::HasValue(const GBuffer& section, const GBuffer& key) const {
  const GPrefKeyTable* keys = sections_.Find(section);
  return keys != nullptr && keys->Contains(key);
}

void GPrefModule::Flush() { Save(); }

void GPrefModule::Reload() { Load(); }

void GPrefModule::BeginChanges() {
  if (changeDepth_ == 0) {
    snapshot_.reset(new GPrefSectionTable(sections_));
    snapshotDirty_ = dirty_;
    keep_ = false;
  }
  ++changeDepth_;
}

bool GPrefModule::IsDirty() const { return dirty_; }

void GPrefModule::SetDirty(bool dirty) { dirty_ = dirty; }

void GPrefModule::EndChanges(bool keep) {
  if (changeDepth_ == 0) return;
  if (keep) keep_ = true;
  if (--changeDepth_ != 0) return;
  std::unique_ptr<GPrefSectionTable> snapshot(std::move(snapshot_));
  if (!keep_) {
    sections_ = std::move(*snapshot);
    dirty_ = snapshotDirty_;
  }
}

void GPrefModule::SetValueKept(const GBuffer& section, const GBuffer& key, const GString& value) {
  GString copy(value);
  SetValue(section, key, copy);
  if (changeDepth_ > 0 && snapshot_) {
    snapshot_->FindOrInsert(section).Set(key, std::move(copy));
    snapshotDirty_ = true;
  }
}

void GPrefModule::RemoveSection(const GBuffer& section) {
  dirty_ = true;
  sections_.Remove(section);
}

void GPrefModule::SetEncoding(GEncoding* encoding) { encoding_ = GRef<GEncoding>(encoding); }

void GPrefModule::GetSections(GBufferList& list) const {
  EnumerationScope scope(*this);
  for (const auto& entry : sections_) list.push_back(entry.Key());
}

void GPrefModule::GetSection(const GBuffer& section, GPrefKeyTable& map) const {
  EnumerationScope scope(*this);
  const GPrefKeyTable* keys = sections_.Find(section);
  if (keys == &map) return;  // the section itself: nothing to copy
  map.Clear();
  if (!keys) return;
  for (const auto& entry : *keys) map.Set(entry.Key(), entry.Value());
}

void GPrefModule::GetKeys(const GBuffer& section, GBufferList& list) const {
  EnumerationScope scope(*this);
  const GPrefKeyTable* keys = sections_.Find(section);
  if (!keys) return;
  for (const auto& entry : *keys) list.push_back(entry.Key());
}

void GPrefModule::RemoveValue(const GBuffer& section, const GBuffer& key) {
  dirty_ = true;
  if (GPrefKeyTable* keys = sections_.Find(section)) keys->Remove(key);
}

void GPrefModule::CopyFrom(const GPrefModule& other) {
  dirty_ = true;
  if (&other == this) return;  // every value is already its own
  EnumerationScope scope(other);
  for (const auto& section : other.sections_) {
    for (const auto& entry : section.Value()) SetValue(section.Key(), entry.Key(), entry.Value());
  }
}

void GPrefModule::ClearForLoad() {
  dirty_ = false;
  sections_.Clear();
}
