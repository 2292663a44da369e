#pragma once
// The operating-system version code: a small integer naming the Windows
// generation (an even offset) plus 1 for a server edition. Services that
// behave differently on old systems (the IPC layer drops the "Global" and
// "Session" prefixes on the 5.x generation) ask GetOSVersionCode, which
// computes the code once and keeps it for the life of the process.
//
//   0     not computed (the version query failed or the system is not NT)
//   3000  an NT version without a row of its own
//   3003  5.0   3005 5.1   3007 5.2   3009 6.0   3011 6.1   3013 6.2
//   3015  6.3   3017 10.0 below build 22000 (and 6.4)   3019 10.0 from 22000
// Each of 3003..3019 is the workstation code; the server code is one higher.
#include <cstdint>

enum : int32_t {
  kOSVersionUnknown = 0,
  kOSVersionOtherNT = 3000,
  kOSVersion50 = 3003,
  kOSVersion51 = 3005,
  kOSVersion52 = 3007,
  kOSVersion60 = 3009,
  kOSVersion61 = 3011,
  kOSVersion62 = 3013,
  kOSVersion63 = 3015,
  kOSVersion10 = 3017,
  kOSVersion10Build22000 = 3019,
};

// What the system says about itself, as the code's algorithm gathers it.
// Fields a branch of the mapping does not look at may stay at their defaults;
// GetOSVersionCode only asks for what the version numbers make necessary.
struct GOSVersionFacts {
  bool versionQueried = false;  // GetVersionExA succeeded
  uint32_t platformId = 0;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  bool workstation = false;  // VerifyVersionInfoW confirmed product type 1
  // The registry's "CurrentMajorVersionNumber" / "CurrentMinorVersionNumber";
  // read only for a reported 6.2 or 6.3, which is what Windows tells programs
  // that do not declare newer versions.
  bool registryVersionPresent = false;
  uint32_t registryMajor = 0;
  uint32_t registryMinor = 0;
  // VerifyVersionInfoW confirmed exactly 6.2 / exactly 6.3.
  bool verifies62 = false;
  bool verifies63 = false;
};

// The pure mapping from the gathered facts to the code.
int32_t GMapOSVersionCode(const GOSVersionFacts& facts);

// The stored code, computed on the first call that succeeds. Never throws.
int32_t GetOSVersionCode();

// The NT 5.x generation, 3003 to 3008 (Windows 2000, XP, Server 2003).
bool IsOSVersion5x();
// 3003 to 3007: the 5.x generation without the 5.2 server edition, the
// systems on which the framework uses no terminal-services sessions.
bool IsOSVersion5xWithoutServer2003();

// The system calls behind GetOSVersionCode, one per question, so that tests
// can count and answer them.
class GOSVersionQueries {
 public:
  virtual ~GOSVersionQueries();
  // GetVersionExA with the 148-byte structure; false when it fails.
  virtual bool QueryVersion(uint32_t& platformId, uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
  // VerifyVersionInfoW: product type equal to workstation (1).
  virtual bool VerifyWorkstation() = 0;
  // Both 32-bit values of the local machine's CurrentVersion key; false when
  // the key or either value cannot be read.
  virtual bool ReadRegistryVersion(uint32_t& major, uint32_t& minor) = 0;
  // VerifyVersionInfoW: major and minor version equal to the given ones.
  virtual bool VerifyVersion(uint32_t major, uint32_t minor) = 0;
};

// Gathers the facts through `queries`, asking only what the reported version
// needs, and maps them. Stores nothing.
int32_t GComputeOSVersionCode(GOSVersionQueries& queries);

// Test hook: GetOSVersionCode uses `queries` from now on (null: the system)
// and forgets the stored code. Returns the previous queries (null for the
// system's).
GOSVersionQueries* GSetOSVersionQueriesForTesting(GOSVersionQueries* queries);
