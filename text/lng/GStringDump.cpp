#include "text/lng/GStringDump.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GPrefFileModule.h"
#include "text/GBuiltinEncodings.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"

namespace {

// The encodings a string table can name, in the order the dump writes them;
// kNoEncoding stands for every other (or none).
const char* const kEncodingNames[] = {
    "WinAnsiEncoding", "MacRomanEncoding", "UnicodeEncoding", "ShiftJISEncoding", "UTF8Encoding",
};
constexpr int32_t kEncodingCount = static_cast<int32_t>(sizeof kEncodingNames / sizeof kEncodingNames[0]);
constexpr int32_t kShiftJIS = 3;
constexpr int32_t kNoEncoding = kEncodingCount;

GString& DumpNamePrefix() {
  // Never destroyed, like the string tables it names files for.
  static GString& prefix = *new GString;
  return prefix;
}

int32_t EncodingIndex(const GEncoding* encoding) {
  if (encoding == nullptr)
    return kNoEncoding;
  for (int32_t i = 0; i < kEncodingCount; ++i) {
    const GEncoding* named = EncodingByName(GBuffer::Literal(kEncodingNames[i]));
    if (named != nullptr && GIsSameEncoding(named, encoding))
      return i;
  }
  return kNoEncoding;
}

struct DumpEntry {
  GBuffer language;
  int32_t encoding;  // index into kEncodingNames, or kNoEncoding
  uint32_t id;
  GString text;
};

struct Collected {
  std::vector<GBuffer> languages;  // in the registry's order
  std::vector<DumpEntry> entries;
};

void Collect(void* context, const GBuffer& language, uint32_t id, const GString& text, GEncoding* encoding) {
  Collected& collected = *static_cast<Collected*>(context);
  if (collected.languages.empty() || !(collected.languages.back() == language))
    collected.languages.push_back(GBuffer(language.Data(), language.Length()));
  collected.entries.push_back({collected.languages.back(), EncodingIndex(encoding), id, text});
}

GString TwoDigits(int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(value));
  return GString(digits);
}

// "UTC_" day month year "_" hour minute, now.
GString UTCStamp() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME time = {};
  FileTimeToSystemTime(&now, &time);
  char year[16];
  std::snprintf(year, sizeof year, "%04d", static_cast<int>(time.wYear));
  return GString("UTC_") + TwoDigits(time.wDay) + TwoDigits(time.wMonth) + GString(year) + GString("_") +
         TwoDigits(time.wHour) + TwoDigits(time.wMinute);
}

// Where the dump goes, from the switch file's settings; the pref file's own
// folder when it names none (then written back, so that it can be edited).
GPathName OutputFolder(const GPathName& switchFile) {
  GPrefFileModule prefs(switchFile, GetUnicodeEncoding());
  const GBuffer section = GBuffer::Literal("General");
  const GBuffer key = GBuffer::Literal("OutputFolder");
  const GString value = prefs.GetValue(section, key);
  GPathName folder;
  if (value.IsEmpty()) {
    folder = switchFile.GetParent();
    GString native;
    folder.GetNativePath(native);
    prefs.SetValue(section, key, native);
    prefs.Save();
  } else {
    folder.SetFromNativePath(value);
  }
  return folder;
}

void WriteTableFile(const GPathName& path, const GBuffer& language, int32_t encoding,
                    const DumpEntry* first, const DumpEntry* last) {
  // Shift-JIS and texts without an encoding are written as UTF-16 under
  // their table's name; the reader keeps a marked file's decoding.
  GEncoding* fileEncoding = (encoding == kNoEncoding || encoding == kShiftJIS)
                                ? GetUnicodeEncoding()
                                : EncodingByName(GBuffer::Literal(kEncodingNames[encoding]));
  GFileOutStream out(path, true);
  GText2BinStream text(&out, fileEncoding);
  const GString code(language, GetASCIIEncoding(), true);
  const GString encodingName(encoding == kNoEncoding ? "Unknown" : kEncodingNames[encoding]);
  text.WriteText(GString("StringTable ") + code + GString(" ") + encodingName);
  text.NewLine();
  for (const DumpEntry* entry = first; entry != last; ++entry) {
    text.WriteText(GString("\tString\t") + GString::FromUInt(entry->id) + GString(",\t") +
                   QuoteStringFileText(entry->text));
    text.NewLine();
  }
  text.WriteText(GString("EndStringTable"));
  text.NewLine();
  text.Close();
}

