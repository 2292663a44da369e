// Dict text and dict lists from any bytes, decoded in the encoding the first
// byte picks (or detected). Properties: a block that reads is written and
// read back with every key and value as it was (line ends as CR LF), through
// a string and through a UTF-8 stream, and writing what was read back once
// more changes nothing; a dict list reads without failing and every dict it
// kept round-trips the same way.
#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "fuzz/DictModel.h"
#include "fuzz/FuzzSupport.h"
#include "prefs/GDict.h"
#include "text/GEncoding.h"

namespace {

using gfwfuzz::Check;

GEncoding* PickEncoding(uint8_t choice) {
  switch (choice % 5) {
    case 0: return GetUnicodeEncoding();
    case 1: return GetUTF8Encoding();
    case 2: return GetWinAnsiEncoding();
    case 3: return GetMacRomanEncoding();
    default: return nullptr;  // detected
  }
}

bool ReadFromText(const GString& text, GPrefKeyTable& map) {
  GString copy = text;
  copy.ToUnicode();
  GMemoryInStream bytes(copy.Buffer());
  GBin2TextStream in(&bytes, GetUnicodeEncoding());
  return ReadDict(map, in);
}

void CheckRoundTrip(const GPrefKeyTable& map, const std::string& label) {
  GString text;
  WriteDictToString(map, text);
  GPrefKeyTable back;
  Check(ReadFromText(text, back), label + ": the written block reads");
  gfwfuzz::CheckReadBack(map, back, label + ", from a string");

  GMemoryOutStream bytes;
  {
    GText2BinStream out(&bytes, GetUTF8Encoding());
    WriteDict(map, out);
  }
  const GBuffer utf8 = bytes.TakeBuffer();
  // UTF-8 cannot hold a lone surrogate: only text it holds is compared.
  uint32_t status = 0;
  text.Convert(GetUTF8Encoding(), &status);
  const bool exact = status == 1;
  GMemoryInStream in(utf8);
  GBufferedInStreamDecorator buffered(&in, 1024, false);
  GBin2TextStream text8(&buffered, GetUTF8Encoding());
  GPrefKeyTable back8;
  Check(ReadDict(back8, text8), label + ": the UTF-8 block reads");
  Check(!exact || gfwfuzz::SameTable(back, back8), label + ": string and UTF-8 stream agree");

  GString again;
  WriteDictToString(back, again);
  GPrefKeyTable backAgain;
  Check(ReadFromText(again, backAgain), label + ": the block written again reads");
  Check(gfwfuzz::SameTable(back, backAgain), label + ": writing again changes nothing");
}

// A list under markers of its own, so that list grammar is fuzzed apart from
// the pref documents.
class ListReader : public GDictBufferReader<GBuffer, GString> {
 public:
  explicit ListReader(GPrefSectionTable& table)
      : GDictBufferReader<GBuffer, GString>(table, GString("#BEGINLIST"), GString("#ENDLIST")) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 16384)
    return 0;
  gfwfuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  GEncoding* encoding = PickEncoding(choice);
  const GBuffer bytes = input.Rest();

  {
    GMemoryInStream memory(bytes);
    GBufferedInStreamDecorator buffered(&memory, 1024, false);
    GBin2TextStream in(&buffered, encoding);
    GPrefKeyTable map;
    if (ReadDict(map, in))
      CheckRoundTrip(map, "block");
  }
  {
    GMemoryInStream memory(bytes);
    GPrefSectionTable table;
    ListReader reader(table);
    ReadDictList(reader, memory, encoding);
    for (const auto& section : table)
      CheckRoundTrip(section.Value(), "dict " + gfwfuzz::ShowKey(section.Key()) + " of a list");
  }
  return 0;
}
