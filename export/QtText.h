#pragma once
// UTF-16 text of the platform layer (std::u16string) to and from Qt inside
// the package reader; the units pass unchanged. Framework strings and paths
// use ToQString and FromQString (ui/text/GQtText.h).
#include <string>

#include <QString>

namespace Quarvin {

inline QString ToQt(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace Quarvin
