#include "tests/unit/connector/RegistryTestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "files/GSpecialFolders.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefSharedFileModule.h"
#include "tests/support/TestEnvironment.h"
#include "text/GEncoding.h"
#include "text/GString.h"

namespace fs = std::filesystem;

namespace registrytest {

GPathName Child(const GPathName& folder, const std::u16string& relative) {
  GPathName path(folder);
  path.Append(G(relative));
  return path;
}

std::string UTF16LE(const std::u16string& text, bool mark) {
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string U16(const GString& text) { return text.ToStdU16(); }

GString G(const std::u16string& text) {
  return GString::FromUTF16(text.c_str(), static_cast<int32_t>(text.size()));
}

std::string Narrow(const std::u16string& text) { return G(text).ToUTF8(); }

std::u16string Escape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\\' || unit == u'"') {
      out += u'\\';
      out += unit;
    } else if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u"\\n";
      ++i;
    } else {
      out += unit;
    }
  }
  return out;
}

std::u16string DictText(const Pairs& pairs) {
  std::u16string text = u"#BEGINDICT\r\n";
  for (const auto& pair : pairs)
    text += u"\"" + Escape(pair.first) + u"\" \"" + Escape(pair.second) + u"\"\r\n";
  return text + u"#ENDDICT\r\n";
}

std::u16string EntryLine(const std::u16string& key, const std::u16string& value) {
  return u"\"" + Escape(key) + u"\" \"" + Escape(value) + u"\"\r\n";
}

std::u16string RegistryDocument(const std::u16string& sectionLines) {
  return u"#BEGINPREFS\r\n\r\n\"DivizarAzuvoviduRegistry\"\r\n#BEGINDICT\r\n" + sectionLines +
         u"#ENDDICT\r\n\r\n#ENDPREFS\r\n";
}

std::map<std::u16string, std::u16string> SectionLinesOf(const std::string& fileBytes) {
  std::u16string text;
  for (size_t i = 2; i + 1 < fileBytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(fileBytes[i]) | static_cast<uint8_t>(fileBytes[i + 1]) << 8);
  std::map<std::u16string, std::u16string> lines;
  const std::u16string start = u"\"DivizarAzuvoviduRegistry\"\r\n#BEGINDICT\r\n";
  size_t at = text.find(start);
  if (at == std::u16string::npos) return lines;
  at += start.size();
  for (;;) {
    const size_t end = text.find(u"\r\n", at);
    if (end == std::u16string::npos || text.compare(at, 8, u"#ENDDICT") == 0) break;
    const std::u16string line = text.substr(at, end + 2 - at);
    const size_t keyEnd = line.find(u"\" \"");
    lines[line.substr(1, keyEnd == std::u16string::npos ? 0 : keyEnd - 1)] = line;
    at = end + 2;
  }
  return lines;
}

void RegistryTest::SetUp() {
  prefsFolder_ = TempFolder("prefs");
  SetSpecialFolder(kSpecialFolderUserPrefs, prefsFolder_);
  registryPath_ = GetConnectorRegistryPath();
  lockPath_ = GLockFile::GetLockPathFor(registryPath_);
}

void RegistryTest::WriteRegistry(const std::u16string& sectionLines) {
  WriteBytes(registryPath_, UTF16LE(RegistryDocument(sectionLines), true));
}

std::vector<std::u16string> RegistryTest::KeysInTableOrder() const {
  GPrefSharedFileModule module(registryPath_, GetUnicodeEncoding());
  GBufferList keys;
  module.GetKeys(GBuffer(kConnectorRegistrySection), keys);
  std::vector<std::u16string> texts;
  for (const GBuffer& key : keys) texts.push_back(U16(GString(key, GetASCIIEncoding(), false)));
  return texts;
}

std::u16string InCache(const std::u16string& relative) {
  return U16(GetConnectorCacheFolder().GetText()) + u"/" + relative;
}

std::u16string InSettings(const std::u16string& relative) {
  return U16(GetConnectorSettingsCacheFolder().GetText()) + u"/" + relative;
}

}  // namespace registrytest
