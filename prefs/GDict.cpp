#include "prefs/GDict.h"

#include <utility>

#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "text/GEncoding.h"

namespace {

constexpr int32_t kReadBufferSize = 1024;

const GString& BeginDictWord() {
  static const GString word = GString::Literal("#BEGINDICT");
  return word;
}

// Keys of either map kind as text.
GString KeyText(const GBuffer& key) { return GString(key, GetASCIIEncoding(), true); }
const GString& KeyText(const GString& key) { return key; }

void ConvertEntryKey(const GString& text, GBuffer& key) { key = text.ToASCII(); }
void ConvertEntryKey(const GString& text, GString& key) { key = text; }

void AppendUnits(GBuffer& units, const char* ascii) {
  for (; *ascii; ++ascii) units.AppendUnit(static_cast<char16_t>(*ascii));
}

void AppendLineEnd(GBuffer& units) {
  units.AppendUnit(u'\r');
  units.AppendUnit(u'\n');
}

// "text", escaped; the escaped form is UTF-16.
void AppendQuoted(GBuffer& units, const GString& text) {
  units.AppendUnit(u'"');
  units.Append(text.Escape().Buffer());
  units.AppendUnit(u'"');
}

template <class Map>
GString DictText(const Map& map) {
  GBuffer units;
  AppendUnits(units, "#BEGINDICT");
  AppendLineEnd(units);
  for (const auto& entry : map) {
    AppendQuoted(units, KeyText(entry.Key()));
    units.AppendUnit(u' ');
    AppendQuoted(units, entry.Value());
    AppendLineEnd(units);
  }
  AppendUnits(units, "#ENDDICT");
  AppendLineEnd(units);
  return GString::FromUTF16(reinterpret_cast<const char16_t*>(units.Data()), units.Length() / 2);
}

bool StartsWithHash(const GString& word) { return word.Length() > 0 && word.At(0) == u'#'; }

template <class Key>
bool ReadDictInto(GHashMap<Key, GString>& map, GBin2TextStream& in) {
  map.Clear();
  GString word;
  if (!in.ReadWord(word) || word != BeginDictWord()) return false;
  in.SkipAll();
  for (;;) {
    in.SkipBlank();
    GString keyText;
    if (in.ReadQuoted(keyText) != GQuotedResult::kComplete) {
      // No key: the block ends here, properly with #ENDDICT; any other word
      // starting with "#" (a comment, a marker) also ends it as valid.
      GString end;
      if (!in.ReadWord(end) || !StartsWithHash(end)) return false;
      in.SkipRestOfLine();
      return true;
    }
    in.SkipBlank();
    GString value;
    if (in.ReadQuoted(value) != GQuotedResult::kComplete) return false;
    in.SkipRestOfLine();
    Key key;
    ConvertEntryKey(keyText, key);
    map.Set(std::move(key), std::move(value));
  }
}

}  // namespace

void WriteDictToString(const GPrefKeyTable& map, GString& out) { out.Append(DictText(map)); }

void WriteDictToString(const GDictTextMap& map, GString& out) { out.Append(DictText(map)); }

void WriteDict(const GPrefKeyTable& map, GText2BinStream& out) { out.WriteText(DictText(map)); }

void WriteDict(const GDictTextMap& map, GText2BinStream& out) { out.WriteText(DictText(map)); }

bool ReadDict(GPrefKeyTable& map, GBin2TextStream& in) { return ReadDictInto(map, in); }

bool ReadDict(GDictTextMap& map, GBin2TextStream& in) { return ReadDictInto(map, in); }

template <class EntryKey, class Value>
GDictListEnd ReadDictList(GDictListReader<GBuffer, EntryKey, Value>& reader, GBin2TextStream& in) {
  GString word;
  if (!in.ReadWord(word)) return GDictListEnd::kBlank;
  if (!reader.IsBeginMarker(word)) return GDictListEnd::kBroken;
  auto& table = reader.GetTarget();
  for (;;) {
    in.SkipAll();
    GString name;
    const GQuotedResult quoted = in.ReadQuoted(name);
    if (quoted == GQuotedResult::kUnterminated) return GDictListEnd::kBroken;
    if (quoted == GQuotedResult::kNone) {
      GString end;
      // The end of the input counts as a proper end.
      return !in.ReadWord(end) || reader.IsEndMarker(end) ? GDictListEnd::kProper : GDictListEnd::kBroken;
    }
    GBuffer key;
    reader.ConvertKey(name, key);
    auto& dict = table.Set(key, typename GDictListReader<GBuffer, EntryKey, Value>::Dict());
    if (!ReadDict(dict, in)) {
      table.Remove(key);
      return GDictListEnd::kBroken;
    }
  }
}

template <class EntryKey, class Value>
GDictListEnd ReadDictList(GDictListReader<GBuffer, EntryKey, Value>& reader, GInStream& in, GEncoding* encoding) {
  GBufferedInStreamDecorator buffered(&in, kReadBufferSize, false);
  GBin2TextStream text(&buffered, encoding, false);
  return ReadDictList(reader, text);
}

template GDictListEnd ReadDictList<GBuffer, GString>(GDictListReader<GBuffer, GBuffer, GString>&, GInStream&, GEncoding*);
template GDictListEnd ReadDictList<GString, GString>(GDictListReader<GBuffer, GString, GString>&, GInStream&, GEncoding*);
template GDictListEnd ReadDictList<GBuffer, GString>(GDictListReader<GBuffer, GBuffer, GString>&, GBin2TextStream&);
template GDictListEnd ReadDictList<GString, GString>(GDictListReader<GBuffer, GString, GString>&, GBin2TextStream&);
