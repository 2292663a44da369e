// The translator: language choice from the user's Windows language, the
// plug-in's string files and its Qt translation from special folder 22.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTranslator>

#include "files/GSpecialFolders.h"
#include "framework/messages/GUserMessage.h"
#include "platform/PWin32Api.h"
#include "ui/text/GQtText.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ui/UITestSupport.h"
#include "text/GStringTables.h"
#include "ui/GQUIRuntime.h"

namespace {

std::string Text(const GBuffer& code) { return std::string(reinterpret_cast<const char*>(code.Data()), code.Length()); }

// Makes langId (a LANGID in 0x-hex) the user's Windows language for what
// follows, where this system lets a program do that. On Linux the platform
// layer takes it from GFW_UI_LANGUAGE. On Windows the user's language is the
// user's setting, not the program's: under Wine it is the locale that the run
// starts the program with (LC_ALL; Wine rewrites the user's International
// settings from it at every start), so a program cannot change it for itself
// or for a child. There only the language this program runs in applies; the
// Windows run starts this suite once per language (tests/unit/CMakeLists.txt).
bool UseUserLanguage(const char* langId) {
#ifdef _WIN32
  return GetUserDefaultLangID() == static_cast<LANGID>(std::strtoul(langId, nullptr, 16));
#else
  gfwtest::SetEnv("GFW_UI_LANGUAGE", langId);
  return true;
#endif
}

std::string UserLanguage() {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(GetUserDefaultLangID()));
  return text;
}

std::string NotInThisLanguage(const char* language) {
  return "the user's language is " + UserLanguage() + ", not " + language + "; the run in " + language +
         " covers this";
}

// The plug-in's translations and string files.
QString StringsFolder() { return uitest::BuildTreePath(GFW_STRINGS_FOLDER); }

class TranslatorTest : public testing::Test {
 protected:
  void TearDown() override {
    gfwtest::SetEnv("GFW_UI_LANGUAGE", "");
    while (GetQtUIStartCount() > 0) TerminateQtUI();
    SetUserMessage(nullptr);
    delete QCoreApplication::instance();
  }
  void StartWithStringsFolder(const QString& folder) {
    InitializeQtUI();
    SetSpecialFolder(kSpecialFolderStrings, FromQtFilePath(folder));
  }
};

TEST_F(TranslatorTest, UserLanguageChoosesTheTranslationAndTheStringFiles) {
  struct Case {
    const char* langId;
    const char* code;
    const char* menuLabel;  // the menu label as the user reads it
  };
  const Case cases[] = {
      {"0x0409", "enUS", "Export to Connector..."},
      {"0x040C", "frFR", "Exporter vers Connector..."},
      {"0x0407", "deDE", "An Connector exportieren..."},
      {"0x0411", "jaJA", "Connector \u306b\u66f8\u304d\u51fa\u3057..."},
      {"0x0416", "enUS", "Export to Connector..."},  // Portuguese is not shipped
  };
  int applied = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.langId) + " " + c.code);
    if (!UseUserLanguage(c.langId))
      continue;
    ++applied;
    uitest::ScopedSettings settings;
    StartWithStringsFolder(StringsFolder());
    GQUITranslator* translator = CreateTranslator();
    EXPECT_EQ(Text(GetCurrentLanguage()), c.code);
    EXPECT_TRUE(translator->IsInstalled()) << "Plugin_" << c.code << ".qm is in the strings folder";
    EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), c.menuLabel);
    delete translator;
    EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), "Export to Connector...")
        << "deleting the translator takes it out of the application";
    TerminateQtUI();
  }
  EXPECT_GT(applied, 0) << "no row for the user's language " << UserLanguage();
}

TEST_F(TranslatorTest, FrenchStringFileTranslatesThePluginTexts) {
  if (!UseUserLanguage("0x040C"))
    GTEST_SKIP() << NotInThisLanguage("French");
  uitest::ScopedSettings settings;
  StartWithStringsFolder(StringsFolder());
  GQUITranslator* translator = CreateTranslator();
  GString text;
  ASSERT_TRUE(GetStringInLanguage(GBuffer::Literal("frFR"), 30060014, text)) << "CSPfrFR.lng was read";
  EXPECT_NE(text.ToUTF8(), "Export to Connector error");
  EXPECT_EQ(GetString(30060014).ToUTF8(), text.ToUTF8()) << "French is the current language";
  delete translator;
}

TEST_F(TranslatorTest, WithoutTranslationFilesNothingIsInstalled) {
  if (!UseUserLanguage("0x040C"))
    GTEST_SKIP() << NotInThisLanguage("French");
  uitest::ScopedSettings settings;
  StartWithStringsFolder(uitest::RunFolder());
  GQUITranslator* translator = CreateTranslator();
  EXPECT_FALSE(translator->IsInstalled());
  EXPECT_EQ(Text(GetCurrentLanguage()), "enUS") << "no French texts anywhere: English stays current";
  EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), "Export to Connector...");
  delete translator;
}

