/*
 * Turns a Windows language identifier into one of the nine codes listed here, falling back to
 * "enUS", so callers never receive a code outside the list.
 */
#include "ui/native/GUILanguage.h"

#include "platform/PWin32Api.h"
#include "text/GStringTables.h"

namespace {

const char* const kSupportedLanguages[] = {"enUS", "deDE", "esES", "frFR", "itIT",
                                           "nlNL", "jaJA", "plPL", "zhCN"};

}  // namespace

bool IsSupportedUILanguage(const GBuffer& code) {
  for (const char* supported : kSupportedLanguages)
    if (code == GBuffer::Literal(supported))
      return true;
  return false;
}

GBuffer ChooseUILanguage(uint16_t langId) {
  GBuffer code = LanguageCodeForLangId(langId);
  // For example, "deDE" is returned unchanged, while "svSE" would become "enUS".
  return IsSupportedUILanguage(code) ? code : GBuffer::Literal("enUS");
}

GBuffer GetUserUILanguage() { return ChooseUILanguage(GetUserDefaultLangID()); }
