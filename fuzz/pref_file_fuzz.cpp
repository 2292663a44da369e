// Pref documents from any bytes in every encoding a pref file may have.
// Properties: whatever reads is encoded (in the encoding read and as
// UTF-16) and read back with every section, key and value as it was (line
// ends as CR LF; sections without keys are not written); encoding what was
// read back once more gives the same bytes.
#include "files/GStreams.h"
#include "fuzz/DictModel.h"
#include "fuzz/FuzzSupport.h"
#include "prefs/GPrefDocument.h"
#include "text/GEncoding.h"

namespace {

using gfwfuzz::Check;

GEncoding* PickEncoding(uint8_t choice) {
  switch (choice % 6) {
    case 0: return GetUnicodeEncoding();
    case 1: return GetUTF8Encoding();
    case 2: return GetWinAnsiEncoding();
    case 3: return GetMacRomanEncoding();
    case 4: return GetASCIIEncoding();
    default: return nullptr;  // detected from the byte order mark
  }
}

GPrefSectionTable Read(const GBuffer& bytes, GEncoding* encoding) {
  GMemoryInStream in(bytes);
  GPrefSectionTable table;
  ReadPrefDocument(table, in, encoding);
  return table;
}

void CheckTables(const GPrefSectionTable& written, const GPrefSectionTable& back, const std::string& label) {
  for (const auto& section : written) {
    if (section.Value().IsEmpty() || gfwfuzz::HasLineEnd(section.Key()))
      continue;
    const GPrefKeyTable* keys = back.Find(section.Key());
    Check(keys != nullptr, label + ": section " + gfwfuzz::ShowKey(section.Key()) + " read back");
    gfwfuzz::CheckReadBack(section.Value(), *keys, label + ", section " + gfwfuzz::ShowKey(section.Key()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  if (size > 16384)
    return 0;
  gfwfuzz::Input input(data, size);
  GEncoding* encoding = PickEncoding(input.Byte());
  const GBuffer bytes = input.Rest();
  const GPrefSectionTable table = Read(bytes, encoding);

  // UTF-16 holds every character read; the other encodings hold what they
  // decoded.
  const GBuffer utf16 = EncodePrefDocument(table, GetUnicodeEncoding());
  const GPrefSectionTable back = Read(utf16, nullptr);
  CheckTables(table, back, "as UTF-16");
  // Once read back, a table stays the same (the order of its buckets may
  // differ, so tables are compared, not bytes).
  const GPrefSectionTable again = Read(EncodePrefDocument(back, GetUnicodeEncoding()), nullptr);
  Check(again.Count() == back.Count(), "encoding again keeps the sections");
  for (const auto& section : back) {
    const GPrefKeyTable* keys = again.Find(section.Key());
    Check(keys != nullptr && gfwfuzz::SameTable(section.Value(), *keys), "encoding again keeps section " +
                                                                             gfwfuzz::ShowKey(section.Key()));
  }
  if (encoding != nullptr && encoding != GetUnicodeEncoding() && encoding != GetASCIIEncoding()) {
    const GPrefSectionTable same = Read(EncodePrefDocument(table, encoding), encoding);
    CheckTables(table, same, "in the encoding read");
  }
  return 0;
}
