#include "prefs/GPrefSharedFileModule.h"

#include "errors/GException.h"
#include "files/GFileSystem.h"

GPrefSharedFileModule::GPrefSharedFileModule(const GPathName& path, GEncoding* encoding)
    : GPrefFileModule(path, encoding, DeferLoad()) {
  try {
    GPrefSharedFileModule::Load();
  } catch (const GException&) {
    // A registry that cannot be read starts with what was read.
  }
}

GPrefSharedFileModule::~GPrefSharedFileModule() = default;

GPathName GPrefSharedFileModule::GetLockPath() const { return GLockFile::GetLockPathFor(GetPath()); }

void GPrefSharedFileModule::Load() {
  ClearForLoad();
  const GPathName& path = GetPath();
  SetUnreadContent(Unread::kNothing);
  if (path.IsRelative() || !GFileSystem::SafeFileExists(path)) return;
  // The file is there: until it has been read whole, saving over it would
  // lose what it holds.
  SetUnreadContent(Unread::kFailed);
  GLockFileGuard guard(GetLockPath(), GLockFile::kShared, true);
  // A writer may have removed the file while this process waited.
  if (GFileSystem::SafeFileExists(path))
    LoadFile(nullptr);
  else
    SetUnreadContent(Unread::kNothing);
}

void GPrefSharedFileModule::Save() {
  if (!IsDirty()) return;
  GLockFileGuard guard(GetLockPath(), GLockFile::kExclusive, true);
  WriteFile();
  SetDirty(false);
}

std::unique_ptr<GLockFileGuard> GPrefSharedFileModule::LockAndReload() {
  std::unique_ptr<GLockFileGuard> hold(new GLockFileGuard(GetLockPath(), GLockFile::kExclusive, true));
  Load();
  return hold;
}
