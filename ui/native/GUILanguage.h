#pragma once
// The language of the plug-in's user interface: the Windows user default
// language mapped to a language code, kept only when the plug-in ships its
// texts in it.
#include <cstdint>

#include "text/GBuffer.h"

// "enUS", "deDE", "esES", "frFR", "itIT", "nlNL", "jaJA", "plPL", "zhCN".
bool IsSupportedUILanguage(const GBuffer& code);
// The code for a Windows language identifier when supported, else "enUS".
GBuffer ChooseUILanguage(uint16_t langId);
// ChooseUILanguage of the user's default language (GetUserDefaultLangID).
GBuffer GetUserUILanguage();
