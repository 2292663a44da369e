#include "files/GFile.h"

#include <algorithm>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/PWin32FileSystemSupport.h"
#include "platform/PWin32Api.h"

namespace {

constexpr uint32_t kErrorFileNotOpen = 40005;
constexpr uint32_t kErrorPositionBeforeStart = 40007;
// Reads grow the caller's buffer by at most this much per system call.
constexpr int32_t kReadPiece = 0x100000;

DWORD ShareModeOf(uint32_t mode) {
  const bool readWrite = (mode & GCommonFileImp::kShareReadWrite) != 0;
  const bool write = (mode & GCommonFileImp::kShareWrite) != 0;
  if (readWrite && write)
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (write)
    return FILE_SHARE_WRITE;
  return FILE_SHARE_READ;
}

DWORD DispositionOf(uint32_t mode) {
  if ((mode & GCommonFileImp::kTruncate) != 0)
    return CREATE_ALWAYS;
  if ((mode & GCommonFileImp::kCreate) != 0)
    return OPEN_ALWAYS;
  return OPEN_EXISTING;
}

// Another handle may change the size only when the share mode lets others
// write.
bool OthersMayWrite(uint32_t mode) { return (mode & GCommonFileImp::kShareWrite) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// PWin32FileImp

PWin32FileImp::PWin32FileImp()
    : handle_(INVALID_HANDLE_VALUE),
      pendingReopen_(false),
      mode_(0),
      opened_(false),
      positionDirty_(false),
      position_(kUnknown),
      size_(kUnknown),
      lock_(new GCountedCriticalSection) {}

PWin32FileImp::~PWin32FileImp() { CloseHandleOf(false); }

void PWin32FileImp::ThrowSystemError(uint32_t win32Error) const {
  GPathContextGuard context(path_);
  throw PWin32SystemException(win32Error);
}

void PWin32FileImp::ThrowFileError(uint32_t code) const {
  GPathContextGuard context(path_);
  throw GSimpleException(code);
}

bool PWin32FileImp::HasHandle() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

void PWin32FileImp::OpenHandle() {
  GPathContextGuard context(path_);
  PWin32RequireAbsolute(path_);
  if ((mode_ & (kCreate | kTruncate)) != 0) {
    const GPathName parent = path_.GetParent();
    if (!parent.IsEmpty() && parent != path_ && !GFileSystem::FolderExists(parent))
      GFileSystem::CreateFolder(parent);
  }
  const PWin32NativePath native(path_);
  DWORD attributes = GetFileAttributesW(native.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    attributes = FILE_ATTRIBUTE_NORMAL;
  DWORD flags = attributes;
  if ((mode_ & kWriteThrough) != 0)
    flags |= FILE_FLAG_WRITE_THROUGH;
  DWORD access = 0;
  if ((mode_ & kRead) != 0)
    access |= GENERIC_READ;
  if ((mode_ & kWrite) != 0)
    access |= GENERIC_WRITE;
  HANDLE handle = CreateFileW(native.Get(), access, ShareModeOf(mode_), nullptr, DispositionOf(mode_), flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw PWin32SystemException(GetLastError());
  handle_ = handle;
}

void PWin32FileImp::CloseHandleOf(bool report) {
  if (!HasHandle())
    return;
  HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(handle) && report)
    ThrowSystemError(GetLastError());
}

int32_t PWin32FileImp::ReadHandle(void* out, int32_t count) {
  DWORD read = 0;
  if (!ReadFile(handle_, out, static_cast<DWORD>(count), &read, nullptr))
    ThrowSystemError(GetLastError());
  return static_cast<int32_t>(read);
}

void PWin32FileImp::WriteHandle(const void* data, int32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr))
      ThrowSystemError(GetLastError());
    if (written == 0)  // a system that accepts nothing would otherwise loop forever
      ThrowSystemError(ERROR_WRITE_FAULT);
    bytes += written;
    count -= static_cast<int32_t>(written);
  }
}

void PWin32FileImp::MoveHandlePointer(int64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = position;
  if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN))
    ThrowSystemError(GetLastError());
}

int64_t PWin32FileImp::QueryHandlePointer() {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  position.QuadPart = 0;
  if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT))
    ThrowSystemError(GetLastError());
  return position.QuadPart;
}

int64_t PWin32FileImp::QueryHandleSize() {
  LARGE_INTEGER size;
  size.QuadPart = 0;
  if (!GetFileSizeEx(handle_, &size))
    ThrowSystemError(GetLastError());
  return size.QuadPart;
}

