#include "ipc/GIPMutex.h"

#include <atomic>

#include "connector/system/GOSVersion.h"
#include "errors/GException.h"
#include "ipc/GIPCSystemError.h"
#include "platform/PWin32Api.h"
#include "text/GEncoding.h"

namespace {

std::atomic<uint32_t> gWaitBound{kIPMutexWaitBoundMilliseconds};

}  // namespace

uint32_t SetIPMutexWaitBoundForTesting(uint32_t milliseconds) {
  return gWaitBound.exchange(milliseconds != 0 ? milliseconds : kIPMutexWaitBoundMilliseconds);
}

const char* GetIPCNamePrefix(int32_t kind) {
  switch (kind) {
    case kIPCNameDefault:
      return "QvnDef";
    case kIPCNameMutex:
      return "QvnMtx";
    case kIPCNameSharedData:
      return "QvnShD";
    case kIPCNameSharedLock:
      return "QvnShL";
    default:
      return "";
  }
}

GBuffer GIPCGlobalPrefixFor(int32_t versionCode) {
  // 3003 to 3008: Windows 2000, XP and Server 2003 take no "Global\".
  if (versionCode >= kOSVersion50 && versionCode <= kOSVersion52 + 1)
    return GBuffer();
  return GBuffer("Global\\");
}

const GBuffer& GetIPCGlobalPrefix() {
  static const GBuffer prefix = GIPCGlobalPrefixFor(GetOSVersionCode());
  return prefix;
}

GBuffer MakeIPCMutexName(int32_t kind, const GBuffer& baseName) {
  GBuffer name(GetIPCGlobalPrefix());
  name.Append(GBuffer(GetIPCNamePrefix(kind)));
  name.Append(baseName);
  return name;
}

PWin32IPMutexImp::~PWin32IPMutexImp() {
  // Closing a valid handle does not fail; there is nothing to do if it did.
  if (handle_ != nullptr)
    CloseHandle(handle_);
}

void PWin32IPMutexImp::OpenOrCreate(const GBuffer& fullName) {
  GBuffer name(fullName);
  const char* text = name.CString();
  HANDLE handle = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, text);
  if (handle == nullptr) {
    // Every user and session may use the mutex: its name is shared across
    // them, and a mutex carries no data that could leak.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
      ThrowIPCSystemError();
    SECURITY_ATTRIBUTES attributes;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    handle = CreateMutexA(&attributes, FALSE, text);
    if (handle == nullptr)
      ThrowIPCSystemError();
  }
  handle_ = handle;
}

void PWin32IPMutexImp::LockImp(const GBuffer& fullName) {
  const DWORD result = WaitForSingleObject(handle_, gWaitBound.load());
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
    return;
  if (result == WAIT_TIMEOUT) {
    GString text = GetIPCSystemErrorText(WAIT_TIMEOUT);
    text.Append(GString::Literal(" ("));
    text.Append(GString(fullName, GetASCIIEncoding(), false));
    text.Append(GString::Literal(")"));
    throw GCustomException(kIPCGeneralErrorCode, text);
  }
  ThrowIPCSystemError();
}

void PWin32IPMutexImp::UnlockImp() {
  if (!ReleaseMutex(handle_))
    ThrowIPCSystemError();
}
