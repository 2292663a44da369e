#pragma once
// The host's basic suite as the plug-in last received it, and the acquisition
// and release of the other suites through it. PluginMain stores the basic
// suite of every incoming message before it dispatches; every suite the
// plug-in uses goes through these functions.
//
// GHostSuite<Suite> holds one acquisition for a scope and gives it back when
// it ends, for the suites a single operation needs.
#include <cstdint>

#include "host/HostInterface.h"

void SetHostBasicSuite(const HostBasicSuite* basic);
const HostBasicSuite* GetHostBasicSuite();

// '!Acq' when no basic suite is known; *suite is null unless the result is 0.
[[nodiscard]] HostErr AcquireHostSuite(const char* name, int32_t version, const void** suite);
HostErr ReleaseHostSuite(const char* name, int32_t version);

template <class Suite>
[[nodiscard]] HostErr AcquireHostSuite(const char* name, int32_t version, const Suite** suite) {
  const void* table = nullptr;
  const HostErr error = AcquireHostSuite(name, version, &table);
  *suite = static_cast<const Suite*>(table);
  return error;
}

template <class Suite>
class GHostSuite {
 public:
  GHostSuite(const char* name, int32_t version) : name_(name), version_(version) {
    error_ = AcquireHostSuite(name, version, &suite_);
  }
  ~GHostSuite() { Release(); }
  GHostSuite(const GHostSuite&) = delete;
  GHostSuite& operator=(const GHostSuite&) = delete;

  // The acquisition's result; the suite is there only when it is 0.
  HostErr Error() const { return error_; }
  const Suite* operator->() const { return suite_; }
  const Suite* Get() const { return suite_; }

  // Gives the suite back now (nothing when it was not acquired or is given
  // back already).
  void Release() {
    if (suite_ != nullptr) {
      suite_ = nullptr;
      ReleaseHostSuite(name_, version_);
    }
  }

 private:
  const char* name_;
  int32_t version_;
  const Suite* suite_ = nullptr;
  HostErr error_ = 0;
};
