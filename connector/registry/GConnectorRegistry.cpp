#include "connector/registry/GConnectorRegistry.h"

#include <atomic>

#include "errors/GException.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "files/GTextStreams.h"
#include "prefs/GDict.h"
#include "prefs/GPrefSharedFileModule.h"
#include "text/GEncoding.h"

const char kConnectorRegistrySection[] = "DivizarAzuvoviduRegistry";
const char kConnectorRegistryFolderName[] = "Printer Processor";
const char kConnectorRegistryFileName[] = "QuarvinDivizarAzuvovidu.prefs";

namespace ConnectorKeys {
const char kActorName[] = "ActorName";
const char kApplicationPath[] = "ApplicationPath";
const char kContextFilePath[] = "ContextFilePath";
const char kPDFSettings[] = "PDFSettings";
const char kConnectorName[] = "ConnectorName";
const char kConnectorIconPath[] = "ConnectorIconPath";
const char kIsVirtualPrinter[] = "IsVirtualPrinter";
const char kIsPlugin[] = "IsPlugin";
const char kIsActive[] = "IsActive";
}  // namespace ConnectorKeys

namespace {

std::atomic<GConnectorRegistryHook> gHook{nullptr};

void RunHook(GConnectorRegistryStage stage) {
  if (GConnectorRegistryHook hook = gHook.load()) hook(stage);
}

const GBuffer& SectionName() {
  static const GBuffer section = GBuffer::Literal(kConnectorRegistrySection);
  return section;
}

// The registry's keys are ASCII byte strings; a name matches one when the
// key, read as ASCII text, is the same text.
bool KeyIsName(const GBuffer& key, const GString& name) {
  return GString(key, GetASCIIEncoding(), true) == name;
}

// The first entry in table order that parses and whose key or "ActorName" is
// `name`; its parsed block goes to `map`.
bool FindEntry(const GPrefModule& registry, const GString& name, GBuffer& key, GPrefKeyTable& map) {
  GBufferList keys;
  registry.GetKeys(SectionName(), keys);
  for (GBuffer& candidate : keys) {
    if (!ReadRegistryEntry(map, registry.GetValue(SectionName(), candidate)))
      continue;
    if (KeyIsName(candidate, name)) {
      key = std::move(candidate);
      return true;
    }
    const GString* actor = map.Find(GBuffer::Literal(ConnectorKeys::kActorName));
    if (actor != nullptr && *actor == name) {
      key = std::move(candidate);
      return true;
    }
  }
  map.Clear();
  return false;
}

const GString* Lookup(const GPrefKeyTable& map, const char* key) { return map.Find(GBuffer::Literal(key)); }

void ReadPath(const GPrefKeyTable& map, const char* key, GPathName& field) {
  if (const GString* value = Lookup(map, key)) field = GPathName(*value);
}

void ReadText(const GPrefKeyTable& map, const char* key, GString& field) {
  if (const GString* value = Lookup(map, key)) field = *value;
}

// Only the exact text "true" counts as true.
void ReadFlag(const GPrefKeyTable& map, const char* key, bool& field) {
  if (const GString* value = Lookup(map, key)) field = *value == GString::Literal("true");
}

void SetText(GPrefKeyTable& map, const char* key, const GString& value) { map.Set(GBuffer(key), value); }

void SetFlag(GPrefKeyTable& map, const char* key, bool value) {
  SetText(map, key, GString::Literal(value ? "true" : "false"));
}

void WriteRecord(const GString& name, const ConnectorInfo& record, GPrefKeyTable& map) {
  SetText(map, ConnectorKeys::kActorName, name);
  SetText(map, ConnectorKeys::kApplicationPath, record.applicationPath.GetText());
  SetText(map, ConnectorKeys::kContextFilePath, record.contextFilePath.GetText());
  SetText(map, ConnectorKeys::kConnectorIconPath, record.iconPath.GetText());
  SetText(map, ConnectorKeys::kPDFSettings, record.pdfSettings);
  SetText(map, ConnectorKeys::kConnectorName, record.connectorName);
  SetFlag(map, ConnectorKeys::kIsVirtualPrinter, record.isVirtualPrinter);
  SetFlag(map, ConnectorKeys::kIsPlugin, record.isPlugin);
  SetFlag(map, ConnectorKeys::kIsActive, record.isActive);
}

// `target` takes every field in which `changed` differs from `base`: the
// caller's changes applied to an entry read afresh, whatever else changed in
// it meanwhile.
void ApplyChanges(const ConnectorInfo& base, const ConnectorInfo& changed, ConnectorInfo& target) {
  auto apply = [](const auto& from, const auto& to, auto& field) {
    if (!(from == to)) field = to;
  };
  apply(base.applicationPath, changed.applicationPath, target.applicationPath);
  apply(base.contextFilePath, changed.contextFilePath, target.contextFilePath);
  apply(base.isVirtualPrinter, changed.isVirtualPrinter, target.isVirtualPrinter);
  apply(base.isPlugin, changed.isPlugin, target.isPlugin);
  apply(base.pdfSettings, changed.pdfSettings, target.pdfSettings);
  apply(base.connectorName, changed.connectorName, target.connectorName);
  apply(base.iconPath, changed.iconPath, target.iconPath);
  apply(base.isActive, changed.isActive, target.isActive);
}

// The first component of `path` made relative to `base`: the name of the
// folder directly below `base` on the way to `path` (".." when the path lies
// outside). Empty when the path is `base` itself. Exceptions of
// MakeRelativeTo (not absolute, another volume) pass through.
GString FirstComponentBelow(const GPathName& path, const GPathName& base) {
  GString first;
  GPathName relative = path.MakeRelativeTo(base);
  if (relative.IsEmpty() || !relative.IsRelative())
    return first;
  relative.GetName(first);
  for (GPathName parent = relative.GetParent(); !parent.IsEmpty(); parent = relative.GetParent()) {
    relative = parent;
    relative.GetName(first);
  }
  return first;
}

}  // namespace

