#include "text/lng/GStringFiles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"
#include "text/lng/GStringFileReader.h"

namespace {

GStringFileSettings& Settings() {
  // Never destroyed: the settings hold framework strings, whose blocks must
  // not go back to the allocator after it has gone at the end of the program.
  static GStringFileSettings& settings = *new GStringFileSettings;
  return settings;
}

int32_t gStartCount = 0;

// The ASCII bytes of a text, upper-cased; false when some unit is not ASCII.
bool UpperASCII(const GString& text, GBuffer& out) {
  uint32_t status = kConversionExact;
  out = text.Convert(GetASCIIEncoding(), &status);
  if (status != kConversionExact)
    return false;
  uint8_t* bytes = out.WritableData();
  for (int32_t i = 0; i < out.Length(); ++i) {
    if (bytes[i] == 0)
      return false;
    if (bytes[i] >= 'a' && bytes[i] <= 'z')
      bytes[i] = static_cast<uint8_t>(bytes[i] - 'a' + 'A');
  }
  return true;
}

GBuffer UpperBytes(const GBuffer& bytes) {
  GBuffer upper(bytes.Data(), bytes.Length());
  uint8_t* data = upper.WritableData();
  for (int32_t i = 0; i < upper.Length(); ++i) {
    if (data[i] >= 'a' && data[i] <= 'z')
      data[i] = static_cast<uint8_t>(data[i] - 'a' + 'A');
  }
  return upper;
}

// The decimal number at the start of the bytes (0 without digits), kept from
// overflowing: the digit count comes from the settings and may be large.
int64_t LeadingNumber(const uint8_t* bytes, int32_t count) {
  int64_t value = 0;
  for (int32_t i = 0; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10)
      return INT64_MAX;
    value = value * 10 + (bytes[i] - '0');
  }
  return value;
}

bool StartsWith(const GBuffer& text, const GBuffer& start) {
  return text.Length() >= start.Length() && GBuffer::View(text.Data(), start.Length()) == start;
}

}  // namespace

void ConfigureStringFiles(const GPathName& folder, const GString& prefix, int32_t lowest, int32_t highest,
                          int32_t digitCount) {
  GStringFileSettings& settings = Settings();
  settings.folder = folder;
  settings.prefix = prefix;
  settings.lowest = lowest;
  settings.highest = highest;
  settings.digitCount = digitCount < 0 ? 0 : digitCount;
}

const GStringFileSettings& GetStringFileSettings() { return Settings(); }

bool IsStringFileName(const GString& fileName, const GBuffer& language, const GStringFileSettings& settings) {
  if (fileName.IsEmpty() || language.IsEmpty())
    return false;
  const GPathName name(fileName);
  GString extension;
  name.GetExtension(extension);
  GBuffer upperExtension;
  if (!UpperASCII(extension, upperExtension) || !(upperExtension == GBuffer::Literal("LNG")))
    return false;
  GString baseName;
  name.GetBaseName(baseName);
  GBuffer base;
  if (!UpperASCII(baseName, base))
    return false;
  // The prefix is compared upper-cased as well, so that names match in any
  // letter case whatever case the prefix was configured in.
  GBuffer prefix;
  if (!UpperASCII(settings.prefix, prefix))
    return false;
  const GBuffer code = UpperBytes(language);
  if (!StartsWith(base, prefix) || base.Find(code) < 0)
    return false;
  const int64_t minimumLength = static_cast<int64_t>(prefix.Length()) + code.Length() + settings.digitCount;
  if (base.Length() < minimumLength)
    return false;
  const int64_t number = LeadingNumber(base.Data() + prefix.Length(), settings.digitCount);
  return number >= settings.lowest && number <= settings.highest;
}

int32_t LoadStringFiles(const GBuffer& language) {
  const GStringFileSettings& settings = Settings();
  if (settings.folder.IsEmpty() || settings.folder.IsRelative() || language.IsEmpty())
    return 0;
  // The names first, then the reading: reading creates tables and may take
  // long, and the listing should reflect the folder as it was asked for.
  struct Candidate {
    GBuffer order;
    GPathName path;
  };
  std::vector<Candidate> candidates;
  try {
    for (GFileSystemIterator it(settings.folder, GFileSystem::kFiles | GFileSystem::kIncludeHidden, 0);
         !it.IsAtEnd(); it.Advance()) {
      GString name;
      it.Current().GetName(name);
      GBuffer order;
      if (IsStringFileName(name, language, settings) && UpperASCII(name, order))
        candidates.push_back({order, it.Current()});
    }
  } catch (const GException&) {
    // An unreadable folder is a folder without string files.
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const int32_t common = std::min(a.order.Length(), b.order.Length());
    const int c = std::char_traits<char>::compare(reinterpret_cast<const char*>(a.order.Data()),
                                                  reinterpret_cast<const char*>(b.order.Data()),
                                                  static_cast<size_t>(common));
    return c != 0 ? c < 0 : a.order.Length() < b.order.Length();
  });
  int32_t read = 0;
  for (const Candidate& candidate : candidates) {
    try {
      GStringFileReader reader(candidate.path);
      reader.Read();
      ++read;
    } catch (const GException&) {
      // A file that cannot be opened or read is skipped; what it gave
      // before the failure stays.
    }
  }
  return read;
}

void GStartStringFiles() {
  if (gStartCount++ > 0)
    return;
  SetStringFileLoader(&LoadStringFiles);
}

void GStopStringFiles() {
  if (gStartCount == 0 || --gStartCount > 0)
    return;
  SetStringFileLoader(nullptr);
}
