#include "connector/system/GOSVersion.h"

#include <atomic>

#include "platform/PWin32Api.h"

namespace {

class GSystemOSVersionQueries : public GOSVersionQueries {
 public:
  bool QueryVersion(uint32_t& platformId, uint32_t& major, uint32_t& minor, uint32_t& build) override {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
      return false;
    platformId = info.dwPlatformId;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    build = info.dwBuildNumber;
    return true;
  }

  bool VerifyWorkstation() override {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.wProductType = VER_NT_WORKSTATION;
    const DWORDLONG condition = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_PRODUCT_TYPE, condition) != FALSE;
  }

  bool ReadRegistryVersion(uint32_t& major, uint32_t& minor) override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GW("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    const bool ok = ReadDword(key, GW("CurrentMajorVersionNumber"), major) &&
                    ReadDword(key, GW("CurrentMinorVersionNumber"), minor);
    RegCloseKey(key);
    return ok;
  }

  bool VerifyVersion(uint32_t major, uint32_t minor) override {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
  }

 private:
  static bool ReadDword(HKEY key, LPCWSTR name, uint32_t& value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS)
      return false;
    if (type != REG_DWORD || size != sizeof data)
      return false;
    value = data;
    return true;
  }
};

GSystemOSVersionQueries gSystemQueries;
std::atomic<GOSVersionQueries*> gQueriesForTesting{nullptr};
// Zero until a code has been computed; racing first callers compute the same
// value, so a plain atomic store is enough.
std::atomic<int32_t> gStoredCode{0};

bool CodeInRange(int32_t first, int32_t last) {
  const int32_t code = GetOSVersionCode();
  return code >= first && code <= last;
}

}  // namespace

GOSVersionQueries::~GOSVersionQueries() = default;

int32_t GMapOSVersionCode(const GOSVersionFacts& facts) {
  if (!facts.versionQueried || facts.platformId != VER_PLATFORM_WIN32_NT)
    return kOSVersionUnknown;
  const int32_t server = facts.workstation ? 0 : 1;
  const uint32_t major = facts.majorVersion;
  const uint32_t minor = facts.minorVersion;
  if (major == 5) {
    switch (minor) {
      case 0:
        return kOSVersion50 + server;
      case 1:
        return kOSVersion51 + server;
      case 2:
        return kOSVersion52 + server;
      default:
        return kOSVersionOtherNT;
    }
  }
  if (major == 6) {
    switch (minor) {
      case 0:
        return kOSVersion60 + server;
      case 1:
        return kOSVersion61 + server;
      case 4:
        return kOSVersion10 + server;
      case 2:
      case 3:
        if (facts.registryVersionPresent && facts.registryMajor == 10 && facts.registryMinor == 0)
          return kOSVersion10 + server;
        if (facts.verifies62)
          return kOSVersion62 + server;
        if (facts.verifies63)
          return kOSVersion63 + server;
        return kOSVersionOtherNT;
      default:
        return kOSVersionOtherNT;
    }
  }
  if (major == 10 && minor == 0)
    return (facts.buildNumber >= 22000 ? kOSVersion10Build22000 : kOSVersion10) + server;
  return kOSVersionOtherNT;
}

int32_t GComputeOSVersionCode(GOSVersionQueries& queries) {
  GOSVersionFacts facts;
  facts.versionQueried =
      queries.QueryVersion(facts.platformId, facts.majorVersion, facts.minorVersion, facts.buildNumber);
  if (facts.versionQueried && facts.platformId == VER_PLATFORM_WIN32_NT) {
    facts.workstation = queries.VerifyWorkstation();
    if (facts.majorVersion == 6 && (facts.minorVersion == 2 || facts.minorVersion == 3)) {
      facts.registryVersionPresent = queries.ReadRegistryVersion(facts.registryMajor, facts.registryMinor);
      if (!(facts.registryVersionPresent && facts.registryMajor == 10 && facts.registryMinor == 0)) {
        facts.verifies62 = queries.VerifyVersion(6, 2);
        if (!facts.verifies62)
          facts.verifies63 = queries.VerifyVersion(6, 3);
      }
    }
  }
  return GMapOSVersionCode(facts);
}

int32_t GetOSVersionCode() {
  const int32_t stored = gStoredCode.load(std::memory_order_acquire);
  if (stored != 0)
    return stored;
  GOSVersionQueries* queries = gQueriesForTesting.load(std::memory_order_acquire);
  const int32_t code = GComputeOSVersionCode(queries != nullptr ? *queries : gSystemQueries);
  // A failed query stores nothing; a non-NT system stores 0, which is the
  // same as storing nothing: the next call asks again.
  gStoredCode.store(code, std::memory_order_release);
  return code;
}

bool IsOSVersion5x() { return CodeInRange(kOSVersion50, kOSVersion52 + 1); }

bool IsOSVersion5xWithoutServer2003() { return CodeInRange(kOSVersion50, kOSVersion52); }

GOSVersionQueries* GSetOSVersionQueriesForTesting(GOSVersionQueries* queries) {
  GOSVersionQueries* previous = gQueriesForTesting.exchange(queries, std::memory_order_acq_rel);
  gStoredCode.store(0, std::memory_order_release);
  return previous;
}
