#include "files/GFileSystemIterator.h"

#include "connector/system/GOSVersion.h"
#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/PWin32FileSystemSupport.h"

namespace {

static_assert(sizeof(WIN32_FIND_DATAW) <= 592 && alignof(WIN32_FIND_DATAW) <= 8,
              "the iterator keeps the find data in place");

// FindFirstFileExW with the large-fetch flag exists from Windows 7 (6.1) on.
bool UseExtendedFind() { return GetOSVersionCode() >= kOSVersion61; }

bool IsDotOrDotDot(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

bool Visible(bool hidden, uint32_t mask) { return !hidden || (mask & GFileSystem::kIncludeHidden) != 0; }

// The folder a walk of `path` lists: a shortcut's target instead of the link.
GPathName WalkedFolder(const GPathName& path) {
  GPathContextGuard scope(path);
  PWin32RequireAbsolute(path);
  GPathName folder(path);
  if (GFileSystem::IsShortcut(path))
    GFileSystem::ResolveShortcut(path, folder);
  return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// PWin32FileSystemIteratorImp

PWin32FileSystemIteratorImp::PWin32FileSystemIteratorImp(const GPathName& folder, uint32_t reportMask,
                                                         uint32_t descendMask, bool singleEntry)
    : state_(kNotStarted),
      folder_(folder),
      findHandle_(INVALID_HANDLE_VALUE),
      findData_(),
      reportMask_(reportMask),
      descendMask_(descendMask),
      singleEntry_(singleEntry),
      visited_(std::make_shared<VisitedFolders>()),
      shortcutHops_(0) {
  if (!singleEntry_)
    visited_->insert(folder_.GetText().ToStdU16());
}

PWin32FileSystemIteratorImp::~PWin32FileSystemIteratorImp() { CloseFind(); }

void PWin32FileSystemIteratorImp::CloseFind() {
  if (findHandle_ != INVALID_HANDLE_VALUE) {
    FindClose(findHandle_);
    findHandle_ = INVALID_HANDLE_VALUE;
  }
}

bool PWin32FileSystemIteratorImp::Start() {
  GPathName pattern(folder_);
  if (!singleEntry_)
    pattern.Append(GString("*.*"));
  const PWin32NativePath native(pattern);
  WIN32_FIND_DATAW* data = reinterpret_cast<WIN32_FIND_DATAW*>(findData_);
  if (UseExtendedFind())
    findHandle_ = FindFirstFileExW(native.Get(), FindExInfoStandard, data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  else
    findHandle_ = FindFirstFileW(native.Get(), data);
  return findHandle_ != INVALID_HANDLE_VALUE;
}

bool PWin32FileSystemIteratorImp::Next(GPathName& entry) {
  for (;;) {
    switch (state_) {
      case kNotStarted:
        if (!Start()) {
          state_ = kFinished;
          return false;
        }
        state_ = kListing;
        break;
      case kListing:
        if (!FindNextFileW(findHandle_, reinterpret_cast<WIN32_FIND_DATAW*>(findData_))) {
          CloseFind();
          state_ = kFinished;
          return false;
        }
        break;
      case kInSubFolder:
      case kInShortcutTarget:
        if (child_->Next(entry))
          return true;
        child_.reset();
        state_ = kListing;
        continue;
      case kFinished:
        return false;
    }
    if (Visit(entry))
      return true;
  }
}

bool PWin32FileSystemIteratorImp::Visit(GPathName& entry) {
  const WIN32_FIND_DATAW& data = *reinterpret_cast<const WIN32_FIND_DATAW*>(findData_);
  const DWORD attributes = data.dwFileAttributes;
  const bool hidden = (attributes & GFileSystem::kAttributeHidden) != 0;

  if ((attributes & GFileSystem::kAttributeDirectory) != 0) {
    if (IsDotOrDotDot(data.cFileName))
      return false;
    GPathName path(folder_);
    if (!singleEntry_)
      path.Append(GString::FromUTF16(PWinUtf16(data.cFileName)));
    // A single-entry walk stands on a shortcut's target, which its parent
    // has entered in the visited folders already.
    if ((descendMask_ & GFileSystem::kFolders) != 0 && Visible(hidden, descendMask_) &&
        (singleEntry_ || visited_->insert(path.GetText().ToStdU16()).second)) {
      child_.reset(new PWin32FileSystemIteratorImp(path, reportMask_, descendMask_, false));
      child_->shortcutHops_ = shortcutHops_;
      child_->visited_ = visited_;
      state_ = kInSubFolder;
    }
    if ((reportMask_ & GFileSystem::kFolders) != 0 && Visible(hidden, reportMask_)) {
      entry = path;
      return true;
    }
    return false;
  }

  GPathName path(folder_);
  if (!singleEntry_)
    path.Append(GString::FromUTF16(PWinUtf16(data.cFileName)));
  GPathContextGuard scope(path);
  const bool shortcut = GFileSystem::PassesShortcutTest(path, attributes);
  if (shortcut && (descendMask_ & GFileSystem::kShortcuts) != 0 && Visible(hidden, descendMask_) &&
      shortcutHops_ < kMaxShortcutHops) {
    GPathName target;
    try {
      GFileSystem::ResolveShortcut(path, target);
    } catch (const GException&) {
      // A link that leads nowhere is still reported; there is just nothing
      // behind it to walk.
      target.Clear();
    }
    // A target the walk has entered already is not walked again: a link to
    // the folder it sits in would otherwise lead round for ever.
    if (!target.IsEmpty() && !target.IsRelative() && visited_->insert(target.GetText().ToStdU16()).second) {
      child_.reset(new PWin32FileSystemIteratorImp(target, reportMask_, descendMask_, true));
      child_->shortcutHops_ = shortcutHops_ + 1;
      child_->visited_ = visited_;
      state_ = kInShortcutTarget;
    }
  }
  const uint32_t kind = shortcut ? GFileSystem::kShortcuts : GFileSystem::kFiles;
  if ((reportMask_ & kind) != 0 && Visible(hidden, reportMask_)) {
    entry = path;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// GFileSystemIterator

GFileSystemIterator::GFileSystemIterator(const GPathName& path, uint32_t reportMask, uint32_t descendMask)
    : PWin32FileSystemIteratorImp(WalkedFolder(path), reportMask, descendMask, false), atEnd_(false) {
  Advance();
}

GFileSystemIterator::~GFileSystemIterator() = default;

bool GFileSystemIterator::operator==(const GFileSystemIterator& other) const {
  if (atEnd_ || other.atEnd_)
    return atEnd_ == other.atEnd_;
  return current_ == other.current_;
}

void GFileSystemIterator::Advance() {
  if (atEnd_)
    return;
  if (!Next(current_)) {
    current_.Clear();
    atEnd_ = true;
  }
}
