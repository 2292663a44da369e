#include "files/GSpecialFolders.h"

#include <ctime>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "files/PWin32FileSystemSupport.h"
#include "framework/core/GHashMap.h"

namespace {

constexpr uint32_t kErrorFolderNotFound = 40010;
constexpr uint32_t kErrorUniqueNotCreated = 40063;
constexpr uint32_t kErrorShell = 40072;

// CSIDL values of the shell folders the codes use.
constexpr int32_t kCsidlAppData = 26;
constexpr int32_t kCsidlCommonAppData = 35;
constexpr int32_t kCsidlWindows = 36;
constexpr int32_t kCsidlSystem = 37;
constexpr int32_t kCsidlFlagCreate = 0x8000;

// Buffers for module and folder names (long paths included).
constexpr DWORD kPathBufferUnits = 32766;

const char* const kPrefsFolderName = "Quarvin Prefs Folder";
const char* const kMakerFolderName = "Quarvin";
const char* const kDebugFolderName = "QuarvinDebug";

// The cache's home bucket is the code itself modulo the capacity.
struct SpecialFolderCodeTraits {
  static uint32_t Hash(int32_t code) { return static_cast<uint32_t>(code); }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};
using SpecialFolderCache = GHashMap<int32_t, GPathName, SpecialFolderCodeTraits>;

// Made on first use and never destroyed, so that no static destructor runs
// after the allocator behind it is gone; ClearSpecialFolders empties it.
SpecialFolderCache& Cache() {
  static SpecialFolderCache* cache = new SpecialFolderCache();
  return *cache;
}

void* gFrameworkModule = nullptr;
GShellFolderQuery gShellFolderQuery = QuerySystemShellFolder;

// One counter per kind of unique item, seeded on the kind's first use.
struct UniqueCounter {
  bool seeded = false;
  uint64_t value = 0;
};
UniqueCounter gUniqueFileCounter;
UniqueCounter gUniqueFolderCounter;

GPathName ShellFolder(int32_t csidl) {
  GString native;
  if (gShellFolderQuery(csidl | kCsidlFlagCreate, native) != 0)
    throw GSimpleException(kErrorShell);
  GPathName path;
  path.SetFromNativePath(native);
  return path;
}

GPathName ModuleFile(void* module) {
  std::vector<WCHAR> buffer(kPathBufferUnits, 0);
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), kPathBufferUnits);
  GPathName path;
  if (length != 0 && length < kPathBufferUnits)
    path.SetFromNativePath(GString::FromUTF16(PWinUtf16(buffer.data()), static_cast<int32_t>(length)));
  return path;
}

GPathName TemporaryFolder() {
  std::vector<WCHAR> buffer(kPathBufferUnits, 0);
  const DWORD length = GetTempPathW(kPathBufferUnits, buffer.data());
  GPathName path;
  if (length != 0 && length < kPathBufferUnits)
    path.SetFromNativePath(GString::FromUTF16(PWinUtf16(buffer.data()), static_cast<int32_t>(length)));
  return path;
}

GPathName Below(int32_t code, const char* name) {
  GPathName path(code);
  path.Append(GString(name));
  return path;
}

