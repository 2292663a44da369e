/*
 * Translates between the text values of the settings module and the flags, numbers and choices the
 * export works with. Every typed getter and setter goes through GetText and SetText, which add the
 * group name, so nothing is cached and a change in the module shows at the next read. The module
 * must outlive the accessor.
 */
#include "export/GCPTProjectSettings.h"

#include "prefs/GPrefModule.h"

namespace ProjectSettingsKeys {
// These strings are the stored names. A changed spelling would make values already saved under the
// old one read as absent.
const char kGroup[] = "PluginSettings";
const char kIncludeFilePackage[] = "IncludeFilePackage";
const char kUserSettings[] = "UserSettings";
const char kBleedChoice[] = "BleedChoice";
const char kBleedTopValue[] = "BleedTopValue";
const char kBleedBottomValue[] = "BleedBottomValue";
const char kBleedInsideValue[] = "BleedInsideValue";
const char kBleedOutsideValue[] = "BleedOutsideValue";
const char kMarkWeight[] = "MarkWeight";
const char kMarkOffset[] = "MarkOffset";
const char kTrim[] = "Trim";
const char kBleed[] = "Bleed";
const char kPrinterRegistration[] = "PrinterRegistration";
const char kColorBars[] = "ColorBars";
const char kPageInfo[] = "PageInfo";
const char kPrinterMarks[] = "PrinterMarks";
const char kPrintSpreads[] = "PrintSpreads";
const char kBleedSlugArea[] = "BleedSlugArea";
}  // namespace ProjectSettingsKeys

namespace {

// Stored values, compared exactly: a different spelling or case falls to the default of the
// getter.
const char kBleedValueSetText[] = "BleedValueSet";
const char kBleedUseDocText[] = "BleedUseDocSettingsSet";
const char kBleedNotSetText[] = "BleedNotSet";
const char kMarkWeight0125Text[] = "MarkWeight0125";
const char kMarkWeight025Text[] = "MarkWeight025";
const char kMarkWeight050Text[] = "MarkWeight050";

GBuffer Group() { return GBuffer::Literal(ProjectSettingsKeys::kGroup); }

}  // namespace

GString GCPTProjectSettings::GetText(const char* key) const {
  return module_->GetValue(Group(), GBuffer::Literal(key));
}

void GCPTProjectSettings::SetText(const char* key, const GString& value) {
  module_->SetValue(Group(), GBuffer::Literal(key), value);
}

bool GCPTProjectSettings::GetFlag(const char* key) const { return GetText(key) == GString("true"); }

void GCPTProjectSettings::SetFlag(const char* key, bool value) { SetText(key, GString(value ? "true" : "false")); }

double GCPTProjectSettings::GetNumber(const char* key) const { return GetText(key).ToReal(); }

// "%f" keeps six decimals, so 0.12345678 is stored as 0.123457 and does not read back exactly.
void GCPTProjectSettings::SetNumber(const char* key, double value) {
  SetText(key, GString::FromReal(value, GBuffer::Literal("%f")));
}

// An absent or unknown text gives kBleedNotSet, so a package without the key needs no special
// case.
int32_t GCPTProjectSettings::GetBleedChoice() const {
  const GString text = GetText(ProjectSettingsKeys::kBleedChoice);
  if (text == GString(kBleedValueSetText))
    return kBleedValueSet;
  if (text == GString(kBleedUseDocText))
    return kBleedUseDocSettings;
  return kBleedNotSet;
}

// A number outside the enum is not kept: 7 is stored as "BleedNotSet" and reads back as 0.
void GCPTProjectSettings::SetBleedChoice(int32_t choice) {
  const char* text = choice == kBleedValueSet ? kBleedValueSetText
                     : choice == kBleedUseDocSettings ? kBleedUseDocText
                                                       : kBleedNotSetText;
  SetText(ProjectSettingsKeys::kBleedChoice, GString(text));
}

// The fallback here is the middle weight, not 0: an absent key reads as kMarkWeight025, which is
// 1.
int32_t GCPTProjectSettings::GetMarkWeight() const {
  const GString text = GetText(ProjectSettingsKeys::kMarkWeight);
  if (text == GString(kMarkWeight0125Text))
    return kMarkWeight0125;
  if (text == GString(kMarkWeight050Text))
    return kMarkWeight050;
  return kMarkWeight025;
}

// Uses the same fallback as GetMarkWeight, so 7 is stored as "MarkWeight025" and reads back as 1.
void GCPTProjectSettings::SetMarkWeight(int32_t weight) {
  const char* text = weight == kMarkWeight0125 ? kMarkWeight0125Text
                     : weight == kMarkWeight050 ? kMarkWeight050Text
                                                 : kMarkWeight025Text;
  SetText(ProjectSettingsKeys::kMarkWeight, GString(text));
}
