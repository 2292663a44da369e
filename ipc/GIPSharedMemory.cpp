#include "ipc/GIPSharedMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "errors/GException.h"
#include "ipc/GIPCSystemError.h"
#include "platform/PWin32Api.h"

namespace {

constexpr int32_t kHeaderSize = 4;

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Security attributes that admit only the user of this process's token: one
// access-allowed entry for that user's identifier. Mappings hold job tickets
// and queues; nobody else may read or fill them.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      ThrowIPCSystemError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size > 0 ? size : sizeof(TOKEN_USER));
    const BOOL gotUser = GetTokenInformation(token, TokenUser, user_.data(), static_cast<DWORD>(user_.size()), &size);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!gotUser)
      ThrowIPCSystemError(error);
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    acl_.resize(aclSize);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
      ThrowIPCSystemError();
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  // Heap blocks: aligned for the token's user record and the ACL.
  std::vector<BYTE> user_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_;
};

}  // namespace

// ----- PWin32SharedMemoryImp

PWin32SharedMemoryImp::~PWin32SharedMemoryImp() {
  try {
    Release();
  } catch (...) {
  }
}

bool PWin32SharedMemoryImp::Open(const GBuffer& fullName) {
  GBuffer name(fullName);
  HANDLE handle = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.CString());
  if (handle == nullptr)
    return false;
  handle_ = handle;
  MapView();
  return true;
}

void PWin32SharedMemoryImp::Create(const GBuffer& fullName, uint32_t totalSize, bool& created) {
  GBuffer name(fullName);
  OwnerOnlySecurity security;
  HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0, totalSize,
                                     name.CString());
  if (handle == nullptr)
    ThrowIPCSystemError();
  // Another process may have created it between our failed open and now.
  created = GetLastError() != ERROR_ALREADY_EXISTS;
  handle_ = handle;
  MapView();
}

void PWin32SharedMemoryImp::MapView() {
  void* view = MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (view == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(handle_);
    handle_ = nullptr;
    ThrowIPCSystemError(error);
  }
  view_ = static_cast<uint8_t*>(view);
}

void PWin32SharedMemoryImp::Release() {
  GString texts;
  if (view_ != nullptr) {
    if (!UnmapViewOfFile(view_))
      texts.Append(GetIPCSystemErrorText(GetLastError()));
    view_ = nullptr;
  }
  if (handle_ != nullptr) {
    if (!CloseHandle(handle_)) {
      if (!texts.IsEmpty())
        texts.Append(GString(" "));
      texts.Append(GetIPCSystemErrorText(GetLastError()));
    }
    handle_ = nullptr;
  }
  if (!texts.IsEmpty())
    throw GCustomException(kIPCGeneralErrorCode, texts);
}

// ----- GIPSharedMemory

void ValidateIPCIdentifier(const GBuffer& identifier) {
  for (int32_t i = 0; i < identifier.Length(); ++i) {
    const uint8_t c = identifier.Data()[i];
    const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!valid)
      throw GSimpleException(kIPCInvalidIdentifierError);
  }
}

GBuffer GIPSharedMemory::MappingName(const GBuffer& nameSpace, const GBuffer& baseName) {
  GBuffer name(nameSpace);
  name.Append(GBuffer(GetIPCNamePrefix(kIPCNameSharedData)));
  name.Append(baseName);
  return name;
}

GIPSharedMemory::GIPSharedMemory(const GBuffer& nameSpace, const GBuffer& baseName)
    : mutex_(kIPCNameSharedLock, baseName), mappingName_(MappingName(nameSpace, baseName)) {}

std::unique_ptr<GIPSharedMemory> GIPSharedMemory::Open(const GBuffer& nameSpace, const GBuffer& baseName,
                                                       int32_t expectedDataSize) {
  ValidateIPCIdentifier(baseName);
  std::unique_ptr<GIPSharedMemory> segment(new GIPSharedMemory(nameSpace, baseName));
  GIPSharedMemoryLock hold(*segment);
  std::unique_ptr<PWin32SharedMemoryImp> mapping(new PWin32SharedMemoryImp);
  if (!mapping->Open(segment->mappingName_))
    ThrowIPCSystemError();
  segment->mapping_ = mapping.release();
  segment->ownsMapping_ = true;
  if (expectedDataSize >= 0) {
    if (segment->GetDataSize() != expectedDataSize)
      throw GSimpleException(kIPCSizeMismatchError);
    segment->knownDataSize_ = expectedDataSize;
  }
  return segment;
}

