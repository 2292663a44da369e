#include "export/GCPTSmartPathName.h"

#include "errors/GException.h"
#include "export/GCPTPdfPresets.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "prefs/GPrefs.h"
#include "text/GEncoding.h"

namespace {

const GBuffer kGroup = GBuffer::Literal("SmartFileList");
const GBuffer kMaxCount = GBuffer::Literal("MaxCount");
const char kRecordPrefix[] = "FilePathName_";

uint32_t gTemporaryFileModuleCount = 0;

GBuffer RecordKey(int32_t number) {
  GString key(kRecordPrefix);
  key.Append(GString::FromInt(number));
  return key.ToASCII();
}

bool HasUserModule() { return GPrefs::GetModule(GPrefs::kUserModule) != nullptr; }

// The records are read back from a file: the sweep deletes only what lies
// inside the two places temporary paths are made in, the temporary folder and
// the host's PDF settings folder, and drops any other record unused.
bool IsSweepable(const GPathName& path) {
  if (path.IsRelative())
    return false;
  try {
    const GPathName temporary(static_cast<int32_t>(kSpecialFolderTemporary));
    if (!temporary.IsEmpty() && path != temporary && path.IsSameOrInside(temporary))
      return true;
    const GPathName& presets = GetPdfPresetFolder();
    return path != presets && path.IsSameOrInside(presets);
  } catch (const GException&) {
    return false;
  }
}

}  // namespace

GCPTSmartPathName::GCPTSmartPathName(const GPathName& path) : path_(path) {
  if (path_.IsEmpty() || !HasUserModule())
    return;
  try {
    const int32_t n = GPrefs::GetFrom(GPrefs::kUserModule, kGroup, kMaxCount).ToInt() + 1;
    const GBuffer key = RecordKey(n);
    GPrefs::Set(GPrefs::kUserModule, kGroup, key, path_.GetText());
    GPrefs::SetInt(GPrefs::kUserModule, kGroup, kMaxCount, n);
    recordKey_ = GString(key, GetASCIIEncoding(), true);
    GPrefs::FlushAll();
  } catch (const GException&) {
    // The record is in memory at least (or not at all); the path is deleted
    // on destruction either way.
  }
}

GCPTSmartPathName::~GCPTSmartPathName() {
  if (!path_.IsEmpty()) {
    GDeleteTemporaryPath(path_);
    path_.Clear();
  }
  if (recordKey_.IsEmpty() || !HasUserModule())
    return;
  try {
    const GBuffer key = recordKey_.ToASCII();
    if (GPrefs::HasIn(GPrefs::kUserModule, kGroup, key)) {
      GPrefs::RemoveValueIn(GPrefs::kUserModule, kGroup, key);
      GPrefs::FlushAll();
    }
  } catch (const GException&) {
    // The sweep at the next start removes the record (and finds nothing).
  }
}

bool GDeleteTemporaryPath(const GPathName& path) {
  if (path.IsEmpty())
    return true;
  try {
    if (GFileSystem::FolderExists(path)) {
      const uint32_t everything =
          GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kShortcuts | GFileSystem::kIncludeHidden;
      // Shortcuts inside are removed as links, never followed.
      return GFileSystem::RemoveFolderTree(path, everything, GFileSystem::kFolders | GFileSystem::kIncludeHidden);
    }
    return GFileSystem::SafeRemoveFile(path) || !GFileSystem::SafeFileExists(path);
  } catch (const GException&) {
    return false;
  }
}

void GSweepSmartFileList() {
  if (!HasUserModule())
    return;
  try {
    if (!GPrefs::HasIn(GPrefs::kUserModule, kGroup, kMaxCount))
      return;
    const int32_t n = GPrefs::GetFrom(GPrefs::kUserModule, kGroup, kMaxCount).ToInt();
    for (int32_t i = 1; i <= n; ++i) {
      const GBuffer key = RecordKey(i);
      if (!GPrefs::HasIn(GPrefs::kUserModule, kGroup, key))
        continue;
      const GString text = GPrefs::GetFrom(GPrefs::kUserModule, kGroup, key);
      const GPathName path(text);
      if (!path.IsEmpty() && IsSweepable(path))
        GDeleteTemporaryPath(path);
      GPrefs::RemoveValueIn(GPrefs::kUserModule, kGroup, key);
    }
    GPrefs::SetInt(GPrefs::kUserModule, kGroup, kMaxCount, 0);
    GPrefs::FlushAll();
  } catch (const GException&) {
    // What stays recorded is swept the next time.
  }
}

void GStartTemporaryFileModule() {
  if (gTemporaryFileModuleCount++ != 0)
    return;
  GSweepSmartFileList();
}

void GStopTemporaryFileModule() {
  if (gTemporaryFileModuleCount == 0 || --gTemporaryFileModuleCount != 0)
    return;
  GSweepSmartFileList();
}

uint32_t GTemporaryFileModuleStartCount() { return gTemporaryFileModuleCount; }
