#pragma once
// GSettingsInterface: the smallest view of a settings store, (section, key) ->
// text value. Pref modules implement it; code that only reads and writes
// single values can take this instead of a whole module.
#include "text/GBuffer.h"
#include "text/GString.h"

class GSettingsInterface {
 public:
  virtual ~GSettingsInterface();
  // The stored value, or an empty text when the section or key is absent.
  virtual const GString& GetValue(const GBuffer& section, const GBuffer& key) const = 0;
  virtual void SetValue(const GBuffer& section, const GBuffer& key, const GString& value) = 0;
  // Tells a stored empty value from an absent one.
  virtual bool HasValue(const GBuffer& section, const GBuffer& key) const = 0;

 protected:
  GSettingsInterface() = default;
  GSettingsInterface(const GSettingsInterface&) = default;
  GSettingsInterface& operator=(const GSettingsInterface&) = default;
};
