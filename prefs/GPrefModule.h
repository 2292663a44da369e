#pragma once
// GPrefModule: one store of settings, a two-level table section -> key ->
// text value loaded from and saved to one backing store (a file, a shared
// file, memory). Sections and keys are ASCII byte strings compared byte for
// byte; values keep their own encoding. Derived modules supply Load and Save;
// GPrefMemoryModule keeps its "store" in memory.
//
// Change groups: BeginChanges ... EndChanges(keep) brackets a set of edits
// that is rolled back at the end of the outermost group unless some
// EndChanges of the group asked to keep it. SetValueKept writes a value that
// survives the rollback (it goes into the snapshot as well).
//
// Tables are GHashMaps, so enumeration (and therefore the order in which
// sections and keys are written) is the maps' bucket order. A reference
// returned by GetValue stays valid until the module's tables next change.
// Not thread-safe; a module is used from one thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/GHashMap.h"
#include "framework/core/GNonCopyable.h"
#include "framework/core/GRefCount.h"
#include "prefs/GSettingsInterface.h"
#include "text/GBuffer.h"
#include "text/GEncoding.h"
#include "text/GHashTraits.h"
#include "text/GString.h"

using GBufferList = std::vector<GBuffer>;
// key -> value, also the map type of a dict block with byte-string keys.
using GPrefKeyTable = GHashMap<GBuffer, GString>;
// section -> keys.
using GPrefSectionTable = GHashMap<GBuffer, GPrefKeyTable>;

class GPrefModule : public GSettingsInterface, private GNonCopyable {
 public:
  // Slot 0: releases the tables and the encoding; never saves.
  ~GPrefModule() override;

  // Slots 1-3.
  const GString& GetValue(const GBuffer& section, const GBuffer& key) const override;
  void SetValue(const GBuffer& section, const GBuffer& key, const GString& value) override;
  bool HasValue(const GBuffer& section, const GBuffer& key) const override;

  // Slot 4: Save. Slot 5: Load.
  virtual void Flush();
  virtual void Reload();
  // Slot 6.
  virtual void BeginChanges();
  // Slots 7-8.
  virtual bool IsDirty() const;
  virtual void SetDirty(bool dirty);
  // Slot 9. An EndChanges without an open group does nothing.
  virtual void EndChanges(bool keep);
  // Slot 10.
  virtual void SetValueKept(const GBuffer& section, const GBuffer& key, const GString& value);
  // Slot 11: marks the module dirty also when the section is absent.
  virtual void RemoveSection(const GBuffer& section);
  // Slot 12: the encoding of the backing store; null allowed.
  virtual void SetEncoding(GEncoding* encoding);
  // Slot 13: appends every section name.
  virtual void GetSections(GBufferList& list) const;
  // Slot 14: the section's keys and values (the map is cleared first).
  virtual void GetSection(const GBuffer& section, GPrefKeyTable& map) const;
  // Slot 15: appends the section's keys; nothing when it is absent.
  virtual void GetKeys(const GBuffer& section, GBufferList& list) const;
  // Slot 16: an emptied section stays.
  virtual void RemoveValue(const GBuffer& section, const GBuffer& key);
  // Slot 17: SetValue for every value of the other module; marks this module
  // dirty.
  virtual void CopyFrom(const GPrefModule& other);
  // Slots 18-19.
  virtual void Load() = 0;
  virtual void Save() = 0;

  GEncoding* GetEncoding() const { return encoding_.get(); }
  const GPrefSectionTable& GetSectionTable() const { return sections_; }
  // Open change groups.
  int32_t GetChangeDepth() const { return changeDepth_; }

 protected:
  explicit GPrefModule(GEncoding* encoding);

  // For Load and Save of derived modules: the table itself, and the reset
  // that starts every load.
  GPrefSectionTable& MutableSectionTable() { return sections_; }
  void ClearForLoad();

  // Enumerations in progress (GetSections, GetSection, GetKeys, CopyFrom).
  int32_t GetEnumerationDepth() const { return enumerationDepth_; }

 private:
  class EnumerationScope;

  int32_t changeDepth_ = 0;
  bool keep_ = false;
  std::unique_ptr<GPrefSectionTable> snapshot_;  // only while a group is open
  bool dirty_ = false;
  bool snapshotDirty_ = false;
  GPrefSectionTable sections_;
  mutable int32_t enumerationDepth_ = 0;
  GRef<GEncoding> encoding_;
};

// A module whose store is a second table in memory: Save copies the sections
// into it (when dirty), Load copies it back. Connector packages hand their
// project settings over as one (read from the package's document text).
class GPrefMemoryModule : public GPrefModule {
 public:
  GPrefMemoryModule();
  // Parses a pref document (#BEGINPREFS ... #ENDPREFS) in the string's own
  // encoding (detected from a byte order mark when the string has none) into
  // the stored copy and loads it; the module is clean afterwards. Malformed
  // text keeps what could be read, as a pref file does.
  explicit GPrefMemoryModule(const GString& text);
  ~GPrefMemoryModule() override;

  void Load() override;
  void Save() override;

  const GPrefSectionTable& GetStoredTable() const { return stored_; }

 private:
  GPrefSectionTable stored_;
};
