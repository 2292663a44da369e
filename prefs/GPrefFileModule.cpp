#include "prefs/GPrefFileModule.h"

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "prefs/GPrefDocument.h"

GPrefFileModule::GPrefFileModule(const GPathName& path, GEncoding* encoding) : GPrefModule(encoding), path(path) {
  try {
    GPrefFileModule::Load();
  } catch (const GException&) {
    // A module that cannot be read starts with what was read.
  }
}

GPrefFileModule::GPrefFileModule(const GPathName& path, GEncoding* encoding, DeferLoad)
    : GPrefModule(encoding), path(path) {}

GPrefFileModule::~GPrefFileModule() = default;

void GPrefFileModule::Load() {
  ClearForLoad();
  if (GFileSystem::FileExists(path)) LoadFile(GetEncoding());
}

void GPrefFileModule::Save() {
  if (!IsDirty()) return;
  WriteFile();
  SetDirty(false);
}

void GPrefFileModule::SaveAs(const GPathName& newPath) {
  path = newPath;
  SetDirty(true);
  Save();
}

void GPrefFileModule::LoadFile(GEncoding* encoding) {
  ClearForLoad();
  ReadPrefFile(path, encoding, MutableSectionTable());
}

void GPrefFileModule::WriteFile() { WritePrefFile(path, GetEncoding(), GetSectionTable()); }
