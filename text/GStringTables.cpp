// The string-table registry: per-language tables of numbered texts, the
// current language and the fallbacks. Used from the user-interface thread
// only, like the rest of the text resources; there is no lock.
#include "text/GStringTables.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "framework/core/GFastAllocatable.h"
#include "framework/core/GHashMap.h"
#include "framework/core/GRefCount.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GHashTraits.h"
#include "text/GPlatformEncoding.h"

namespace {

constexpr uint32_t kNextIdentifier = 0xFFFFFFFFu;
const char kDefaultLanguage[] = "enUS";
const char kNeutralLanguage[] = "Neutral";

// Entries live on their own, so that the reference GetString hands out stays
// valid while the table grows; replacing a text changes it in place.
struct Entry : GFastAllocatable {
  Entry(GString t, GEncoding* e) : text(std::move(t)), encoding(e) {}
  GString text;
  GRef<GEncoding> encoding;
};

using Table = GHashMap<uint32_t, std::unique_ptr<Entry>>;

struct Registry {
  GHashMap<GBuffer, std::unique_ptr<Table>> languages;
  std::vector<GBuffer> known;     // codes with a table, in creation order ("Neutral" aside)
  std::vector<GBuffer> searched;  // codes whose string files were looked for
  GBuffer currentCode;
  GString currentText;
  Table* current = nullptr;
  Table* defaultTable = nullptr;
  Table* neutral = nullptr;
  bool ready = false;
};

int32_t gStartCount = 0;
GStringFileLoader gLoader = nullptr;

const GString& EmptyText() {
  static const GString empty;
  return empty;
}

// A code kept as a key: an owned copy, never a view of the caller's bytes.
GBuffer OwnedCode(const GBuffer& code) { return GBuffer(code.Data(), code.Length()); }

Table* CreateTable(Registry& registry, const GBuffer& code) {
  std::unique_ptr<Table>& slot = registry.languages.FindOrInsert(OwnedCode(code));
  if (!slot) {
    slot.reset(new Table);
    if (!(code == GBuffer::Literal(kNeutralLanguage)))
      registry.known.push_back(OwnedCode(code));
  }
  return slot.get();
}

void MakeCurrent(Registry& registry, const GBuffer& code, Table* table) {
  registry.currentCode = OwnedCode(code);
  registry.currentText = GString(registry.currentCode, GetASCIIEncoding(), true);
  registry.current = table;
}

// Never destroyed: its texts would go back to the block allocator after the
// allocator itself may be gone at the end of the program.
Registry& TheRegistry() {
  static Registry& registry = *new Registry;
  if (!registry.ready) {
    registry.ready = true;
    const GBuffer defaultCode = GBuffer::Literal(kDefaultLanguage);
    registry.defaultTable = CreateTable(registry, defaultCode);
    registry.neutral = CreateTable(registry, GBuffer::Literal(kNeutralLanguage));
    MakeCurrent(registry, defaultCode, registry.defaultTable);
  }
  return registry;
}

void TearDown() {
  Registry& registry = TheRegistry();
  registry.current = nullptr;
  registry.defaultTable = nullptr;
  registry.neutral = nullptr;
  registry.languages.Clear();
  registry.known.clear();
  registry.searched.clear();
  registry.currentCode = GBuffer();
  registry.currentText = GString();
  registry.ready = false;
}

Table* FindTable(Registry& registry, const GBuffer& code) {
  std::unique_ptr<Table>* slot = registry.languages.Find(code);
  return slot ? slot->get() : nullptr;
}

// The language's table, reading its string files the first time the code is
// asked for. A code is searched once, found or not.
Table* LoadTable(const GBuffer& code) {
  Registry& registry = TheRegistry();
  if (Table* table = FindTable(registry, code))
    return table;
  if (std::find(registry.searched.begin(), registry.searched.end(), code) != registry.searched.end())
    return nullptr;
  registry.searched.push_back(OwnedCode(code));
  if (gLoader != nullptr)
    gLoader(registry.searched.back());
  return FindTable(TheRegistry(), code);
}

const Entry* FindEntry(const Table* table, uint32_t id) {
  if (table == nullptr)
    return nullptr;
  const std::unique_ptr<Entry>* entry = table->Find(id);
  return entry ? entry->get() : nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Bytes from pairs of hexadecimal digits; decoding stops at the first pair
// that is not one.
GBuffer DecodeHex(const char* text) {
  GBuffer bytes;
  for (size_t i = 0; text[i] != 0 && text[i + 1] != 0; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0)
      break;
    bytes.AppendByte(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

bool IsLineEnd(uint32_t c) { return c == '\r' || c == '\n'; }

// The UTF-16 text of a built-in row, with every line end (CR LF, a lone CR,
// a lone LF) made CR LF, the line end of Windows, the product's system; the
// Linux build uses CR LF as well, so that the texts are the same everywhere.
GString RowText(const GBuffer& bytes, GEncoding* encoding) {
  GBuffer decoded;
  if (!GIsUnicodeEncoding(encoding))
    encoding->ToUnicode(bytes, GetUnicodeEncoding(), decoded);
  const GBuffer& utf16 = GIsUnicodeEncoding(encoding) ? bytes : decoded;
  const int32_t count = utf16.Length() / 2;
  const uint8_t* data = utf16.Data();
  auto at = [&](int32_t i) -> uint32_t { return data[2 * i] | (data[2 * i + 1] << 8); };
  GBuffer units;
  units.Reserve(utf16.Length() + 8);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = at(i);
    if (!IsLineEnd(c)) {
      units.AppendUnit(static_cast<char16_t>(c));
      continue;
    }
    if (c == '\r' && i + 1 < count && at(i + 1) == '\n')
      ++i;
    units.AppendUnit(u'\r');
    units.AppendUnit(u'\n');
  }
  return GString(units, GetUnicodeEncoding(), true);
}

struct LanguageCode {
  uint16_t primary;
  const char* code;
};

const LanguageCode kLanguageCodes[] = {
    {1, "arEG"},  {4, "zhCN"},  {5, "csCZ"},  {6, "daDK"},  {7, "deDE"},  {8, "elGR"},  {10, "esES"},
    {11, "fiFI"}, {12, "frFR"}, {13, "heIL"}, {14, "huHU"}, {16, "itIT"}, {17, "jaJA"}, {18, "koKR"},
    {19, "nlNL"}, {20, "nbNO"}, {21, "plPL"}, {22, "ptBR"}, {25, "ruRU"}, {29, "svSE"}, {31, "trTR"},
    {37, "etEE"}, {38, "lvLV"}, {39, "ltLT"}, {57, "hiIN"},
};

const GStringTableRow kCoreRows[] = {
    {921032, "English"},
    {921033, "English"},
};

}  // namespace

void RegisterStringTable(const char* language, const char* encodingName, const GStringTableRow* rows,
                         int32_t rowCount, bool textsInHex) {
  if (language == nullptr || (rows == nullptr && rowCount > 0))
    return;
  Registry& registry = TheRegistry();
  const GBuffer code = GBuffer::Literal(language);
  Table* table = FindTable(registry, code);
  if (table == nullptr)
    table = CreateTable(registry, code);
  GEncoding* encoding = encodingName ? EncodingByName(GBuffer::Literal(encodingName)) : nullptr;
  uint32_t previous = 0;
  for (int32_t i = 0; i < rowCount; ++i) {
    const uint32_t id = rows[i].id == kNextIdentifier ? previous + 1 : rows[i].id;
    previous = id;
    if (table->Contains(id))
      continue;  // built-in rows never replace a text
    const char* text = rows[i].text ? rows[i].text : "";
    const GBuffer bytes = textsInHex ? DecodeHex(text) : GBuffer::Literal(text);
    // Texts of a table without a known encoding are read as ASCII.
    GString value = RowText(bytes, encoding ? encoding : GetASCIIEncoding());
    table->Insert(id, std::unique_ptr<Entry>(new Entry(std::move(value), encoding)));
  }
}

const GString& GetString(uint32_t id) {
  Registry& registry = TheRegistry();
  for (const Table* table : {registry.neutral, registry.current, registry.defaultTable}) {
    if (const Entry* entry = FindEntry(table, id))
      return entry->text;
  }
  return EmptyText();
}

bool GetString(uint32_t id, GString& out) {
  Registry& registry = TheRegistry();
  for (const Table* table : {registry.neutral, registry.current, registry.defaultTable}) {
    if (const Entry* entry = FindEntry(table, id)) {
      out = entry->text;
      return true;
    }
  }
  out.Clear();
  return false;
}

const GString& GetStringInLanguage(const GBuffer& language, uint32_t id) {
  const Entry* entry = FindEntry(LoadTable(language), id);
  return entry ? entry->text : EmptyText();
}

bool GetStringInLanguage(const GBuffer& language, uint32_t id, GString& out) {
  const Entry* entry = FindEntry(LoadTable(language), id);
  if (entry == nullptr) {
    out.Clear();
    return false;
  }
  out = entry->text;
  return true;
}

void SetStringInLanguage(const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding) {
  Registry& registry = TheRegistry();
  Table* table = FindTable(registry, language);
  if (table == nullptr)
    table = CreateTable(registry, language);
  if (std::unique_ptr<Entry>* entry = table->Find(id)) {
    (*entry)->text = text;
    (*entry)->encoding = GRef<GEncoding>(encoding);
    return;
  }
  table->Insert(id, std::unique_ptr<Entry>(new Entry(text, encoding)));
}

bool SetCurrentLanguage(const GBuffer& language) {
  Table* table = LoadTable(language);
  Registry& registry = TheRegistry();
  if (table != nullptr) {
    MakeCurrent(registry, language, table);
    return true;
  }
  MakeCurrent(registry, GBuffer::Literal(kDefaultLanguage), registry.defaultTable);
  return false;
}

const GBuffer& GetCurrentLanguage() { return TheRegistry().currentCode; }

GEncoding* EncodingByName(const GBuffer& name) {
  if (name == GBuffer::Literal("WinAnsiEncoding"))
    return GetWinAnsiEncoding();
  if (name == GBuffer::Literal("MacRomanEncoding"))
    return GetMacRomanEncoding();
  if (name == GBuffer::Literal("UnicodeEncoding"))
    return GetUnicodeEncoding();
  if (name == GBuffer::Literal("ShiftJISEncoding"))
    return GetPlatformEncodingFactory()->GetJapaneseEncoding();
  if (name == GBuffer::Literal("UTF8Encoding"))
    return GetUTF8Encoding();
  return nullptr;
}

GBuffer LanguageCodeForLangId(uint16_t langId) {
  const uint16_t primary = langId & 0x3FF;
  for (const LanguageCode& entry : kLanguageCodes) {
    if (entry.primary == primary)
      return GBuffer::Literal(entry.code);
  }
  return GBuffer::Literal(kDefaultLanguage);
}

void SetStringFileLoader(GStringFileLoader loader) { gLoader = loader; }

void VisitStringTables(GStringTableVisitor visitor, void* context) {
  if (visitor == nullptr)
    return;
  Registry& registry = TheRegistry();
  // The visitor may add texts; it walks copies, so that the tables it sees
  // stay as they were when the walk began.
  std::vector<GBuffer> codes = registry.known;
  codes.push_back(GBuffer::Literal(kNeutralLanguage));
  struct Item {
    uint32_t id;
    GString text;
    GRef<GEncoding> encoding;
  };
  for (const GBuffer& code : codes) {
    const Table* table = FindTable(registry, code);
    if (table == nullptr)
      continue;
    std::vector<Item> items;
    items.reserve(table->Count());
    for (const auto& entry : *table)
      items.push_back({entry.Key(), entry.Value()->text, entry.Value()->encoding});
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
    for (const Item& item : items)
      visitor(context, code, item.id, item.text, item.encoding.get());
  }
}

void GStartStringTables() {
  if (gStartCount++ > 0)
    return;
  TheRegistry();
  RegisterStringTable(kDefaultLanguage, "WinAnsiEncoding", kCoreRows,
                      static_cast<int32_t>(sizeof kCoreRows / sizeof kCoreRows[0]), false);
}

void GStopStringTables() {
  if (gStartCount == 0 || --gStartCount > 0)
    return;
  TearDown();
}
