#pragma once
// Text between host-sim and the system on Windows: paths and titles go to
// the wide-character functions as UTF-16, and a failed call is told in the
// system's own words, the same whichever of host-sim's files failed.
#include <string>

namespace hostsim {

// UTF-8 to UTF-16 and back; empty for empty text.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& wide);

// The system's message for an error code (GetLastError()), without its
// line break and final full stop ("Access is denied"); "Windows error N"
// when the system has no message for it.
std::string ErrorText(unsigned long code);

}  // namespace hostsim