void ReadConnectorInfo(const GPrefKeyTable& map, ConnectorInfo& record) {
  record = ConnectorInfo();
  ReadPath(map, ConnectorKeys::kApplicationPath, record.applicationPath);
  ReadPath(map, ConnectorKeys::kContextFilePath, record.contextFilePath);
  ReadFlag(map, ConnectorKeys::kIsVirtualPrinter, record.isVirtualPrinter);
  ReadFlag(map, ConnectorKeys::kIsPlugin, record.isPlugin);
  ReadText(map, ConnectorKeys::kPDFSettings, record.pdfSettings);
  ReadText(map, ConnectorKeys::kConnectorName, record.connectorName);
  ReadPath(map, ConnectorKeys::kConnectorIconPath, record.iconPath);
  ReadFlag(map, ConnectorKeys::kIsActive, record.isActive);
}

GPathName GetConnectorRegistryPath() {
  GPathName path(static_cast<int32_t>(kSpecialFolderUserPrefs));
  path.Append(GString::Literal(kConnectorRegistryFolderName));
  path.Append(GString::Literal(kConnectorRegistryFileName));
  return path;
}

GPathName GetConnectorCacheFolder() {
  GPathName folder(static_cast<int32_t>(kSpecialFolderMaker));
  folder.Append(GString::Literal("Connector"));
  folder.Append(GString::Literal("Cache"));
  return folder;
}

const GPathName& GetConnectorSettingsCacheFolder() {
  static const GPathName folder = [] {
    GPathName settings = GetConnectorCacheFolder();
    settings.Append(GString::Literal("Settings"));
    return settings;
  }();
  return folder;
}

