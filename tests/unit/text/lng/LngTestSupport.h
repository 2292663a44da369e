#pragma once
// Shared by the string-file tests: fresh folders as GPathName values, raw
// file bytes written and read through the C++ library (so that fixtures do
// not depend on the streams under test), a reader that records what it
// parses, and a fixture that starts the string tables for one test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/GPathName.h"
#include "tests/support/FileTestSupport.h"
#include "text/GString.h"
#include "text/lng/GStringFileReader.h"

namespace lngtest {

// Shared with the other test programs (tests/support/FileTestSupport.h).
using gfwtest::Exists;
using gfwtest::FromHostPath;
using gfwtest::HostPath;
using gfwtest::ReadBytes;
using gfwtest::TempFolder;
using gfwtest::WriteBytes;

GPathName Child(const GPathName& folder, const std::string& name);
// Names of the entries right inside the folder, sorted.
std::vector<std::string> FolderNames(const GPathName& folder);

// UTF-16 bytes of a text: little-endian (or big-endian), with the mark.
std::string UTF16LE(const std::u16string& text, bool mark = true);
std::string UTF16BE(const std::u16string& text, bool mark = true);

std::string UTF8(const GString& text);
std::string Code(const GBuffer& code);

// One parsed event: "table <language> <encoding or ->", or
// "<language> <id> <text as UTF-8>" for an entry.
class RecordingReader : public GStringFileReaderBase {
 public:
  // `extraSymbols` are defined besides the platform's; `platformSymbols`
  // false leaves the platform's out.
  explicit RecordingReader(const GPathName& file, std::vector<std::string> extraSymbols = {},
                           bool platformSymbols = true);

  std::vector<std::string> events;
  int32_t beginFiles = 0;
  int32_t endFiles = 0;

 protected:
  void DefinePlatformSymbols() override;
  void BeginFile() override;
  void EndFile() override;
  void BeginTable() override;
  void AddString(uint32_t id, const GString& text) override;

 private:
  std::vector<std::string> extraSymbols_;
  bool platformSymbols_;
};

// Writes `bytes` into a fresh file and returns what a RecordingReader saw.
std::vector<std::string> Parse(const std::string& bytes, std::vector<std::string> extraSymbols = {},
                               bool platformSymbols = true);

// The symbol naming the platform the tests run on.
const char* PlatformSymbol();

// Starts the string tables and string files for one test and stops them
// afterwards, so that every test sees only the texts it made.
class StringFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Every entry of every table: "<language> <id> <encoding name or -> <text>".
std::vector<std::string> Snapshot();

}  // namespace lngtest
