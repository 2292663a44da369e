#pragma once
// The user-interface framework's built-in English texts (buttons, colour and
// page-range labels, the password and alert dialogs), registered by the Qt
// runtime's first start-up in "enUS" with "WinAnsiEncoding".
#include <cstdint>

constexpr int32_t kUIFrameworkStringCount = 87;
constexpr uint32_t kUIStringDontShowAgain = 1100;     // "Don't show this message again"
constexpr uint32_t kUIStringOK = 11;
constexpr uint32_t kUIStringCancel = 12;
constexpr uint32_t kUIStringPassword = 2440;          // "Password"
constexpr uint32_t kUIStringConfirmPassword = 2441;   // "Confirm Password"
constexpr uint32_t kUIStringPasswordsDiffer = 2443;   // "Passwords do not match"

void RegisterUIFrameworkStrings();
