#include "connector/registry/GConnectorQueries.h"

#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "connector/registry/GConnectorRegistry.h"
#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GStreams.h"
#include "framework/core/GHashMap.h"
#include "prefs/GLockFile.h"
#include "prefs/GPrefDocument.h"
#include "prefs/GPrefSharedFileModule.h"
#include "text/GEncoding.h"
#include "text/GHashTraits.h"

namespace {

// The registry's section parsed once: the entries that parse, in table
// order, with their listed names and records, and for every name that
// matches an entry (its key or its "ActorName") the first such entry. It
// answers exactly as ListConnectorNames and FindConnector on the module the
// section came from, without parsing every entry again for every name.
class RegistryIndex {
 public:
  explicit RegistryIndex(const GPrefKeyTable* section) {
    if (section == nullptr)
      return;
    hasKeys_ = !section->IsEmpty();
    GPrefKeyTable map;
    for (const auto& entry : *section) {
      if (!ReadRegistryEntry(map, entry.Value()))
        continue;
      const uint32_t index = static_cast<uint32_t>(entries_.size());
      GString key(entry.Key(), GetASCIIEncoding(), false);
      const GString* actor = map.Find(GBuffer::Literal(ConnectorKeys::kActorName));
      Entry parsed;
      parsed.listedName = actor != nullptr ? *actor : key;
      ReadConnectorInfo(map, parsed.record);
      entries_.push_back(std::move(parsed));
      // Insert keeps an earlier entry's claim on a name.
      firstByName_.Insert(std::move(key), index);
      if (actor != nullptr)
        firstByName_.Insert(*actor, index);
    }
  }

  const ConnectorInfo* Find(const GString& name) const {
    const uint32_t* index = firstByName_.Find(name);
    return index != nullptr ? &entries_[*index].record : nullptr;
  }

  bool ListNames(GStringList& list) const {
    list.clear();
    for (const Entry& entry : entries_) list.push_back(entry.listedName);
    return hasKeys_;
  }

 private:
  struct Entry {
    GString listedName;
    ConnectorInfo record;
  };
  bool hasKeys_ = false;
  std::vector<Entry> entries_;
  GHashMap<GString, uint32_t> firstByName_;
};

// The registry file's bytes, read as the shared module loads them: nothing
// (and no lock) when the file does not exist, else under the shared lock,
// waiting while a writer holds it. Errors of locking and reading are
// swallowed as in the module's first load: what was read is kept.
void ReadRegistryBytes(const GPathName& path, GBuffer& bytes) {
  bytes.Clear();
  try {
    if (path.IsRelative() || !GFileSystem::SafeFileExists(path))
      return;
    GLockFileGuard guard(GLockFile::GetLockPathFor(path), GLockFile::kShared, true);
    if (!GFileSystem::SafeFileExists(path))
      return;
    GFileInStream in(path);
    // Room for the whole file and the read that finds its end, so that the
    // buffer is never moved while it fills.
    constexpr int32_t kTail = 4096;
    const int64_t size = in.GetSize();
    if (size > 0 && size < INT32_MAX - kTail)
      bytes.Reserve(static_cast<int32_t>(size) + kTail);
    for (;;) {
      const int64_t left = size - bytes.Length();
      const int32_t count = left > 0 && left < INT32_MAX - kTail ? static_cast<int32_t>(left) : kTail;
      if (in.Read(bytes, count) < 0)
        break;
    }
  } catch (const GException&) {
    // A registry that cannot be read is what could be read of it.
  }
}

// The last registry read in this process. Every query reads the file again
// under its lock, so it sees the file as it is on disk; only when the bytes
// are the same as last time (the common case: the dialog asks about every
// Connector in a row) is the parsed form reused instead of parsing the same
// text again.
struct Snapshot {
  GBuffer bytes;
  std::shared_ptr<const RegistryIndex> index;
};

std::mutex& SnapshotMutex() {
  static std::mutex mutex;
  return mutex;
}

Snapshot& LastSnapshot() {
  static Snapshot snapshot;
  return snapshot;
}

// Opens the registry as OpenConnectorRegistry does (making its folder when
// missing) and gives its parsed section.
std::shared_ptr<const RegistryIndex> ReadRegistry() {
  const GPathName path = GetConnectorRegistryPath();
  const GPathName folder = path.GetParent();
  if (!GFileSystem::SafeFolderExists(folder))
    GFileSystem::CreateFolder(folder);
  GBuffer bytes;
  ReadRegistryBytes(path, bytes);

  std::lock_guard<std::mutex> lock(SnapshotMutex());
  Snapshot& last = LastSnapshot();
  if (last.index && last.bytes == bytes)
    return last.index;
  GPrefSectionTable table;
  if (!bytes.IsEmpty()) {
    GMemoryInStream in(bytes);
    ReadPrefDocument(table, in, nullptr);  // the encoding from the byte order mark, as the module reads
  }
  auto index = std::make_shared<const RegistryIndex>(table.Find(GBuffer::Literal(kConnectorRegistrySection)));
  last.bytes = std::move(bytes);
  last.index = index;
  return index;
}

}  // namespace

bool ListPluginConnectors(GStringList& list) {
  list.clear();
  const std::shared_ptr<const RegistryIndex> registry = ReadRegistry();
  GStringList names;
  registry->ListNames(names);
  for (GString& name : names) {
    const ConnectorInfo* record = registry->Find(name);
    if (record != nullptr && record->isPlugin)
      list.push_back(std::move(name));
  }
  return !list.empty();
}

bool FindRegisteredConnector(const GString& name, ConnectorInfo& record) {
  if (name.IsEmpty())
    return false;
  const std::shared_ptr<const RegistryIndex> registry = ReadRegistry();
  const ConnectorInfo* found = registry->Find(name);
  if (found == nullptr)
    return false;
  record = *found;
  return true;
}

bool GetConnectorPDFSettings(const GString& name, GString& out) {
  ConnectorInfo record;
  if (!FindRegisteredConnector(name, record))
    return false;
  out = record.pdfSettings.IsEmpty() ? name : record.pdfSettings;
  return true;
}

bool GetConnectorSettingsFolder(const GString& name, GString& out) {
  ConnectorInfo record;
  if (!FindRegisteredConnector(name, record))
    return false;
  return GetSettingsFolderName(record, out);
}

bool RemoveConnectorFromPlugin(const GString& name) {
  if (name.IsEmpty())
    return false;
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  ConnectorInfo record;
  if (!FindConnector(*registry, name, record))
    return false;
  record.isPlugin = false;
  return UpdateConnector(*registry, name, record);
}
