#include "prefs/GLogSettings.h"

#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "prefs/GDict.h"
#include "text/GEncoding.h"

namespace {

// Sections by ASCII name; keys and values stay text.
using GLogDocument = GHashMap<GBuffer, GDictTextMap>;

const char kDefaultsSection[] = "Defaults";

bool EndsWith(const GBuffer& name, const char (&ending)[3]) {
  const int32_t length = name.Length();
  return length >= 2 && name.Data()[length - 2] == static_cast<uint8_t>(ending[0]) &&
         name.Data()[length - 1] == static_cast<uint8_t>(ending[1]);
}

GBuffer ToPlatformBytes(const GString& text) { return text.Convert(GetPlatformEncoding()); }

}  // namespace

GLogSettings::GLogSettings()
    : trueDigit_(GString::Literal("1")),
      falseDigit_(GString::Literal("0")),
      trueWord_(GString::Literal("TRUE")),
      falseWord_(GString::Literal("FALSE")),
      indent_(ToPlatformBytes(GString::Literal(" "))),
      prefix_(ToPlatformBytes(GString::Literal(" *** "))) {}

GLogSettings::~GLogSettings() = default;

GPathName GLogSettings::GetDebugFilePath(const char* extension) {
  GPathName file;
  GetDebugFolder(file);
  // The executable's name without its extension; a name with further dots
  // ("App.beta.exe") keeps them.
  GString name;
  GPathName(static_cast<int32_t>(kSpecialFolderFrameworkModule)).GetBaseName(name);
  name.Append(GString::Literal("."));
  name.Append(GString::Literal(extension));
  file.Append(name);
  return file;
}

GPathName GLogSettings::GetSettingsFilePath() { return GetDebugFilePath("tpr"); }

void GLogSettings::Load(const GPathName& settingsFile) {
  if (!GFileSystem::FileExists(settingsFile)) return;
  GFileInStream in(settingsFile);
  Load(in, nullptr);
}

bool GLogSettings::ParseBool(const GString& text, bool& value) const {
  if (text.IsEmpty()) return false;
  GString upper(text);
  upper.ToUpper();
  if (upper == trueWord_ || upper == trueDigit_) {
    value = true;
    return true;
  }
  if (upper == falseWord_ || upper == falseDigit_) {
    value = false;
    return true;
  }
  return false;
}

void GLogSettings::Load(GInStream& in, GEncoding* encoding) {
  GLogDocument document;
  GDictBufferReader<GString, GString> reader(document, GString::Literal("#BEGINPREFS"),
                                             GString::Literal("#ENDPREFS"));
  ReadDictList(reader, in, encoding);

  if (const GDictTextMap* defaults = document.Find(kDefaultsSection)) {
    struct Switch {
      const char* key;
      bool* value;
    };
    const Switch switches[] = {
        {"Log", &log_},
        {"LogAssert", &logAssert_},
        {"LogDetail", &logDetail_},
        {"AssertOnLog", &assertOnLog_},
        {"AssertOnAssert", &assertOnAssert_},
        {"AssertOnDetail", &assertOnDetail_},
        {"LogLocation", &logLocation_},
        {"LogTime", &logTime_},
        {"AlwaysUseNewFile", &alwaysUseNewFile_},
    };
    for (const Switch& s : switches) {
      if (const GString* text = defaults->Find(s.key)) ParseBool(*text, *s.value);
    }
    if (const GString* indent = defaults->Find("Indent")) {
      if (!indent->IsEmpty()) indent_ = ToPlatformBytes(*indent);
    }
    if (const GString* prefix = defaults->Find("Prefix")) {
      if (!prefix->IsEmpty()) prefix_ = ToPlatformBytes(*prefix);
    }
    document.Remove(kDefaultsSection);
  }

  for (const auto& section : document) {
    const uint32_t start = DefaultFlagsFor(section.Key());
    bool logs = (start & kLogFlag) != 0;
    bool asserts = (start & kAssertFlag) != 0;
    if (const GString* text = section.Value().Find("Log")) ParseBool(*text, logs);
    if (const GString* text = section.Value().Find("Assert")) ParseBool(*text, asserts);
    categories_.Set(section.Key(), (logs ? kLogFlag : 0u) | (asserts ? kAssertFlag : 0u));
  }
}

uint32_t GLogSettings::DefaultFlagsFor(const GBuffer& category) const {
  bool logs = log_;
  bool asserts = assertOnLog_;
  if (EndsWith(category, "AS")) {
    logs = logAssert_;
    asserts = assertOnAssert_;
  } else if (EndsWith(category, "DE")) {
    logs = logDetail_;
    asserts = assertOnDetail_;
  }
  return (logs ? kLogFlag : 0u) | (asserts ? kAssertFlag : 0u);
}

uint32_t GLogSettings::GetCategoryFlags(const GBuffer& category) const {
  if (const uint32_t* flags = categories_.Find(category)) return *flags;
  return DefaultFlagsFor(category);
}

bool GLogSettings::CanLogAnything() const {
  if (log_ || logAssert_ || logDetail_) return true;
  for (const auto& category : categories_) {
    if ((category.Value() & kLogFlag) != 0) return true;
  }
  return false;
}