int64_t PWin32FileImp::QuerySizeByName() const {
  GPathContextGuard context(path_);
  PWin32RequireAbsolute(path_);
  const PWin32NativePath native(path_);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(native.Get(), &data);
  if (find == INVALID_HANDLE_VALUE)
    throw PWin32SystemException(GetLastError());
  FindClose(find);
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// ---------------------------------------------------------------------------
// GFileBase

template <class Imp>
GFileBase<Imp>::GFileBase() = default;

template <class Imp>
GFileBase<Imp>::~GFileBase() = default;

template <class Imp>
void GFileBase<Imp>::Open(const GPathName& path, uint32_t mode) {
  Close();
  this->path_ = path;
  this->mode_ = mode;
  this->OpenHandle();
  this->opened_ = true;
  this->pendingReopen_ = false;
  this->positionDirty_ = false;
  this->position_ = Imp::kUnknown;
  this->size_ = Imp::kUnknown;
}

template <class Imp>
void GFileBase<Imp>::Close() {
  this->pendingReopen_ = false;
  if (!this->opened_)
    return;
  this->opened_ = false;
  this->positionDirty_ = false;
  this->position_ = Imp::kUnknown;
  this->size_ = Imp::kUnknown;
  this->CloseHandleOf(true);
}

template <class Imp>
void GFileBase<Imp>::CloseTemporarily() {
  if (!this->opened_)
    return;
  // The position survives the handle: it is set on the new one.
  const int64_t position = GetPosition();
  this->CloseHandleOf(true);
  this->opened_ = false;
  this->pendingReopen_ = true;
  this->position_ = position;
  this->positionDirty_ = true;
  this->size_ = Imp::kUnknown;
}

template <class Imp>
bool GFileBase<Imp>::IsOpen() const {
  return this->opened_ || this->pendingReopen_;
}

template <class Imp>
void GFileBase<Imp>::EnsureOpen() {
  if (this->opened_)
    return;
  if (!this->pendingReopen_)
    this->ThrowFileError(kErrorFileNotOpen);
  // Reopening must not empty the file a second time.
  const uint32_t mode = this->mode_;
  this->mode_ = mode & ~Imp::kTruncate;
  try {
    this->OpenHandle();
  } catch (...) {
    this->mode_ = mode;
    throw;
  }
  this->mode_ = mode;
  this->opened_ = true;
  this->pendingReopen_ = false;
  this->positionDirty_ = true;
}

template <class Imp>
void GFileBase<Imp>::SyncPointer() {
  if (this->position_ == Imp::kUnknown) {
    this->position_ = this->QueryHandlePointer();
    this->positionDirty_ = false;
    return;
  }
  if (this->positionDirty_) {
    this->MoveHandlePointer(this->position_);
    this->positionDirty_ = false;
  }
}

template <class Imp>
int32_t GFileBase<Imp>::Read(GBuffer& buffer, int32_t count) {
  EnsureOpen();
  if (count <= 0)
    return 0;
  SyncPointer();
  const int32_t start = buffer.Length();
  // The buffer cannot grow past its longest length (start + count would
  // overflow near INT32_MAX), and it grows a piece at a time, so that a huge
  // count on a small file does not allocate the count.
  count = std::min(count, GBuffer::kMaximumLength - start);
  if (count <= 0)
    return 0;
  int32_t read = 0;
  try {
    while (read < count) {
      const int32_t piece = std::min(count - read, kReadPiece);
      buffer.SetLength(start + read + piece);
      const int32_t got = this->ReadHandle(buffer.WritableData() + start + read, piece);
      read += got;
      if (got < piece)
        break;
    }
  } catch (...) {
    // Nothing counts as read: the next call moves the system's pointer back.
    buffer.SetLength(start);
    if (read > 0)
      this->positionDirty_ = true;
    throw;
  }
  buffer.SetLength(start + read);
  if (read == 0)
    return -1;
  this->position_ += read;
  return read;
}

template <class Imp>
void GFileBase<Imp>::Write(const void* data, int32_t count) {
  EnsureOpen();
  if (count <= 0)
    return;
  SyncPointer();
  try {
    this->WriteHandle(data, count);
  } catch (...) {
    // A partial write leaves the system's pointer somewhere unknown.
    this->position_ = Imp::kUnknown;
    this->size_ = Imp::kUnknown;
    throw;
  }
  this->position_ += count;
  if (this->size_ != Imp::kUnknown)
    this->size_ = std::max(this->size_, this->position_);
}

template <class Imp>
int64_t GFileBase<Imp>::GetPosition() {
  if (this->position_ != Imp::kUnknown)
    return this->position_;
  if (!this->opened_ && !this->pendingReopen_)
    return 0;
  EnsureOpen();
  SyncPointer();
  return this->position_;
}

template <class Imp>
void GFileBase<Imp>::SetPosition(int64_t position) {
  if (position < 0)
    this->ThrowFileError(kErrorPositionBeforeStart);
  if (position == this->position_)
    return;
  this->position_ = position;
  this->positionDirty_ = true;
}

template <class Imp>
int64_t GFileBase<Imp>::GetSize() {
  if (!this->opened_)
    return this->QuerySizeByName();
  if (this->size_ != Imp::kUnknown && !OthersMayWrite(this->mode_))
    return this->size_;
  this->size_ = this->QueryHandleSize();
  return this->size_;
}

template class GFileBase<PWin32FileImp>;
