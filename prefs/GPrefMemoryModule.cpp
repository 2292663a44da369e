#include "prefs/GPrefModule.h"

#include <utility>

#include "files/GStreams.h"
#include "prefs/GPrefDocument.h"

GPrefMemoryModule::GPrefMemoryModule() : GPrefModule(nullptr) {}

GPrefMemoryModule::GPrefMemoryModule(const GString& text) : GPrefModule(text.Encoding()) {
  GMemoryInStream in(text.Buffer());
  ReadPrefDocument(stored_, in, text.Encoding());
  GPrefMemoryModule::Load();
}

GPrefMemoryModule::~GPrefMemoryModule() = default;

void GPrefMemoryModule::Load() {
  GPrefSectionTable copy(stored_);
  ClearForLoad();
  MutableSectionTable() = std::move(copy);
}

void GPrefMemoryModule::Save() {
  if (!IsDirty()) return;
  stored_ = GetSectionTable();
  SetDirty(false);
}
