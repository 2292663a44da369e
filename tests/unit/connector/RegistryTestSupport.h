#pragma once
// Shared by the Connector registry tests: a private preferences folder per
// test (special folder 35, where the registry lives), and registry files
// written and read byte by byte with the test's own escaping, so that what
// is on disk is checked without the code under test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "connector/registry/GConnectorRegistry.h"
#include "files/GPathName.h"
#include "tests/support/FileTestSupport.h"

namespace registrytest {

// Shared with the other test programs (tests/support/FileTestSupport.h).
using gfwtest::Exists;
using gfwtest::FromHostPath;
using gfwtest::HostPath;
using gfwtest::ReadBytes;
using gfwtest::TempFolder;
using gfwtest::WriteBytes;

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

GPathName Child(const GPathName& folder, const std::u16string& relative);


// UTF-16LE bytes of the units, with the mark FF FE in front when asked.
std::string UTF16LE(const std::u16string& text, bool mark);
std::u16string U16(const GString& text);
GString G(const std::u16string& text);
std::string Narrow(const std::u16string& text);  // for messages (UTF-8)

// The escaping of a quoted string in a pref file: backslash and double quote
// get a backslash, CR LF becomes \n.
std::u16string Escape(const std::u16string& text);
// The text of a dict block with these entries in this order, CR LF ended.
std::u16string DictText(const Pairs& pairs);
// One line of the registry section: the quoted key and the quoted, escaped
// value, CR LF ended.
std::u16string EntryLine(const std::u16string& key, const std::u16string& value);
// A whole registry document around these lines of its section.
std::u16string RegistryDocument(const std::u16string& sectionLines);
// The lines of the registry section in a file's bytes (FF FE, UTF-16LE), by
// entry key, each with its CR LF. Keys must hold no escapes.
std::map<std::u16string, std::u16string> SectionLinesOf(const std::string& fileBytes);

// Absolute internal-form texts below the Connector application's cache
// folder and its settings cache folder.
std::u16string InCache(const std::u16string& relative);
std::u16string InSettings(const std::u16string& relative);

// Each test gets its own preferences folder, so its own registry file; the
// Connector application's cache folders stay those of the run.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes the registry file (and its folder) as FF FE and UTF-16LE.
  void WriteRegistry(const std::u16string& sectionLines);
  std::string RegistryBytes() const { return ReadBytes(registryPath_); }
  // Entry keys in the registry's table order, as the file holds them now.
  std::vector<std::u16string> KeysInTableOrder() const;

  GPathName prefsFolder_;
  GPathName registryPath_;
  GPathName lockPath_;
};

}  // namespace registrytest
