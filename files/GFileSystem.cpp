#include "files/GFileSystem.h"

#include <set>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "files/GFileSystemIterator.h"
#include "files/GSpecialFolders.h"
#include "files/PWin32FileSystemSupport.h"
#include "platform/PWin32Api.h"

namespace {

// The Safe... forms: false for a relative path and for any framework failure.
template <class Operation>
bool Safely(const GPathName& path, Operation operation) {
  if (path.IsRelative())
    return false;
  try {
    return operation(path);
  } catch (const GException&) {
    return false;
  }
}

constexpr uint32_t kErrorDuplicateFile = 40015;
constexpr uint32_t kErrorCopying = 40076;

// The access rights a new file is created with: reading and writing of data,
// extended attributes and attributes, deleting, reading and changing the
// security descriptor, synchronising.
constexpr DWORD kNewFileAccess = 0x1301DF;

// After DeleteFileW the name can linger while other handles are open
// (delete pending); wait up to 20 x 50 ms for it to go.
constexpr int kGoneChecks = 20;
constexpr DWORD kGoneCheckPause = 50;

// Shortcuts pointing at shortcuts are followed this deep at most, so that a
// cycle of links ends.
constexpr int kMaxShortcutDepth = 32;

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

DWORD AttributesOrThrow(const GPathName& path) {
  const DWORD attributes = PWin32Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    throw PWin32SystemException(GetLastError());
  return attributes;
}

// The path itself or, when asked and it is a shortcut, its target.
GPathName FollowShortcut(const GPathName& path, bool follow) {
  GPathName target(path);
  if (follow && GFileSystem::IsShortcut(path))
    GFileSystem::ResolveShortcut(path, target);
  return target;
}

bool FolderExistsAt(const GPathName& path, int depth) {
  if (path.IsEmpty())
    return true;
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const DWORD attributes = PWin32Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS || IsNotFound(error))
      return false;
    throw PWin32SystemException(error);
  }
  if ((attributes & GFileSystem::kAttributeDirectory) != 0)
    return true;
  if (GFileSystem::PassesShortcutTest(path, attributes)) {
    GPathName target;
    try {
      GFileSystem::ResolveShortcut(path, target);
    } catch (const GException&) {
      // A link whose target is gone leads to no folder.
      return false;
    }
    if (target.IsEmpty() || depth >= kMaxShortcutDepth)
      return false;
    return FolderExistsAt(target, depth + 1);
  }
  return false;
}

// Clears the read-only bit of an entry when it is set; true when it did.
bool ClearReadOnly(const GPathName& path) {
  if (!GFileSystem::TestAttribute(path, GFileSystem::kAttributeReadOnly, false))
    return false;
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, false, false);
  return true;
}

// Puts a cleared read-only bit back after a failed deletion. The failure being
// reported matters more than this one, so its own error is dropped.
void RestoreReadOnly(const GPathName& path) {
  const PWin32NativePath native(path);
  const DWORD attributes = GetFileAttributesW(native.Get());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(native.Get(), attributes | GFileSystem::kAttributeReadOnly);
}

void WaitUntilGone(const PWin32NativePath& native) {
  for (int i = 0; i < kGoneChecks; ++i) {
    if (GetFileAttributesW(native.Get()) == INVALID_FILE_ATTRIBUTES && IsNotFound(GetLastError()))
      return;
    Sleep(kGoneCheckPause);
  }
}

// Deletes whatever file stands at `path` (also read-only), for overwriting.
void DeleteExistingFile(const GPathName& path) {
  const PWin32NativePath native(path);
  const DWORD attributes = AttributesOrThrow(path);
  if ((attributes & GFileSystem::kAttributeReadOnly) != 0)
    ThrowLastErrorIfFailed(SetFileAttributesW(native.Get(), attributes & ~GFileSystem::kAttributeReadOnly) != FALSE);
  if (!DeleteFileW(native.Get()))
    throw PWin32SystemException(GetLastError());
}

bool IsEmptyFolder(const GPathName& folder) {
  GFileSystemIterator entries(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kShortcuts |
                                          GFileSystem::kIncludeHidden,
                              0);
  return entries.IsAtEnd();
}

bool Visible(bool hidden, uint32_t mask) { return !hidden || (mask & GFileSystem::kIncludeHidden) != 0; }