TEST(Translations, EveryLanguageTranslatesEveryTextOfThePluginsQtCode) {
  // The English texts as the plug-in's code shows them, by the class that
  // translates them.
  struct Text {
    const char* context;
    const char* source;
  };
  const Text texts[] = {
      {"QObject", "Export to Connector..."},
      {"QObject", "Export to Connector"},
      {"GCSPUSaveAsVorantidePDFDialog", "PDF Settings:"},
      {"GCSPUSaveAsVorantidePDFDialog", "Pages:"},
      {"GCSPUSaveAsVorantidePDFDialog", "All"},
      {"GCSPUSaveAsVorantidePDFDialog", "Range:"},
      {"GCSPUSaveAsVorantidePDFDialog", "e.g. 1-5,8,11-13"},
      {"GCSPUSaveAsVorantidePDFDialog", "No PDF Settings found"},
      {"GCSPUSaveAsVorantidePDFDialog", "Options"},
      {"GCSPUSaveAsVorantidePDFDialog", "Include File Package"},
      {"GCSPUSaveAsVorantidePDFDialog", "Check this option to deliver an InDesign file Package."},
      {"GCSPUSaveAsVorantidePDFDialog", "Hold down the \"Alt\" key to remove a Connector from the list."},
      {"GCSPUSaveAsVorantidePDFDialog", "Remove"},
      {"GCSPUSaveAsVorantidePDFDialog", "OK"},
      {"GCSPUSaveAsVorantidePDFDialog", "Export as Vorantide PDF Error"},
      {"GCSPUSaveAsVorantidePDFDialog", "Export as Vorantide PDF error"},
      {"GCSPUSaveAsVorantidePDFDialog", "PDF settings are missing for "},
      {"GCSPUSaveAsVorantidePDFDialog", ". Launch the Connector manually and try again."},
      {"GCSPUSaveAsVorantidePDFDialog", "Unable to remove selected PDF setting."},
      {"GCUSPDFSettingsAdjWdt", "Bleed:"},
      {"GCUSPDFSettingsAdjWdt", "Use Document Bleed Settings"},
      {"GCUSPDFSettingsAdjWdt", "Include Slug Area (For Bleed)"},
      {"GCUSPDFSettingsAdjWdt", "Print Spreads"},
      {"GCUSPDFSettingsAdjWdt", "All Printer's Marks"},
      {"GCUSPDFSettingsAdjWdt", "Weight:"},
      {"GCUSPDFSettingsAdjWdt", "0.125 pt"},
      {"GCUSPDFSettingsAdjWdt", "0.25 pt"},
      {"GCUSPDFSettingsAdjWdt", "0.50 pt"},
      {"GCUSPDFSettingsAdjWdt", "Color Bars"},
      {"GCUSPDFSettingsAdjWdt", "Page Information"},
      {"GCUSPDFSettingsAdjWdt", "Crop"},
      {"GCUSPDFSettingsAdjWdt", "Bleed"},
      {"GCUSPDFSettingsAdjWdt", "Registration"},
      {"GCUSPDFSettingsAdjWdt", "Offset:"},
      {"GCUSPDFSettingsAdjWdt", "Select marks to be included in the final PDF."},
      {"GCUSPDFSettingsAdjWdt", "Enter the line weight amount for crop and bleed mark lines."},
      {"GCUSPDFSettingsAdjWdt", "Marks are offset from the page by this value."},
      {"GCUSPDFSettingsAdjWdt", "Check this option and enter the bleed amount."},
      {"GCUSPDFSettingsAdjWdt", "Check this option to use the bleed amounts defined within the original document"},
      {"GCUSPDFSettingsAdjWdt", "Check this option to include a slug area in the bleed."},
      {"GCUSPDFSettingsAdjWdt", "Check this to print spreads from an InDesign document."},
  };
  for (const char* code : {"enUS", "deDE", "esES", "frFR", "itIT", "nlNL", "jaJA", "plPL", "zhCN"}) {
    QTranslator translator;
    const QString file = StringsFolder() + QStringLiteral("/Plugin_") + QLatin1String(code) + QStringLiteral(".qm");
    ASSERT_TRUE(translator.load(file)) << file.toStdString();
    for (const Text& t : texts) {
      const QString translated = translator.translate(t.context, t.source);
      EXPECT_FALSE(translated.isEmpty()) << code << ": " << t.context << " \"" << t.source << "\"";
      if (std::string(code) == "enUS") {
        EXPECT_EQ(translated.toStdString(), t.source) << "English stays as it is";
      }
    }
  }
}

}  // namespace
