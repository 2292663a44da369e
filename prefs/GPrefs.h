#pragma once
// GPrefs: the process-wide registry of pref modules, kept by number in
// descending order, and the lookups across them. Module -3 is the user's own
// settings (the plug-in's pref file), -2 the shared settings. A general
// lookup asks the modules in order and skips -2; a section is "shared" when
// section "PrefSharing" holds "true" under the section's name, and then reads
// come from -2 and writes meant for -3 go to -2.
//
// Typed values are stored as text: booleans "true"/"false" (only "true"
// means true), integers in decimal, reals with "%f" stripped of trailing
// zeros and point, paths as their internal-form text.
//
// Operations that name a module number (GetFrom, HasIn, RemoveValueIn,
// RemoveSectionIn, GetSectionsIn, Set and the typed setters, also after a
// redirection to -2) throw GSimpleException 40017 ("Invalid value passed a
// parameter") when no module has that number. Get on a shared section reads
// "" when -2 is not registered: reads of absent values never fail.
//
// Static functions over one table, without locking: used from the main
// thread only.
#include <cstdint>

#include "files/GPathName.h"
#include "prefs/GPrefModule.h"
#include "text/GBuffer.h"
#include "text/GString.h"

class GPrefs {
 public:
  static constexpr int32_t kUserModule = -3;
  static constexpr int32_t kSharedModule = -2;
  // Code of the exception for a module number that is not registered.
  static constexpr uint32_t kUnknownModuleError = 40017;

  // Inserts before the first entry with a smaller number. An entry with the
  // same number is replaced; its module is destroyed first when it was owned
  // (unless it is the module being registered). A null module throws
  // GSimpleException 40017.
  static void Register(int32_t number, GPrefModule* module, bool owned);
  // The module with that number, or null.
  static GPrefModule* GetModule(int32_t number);
  // Registered modules.
  static int32_t GetModuleCount();

  static bool IsShared(const GBuffer& section);
  // The value of the first module in order (skipping -2) that has it; "".
  static GString Lookup(const GBuffer& section, const GBuffer& key);
  // Lookup, or the value of module -2 for a shared section.
  static GString Get(const GBuffer& section, const GBuffer& key);
  // Any module, -2 included, has the value.
  static bool Has(const GBuffer& section, const GBuffer& key);
  static bool GetBool(const GBuffer& section, const GBuffer& key);
  static int32_t GetInt(const GBuffer& section, const GBuffer& key);
  static double GetReal(const GBuffer& section, const GBuffer& key);
  static GPathName GetPath(const GBuffer& section, const GBuffer& key);

  static GString GetFrom(int32_t number, const GBuffer& section, const GBuffer& key);
  static bool HasIn(int32_t number, const GBuffer& section, const GBuffer& key);
  static void RemoveValueIn(int32_t number, const GBuffer& section, const GBuffer& key);
  static void RemoveSectionIn(int32_t number, const GBuffer& section);
  static void GetSectionsIn(int32_t number, GBufferList& list);

  // SetValue on the module; a write to -3 of a shared section goes to -2.
  static void Set(int32_t number, const GBuffer& section, const GBuffer& key, const GString& value);
  static void SetBool(int32_t number, const GBuffer& section, const GBuffer& key, bool value);
  static void SetInt(int32_t number, const GBuffer& section, const GBuffer& key, int32_t value);
  static void SetReal(int32_t number, const GBuffer& section, const GBuffer& key, double value);
  static void SetPath(int32_t number, const GBuffer& section, const GBuffer& key, const GPathName& value);

  // Flush on every module in registry order; the first exception stops it.
  static void FlushAll();
  // Flush on every module in order, then destroys the owned modules and
  // empties the registry. When a flush throws, the remaining flushes are
  // skipped, the modules are still destroyed and the registry emptied, and
  // the exception is passed on.
  static void Shutdown();
};
