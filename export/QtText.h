#pragma once
// Text between the framework and Qt inside the package reader: both sides
// are UTF-16, so the units pass unchanged.
#include <string>

#include <QString>

#include "text/GString.h"

namespace Quarvin {

inline QString ToQt(const GString& text) {
  return QString::fromUtf16(text.UTF16(), text.Length());
}

inline QString ToQt(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

inline GString FromQt(const QString& text) {
  return GString::FromUTF16(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace Quarvin