std::unique_ptr<GIPSharedMemory> GIPSharedMemory::OpenOrCreate(
    const GBuffer& nameSpace, const GBuffer& baseName, int32_t dataSize, bool& created,
    const std::function<void(GIPSharedMemory&)>& initialize) {
  ValidateIPCIdentifier(baseName);
  std::unique_ptr<GIPSharedMemory> segment(new GIPSharedMemory(nameSpace, baseName));
  GIPSharedMemoryLock hold(*segment);
  std::unique_ptr<PWin32SharedMemoryImp> mapping(new PWin32SharedMemoryImp);
  const uint32_t totalSize = static_cast<uint32_t>(dataSize) + kHeaderSize;
  created = false;
  if (!mapping->Open(segment->mappingName_))
    mapping->Create(segment->mappingName_, totalSize, created);
  segment->mapping_ = mapping.release();
  segment->ownsMapping_ = true;
  if (created) {
    StoreLE32(segment->mapping_->Data(), totalSize);
  } else if (segment->GetDataSize() != dataSize) {
    throw GSimpleException(kIPCSizeMismatchError);
  }
  segment->knownDataSize_ = dataSize;
  if (created && initialize)
    initialize(*segment);
  return segment;
}

bool GIPSharedMemory::Exists(const GBuffer& nameSpace, const GBuffer& baseName) {
  GBuffer name = MappingName(nameSpace, baseName);
  HANDLE handle = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.CString());
  if (handle == nullptr)
    return false;
  CloseHandle(handle);
  return true;
}

GIPSharedMemory::~GIPSharedMemory() {
  try {
    Lock();
  } catch (...) {
  }
  if (ownsMapping_) {
    try {
      mapping_->Release();
    } catch (...) {
    }
    delete mapping_;
  }
  mapping_ = nullptr;
  depth_ = 0;
  if (mutex_.IsLocked()) {
    try {
      mutex_.Unlock();
    } catch (...) {
    }
  }
}

void GIPSharedMemory::Lock() {
  if (depth_ == 0)
    mutex_.Lock();
  ++depth_;
}

void GIPSharedMemory::Unlock() {
  if (depth_ <= 0)
    return;
  if (--depth_ == 0)
    mutex_.Unlock();
}

int32_t GIPSharedMemory::CheckedDataSize() {
  if (mapping_ == nullptr || !mapping_->IsMapped())
    return 0;
  const int64_t size = static_cast<int64_t>(LoadLE32(mapping_->Data())) - kHeaderSize;
  // A size word changed after the open cannot widen the view.
  if (knownDataSize_ >= 0 && size > knownDataSize_)
    return knownDataSize_;
  return size < INT32_MIN ? INT32_MIN : static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t GIPSharedMemory::GetDataSize() {
  GIPSharedMemoryLock hold(*this);
  return CheckedDataSize();
}

uint32_t GIPSharedMemory::ReadU32() {
  GIPSharedMemoryLock hold(*this);
  const int32_t size = CheckedDataSize();
  const int32_t start = position_;
  if (static_cast<int64_t>(size) - start < 4)
    throw GSimpleException(kIPCNotEnoughDataError);
  uint8_t bytes[4] = {0, 0, 0, 0};
  int32_t copied = 0;
  if (start >= 0 && start < size) {
    copied = std::min<int32_t>(4, size - start);
    std::memcpy(bytes, mapping_->Data() + kHeaderSize + start, static_cast<size_t>(copied));
  }
  if (copied < 4)
    throw GSimpleException(kIPCReadFailedError);
  position_ = start + copied;
  return LoadLE32(bytes);
}

void GIPSharedMemory::WriteU32(uint32_t value) {
  GIPSharedMemoryLock hold(*this);
  const int32_t size = CheckedDataSize();
  const int32_t start = position_;
  if (static_cast<int64_t>(size) - start < 4)
    throw GSimpleException(kIPCNoRoomToWriteError);
  if (start < 0 || start >= size)
    throw GSimpleException(kIPCWriteFailedError);
  uint8_t bytes[4];
  StoreLE32(bytes, value);
  std::memcpy(mapping_->Data() + kHeaderSize + start, bytes, 4);
  position_ = start + 4;
}

void GIPSharedMemory::ReadBytes(int32_t count, GBuffer& out) {
  GIPSharedMemoryLock hold(*this);
  const int32_t size = CheckedDataSize();
  const int32_t start = position_;
  if (static_cast<int64_t>(size) - start < count)
    throw GSimpleException(kIPCNotEnoughDataError);
  int32_t copied = 0;
  if (count > 0 && start >= 0 && start < size)
    copied = std::min<int32_t>(count, size - start);
  if (copied != count)
    throw GSimpleException(kIPCReadFailedError);
  out = GBuffer(mapping_->Data() + kHeaderSize + start, copied);
  position_ = start + copied;
}

void GIPSharedMemory::WriteBytes(const void* bytes, int32_t count) {
  GIPSharedMemoryLock hold(*this);
  const int32_t size = CheckedDataSize();
  const int32_t start = position_;
  if (static_cast<int64_t>(size) - start < count)
    throw GSimpleException(kIPCNoRoomToWriteError);
  int32_t copied = 0;
  if (count > 0 && start >= 0 && start < size)
    copied = std::min<int32_t>(count, size - start);
  if (copied != count)
    throw GSimpleException(kIPCWriteFailedError);
  if (copied > 0)
    std::memcpy(mapping_->Data() + kHeaderSize + start, bytes, static_cast<size_t>(copied));
  position_ = start + copied;
}