// The computed form of a code; false for codes that have none.
bool ComputeSpecialFolder(int32_t code, GPathName& out) {
  switch (code) {
    case kSpecialFolderUserAppData:
    case kSpecialFolderAppData:
      out = ShellFolder(kCsidlAppData);
      return true;
    case kSpecialFolderSystem:
      out = ShellFolder(kCsidlSystem);
      return true;
    case kSpecialFolderFrameworkModule:
      GetModuleFile(out);
      return true;
    case kSpecialFolderApplicationFile:
      GetApplicationFile(out);
      return true;
    case kSpecialFolderCommonAppData:
      out = ShellFolder(kCsidlCommonAppData);
      return true;
    case kSpecialFolderTemporary:
      out = TemporaryFolder();
      return true;
    case kSpecialFolderWindows:
      out = ShellFolder(kCsidlWindows);
      return true;
    case kSpecialFolderResources:
      out = GPathName(kSpecialFolderFrameworkModule).GetParent();
      out.Append(GString("Resources"));
      return true;
    case kSpecialFolderCMap:
      out = Below(kSpecialFolderResources, "CMap");
      return true;
    case kSpecialFolderFontMetrics:
      out = Below(kSpecialFolderResources, "FontMetrics");
      return true;
    case kSpecialFolderStrings:
      out = Below(kSpecialFolderResources, "Lng");
      return true;
    case kSpecialFolderICC:
      out = Below(kSpecialFolderResources, "ICC");
      return true;
    case kSpecialFolderCommonPrefs:
      out = Below(kSpecialFolderCommonAppData, kPrefsFolderName);
      return true;
    case kSpecialFolderUserPrefs:
      out = Below(kSpecialFolderUserAppData, kPrefsFolderName);
      return true;
    case kSpecialFolderXML:
      out = Below(kSpecialFolderResources, "xml");
      return true;
    case kSpecialFolderMaker:
      out = Below(kSpecialFolderUserAppData, kMakerFolderName);
      return true;
    case kSpecialFolderArtwork:
      out = Below(kSpecialFolderResources, "Artwork");
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Unique names

// Where the digits go in a name, and how many there are.
struct Placeholder {
  std::u16string name;  // with the run in place
  size_t start = 0;
  size_t length = 0;
};

Placeholder FindPlaceholder(const GPathName& templatePath, bool isFile) {
  GString nameText;
  templatePath.GetName(nameText);
  Placeholder placeholder;
  placeholder.name = nameText.IsEmpty() ? std::u16string() : nameText.ToStdU16();
  std::u16string& name = placeholder.name;
  size_t start = name.find(u"_X");
  if (start != std::u16string::npos) {
    ++start;
  } else {
    start = name.find(u'X');
  }
  if (start == std::u16string::npos) {
    start = name.size();
    if (isFile) {
      GString baseName;
      templatePath.GetBaseName(baseName);
      start = baseName.IsEmpty() ? 0 : static_cast<size_t>(baseName.Length());
    }
    name.insert(start, u"XXXXX");
  }
  size_t end = start;
  while (end < name.size() && name[end] == u'X') ++end;
  placeholder.start = start;
  placeholder.length = end - start;
  return placeholder;
}

// 10 to the power of the run's length. Runs beyond 18 digits keep the range of
// 18 (the counter still fills every digit).
uint64_t RangeOf(size_t digits) {
  uint64_t range = 1;
  for (size_t i = 0; i < digits && i < 18; ++i) range *= 10;
  return range;
}

// The C library's random step on the processor clock, for a start that differs
// between processes.
uint64_t SeedValue() {
  uint32_t seed = static_cast<uint32_t>(std::clock());
  seed = seed * 1103515245u + 12345u;
  return (seed >> 16) & 0x7FFFu;
}

std::u16string Digits(uint64_t value, size_t width) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  if (digits.size() < width)
    digits.insert(0, width - digits.size(), u'0');
  return digits;
}

bool IsAlreadyThere(const PWin32SystemException& exception) {
  const uint32_t code = exception.GetWin32ErrorCode();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache

GPathName::GPathName(int32_t specialFolder) {
  SpecialFolderCache& cache = Cache();
  if (const GPathName* cached = cache.Find(specialFolder)) {
    *this = *cached;
    return;
  }
  // Computing may ask for (and cache) the codes this one is built on, so the
  // result goes in only afterwards.
  GPathName computed;
  if (ComputeSpecialFolder(specialFolder, computed))
    cache.Set(specialFolder, std::move(computed));
  const GPathName* found = cache.Find(specialFolder);
  if (!found)
    throw GSimpleException(kErrorFolderNotFound);
  *this = *found;
}

void SetSpecialFolder(int32_t code, const GPathName& path) { Cache().Set(code, path); }

bool IsSpecialFolderCached(int32_t code) { return Cache().Contains(code); }

void ClearSpecialFolders() { Cache().Clear(); }

void SetFrameworkModuleHandle(void* module) { gFrameworkModule = module; }

void* GetFrameworkModuleHandle() { return gFrameworkModule; }

GShellFolderQuery SetShellFolderQueryForTesting(GShellFolderQuery query) {
  const GShellFolderQuery previous = gShellFolderQuery;
  gShellFolderQuery = query ? query : QuerySystemShellFolder;
  return previous;
}

int32_t QuerySystemShellFolder(int32_t csidl, GString& nativePath) {
  WCHAR buffer[MAX_PATH] = {};
  const HRESULT result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // S_FALSE (the folder does not exist) counts as a failure too.
  if (result != S_OK)
    return static_cast<int32_t>(result);
  nativePath = GString::FromUTF16(PWinUtf16(buffer));
  return 0;
}

// ---------------------------------------------------------------------------
// Platform locations

void GetModuleFile(GPathName& path) { path = ModuleFile(gFrameworkModule); }

void GetApplicationFile(GPathName& path) { path = ModuleFile(nullptr); }

void GetDebugFolder(GPathName& path) {
  GPathName folder = TemporaryFolder();
  if (GFileSystem::SafeFileExists(folder))
    folder.SetName(GString(kDebugFolderName));
  else
    folder.Append(GString(kDebugFolderName));
  path = folder;
}

void GetCurrentFolder(GPathName& path) {
  std::vector<WCHAR> buffer(kPathBufferUnits, 0);
  const DWORD length = GetCurrentDirectoryW(kPathBufferUnits, buffer.data());
  if (length == 0 || length >= kPathBufferUnits) {
    const DWORD error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    throw PWin32SystemException(error == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : error);
  }
  path.SetFromNativePath(GString::FromUTF16(PWinUtf16(buffer.data()), static_cast<int32_t>(length)));
}

// ---------------------------------------------------------------------------
// Unique files and folders

void CreateUnique(const GPathName& templatePath, bool isFile, GPathName& out, const GFileType& fileType,
                  bool setExtension) {
  GPathContextGuard scope(templatePath);
  const GPathName parent = templatePath.GetParent();
  if (!GFileSystem::FolderExists(parent))
    GFileSystem::CreateFolder(parent);

  Placeholder placeholder = FindPlaceholder(templatePath, isFile);
  const uint64_t range = RangeOf(placeholder.length);
  UniqueCounter& counter = isFile ? gUniqueFileCounter : gUniqueFolderCounter;
  if (!counter.seeded) {
    counter.value = SeedValue() % range;
    counter.seeded = true;
  }
  // The counter may come from a template with a longer run.
  counter.value %= range;

  for (uint64_t attempt = 0; attempt < range; ++attempt) {
    std::u16string name = placeholder.name;
    name.replace(placeholder.start, placeholder.length, Digits(counter.value, placeholder.length));
    GPathName candidate(templatePath);
    candidate.SetName(GString::FromUTF16(name.data(), static_cast<int32_t>(name.size())));
    if (isFile && setExtension)
      candidate.SetExtension(fileType.GetExtension());
    counter.value = (counter.value + 1) % range;
    bool created = false;
    try {
      created = isFile ? GFileSystem::CreateNewFile(candidate) : GFileSystem::CreateFolder(candidate);
    } catch (const PWin32SystemException& exception) {
      // Something else of that name is in the way: try the next number.
      if (!IsAlreadyThere(exception))
        throw;
    }
    if (created) {
      out = candidate;
      return;
    }
  }
  out.Clear();
  throw GSimpleException(kErrorUniqueNotCreated);
}

void CreateUniqueFile(const GPathName& templatePath, GPathName& out, const GFileType& fileType, bool setExtension) {
  CreateUnique(templatePath, true, out, fileType, setExtension);
}

void CreateUniqueFolder(const GPathName& templatePath, GPathName& out) {
  CreateUnique(templatePath, false, out, GFileType(), false);
}