void GetEntryTime(const GPathName& path, GDateTime& time, bool creation) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const GPathName target = FollowShortcut(path, true);
  GPathContextGuard targetScope(target);
  const PWin32NativePath native(target);
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(native.Get(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS)
      throw PWin32SystemException(error);
    return;
  }
  FindClose(find);
  SYSTEMTIME system;
  if (!FileTimeToSystemTime(creation ? &data.ftCreationTime : &data.ftLastWriteTime, &system))
    throw PWin32SystemException(GetLastError());
  time.year = system.wYear;
  time.month = system.wMonth;
  time.day = system.wDay;
  time.hour = system.wHour;
  time.minute = system.wMinute;
  time.second = system.wSecond;
}

}  // namespace

// ---------------------------------------------------------------------------
// Existence and attributes

bool GFileSystem::FileExists(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const DWORD attributes = PWin32Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS || IsNotFound(error))
      return false;
    throw PWin32SystemException(error);
  }
  if ((attributes & kAttributeDirectory) != 0)
    return false;
  if (PassesShortcutTest(path, attributes)) {
    try {
      GPathName target;
      ResolveShortcut(path, target);
      const DWORD targetAttributes = PWin32Attributes(target);
      if (targetAttributes == INVALID_FILE_ATTRIBUTES)
        return true;
      return (targetAttributes & kAttributeDirectory) == 0;
    } catch (const GException&) {
      // A link that leads nowhere is still a file of its own.
      return true;
    }
  }
  return true;
}

bool GFileSystem::FolderExists(const GPathName& path) { return FolderExistsAt(path, 0); }

bool GFileSystem::SafeFileExists(const GPathName& path) { return Safely(path, FileExists); }

bool GFileSystem::SafeFolderExists(const GPathName& path) { return Safely(path, FolderExists); }

bool GFileSystem::IsShortcut(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const DWORD attributes = PWin32Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS || IsNotFound(error))
      return false;
    // Entries such as the page file refuse every query; they are no links.
    GString extension;
    path.GetExtension(extension);
    if (extension.ToStdU16() == u"sys")
      return false;
    throw PWin32SystemException(error);
  }
  return PassesShortcutTest(path, attributes);
}

bool GFileSystem::PassesShortcutTest(const GPathName& path, uint32_t attributes) {
  GString extension;
  path.GetExtension(extension);
  if (extension.ToStdU16() != u"lnk" || attributes == kAttributeDirectory)
    return false;
  return PWin32ShellReportsLink(path);
}

bool GFileSystem::TestAttribute(const GPathName& path, uint32_t mask, bool followShortcut) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const GPathName target = FollowShortcut(path, followShortcut);
  GPathContextGuard targetScope(target);
  return (AttributesOrThrow(target) & mask) != 0;
}

bool GFileSystem::IsHidden(const GPathName& path) { return TestAttribute(path, kAttributeHidden, false); }

void GFileSystem::SetAttribute(const GPathName& path, uint32_t mask, bool on, bool followShortcut) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const GPathName target = FollowShortcut(path, followShortcut);
  GPathContextGuard targetScope(target);
  const DWORD attributes = AttributesOrThrow(target);
  const DWORD changed = on ? (attributes | mask) : (attributes & ~mask);
  if (changed == attributes)
    return;
  const PWin32NativePath native(target);
  if (!SetFileAttributesW(native.Get(), changed))
    throw PWin32SystemException(GetLastError());
}

