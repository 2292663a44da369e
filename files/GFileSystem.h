#pragma once
// GFileSystem: the operations that touch the disk, on files and folders named
// by GPathName (which itself never consults the file system). Every operation
// hands the long native form of its path to the system (the "\\?\" prefix
// from 247 units on), keeps an exception context naming its path while it
// runs (copying: "Copying %1 to %2" with both paths), so that an exception's
// full message says what was worked on, and refuses relative paths with
// GSimpleException 40068 ("Invalid path") unless stated otherwise. Failed
// system calls throw PWin32SystemException with the Win32 error number.
//
// Shortcut files (".lnk", with the shell's link attribute) count as links
// that some operations follow; each operation says whether it does.
//
// On Linux the platform layer gives the Windows behaviour: attributes are
// mapped (read-only = no owner write bit, hidden = a name starting with "."),
// and file names are case-sensitive.
#include <cstdint>

#include "files/GPathName.h"
#include "text/GString.h"

// The kind of file a new file is made for. Only its extension matters here.
class GFileType {
 public:
  GFileType() = default;
  // The extension without its dot ("pdf").
  explicit GFileType(const GString& extension) : extension_(extension) {}
  const GString& GetExtension() const { return extension_; }

 private:
  GString extension_;
};

// A date and time in UTC, to the second.
struct GDateTime {
  int32_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

class GFileSystem {
 public:
  // Win32 attribute bits.
  static constexpr uint32_t kAttributeReadOnly = 0x1;
  static constexpr uint32_t kAttributeHidden = 0x2;
  static constexpr uint32_t kAttributeDirectory = 0x10;
  static constexpr uint32_t kAttributeNormal = 0x80;

  // Entry kinds of the delete, descend and report masks (here and in
  // GFileSystemIterator).
  static constexpr uint32_t kFiles = 1;
  static constexpr uint32_t kFolders = 2;
  static constexpr uint32_t kShortcuts = 4;
  static constexpr uint32_t kIncludeHidden = 8;

  // A file, or a shortcut whose target is not a folder (also when the target
  // cannot be resolved or tested). False for folders and missing entries.
  static bool FileExists(const GPathName& path);
  // A folder, or a shortcut to one (false when the shortcut's target cannot
  // be resolved). The empty path counts as existing.
  static bool FolderExists(const GPathName& path);
  // As the plain tests, but false for a relative path or any GException.
  static bool SafeFileExists(const GPathName& path);
  static bool SafeFolderExists(const GPathName& path);

  // The entry has the extension "lnk" (exactly, case-sensitive), is not a
  // plain folder and the shell reports it as a link (failure: 40072). Missing
  // entries are no shortcuts, nor are "sys" files whose attributes the system
  // refuses to give (the page file); other failures throw.
  static bool IsShortcut(const GPathName& path);
  // The shortcut test for an entry whose attributes are known.
  static bool PassesShortcutTest(const GPathName& path, uint32_t attributes);

  // Any bit of `mask` set in the entry's attributes (or its target's).
  static bool TestAttribute(const GPathName& path, uint32_t mask, bool followShortcut);
  static bool IsHidden(const GPathName& path);
  // Sets or clears the bits of `mask`; writes only when they change.
  static void SetAttribute(const GPathName& path, uint32_t mask, bool on, bool followShortcut);

  // The file (or a shortcut's target) opens for reading while nobody else
  // has it open.
  static bool CanOpenExclusive(const GPathName& path);

  // Creates an empty file and its missing folders. False when the file
  // already exists (it is left untouched).
  static bool CreateNewFile(const GPathName& path);
  // With setExtension the name first gets the file type's extension.
  static bool CreateNewFile(const GPathName& path, const GFileType& fileType, bool setExtension);

  // Creates the folder and its missing ancestors; false when it exists
  // already. Never creates a UNC server or share: false for a folder right
  // inside a share root (//server/share/x).
  static bool CreateFolder(const GPathName& path);

  // Copies a file. With followShortcuts a source shortcut is replaced by its
  // target, and so is a destination that is an existing shortcut; otherwise a
  // shortcut is copied as a shortcut (the destination gets ".lnk"; 40015 when
  // it exists and overwrite is false). Missing destination folders are made.
  // Without overwrite an existing destination file fails with system error 80.
  static void CopyItem(const GPathName& source, const GPathName& destination, bool overwrite,
                       bool followShortcuts);
  // Copies a shortcut file through the shell.
  static void CopyShortcut(const GPathName& source, const GPathName& destination);
  // The target of a shortcut, without asking the user.
  static void ResolveShortcut(const GPathName& link, GPathName& target);

  // Deletes a file or a shortcut to a file, also when it is read-only (the
  // bit is restored when deleting fails), and waits up to a second until the
  // entry is really gone. False when there was no such file.
  [[nodiscard]] static bool RemoveFile(const GPathName& path);
  // False for a relative path or when a GException occurs.
  static bool SafeRemoveFile(const GPathName& path);
  // Removes an empty folder, or a shortcut to a folder (the link file). A
  // non-empty folder throws system error 145.
  [[nodiscard]] static bool RemoveFolder(const GPathName& path);
  // Deletes the folder's entries that the masks select (kinds above); true
  // when nothing stayed. Files named ".DS_Store" always go.
  static bool RemoveFolderContents(const GPathName& folder, uint32_t deleteMask, uint32_t descendMask);
  // The contents as above and then the folder itself when nothing stayed. A
  // shortcut to a folder is removed as a link unless descendMask has
  // kShortcuts; then its target's contents, the target and the link go. False
  // only for a relative path.
  static bool RemoveFolderTree(const GPathName& folder, uint32_t deleteMask, uint32_t descendMask);

  // Of the entry (a shortcut's target), in UTC. `time` is left as it is when
  // the system gives no entry and no error.
  static void GetCreationTime(const GPathName& path, GDateTime& time);
  static void GetModificationTime(const GPathName& path, GDateTime& time);
};
