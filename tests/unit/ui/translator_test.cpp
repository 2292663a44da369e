// The translator: language choice from the user's Windows language, the
// plug-in's string files and its Qt translation from special folder 22.
#include <gtest/gtest.h>

#include <QApplication>

#include "files/GSpecialFolders.h"
#include "framework/messages/GUserMessage.h"
#include "ui/text/GQtText.h"
#include "tests/support/TestEnvironment.h"
#include "tests/unit/ui/UITestSupport.h"
#include "text/GStringTables.h"
#include "ui/GQUIRuntime.h"

namespace {

std::string Text(const GBuffer& code) { return std::string(reinterpret_cast<const char*>(code.Data()), code.Length()); }

class TranslatorTest : public testing::Test {
 protected:
  void TearDown() override {
    gfwtest::SetEnv("GFW_UI_LANGUAGE", "");
    while (GetQtUIStartCount() > 0) TerminateQtUI();
    SetUserMessage(nullptr);
    delete QCoreApplication::instance();
  }
  void StartWithStringsFolder(const char* folder) {
    InitializeQtUI();
    SetSpecialFolder(kSpecialFolderStrings, FromQtFilePath(QString::fromUtf8(folder)));
  }
};

TEST_F(TranslatorTest, UserLanguageChoosesTheTranslationAndTheStringFiles) {
  struct Case {
    const char* langId;
    const char* code;
    const char* menuLabel;  // the menu label as the user reads it
  };
  const Case cases[] = {
      {"0x040C", "frFR", "Exporter vers Connector..."},
      {"0x0407", "deDE", "An Connector exportieren..."},
      {"0x0411", "jaJA", "Connector \u306b\u66f8\u304d\u51fa\u3057..."},
      {"0x0416", "enUS", "Export to Connector..."},  // Portuguese is not shipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gfwtest::SetEnv("GFW_UI_LANGUAGE", c.langId);
    uitest::ScopedSettings settings;
    StartWithStringsFolder(GFW_STRINGS_FOLDER);
    GQUITranslator* translator = CreateTranslator();
    EXPECT_EQ(Text(GetCurrentLanguage()), c.code);
    EXPECT_TRUE(translator->IsInstalled()) << "Plugin_" << c.code << ".qm is in the strings folder";
    EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), c.menuLabel);
    delete translator;
    EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), "Export to Connector...")
        << "deleting the translator takes it out of the application";
    TerminateQtUI();
  }
}

TEST_F(TranslatorTest, FrenchStringFileTranslatesThePluginTexts) {
  gfwtest::SetEnv("GFW_UI_LANGUAGE", "0x040C");
  uitest::ScopedSettings settings;
  StartWithStringsFolder(GFW_STRINGS_FOLDER);
  GQUITranslator* translator = CreateTranslator();
  GString text;
  ASSERT_TRUE(GetStringInLanguage(GBuffer::Literal("frFR"), 30060014, text)) << "CSPfrFR.lng was read";
  EXPECT_NE(text.ToUTF8(), "Export to Connector error");
  EXPECT_EQ(GetString(30060014).ToUTF8(), text.ToUTF8()) << "French is the current language";
  delete translator;
}

TEST_F(TranslatorTest, WithoutTranslationFilesNothingIsInstalled) {
  gfwtest::SetEnv("GFW_UI_LANGUAGE", "0x040C");
  uitest::ScopedSettings settings;
  StartWithStringsFolder(uitest::RunFolder().toUtf8().constData());
  GQUITranslator* translator = CreateTranslator();
  EXPECT_FALSE(translator->IsInstalled());
  EXPECT_EQ(Text(GetCurrentLanguage()), "enUS") << "no French texts anywhere: English stays current";
  EXPECT_EQ(TranslateInQObjectContext("Export to Connector...").toStdString(), "Export to Connector...");
  delete translator;
}

}  // namespace
