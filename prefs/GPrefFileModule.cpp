#include "prefs/GPrefFileModule.h"

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GPathContexts.h"
#include "prefs/GPrefDocument.h"

namespace {

constexpr uint32_t kErrorStructuredImproperly = 40056;  // "Data is structured improperly"
constexpr uint32_t kErrorCouldNotRead = 2454;           // "Could not read data from file"

}  // namespace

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
  // Until the existence test answers, the file may hold anything.
  unread_ = Unread::kFailed;
  if (!GFileSystem::FileExists(path)) {
    unread_ = Unread::kNothing;
    return;
  }
  LoadFile(GetEncoding());
}

void GPrefFileModule::Save() {
  if (!IsDirty()) return;
  WriteFile();
  SetDirty(false);
}

void GPrefFileModule::SaveAs(const GPathName& newPath) {
  SetPath(newPath);
  SetDirty(true);
  Save();
}

void GPrefFileModule::SetPath(const GPathName& newPath) {
  // What was left unread belongs to the old file.
  if (!(newPath == path)) unread_ = Unread::kNothing;
  path = newPath;
}

void GPrefFileModule::LoadFile(GEncoding* encoding) {
  ClearForLoad();
  unread_ = Unread::kFailed;
  const GDictListEnd end = ReadPrefFile(path, encoding, MutableSectionTable());
  unread_ = end == GDictListEnd::kBroken ? Unread::kDamaged : Unread::kNothing;
}

void GPrefFileModule::WriteFile() {
  if (unread_ != Unread::kNothing) {
    GPathContextGuard context(path);
    throw GSimpleException(unread_ == Unread::kDamaged ? kErrorStructuredImproperly : kErrorCouldNotRead);
  }
  WritePrefFile(path, GetEncoding(), GetSectionTable());
}
