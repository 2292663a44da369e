#pragma once
// GCPTProjectSettings: the Connector's project settings as the export uses
// them, group "PluginSettings" of the settings module read from the
// Connector's package. Every value is text: flags are "true" or "false" and
// count only when exactly "true"; numbers are decimal text written with "%f"
// and stripped of trailing zeros and point (3.5, 3), read as reals.
//
// "BleedChoice" reads 1 for "BleedValueSet", 2 for "BleedUseDocSettingsSet"
// and 0 for anything else, and is written back the same way (0 and every
// other number as "BleedNotSet"). "MarkWeight" reads 0 for "MarkWeight0125",
// 2 for "MarkWeight050" and 1 otherwise, and is written as "MarkWeight0125",
// "MarkWeight050" or, for any other number, "MarkWeight025".
//
// The accessor does not own the module.
#include <cstdint>

#include "text/GBuffer.h"
#include "text/GString.h"

class GPrefModule;

namespace ProjectSettingsKeys {
extern const char kGroup[];  // "PluginSettings"
extern const char kIncludeFilePackage[];
extern const char kUserSettings[];
extern const char kBleedChoice[];
extern const char kBleedTopValue[];
extern const char kBleedBottomValue[];
extern const char kBleedInsideValue[];
extern const char kBleedOutsideValue[];
extern const char kMarkWeight[];
extern const char kMarkOffset[];
extern const char kTrim[];
extern const char kBleed[];
extern const char kPrinterRegistration[];
extern const char kColorBars[];
extern const char kPageInfo[];
extern const char kPrinterMarks[];
extern const char kPrintSpreads[];
extern const char kBleedSlugArea[];
}  // namespace ProjectSettingsKeys

enum GCPTBleedChoice : int32_t { kBleedNotSet = 0, kBleedValueSet = 1, kBleedUseDocSettings = 2 };
enum GCPTMarkWeight : int32_t { kMarkWeight0125 = 0, kMarkWeight025 = 1, kMarkWeight050 = 2 };

class GCPTProjectSettings {
 public:
  explicit GCPTProjectSettings(GPrefModule& module) : module_(&module) {}

  GPrefModule& Module() const { return *module_; }

  // Any key of the group as text ("" when absent), and exactly "true".
  GString GetText(const char* key) const;
  void SetText(const char* key, const GString& value);
  bool GetFlag(const char* key) const;
  void SetFlag(const char* key, bool value);
  double GetNumber(const char* key) const;
  void SetNumber(const char* key, double value);

  bool GetIncludeFilePackage() const { return GetFlag(ProjectSettingsKeys::kIncludeFilePackage); }
  void SetIncludeFilePackage(bool on) { SetFlag(ProjectSettingsKeys::kIncludeFilePackage, on); }
  // Read only: the Connector decides whether the user may adjust.
  bool GetUserSettings() const { return GetFlag(ProjectSettingsKeys::kUserSettings); }

  int32_t GetBleedChoice() const;
  void SetBleedChoice(int32_t choice);
  double GetBleedTopValue() const { return GetNumber(ProjectSettingsKeys::kBleedTopValue); }
  void SetBleedTopValue(double points) { SetNumber(ProjectSettingsKeys::kBleedTopValue, points); }
  double GetBleedBottomValue() const { return GetNumber(ProjectSettingsKeys::kBleedBottomValue); }
  void SetBleedBottomValue(double points) { SetNumber(ProjectSettingsKeys::kBleedBottomValue, points); }
  double GetBleedInsideValue() const { return GetNumber(ProjectSettingsKeys::kBleedInsideValue); }
  void SetBleedInsideValue(double points) { SetNumber(ProjectSettingsKeys::kBleedInsideValue, points); }
  double GetBleedOutsideValue() const { return GetNumber(ProjectSettingsKeys::kBleedOutsideValue); }
  void SetBleedOutsideValue(double points) { SetNumber(ProjectSettingsKeys::kBleedOutsideValue, points); }

  int32_t GetMarkWeight() const;
  void SetMarkWeight(int32_t weight);
  double GetMarkOffset() const { return GetNumber(ProjectSettingsKeys::kMarkOffset); }
  void SetMarkOffset(double points) { SetNumber(ProjectSettingsKeys::kMarkOffset, points); }

  bool GetTrim() const { return GetFlag(ProjectSettingsKeys::kTrim); }
  void SetTrim(bool on) { SetFlag(ProjectSettingsKeys::kTrim, on); }
  bool GetBleed() const { return GetFlag(ProjectSettingsKeys::kBleed); }
  void SetBleed(bool on) { SetFlag(ProjectSettingsKeys::kBleed, on); }
  bool GetPrinterRegistration() const { return GetFlag(ProjectSettingsKeys::kPrinterRegistration); }
  void SetPrinterRegistration(bool on) { SetFlag(ProjectSettingsKeys::kPrinterRegistration, on); }
  bool GetColorBars() const { return GetFlag(ProjectSettingsKeys::kColorBars); }
  void SetColorBars(bool on) { SetFlag(ProjectSettingsKeys::kColorBars, on); }
  bool GetPageInfo() const { return GetFlag(ProjectSettingsKeys::kPageInfo); }
  void SetPageInfo(bool on) { SetFlag(ProjectSettingsKeys::kPageInfo, on); }
  bool GetPrinterMarks() const { return GetFlag(ProjectSettingsKeys::kPrinterMarks); }
  void SetPrinterMarks(bool on) { SetFlag(ProjectSettingsKeys::kPrinterMarks, on); }
  bool GetPrintSpreads() const { return GetFlag(ProjectSettingsKeys::kPrintSpreads); }
  void SetPrintSpreads(bool on) { SetFlag(ProjectSettingsKeys::kPrintSpreads, on); }
  bool GetBleedSlugArea() const { return GetFlag(ProjectSettingsKeys::kBleedSlugArea); }
  void SetBleedSlugArea(bool on) { SetFlag(ProjectSettingsKeys::kBleedSlugArea, on); }

 private:
  GPrefModule* module_;
};