bool GFileSystem::CanOpenExclusive(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  const GPathName target = FollowShortcut(path, true);
  const PWin32NativePath native(target);
  const HANDLE file =
      CreateFileW(native.Get(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}

// ---------------------------------------------------------------------------
// Creating

bool GFileSystem::CreateNewFile(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  GPathName parent = path.GetParent();
  if (parent.IsEmpty())
    GetCurrentFolder(parent);
  if (!FolderExists(parent))
    CreateFolder(parent);
  const PWin32NativePath native(path);
  const HANDLE file =
      CreateFileW(native.Get(), kNewFileAccess, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_SUCCESS)
    return false;
  throw PWin32SystemException(error);
}

bool GFileSystem::CreateNewFile(const GPathName& path, const GFileType& fileType, bool setExtension) {
  if (!setExtension)
    return CreateNewFile(path);
  GPathName named(path);
  named.SetExtension(fileType.GetExtension());
  return CreateNewFile(named);
}

bool GFileSystem::CreateFolder(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  GPathName parent = path.GetParent();
  if (parent.IsEmpty()) {
    GetCurrentFolder(parent);
  } else if (parent.IsSameOrInside(GPathName("//")) && parent.GetDepth() < 2) {
    // A UNC server or share cannot be made with a directory call.
    return false;
  }
  if (!FolderExists(parent)) {
    if (parent == path)
      throw GSimpleException(kPWin32ErrorInvalidPath);
    CreateFolder(parent);
  }
  if (path == parent)
    return false;
  const PWin32NativePath native(path);
  if (CreateDirectoryW(native.Get(), nullptr))
    return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    if (FolderExists(path))
      return false;
    throw PWin32SystemException(error);
  }
  if (error == ERROR_SUCCESS)
    return false;
  throw PWin32SystemException(error);
}

// ---------------------------------------------------------------------------
// Copying and shortcuts

void GFileSystem::CopyItem(const GPathName& source, const GPathName& destination, bool overwrite,
                           bool followShortcuts) {
  GStringID2PathsContextGuard context(kErrorCopying, source, destination);
  PWin32RequireAbsolute(source);
  PWin32RequireAbsolute(destination);

  GPathName from(source);
  GPathName to(destination);
  if (followShortcuts) {
    if (IsShortcut(from)) {
      GPathName target;
      ResolveShortcut(from, target);
      from = target;
    }
    if (FileExists(to) && IsShortcut(to)) {
      GPathName target;
      ResolveShortcut(to, target);
      to = target;
    }
  }

  const GPathName parent = to.GetParent();
  if (!FolderExists(parent))
    CreateFolder(parent);

  if (followShortcuts || !IsShortcut(from)) {
    const PWin32NativePath nativeFrom(from);
    const PWin32NativePath nativeTo(to);
    if (!CopyFileW(nativeFrom.Get(), nativeTo.Get(), overwrite ? FALSE : TRUE)) {
      const DWORD error = GetLastError();
      if (error != ERROR_SUCCESS)
        throw PWin32SystemException(error);
    }
    return;
  }

  GString extension;
  to.GetExtension(extension);
  if (extension.ToStdU16() != u"lnk") {
    GString name;
    to.GetName(name);
    name += GString(".lnk");
    to.SetName(name);
  }
  if (PWin32Attributes(to) != INVALID_FILE_ATTRIBUTES) {
    if (!overwrite)
      throw GSimpleException(kErrorDuplicateFile);
    DeleteExistingFile(to);
  }
  CopyShortcut(from, to);
}

void GFileSystem::CopyShortcut(const GPathName& source, const GPathName& destination) {
  GStringID2PathsContextGuard context(kErrorCopying, source, destination);
  PWin32RequireAbsolute(source);
  PWin32RequireAbsolute(destination);
  PWin32CopyShellLink(source, destination);
}

void GFileSystem::ResolveShortcut(const GPathName& link, GPathName& target) {
  GPathContextGuard scope(link);
  PWin32RequireAbsolute(link);
  GString nativeTarget;
  PWin32ResolveShellLink(link, nativeTarget);
  target.SetFromNativePath(nativeTarget);
}

// ---------------------------------------------------------------------------
// Removing

bool GFileSystem::RemoveFile(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  if (!FileExists(path)) {
    if (!IsShortcut(path) || FolderExists(path))
      return false;
  }
  const bool cleared = ClearReadOnly(path);
  const PWin32NativePath native(path);
  if (!DeleteFileW(native.Get())) {
    const DWORD error = GetLastError();
    if (cleared)
      RestoreReadOnly(path);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
      throw PWin32SystemException(error);
    return false;
  }
  WaitUntilGone(native);
  return true;
}

bool GFileSystem::SafeRemoveFile(const GPathName& path) {
  // True also when there was nothing to delete: the file is not there.
  return Safely(path, [](const GPathName& p) {
    (void)RemoveFile(p);
    return true;
  });
}

bool GFileSystem::RemoveFolder(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  if (!FolderExists(path)) {
    if (!IsShortcut(path) || FileExists(path))
      return false;
  }
  const bool cleared = ClearReadOnly(path);
  const PWin32NativePath native(path);
  if (RemoveDirectoryW(native.Get()))
    return true;
  DWORD error = GetLastError();
  if (error == ERROR_DIRECTORY && IsShortcut(path)) {
    if (DeleteFileW(native.Get()))
      return true;
    error = GetLastError();
  }
  if (cleared) {
    RestoreReadOnly(path);
    return false;
  }
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
    throw PWin32SystemException(error);
  return false;
}

namespace {

using VisitedFolders = std::set<std::u16string>;

// The folder a walk into `entry` lists: a shortcut's target, or the entry.
GPathName ResolvedFolder(const GPathName& entry, bool shortcut) {
  GPathName folder(entry);
  if (shortcut)
    GFileSystem::ResolveShortcut(entry, folder);
  return folder;
}

// RemoveFolderContents with the folders entered so far (by internal-form
// text): a folder reached a second time, through a link that leads back up
// the tree or a second link to the same place, is not emptied again. Its
// contents are being deleted by the walk that entered it first; following
// the link would recurse without end.
bool RemoveContentsOnce(const GPathName& folder, uint32_t deleteMask, uint32_t descendMask, VisitedFolders& visited) {
  GPathContextGuard scope(folder);
  PWin32RequireAbsolute(folder);

  // Listed completely first: deleting while the system lists the folder
  // could make it skip or repeat entries.
  std::vector<GPathName> entries;
  for (GFileSystemIterator it(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kShortcuts |
                                          GFileSystem::kIncludeHidden,
                              0);
       !it.IsAtEnd(); it.Advance())
    entries.push_back(it.Current());

  bool nothingStayed = true;
  for (const GPathName& entry : entries) {
    const bool shortcut = GFileSystem::IsShortcut(entry);
    const bool hidden = GFileSystem::IsHidden(entry);
    if (GFileSystem::FileExists(entry)) {
      GString name;
      entry.GetName(name);
      const uint32_t kind = shortcut ? GFileSystem::kShortcuts : GFileSystem::kFiles;
      const bool wanted = name.ToStdU16() == u".DS_Store" || ((deleteMask & kind) != 0 && Visible(hidden, deleteMask));
      if (!wanted || !GFileSystem::RemoveFile(entry))
        nothingStayed = false;
    } else if (GFileSystem::FolderExists(entry)) {
      const uint32_t kind = shortcut ? GFileSystem::kShortcuts : GFileSystem::kFolders;
      const bool deletable = (deleteMask & kind) != 0 && Visible(hidden, deleteMask);
      const bool descend = (descendMask & kind) != 0 && Visible(hidden, descendMask) &&
                           visited.insert(ResolvedFolder(entry, shortcut).GetText().ToStdU16()).second;
      if (!descend) {
        if (!deletable) {
          nothingStayed = false;
        } else if (shortcut) {
          if (!GFileSystem::RemoveFolder(entry))
            nothingStayed = false;
        } else if (!IsEmptyFolder(entry) || !GFileSystem::RemoveFolder(entry)) {
          nothingStayed = false;
        }
      } else {
        // For a shortcut the walk goes through the link into its target.
        const bool emptied = RemoveContentsOnce(entry, deleteMask, descendMask, visited);
        if (!emptied || !deletable) {
          nothingStayed = false;
        } else if (shortcut) {
          // The link goes first: once its target is gone it leads nowhere.
          GPathName target;
          GFileSystem::ResolveShortcut(entry, target);
          if (!GFileSystem::RemoveFolder(entry) || !GFileSystem::RemoveFolder(target))
            nothingStayed = false;
        } else if (!GFileSystem::RemoveFolder(entry)) {
          nothingStayed = false;
        }
      }
    } else if (shortcut && (deleteMask & GFileSystem::kShortcuts) != 0) {
      if (!GFileSystem::RemoveFile(entry))
        nothingStayed = false;
    } else {
      nothingStayed = false;
    }
  }
  return nothingStayed;
}

}  // namespace

bool GFileSystem::RemoveFolderContents(const GPathName& folder, uint32_t deleteMask, uint32_t descendMask) {
  GPathContextGuard scope(folder);
  PWin32RequireAbsolute(folder);
  VisitedFolders visited;
  visited.insert(ResolvedFolder(folder, IsShortcut(folder)).GetText().ToStdU16());
  return RemoveContentsOnce(folder, deleteMask, descendMask, visited);
}

bool GFileSystem::RemoveFolderTree(const GPathName& folder, uint32_t deleteMask, uint32_t descendMask) {
  if (folder.IsRelative())
    return false;
  GPathContextGuard scope(folder);
  if (!FolderExists(folder))
    return true;
  const bool shortcut = IsShortcut(folder);
  if (shortcut && (descendMask & kShortcuts) == 0) {
    // Not asked to go through links: only the link goes.
    (void)RemoveFolder(folder);
    return true;
  }
  if (!RemoveFolderContents(folder, deleteMask, descendMask))
    return true;
  if (shortcut) {
    GPathName target;
    ResolveShortcut(folder, target);
    if (RemoveFolder(folder))
      (void)RemoveFolder(target);
  } else {
    (void)RemoveFolder(folder);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Times

void GFileSystem::GetCreationTime(const GPathName& path, GDateTime& time) { GetEntryTime(path, time, true); }

void GFileSystem::GetModificationTime(const GPathName& path, GDateTime& time) { GetEntryTime(path, time, false); }
