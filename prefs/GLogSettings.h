#pragma once
// GLogSettings: the switches of the framework's logging, global defaults and
// per-category flags, read from an optional settings file in the debug
// folder (GetDebugFolder, normally "QuarvinDebug" in the temporary folder)
// named after the host's executable with the extension "tpr"
// ("Illustrator.tpr"). Without the file everything stays at its defaults,
// which log nothing.
//
// The file is a pref document; its encoding is detected from the byte order
// mark (else the platform encoding). Section "Defaults" holds the global
// switches; every other section is a category with the optional keys "Log"
// and "Assert":
//
//   #BEGINPREFS
//   "Defaults"
//   #BEGINDICT
//   "Log" "TRUE"
//   "Prefix" " >> "
//   #ENDDICT
//   "IPCDE"
//   #BEGINDICT
//   "Assert" "1"
//   #ENDDICT
//   #ENDPREFS
//
// Boolean values are "TRUE"/"1" and "FALSE"/"0" in any case; other text
// leaves the switch as it was. A category starts from the pair of global
// switches its name's ending selects: "...AS" (LogAssert, AssertOnAssert),
// "...DE" (LogDetail, AssertOnDetail), any other (Log, AssertOnLog); its own
// keys override the pair. A category that the file does not name follows the
// same rule, so "Log" "TRUE" alone turns on every plain category.
//
// One object is created at framework start (GStartLogSettings in
// prefs/GLog.h) and lives until termination; GLog writes through it.
#include <cstdint>

#include "files/GPathName.h"
#include "framework/core/GHashMap.h"
#include "framework/core/GNonCopyable.h"
#include "text/GBuffer.h"
#include "text/GHashTraits.h"
#include "text/GString.h"

class GInStream;
class GEncoding;

class GLogSettings : private GNonCopyable {
 public:
  // Category flags.
  static constexpr uint32_t kLogFlag = 1;
  static constexpr uint32_t kAssertFlag = 2;

  using CategoryTable = GHashMap<GBuffer, uint32_t>;

  // Defaults: every switch off except LogLocation and LogTime; Indent " ",
  // Prefix " *** " (both in the platform encoding); no categories.
  GLogSettings();
  ~GLogSettings();

  // debug folder / <base name of the framework module's file>.tpr
  static GPathName GetSettingsFilePath();
  // debug folder / <the same base name>.<extension>
  static GPathName GetDebugFilePath(const char* extension);

  // Reads the settings file when it exists; a missing file leaves
  // everything as it is. Read errors of an existing file are exceptions of
  // the file streams.
  void Load(const GPathName& settingsFile);
  // Reads a settings document from bytes, decoded with `encoding` (null:
  // detected from the byte order mark, else the platform encoding).
  void Load(GInStream& in, GEncoding* encoding);

  bool GetLog() const { return log_; }
  bool GetLogAssert() const { return logAssert_; }
  bool GetLogDetail() const { return logDetail_; }
  bool GetAssertOnLog() const { return assertOnLog_; }
  bool GetAssertOnAssert() const { return assertOnAssert_; }
  bool GetAssertOnDetail() const { return assertOnDetail_; }
  bool GetAlwaysUseNewFile() const { return alwaysUseNewFile_; }
  // Platform-encoding bytes.
  const GBuffer& GetIndent() const { return indent_; }
  const GBuffer& GetPrefix() const { return prefix_; }
  bool GetLogLocation() const { return logLocation_; }
  bool GetLogTime() const { return logTime_; }

  // The categories the file named, with their flags.
  const CategoryTable& GetCategories() const { return categories_; }
  // The flags of a category: the file's, else those its name's ending
  // selects from the global switches.
  uint32_t GetCategoryFlags(const GBuffer& category) const;
  bool IsLogging(const GBuffer& category) const { return (GetCategoryFlags(category) & kLogFlag) != 0; }
  bool IsAsserting(const GBuffer& category) const { return (GetCategoryFlags(category) & kAssertFlag) != 0; }
  // Some category can log: a global log switch or a category's log flag.
  bool CanLogAnything() const;

 private:
  // The global (log, assert) pair for a category name.
  uint32_t DefaultFlagsFor(const GBuffer& category) const;
  // "TRUE"/"1" -> true, "FALSE"/"0" -> false (after upper-casing); false
  // for anything else, which leaves `value` alone.
  bool ParseBool(const GString& text, bool& value) const;

  CategoryTable categories_;
  GString trueDigit_;
  GString falseDigit_;
  GString trueWord_;
  GString falseWord_;
  bool log_ = false;
  bool logAssert_ = false;
  bool logDetail_ = false;
  bool assertOnLog_ = false;
  bool assertOnAssert_ = false;
  bool assertOnDetail_ = false;
  bool alwaysUseNewFile_ = false;
  GBuffer indent_;
  GBuffer prefix_;
  bool logLocation_ = true;
  bool logTime_ = true;
};
