#pragma once
// GFileSystemIterator walks the entries of a folder and yields the ones its
// report mask selects, optionally descending, depth first, into sub-folders
// and through shortcuts into the folders they lead to (descend mask). The
// mask bits are those of GFileSystem: 1 files, 2 folders, 4 shortcuts, 8 also
// hidden entries. "." and ".." are never reported; within a folder the order
// is the file system's.
//
//   for (GFileSystemIterator it(folder, GFileSystem::kFiles, GFileSystem::kFolders); !it.IsAtEnd(); it.Advance())
//     Use(it.Current());
//
// A folder is reported before the entries below it; a shortcut is reported
// before the walk of its target, which starts with the target itself.
//
// A walk enters every folder at most once: a sub-folder or a shortcut's
// target that the walk has entered already (the folder it started in, one
// reached before through another link) is not entered again; the entry
// that leads there is still reported. So links that lead back up the tree
// cannot make the walk endless, deep or wide.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"

// The Win32 walk: FindFirstFileW / FindFirstFileExW and FindNextFileW over one
// folder, with a child walk for the sub-folder or shortcut target being
// visited.
class PWin32FileSystemIteratorImp {
 public:
  enum State : int32_t {
    kNotStarted = 1,
    kListing = 2,
    kInSubFolder = 3,
    kInShortcutTarget = 4,
    kFinished = 5,
  };

  // With singleEntry the walk lists `folder` itself instead of its contents.
  PWin32FileSystemIteratorImp(const GPathName& folder, uint32_t reportMask, uint32_t descendMask,
                              bool singleEntry);
  ~PWin32FileSystemIteratorImp();
  PWin32FileSystemIteratorImp(const PWin32FileSystemIteratorImp&) = delete;
  PWin32FileSystemIteratorImp& operator=(const PWin32FileSystemIteratorImp&) = delete;

  // The next reported entry; false when the walk has ended.
  bool Next(GPathName& entry);

  // The folders entered by this walk and its child walks, by internal-form
  // text. A new walk has its own set, holding its folder when it lists one.
  using VisitedFolders = std::set<std::u16string>;
  State GetState() const { return state_; }

 private:
  // Room for WIN32_FIND_DATAW (checked where the platform types are known).
  static constexpr size_t kFindDataSize = 592;

  bool Start();
  // What to do with the entry in the find data: true when it is reported.
  bool Visit(GPathName& entry);
  void CloseFind();

  State state_;
  GPathName folder_;
  void* findHandle_;
  alignas(8) unsigned char findData_[kFindDataSize];
  uint32_t reportMask_;
  uint32_t descendMask_;
  bool singleEntry_;
  std::unique_ptr<PWin32FileSystemIteratorImp> child_;
  // Shared with the child walks.
  std::shared_ptr<VisitedFolders> visited_;
  // Shortcuts followed to get here; links leading back to themselves (a.lnk
  // to b.lnk to a.lnk) end the walk there.
  int32_t shortcutHops_;
  static constexpr int32_t kMaxShortcutHops = 32;
};

class GFileSystemIterator : public PWin32FileSystemIteratorImp, private GNonCopyable {
 public:
  // When `path` is a shortcut, its target is walked. The first entry is looked
  // up at once. A relative path throws GSimpleException 40068; a folder that
  // cannot be listed gives an iterator at its end.
  GFileSystemIterator(const GPathName& path, uint32_t reportMask, uint32_t descendMask);
  virtual ~GFileSystemIterator();

  bool IsAtEnd() const { return atEnd_; }
  // Both at the end, or both on equal path names (case-insensitive).
  bool operator==(const GFileSystemIterator& other) const;
  bool operator!=(const GFileSystemIterator& other) const { return !(*this == other); }

  // The current entry; the empty path at the end.
  const GPathName& Current() const { return current_; }
  // To the next reported entry or to the end.
  void Advance();

 private:
  GPathName current_;
  bool atEnd_;
};
