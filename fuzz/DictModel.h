#pragma once
// The model the dict and pref-file targets compare with: what a value (or a
// key) reads back as after it was written, and the check that a table read
// back holds what was written.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "prefs/GPrefModule.h"

namespace gfwfuzz {

inline std::u16string Units16(const GString& text) { return text.IsEmpty() ? std::u16string() : text.ToStdU16(); }

// Every line end as CR LF: CR LF, a lone CR or LF, and LF CR (one line end
// in dict text; two, LF and CR, where `lfcrIsOne` is false, as in string
// files).
inline std::u16string LineEndsAsCRLF(const std::u16string& text, bool lfcrIsOne = true) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      out.push_back(c);
      continue;
    }
    const char16_t partner = c == u'\r' ? u'\n' : u'\r';
    if (i + 1 < text.size() && text[i + 1] == partner && (c == u'\r' || lfcrIsOne))
      ++i;
    out += u"\r\n";
  }
  return out;
}

inline bool HasLineEnd(const GBuffer& bytes) { return bytes.Find('\r') >= 0 || bytes.Find('\n') >= 0; }

inline std::string ShowKey(const GBuffer& key) {
  return "\"" + std::string(reinterpret_cast<const char*>(key.Data()), static_cast<size_t>(key.Length())) + "\"";
}

// `back` was read from what `written` became: every key without a line end
// is there with its value's line ends as CR LF; nothing else is.
inline void CheckReadBack(const GPrefKeyTable& written, const GPrefKeyTable& back, const std::string& label) {
  uint32_t plainKeys = 0;
  for (const auto& entry : written) {
    if (HasLineEnd(entry.Key()))
      continue;
    ++plainKeys;
    const GString* value = back.Find(entry.Key());
    Check(value != nullptr, label + ": key " + ShowKey(entry.Key()) + " read back");
    Check(Units16(*value) == LineEndsAsCRLF(Units16(entry.Value())),
          label + ": value of " + ShowKey(entry.Key()) + " " + Show(entry.Value()) + " read back as " +
              Show(*value));
  }
  if (plainKeys == written.Count())
    Check(back.Count() == written.Count(), label + ": no keys added");
}

// Two tables with the same keys and the same values, unit by unit.
inline bool SameTable(const GPrefKeyTable& a, const GPrefKeyTable& b) {
  if (a.Count() != b.Count())
    return false;
  for (const auto& entry : a) {
    const GString* value = b.Find(entry.Key());
    if (value == nullptr || Units16(*value) != Units16(entry.Value()))
      return false;
  }
  return true;
}

}  // namespace gfwfuzz
