#pragma once
// Text between the framework and Qt for the widgets: both sides are UTF-16,
// so the units pass unchanged.
#include <QString>

#include "text/GString.h"

namespace gquiwidgets {

inline QString ToQString(const GString& text) { return QString::fromUtf16(text.UTF16(), text.Length()); }

inline GString FromQString(const QString& text) {
  return GString::FromUTF16(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

}  // namespace gquiwidgets
