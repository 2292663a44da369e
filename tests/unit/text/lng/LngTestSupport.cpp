#include "tests/unit/text/lng/LngTestSupport.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "files/GSpecialFolders.h"
#include "tests/support/TestEnvironment.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GStringDump.h"
#include "text/lng/GStringFiles.h"

namespace fs = std::filesystem;

namespace lngtest {

GPathName Child(const GPathName& folder, const std::string& name) {
  GPathName path(folder);
  path.Append(GString::FromUTF8(name));
  return path;
}

std::vector<std::string> FolderNames(const GPathName& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(HostPath(folder)), error))
    names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string UTF16(const std::u16string& text, bool mark, bool bigEndian) {
  std::string bytes;
  auto put = [&](char16_t unit) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  if (mark)
    put(0xFEFF);
  for (char16_t unit : text)
    put(unit);
  return bytes;
}

}  // namespace

std::string UTF16LE(const std::u16string& text, bool mark) { return UTF16(text, mark, false); }
std::string UTF16BE(const std::u16string& text, bool mark) { return UTF16(text, mark, true); }

std::string UTF8(const GString& text) { return text.ToUTF8(); }

std::string Code(const GBuffer& code) {
  return std::string(reinterpret_cast<const char*>(code.Data()), static_cast<size_t>(code.Length()));
}

RecordingReader::RecordingReader(const GPathName& file, std::vector<std::string> extraSymbols,
                                 bool platformSymbols)
    : GStringFileReaderBase(file), extraSymbols_(std::move(extraSymbols)), platformSymbols_(platformSymbols) {}

void RecordingReader::DefinePlatformSymbols() {
  if (platformSymbols_)
    GStringFileReaderBase::DefinePlatformSymbols();
  for (const std::string& symbol : extraSymbols_)
    DefineSymbol(GBuffer(symbol.c_str()));
}

void RecordingReader::BeginFile() { ++beginFiles; }
void RecordingReader::EndFile() { ++endFiles; }

void RecordingReader::BeginTable() {
  const char* name = StringTableEncodingName(GetCurrentEncoding());
  events.push_back("table " + Code(GetCurrentLanguage()) + " " + (name ? name : "-"));
}

void RecordingReader::AddString(uint32_t id, const GString& text) {
  events.push_back(Code(GetCurrentLanguage()) + " " + std::to_string(id) + " " + text.ToUTF8());
}

std::vector<std::string> Parse(const std::string& bytes, std::vector<std::string> extraSymbols,
                               bool platformSymbols) {
  static std::atomic<int> counter{0};
  const GPathName file = Child(TempFolder("parse"), "CSP_parse" + std::to_string(counter++) + ".lng");
  WriteBytes(file, bytes);
  RecordingReader reader(file, std::move(extraSymbols), platformSymbols);
  reader.Read();
  EXPECT_EQ(reader.beginFiles, 1);
  EXPECT_EQ(reader.endFiles, 1);
  return reader.events;
}

const char* PlatformSymbol() {
#if defined(_WIN32)
  return "WIN";
#elif defined(__APPLE__)
  return "EA_OS_MACOSX";
#else
  return "EA_OS_LINUX";
#endif
}

void StringFilesTest::SetUp() {
  GStartStringTables();
  GStartStringFiles();
}

void StringFilesTest::TearDown() {
  ConfigureStringFiles(GPathName(), GString(), 0, 0, 0);
  SetDumpNamePrefix(GString());
  GStopStringFiles();
  GStopStringTables();
  ClearSpecialFolders();
}

std::vector<std::string> Snapshot() {
  std::vector<std::string> entries;
  VisitStringTables(
      [](void* context, const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding) {
        const char* name = StringTableEncodingName(encoding);
        static_cast<std::vector<std::string>*>(context)->push_back(
            Code(language) + " " + std::to_string(id) + " " + (name ? name : "-") + " " + text.ToUTF8());
      },
      &entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace lngtest
