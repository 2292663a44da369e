// ".lng" string files of any bytes. Properties: every entry read (identifier
// and text) is written back the way the strings-from-run dump writes a table
// (QuoteStringFileText, UTF-16 with its mark) and reads back as the same
// identifier and text, line ends as CR LF; the tables, directives and
// comments of hostile text never make the reader fail.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/GPathName.h"
#include "fuzz/DictModel.h"
#include "fuzz/FuzzSupport.h"
#include "text/lng/GStringDump.h"
#include "text/lng/GStringFileReader.h"

namespace {

using gfwfuzz::Check;

using Entries = std::vector<std::pair<uint32_t, std::u16string>>;

class CollectingReader : public GStringFileReaderBase {
 public:
  explicit CollectingReader(const GPathName& file) : GStringFileReaderBase(file) {}
  Entries entries;

 protected:
  void AddString(uint32_t id, const GString& text) override { entries.emplace_back(id, gfwfuzz::Units16(text)); }
};

void WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "the input file can be written");
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

Entries ReadFile(const std::string& path) {
  CollectingReader reader(GPathName(GString(("Z:" + path).c_str())));
  reader.Read();
  return reader.entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 16384)
    return 0;
  const std::string input = gfwfuzz::Folder() + "/input.lng";
  WriteBytes(input, data, size);
  const Entries entries = ReadFile(input);
  if (entries.empty())
    return 0;

  std::u16string text = u"\uFEFFStringTable enUS UnicodeEncoding\r\n";
  for (const auto& entry : entries) {
    const std::string id = std::to_string(entry.first);
    text += u"\tString\t" + std::u16string(id.begin(), id.end()) + u",\t" +
            gfwfuzz::Units16(QuoteStringFileText(GString::FromUTF16(entry.second.data(),
                                                                    static_cast<int32_t>(entry.second.size())))) +
            u"\r\n";
  }
  text += u"EndStringTable\r\n";
  const std::string written = gfwfuzz::Folder() + "/written.lng";
  WriteBytes(written, text.data(), 2 * text.size());
  const Entries back = ReadFile(written);
  Check(back.size() == entries.size(), "every entry reads back: " + std::to_string(entries.size()) + " written, " +
                                           std::to_string(back.size()) + " read");
  for (size_t i = 0; i < entries.size(); ++i) {
    Check(back[i].first == entries[i].first, "identifier " + std::to_string(entries[i].first) + " reads back");
    Check(back[i].second == gfwfuzz::LineEndsAsCRLF(entries[i].second, false),
          "text of " + std::to_string(entries[i].first) + " reads back");
  }
  return 0;
}