std::unique_ptr<GPrefSharedFileModule> OpenConnectorRegistry() {
  const GPathName path = GetConnectorRegistryPath();
  const GPathName folder = path.GetParent();
  if (!GFileSystem::SafeFolderExists(folder))
    GFileSystem::CreateFolder(folder);
  return std::unique_ptr<GPrefSharedFileModule>(new GPrefSharedFileModule(path, GetUnicodeEncoding()));
}

bool ReadRegistryEntry(GPrefKeyTable& map, const GString& value) {
  map.Clear();
  // Values read from the registry are UTF-16 already; then the stream reads
  // the value's own bytes without a copy.
  value.ToUnicode();
  GBuffer converted;
  const GBuffer* units = &value.Buffer();
  if (!value.IsUnicode()) {
    converted = value.Convert(GetUnicodeEncoding());
    units = &converted;
  }
  GMemoryInStream bytes(*units);
  GBin2TextStream text(&bytes, GetUnicodeEncoding());
  return ReadDict(map, text);
}

GString WriteRegistryEntry(const GPrefKeyTable& map) {
  GString text;
  WriteDictToString(map, text);
  return text;
}

bool FindConnector(const GPrefModule& registry, const GString& name, ConnectorInfo& record) {
  GBuffer key;
  GPrefKeyTable map;
  if (!FindEntry(registry, name, key, map))
    return false;
  ReadConnectorInfo(map, record);
  return true;
}

bool EditConnectorRegistry(GPrefSharedFileModule& registry, const std::function<bool(GPrefModule&)>& edit) {
  // Reloading under the exclusive lock, not trusting the copy loaded when the
  // registry was opened: the Connector application may have written since,
  // and saving that copy would undo its change.
  const std::unique_ptr<GLockFileGuard> hold = registry.LockAndReload();
  if (!edit(registry))
    return false;
  RunHook(GConnectorRegistryStage::kUpdateBeforeSave);
  registry.Flush();
  return true;
}

bool UpdateConnector(GPrefSharedFileModule& registry, const GString& name, const ConnectorInfo& record) {
  // The entry as the caller saw it: what differs from it in `record` is the
  // caller's change.
  ConnectorInfo base;
  FindConnector(registry, name, base);
  RunHook(GConnectorRegistryStage::kUpdateBeforeLock);
  return EditConnectorRegistry(registry, [&](GPrefModule& module) {
    GBuffer key;
    GPrefKeyTable map;
    if (!FindEntry(module, name, key, map))
      return false;
    ConnectorInfo current;
    ReadConnectorInfo(map, current);
    ApplyChanges(base, record, current);
    WriteRecord(name, current, map);
    module.SetValue(SectionName(), key, WriteRegistryEntry(map));
    return true;
  });
}

bool ListConnectorNames(const GPrefModule& registry, GStringList& list) {
  list.clear();
  GBufferList keys;
  registry.GetKeys(SectionName(), keys);
  GPrefKeyTable map;
  for (const GBuffer& key : keys) {
    if (!ReadRegistryEntry(map, registry.GetValue(SectionName(), key)))
      continue;
    const GString* actor = Lookup(map, ConnectorKeys::kActorName);
    list.push_back(actor != nullptr ? *actor : GString(key, GetASCIIEncoding(), false));
  }
  return !keys.empty();
}

bool GetSettingsFolderName(const ConnectorInfo& record, GString& out) {
  out.Clear();
  if (record.contextFilePath.IsEmpty())
    return false;
  try {
    out = FirstComponentBelow(record.contextFilePath, GetConnectorSettingsCacheFolder());
  } catch (const GException&) {
    out.Clear();
    return false;
  }
  return true;
}

int32_t GetApplicationVersion(const ConnectorInfo& record) {
  if (record.applicationPath.IsEmpty())
    return 0;
  GString first;
  try {
    first = FirstComponentBelow(record.applicationPath, GetConnectorCacheFolder());
  } catch (const GException&) {
    return 0;
  }
  return first.ToInt();
}

GConnectorRegistryHook SetConnectorRegistryHookForTesting(GConnectorRegistryHook hook) { return gHook.exchange(hook); }
