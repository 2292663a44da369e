#include "host/GHostSuites.h"

namespace {

// The host calls the plug-in on its main thread only.
const HostBasicSuite* gBasicSuite = nullptr;

}  // namespace

void SetHostBasicSuite(const HostBasicSuite* basic) { gBasicSuite = basic; }

const HostBasicSuite* GetHostBasicSuite() { return gBasicSuite; }

HostErr AcquireHostSuite(const char* name, int32_t version, const void** suite) {
  *suite = nullptr;
  if (gBasicSuite == nullptr || gBasicSuite->AcquireSuite == nullptr)
    return kHostErrCantAcquire;
  const void* table = nullptr;
  const HostErr error = gBasicSuite->AcquireSuite(name, version, &table);
  if (error != kHostNoError)
    return error;
  if (table == nullptr) {
    // Success without a table would be called through a null pointer.
    ReleaseHostSuite(name, version);
    return kHostErrCantAcquire;
  }
  *suite = table;
  return kHostNoError;
}

HostErr ReleaseHostSuite(const char* name, int32_t version) {
  if (gBasicSuite == nullptr || gBasicSuite->ReleaseSuite == nullptr)
    return kHostErrCantAcquire;
  return gBasicSuite->ReleaseSuite(name, version);
}