bool Dump(const GString& productName, GPathName* targetFolder) {
  GPathName switchFile(kSpecialFolderApplicationFile);
  switchFile = switchFile.GetParent();
  switchFile.Append(GString("QuarvinStringFiles.prefs"));
  if (!GFileSystem::SafeFileExists(switchFile))
    return false;

  GPathName target = OutputFolder(switchFile);
  target.Append(GString("StringFiles"));
  target.Append(GString("strings from run ") + productName + GString(" ") + UTCStamp() + GString("_") +
                GString::FromUInt(GetCurrentProcessId()));
  if (targetFolder != nullptr)
    *targetFolder = target;
  GFileSystem::CreateFolder(target);

  Collected collected;
  VisitStringTables(&Collect, &collected);
  std::vector<DumpEntry>& entries = collected.entries;
  // Languages keep the registry's order; within one, by encoding, then by
  // identifier.
  std::vector<int32_t> rank(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t l = 0; l < collected.languages.size(); ++l) {
      if (collected.languages[l] == entries[i].language) {
        rank[i] = static_cast<int32_t>(l);
        break;
      }
    }
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (rank[a] != rank[b])
      return rank[a] < rank[b];
    if (entries[a].encoding != entries[b].encoding)
      return entries[a].encoding < entries[b].encoding;
    return entries[a].id < entries[b].id;
  });
  std::vector<DumpEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order)
    sorted.push_back(entries[i]);

  int32_t fileNumber = 0;
  for (size_t begin = 0; begin < sorted.size();) {
    size_t end = begin + 1;
    while (end < sorted.size() && sorted[end].language == sorted[begin].language &&
           sorted[end].encoding == sorted[begin].encoding)
      ++end;
    const GString code(sorted[begin].language, GetASCIIEncoding(), true);
    GPathName path(target);
    path.Append(GetDumpNamePrefix() + GString("__StringFile_") + code + GString("_") +
                GString::FromInt(fileNumber++) + GString(".lng"));
    WriteTableFile(path, sorted[begin].language, sorted[begin].encoding, sorted.data() + begin,
                   sorted.data() + end);
    begin = end;
  }
  return true;
}

}  // namespace

void SetDumpNamePrefix(const GString& prefix) { DumpNamePrefix() = prefix; }

const GString& GetDumpNamePrefix() { return DumpNamePrefix(); }

bool DumpStringsFromRun(const GString& productName, GPathName* targetFolder) {
  try {
    return Dump(productName, targetFolder);
  } catch (const GException&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

const char* StringTableEncodingName(const GEncoding* encoding) {
  const int32_t index = EncodingIndex(encoding);
  return index == kNoEncoding ? nullptr : kEncodingNames[index];
}

GString QuoteStringFileText(const GString& text) {
  const char16_t* units = text.UTF16();
  const int32_t length = text.Length();
  GBuffer out;
  out.Reserve(2 * length + 8);
  out.AppendUnit(u'"');
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = units[i];
    switch (unit) {
      case u'\\':
        out.AppendUnit(u'\\');
        out.AppendUnit(u'\\');
        break;
      case u'"':
        out.AppendUnit(u'\\');
        out.AppendUnit(u'"');
        break;
      case u'\t':
        // Before a mark that would combine with the letter: the tab itself.
        if (GEscapeLetterCombines(u't', units + i + 1, length - i - 1)) {
          out.AppendUnit(u'\t');
          break;
        }
        out.AppendUnit(u'\\');
        out.AppendUnit(u't');
        break;
      case u'\r':
      case u'\n':
        if (unit == u'\r' && i + 1 < length && units[i + 1] == u'\n')
          ++i;
        if (GEscapeLetterCombines(u'n', units + i + 1, length - i - 1)) {
          out.AppendUnit(u'\r');
          out.AppendUnit(u'\n');
          break;
        }
        out.AppendUnit(u'\\');
        out.AppendUnit(u'n');
        break;
      default:
        out.AppendUnit(unit);
    }
  }
  out.AppendUnit(u'"');
  return GString(out, GetUnicodeEncoding(), true);
}
