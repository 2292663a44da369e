#pragma once
// The Connector registry: the pref file in which the Connector application
// lists the Connectors it has set up, one dict block per Connector in the
// section "DivizarAzuvoviduRegistry". The file and its lock file are shared
// with the Connector application, so their location, format and locking
// must stay exactly as they are; the plug-in only reads entries and, to
// take a Connector off its list, rewrites one entry's "IsPlugin".
//
// A registry is an opened GPrefSharedFileModule. Callers open it per query
// (OpenConnectorRegistry) and destroy it afterwards, so that each query sees
// the file as it is on disk; the queries in connector/registry/
// GConnectorQueries.h do exactly that. The core operations below work on an
// opened registry; those that only read take any pref module.
//
// Also here: the Connector application's cache folders, from which the
// settings folder of a Connector and the application's version are derived.
#include <cstdint>
#include <functional>
#include <memory>

#include "files/GPathName.h"
#include "prefs/GPrefModule.h"
#include "text/GString.h"

class GPrefSharedFileModule;

// The plug-in's record of one registry entry. A new record is empty: empty
// paths and texts, is-virtual-printer and is-plug-in false, is-active true.
struct ConnectorInfo {
  GPathName applicationPath;  // "ApplicationPath"
  GPathName contextFilePath;  // "ContextFilePath": the Connector's package
  bool isVirtualPrinter = false;  // "IsVirtualPrinter"
  bool isPlugin = false;  // "IsPlugin": offered in the plug-in's list
  GString pdfSettings;  // "PDFSettings": the preset name; empty: the Connector's name
  GString connectorName;  // "ConnectorName"
  GPathName iconPath;  // "ConnectorIconPath"
  bool isActive = true;  // "IsActive"; absent means true
};

// Names of the registry's file, section and entry keys.
extern const char kConnectorRegistrySection[];  // "DivizarAzuvoviduRegistry"
extern const char kConnectorRegistryFolderName[];  // "Printer Processor"
extern const char kConnectorRegistryFileName[];  // "QuarvinDivizarAzuvovidu.prefs"
namespace ConnectorKeys {
extern const char kActorName[];
extern const char kApplicationPath[];
extern const char kContextFilePath[];
extern const char kPDFSettings[];
extern const char kConnectorName[];
extern const char kConnectorIconPath[];
extern const char kIsVirtualPrinter[];
extern const char kIsPlugin[];
extern const char kIsActive[];
}  // namespace ConnectorKeys

// Special folder 35 (the preferences folder), "Printer Processor",
// "QuarvinDivizarAzuvovidu.prefs".
GPathName GetConnectorRegistryPath();
// Special folder 53 (the maker's folder), "Connector", "Cache".
GPathName GetConnectorCacheFolder();
// The cache folder followed by "Settings": each Connector's package lies in
// a folder of its own below it. Computed on the first call and kept for the
// life of the process.
const GPathName& GetConnectorSettingsCacheFolder();

// Makes the registry's folder when it is missing (with its ancestors) and
// opens the registry with the Unicode encoding, which loads it under the
// shared lock. A missing or unreadable file gives an empty registry; errors
// of making the folder pass through.
[[nodiscard]] std::unique_ptr<GPrefSharedFileModule> OpenConnectorRegistry();

// Parses one entry's value, the text of one dict block, into `map` (cleared
// first). False when the text is not a valid block (it must start with
// "#BEGINDICT"; a "#" line after the entries ends the block as valid).
bool ReadRegistryEntry(GPrefKeyTable& map, const GString& value);
// The value of an entry as the registry stores it: the block's text with
// CR LF line ends.
GString WriteRegistryEntry(const GPrefKeyTable& map);

// Resets `record` to an empty record and fills it from a parsed entry: paths
// through the GPathName text constructor, flags true only for the exact
// text "true"; absent keys keep the empty record's fields.
void ReadConnectorInfo(const GPrefKeyTable& map, ConnectorInfo& record);

// The first entry, in table order, whose key is `name` or whose "ActorName"
// is `name` (case-sensitive); entries that do not parse are skipped. When
// one matches, `record` is reset to an empty record and filled from it, and
// the result is true; otherwise `record` is left alone.
bool FindConnector(const GPrefModule& registry, const GString& name, ConnectorInfo& record);

// Rewrites the first entry that matches `name` (as FindConnector) and saves
// the registry, under the registry's exclusive lock from the read through
// the save. The entry is read afresh under the lock, and only the fields in
// which `record` differs from the entry as `registry` held it when called
// (the copy the caller's record came from) are written; its other fields,
// its other keys and the other entries stay as they are on disk, so a change
// the Connector application made meanwhile, to this entry or another, is
// kept. "ActorName" becomes `name`; the three paths are written in internal
// form. False when no entry matches under the lock: the file is not
// touched. Errors of locking and saving pass through (a registry that could
// not be read whole is never saved over, see GPrefFileModule).
bool UpdateConnector(GPrefSharedFileModule& registry, const GString& name, const ConnectorInfo& record);

// Runs `edit` on the registry freshly reloaded under its exclusive lock and,
// when `edit` returns true, saves the registry before the lock is released.
// The read-modify-write step behind UpdateConnector, for any writer of the
// registry (the Connector application stand-in adds and removes entries
// with it). Returns what `edit` returned.
bool EditConnectorRegistry(GPrefSharedFileModule& registry, const std::function<bool(GPrefModule&)>& edit);

// Clears `list`, then appends, for every entry in table order that parses,
// its "ActorName", or its key when it has none. True when the section has
// at least one key, even when no entry parsed.
bool ListConnectorNames(const GPrefModule& registry, GStringList& list);

// The name of the folder directly below the settings cache folder that holds
// the record's package. False (and `out` empty) when the record has no
// context file path or the path cannot be related to the folder (another
// volume, not absolute). A path outside the folder gives "..".
bool GetSettingsFolderName(const ConnectorInfo& record, GString& out);

// The number that names the first folder below the cache folder on the
// record's application path; 0 when there is no application path, the path
// cannot be related to the cache folder, lies outside it, or the folder name
// does not start with digits.
int32_t GetApplicationVersion(const ConnectorInfo& record);

// Points where a test may act: in UpdateConnector after the query opened the
// registry and before the exclusive lock is taken; in EditConnectorRegistry
// (so also in UpdateConnector) with the lock held and the change made, right
// before the save.
enum class GConnectorRegistryStage {
  kUpdateBeforeLock,
  kUpdateBeforeSave,
};
using GConnectorRegistryHook = void (*)(GConnectorRegistryStage stage);
// Installs a hook (null: none) and returns the one it replaces.
GConnectorRegistryHook SetConnectorRegistryHookForTesting(GConnectorRegistryHook hook);
