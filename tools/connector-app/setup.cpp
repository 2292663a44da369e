// "add", "list", "remove", "show": the Connector application's side of the
// Connector registry, written with the framework's own registry code so
// that the file, its entries and its lock file are exactly those the
// plug-in reads.
//
// What "add" makes for a Connector, with <id> a fresh folder name of the
// form 8-4-4-4-12 hexadecimal digits and <version> the application version:
//   <settings cache folder>/<id>/Context.zip   the package ("ContextFilePath")
//   <cache folder>/<version>/<id>/             the application's folder for the
//                                              Connector ("ApplicationPath")
//   the registry entry, keyed by the name when it is printable ASCII, else
//   by <id>, holding every key the plug-in knows.
// The package is written before the entry, so an entry never names a
// package that is not there; a failure on the way removes what was made.
#include "tools/connector-app/setup.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "connector/registry/GConnectorRegistry.h"
#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "files/GFile.h"
#include "files/GFileSystem.h"
#include "files/GFileSystemIterator.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GPrefDocument.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "text/GEncoding.h"
#include "tools/connector-app/FileKind.h"

namespace {

// Used when --version is not given. The help text of --version repeats the number, so the two have
// to change together.
const int32_t kDefaultVersion = 700000;
const char kPackageFileName[] = "Context.zip";
const char kProjectSection[] = "PluginSettings";

// Built on the first call and not at program start, so it does not depend on the order in which
// static objects of different files are set up. Later calls hand out the same buffer.
const GBuffer& RegistrySection() {
  static const GBuffer section(kConnectorRegistrySection);
  return section;
}

std::string Quoted(const GString& text) { return "\"" + text.ToUTF8() + "\""; }

// Registry keys are ASCII bytes. They become a GString with the same conversion that FindEntry
// uses to compare a key with a name, and then UTF-8 for output.
std::string KeyText(const GBuffer& key) { return GString(key, GetASCIIEncoding(), false).ToUTF8(); }

std::string MessageOf(const GException& error) { return ResolveText(error.GetFullMessage()).ToUTF8(); }

// A Connector name: not empty and without control characters (the name is
// also a folder name and a line of the job ticket).
GString NameFromArgument(const std::string& argument) {
  const GString name = GString::FromUTF8(argument);
  if (name.IsEmpty())
    BadArguments("the Connector name is empty");
  for (int32_t i = 0; i < name.Length(); ++i) {
    // Looks at single UTF-16 units and refuses 0x00 to 0x1F and 0x7F. Tabs and line ends are among
    // them, which would also break up the tab-separated lines of List.
    const char16_t unit = name.At(i);
    if (unit < 0x20 || unit == 0x7F)
      BadArguments("the Connector name \"" + argument + "\" holds a control character");
  }
  return name;
}

// Exactly one positional argument, the Connector's name.
GString SingleName(const std::vector<std::string>& positional) {
  // Both counts are tested before positional[0] is read, so callers can pass the operands on as
  // they got them.
  if (positional.empty())
    BadArguments("the Connector name is missing");
  if (positional.size() > 1)
    BadArguments("one Connector name expected, got also \"" + positional[1] + "\"");
  return NameFromArgument(positional[0]);
}

// A length in points: a finite number, not negative.
double AmountArgument(const std::string& option, const std::string& text) {
  // `end` has to reach the end of the text, so "12pt" is refused although strtod reads 12 from it.
  // strtod also accepts "inf" and "nan"; isfinite turns those down.
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
    BadArguments(option + " needs an amount in points (a number, 0 or more), not \"" + text + "\"");
  return value;
}

// Leading zeros are skipped before the digits are counted: "0000700000" gives first = 4 and the
// value 700000. For "000", where no other digit is found, std::min picks the last index, 2, and
// leaves "0".
int32_t VersionArgument(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    BadArguments("--version needs a decimal number, not \"" + text + "\"");
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  // INT32_MAX, 2147483647, has ten digits, so a number of up to ten is converted and compared
  // below. A longer one is too large in any case; it becomes INT64_MAX, which fails that compare,
  // and strtoll never has to deal with an overflow.
  const long long value = text.size() - first > 10 ? INT64_MAX : std::strtoll(text.c_str() + first, nullptr, 10);
  if (value > INT32_MAX)
    BadArguments("--version " + text + " is too large");
  return static_cast<int32_t>(value);
}

// Keeps empty parts so that the callers can refuse them: "1,,2" gives "1", "" and "2". An empty
// text gives one empty part, so the result has at least one element.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      return parts;
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// The Connector's project settings ("PluginSettings" of its package)

struct ProjectSettings {
  // The initial values here are what "add" writes for options that are not given. The help texts
  // in AddOptions state the same defaults and have to follow a change.
  bool userSettings = false;
  bool includeFilePackage = false;
  // Points to a string literal, as markWeight does, so nothing has to be freed and a copy of the
  // struct stays valid.
  const char* bleedChoice = "BleedNotSet";
  double bleed[4] = {0, 0, 0, 0};  // top, bottom, inside, outside
  bool trim = false;
  // The printer's mark for the bleed, stored under the key "Bleed". The amounts in `bleed` are
  // separate and go to the four "Bleed...Value" keys.
  bool bleedMark = false;
  bool registration = false;
  bool colorBars = false;
  bool pageInfo = false;
  const char* markWeight = "MarkWeight025";
  double markOffset = 0;
  bool slugArea = false;
  bool printSpreads = false;
  std::vector<std::pair<std::string, std::string>> extra;  // --setting, written last
};

// "none" and "document" change the choice and leave the amounts alone; FillProjectSettings writes
// the amounts whatever the choice is.
void ParseBleed(const std::string& text, ProjectSettings& settings) {
  if (text == "none") {
    settings.bleedChoice = "BleedNotSet";
    return;
  }
  if (text == "document") {
    settings.bleedChoice = "BleedUseDocSettingsSet";
    return;
  }
  const std::vector<std::string> parts = SplitCommas(text);
  if (parts.size() != 1 && parts.size() != 4)
    BadArguments("--bleed needs none, document, one amount or four (top,bottom,inside,outside), not \"" + text +
                 "\"");
  // One amount serves all four sides: with "9" the index stays 0 and each side becomes 9. With
  // "1,2,3,4" the index follows `side`, in the order top, bottom, inside, outside. An empty part,
  // as in "1,,3,4", is refused by AmountArgument.
  for (size_t side = 0; side < 4; ++side)
    settings.bleed[side] = AmountArgument("--bleed", parts[parts.size() == 1 ? 0 : side]);
  settings.bleedChoice = "BleedValueSet";
}

// Starts from no marks, so a later --marks replaces an earlier one instead of adding to it. "all"
// and "none" count as the whole argument; inside a list such as "trim,all" they are unknown marks,
// and so is the empty part that "trim," ends with.
void ParseMarks(const std::string& text, ProjectSettings& settings) {
  settings.trim = settings.bleedMark = settings.registration = settings.colorBars = settings.pageInfo = false;
  if (text == "none")
    return;
  if (text == "all") {
    settings.trim = settings.bleedMark = settings.registration = settings.colorBars = settings.pageInfo = true;
    return;
  }
  for (const std::string& mark : SplitCommas(text)) {
    if (mark == "trim" || mark == "crop")
      settings.trim = true;
    else if (mark == "bleed")
      settings.bleedMark = true;
    else if (mark == "registration")
      settings.registration = true;
    else if (mark == "colorbars")
      settings.colorBars = true;
    else if (mark == "pageinfo")
      settings.pageInfo = true;
    else
      BadArguments("--marks: unknown mark \"" + mark +
                   "\" (all, none, or a list of trim, bleed, registration, colorbars, pageinfo)");
  }
}

// Compares texts, not numbers, because the result is one of three fixed names. "0.250" or ".25" is
// refused, not converted.
void ParseMarkWeight(const std::string& text, ProjectSettings& settings) {
  if (text == "0.125")
    settings.markWeight = "MarkWeight0125";
  else if (text == "0.25")
    settings.markWeight = "MarkWeight025";
  else if (text == "0.5" || text == "0.50")
    settings.markWeight = "MarkWeight050";
  else
    BadArguments("--mark-weight needs 0.125, 0.25 or 0.50, not \"" + text + "\"");
}

void ParseSetting(const std::string& text, ProjectSettings& settings) {
  // The first "=" divides key and value: "A=b=c" sets A to "b=c", and "A=" sets it to an empty
  // text. Without an "=" substr takes the whole text as the key, and the test below refuses it.
  const size_t equals = text.find('=');
  const std::string key = text.substr(0, equals);
  if (equals == std::string::npos || key.empty())
    BadArguments("--setting needs KEY=VALUE, not \"" + text + "\"");
  // Bytes from 0x80 up are refused whether char is signed or not: as negative numbers they are
  // below 0x21, as positive ones above 0x7E.
  for (char c : key) {
    if (c < 0x21 || c > 0x7E)
      BadArguments("--setting: the key \"" + key + "\" must be printable ASCII without blanks");
  }
  settings.extra.emplace_back(key, text.substr(equals + 1));
}

// Numbers as the project settings store them: "%f" without trailing zeros.
GString Number(double value) { return GString::FromReal(value, GBuffer("%f")); }
GString Flag(bool value) { return GString::Literal(value ? "true" : "false"); }

// Writes each setting explicitly, defaults included, so the package does not lean on what a reader
// assumes for a missing key.
void FillProjectSettings(const ProjectSettings& settings, GPrefModule& module) {
  const GBuffer section(kProjectSection);
  auto set = [&](const char* key, const GString& value) { module.SetValue(section, GBuffer(key), value); };
  set("IncludeFilePackage", Flag(settings.includeFilePackage));
  set("UserSettings", Flag(settings.userSettings));
  set("BleedChoice", GString(settings.bleedChoice));
  set("BleedTopValue", Number(settings.bleed[0]));
  set("BleedBottomValue", Number(settings.bleed[1]));
  set("BleedInsideValue", Number(settings.bleed[2]));
  set("BleedOutsideValue", Number(settings.bleed[3]));
  set("MarkWeight", GString(settings.markWeight));
  set("MarkOffset", Number(settings.markOffset));
  set("Trim", Flag(settings.trim));
  set("Bleed", Flag(settings.bleedMark));
  set("PrinterRegistration", Flag(settings.registration));
  set("ColorBars", Flag(settings.colorBars));
  set("PageInfo", Flag(settings.pageInfo));
  // The dialog's "All Printer's Marks" box stores true while any mark is on
  // (checked or partly checked); the package says the same.
  set("PrinterMarks", Flag(settings.trim || settings.bleedMark || settings.registration || settings.colorBars ||
                           settings.pageInfo));
  set("PrintSpreads", Flag(settings.printSpreads));
  set("BleedSlugArea", Flag(settings.slugArea));
  // These follow the fixed keys, in the order of the command line, so a --setting that repeats one
  // of the keys above is set after it.
  for (const auto& setting : settings.extra)
    module.SetValue(section, GBuffer(setting.first.c_str()), GString::FromUTF8(setting.second));
}

// ---------------------------------------------------------------------------
// The registry

// The first entry in table order that parses and whose key or "ActorName"
// is the name, as the plug-in finds Connectors.
struct FoundEntry {
  // The key as the registry holds it. Changing or removing the entry needs it, since a match by
  // "ActorName" does not tell under which key the entry stands.
  GBuffer key;
  GPrefKeyTable map;
  ConnectorInfo record;
};

// Entries that do not parse are skipped, and `found` stays untouched when nothing matches. The
// first match wins whichever way it matches: if entry "A" with the actor "B" stands before entry
// "B", a search for "B" returns entry "A".
bool FindEntry(const GPrefModule& registry, const GString& name, FoundEntry& found) {
  GBufferList keys;
  registry.GetKeys(RegistrySection(), keys);
  for (GBuffer& key : keys) {
    GPrefKeyTable map;
    if (!ReadRegistryEntry(map, registry.GetValue(RegistrySection(), key)))
      continue;
    const GString* actor = map.Find(GBuffer(ConnectorKeys::kActorName));
    if (GString(key, GetASCIIEncoding(), false) == name || (actor != nullptr && *actor == name)) {
      // The key list and the map belong to this call, so their contents can be moved out. The
      // record has to be read from found.map, because `map` has given up its contents by then.
      found.key = std::move(key);
      found.map = std::move(map);
      ReadConnectorInfo(found.map, found.record);
      return true;
    }
  }
  return false;
}

// Every entry's record, for the checks whether a file is still in use.
std::vector<ConnectorInfo> AllRecords(const GPrefModule& registry) {
  std::vector<ConnectorInfo> records;
  GBufferList keys;
  registry.GetKeys(RegistrySection(), keys);
  for (const GBuffer& key : keys) {
    GPrefKeyTable map;
    // An entry that does not parse yields no record, so the result can be shorter than the list of
    // keys.
    if (!ReadRegistryEntry(map, registry.GetValue(RegistrySection(), key)))
      continue;
    records.emplace_back();
    ReadConnectorInfo(map, records.back());
  }
  return records;
}

// A registry that could not be read to its end holds more than the module
// has: saving it would throw the rest away. Checked on the copy reloaded
// under the exclusive lock, right before a change (the module itself would
// refuse the save as well).
void RefuseDamagedRegistry(const GPrefSharedFileModule& registry) {
  if (registry.HasUnreadContent())
    Failed("the Connector registry " + NativeText(registry.GetPath()) +
           " is damaged; it is left as it is (move it away to start a new one)");
}

// The note of "list" and "show" on a registry they could read only in part.
void WarnIfDamaged(const char* command, const GPrefSharedFileModule& registry) {
  if (registry.HasUnreadContent())
    std::fprintf(stderr, "%s: the Connector registry %s is damaged; only the entries before the damage were read\n",
                 command, NativeText(registry.GetPath()).c_str());
}

// Units above 0x7E, surrogates included, fail the test. An empty text passes, but NameFromArgument
// has refused empty names before Add gets here.
bool IsPrintableASCII(const GString& text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text.At(i) < 0x20 || text.At(i) > 0x7E)
      return false;
  }
  return true;
}

// The entry's key: the name itself where the registry's ASCII keys can hold
// it, otherwise the Connector's folder name (with a number when taken).
GBuffer ChooseKey(const GPrefModule& registry, const GString& name, const GString& folderName) {
  if (IsPrintableASCII(name)) {
    GBuffer key = name.ToASCII();
    // Add calls this after FindEntry found nothing for the name, so a key that is taken here
    // belongs to an entry that did not parse. The folder name is used then, and that entry is not
    // overwritten.
    if (!registry.HasValue(RegistrySection(), key))
      return key;
  }
  GBuffer key = folderName.ToASCII();
  // Counts from 2: if the folder name X is taken as a key, "X-2" is tried next, then "X-3", until
  // one is free.
  for (uint32_t n = 2; registry.HasValue(RegistrySection(), key); ++n)
    key = (folderName + GString("-") + GString::FromUInt(n)).ToASCII();
  return key;
}

// ---------------------------------------------------------------------------
// Files

GPathName Child(const GPathName& folder, const GString& name) {
  // Append changes the path in place, so it works on a copy and the caller's folder stays as it
  // is.
  GPathName path(folder);
  path.Append(name);
  return path;
}

// The names of the components of `path` below `base`; empty when it does
// not lie strictly below it or cannot be related to it.
std::vector<GString> ComponentsBelow(const GPathName& path, const GPathName& base) {
  std::vector<GString> components;
  if (path.IsEmpty())
    return components;
  GPathName relative;
  // A path that cannot be related to the base is treated like one outside it: FoldersOf gets no
  // components and names no folder to delete.
  try {
    relative = path.MakeRelativeTo(base);
  } catch (const GException&) {
    return components;
  }
  if (relative.IsEmpty() || !relative.IsRelative())
    return components;
  // Walks from the last component up to the first, hence the reverse afterwards. For the base
  // C:\Cache and the path C:\Cache\X\Context.zip the result is "X", "Context.zip".
  for (GPathName at = relative; !at.IsEmpty(); at = at.GetParent()) {
    GString name;
    at.GetName(name);
    components.push_back(name);
  }
  std::reverse(components.begin(), components.end());
  // A ".." means that the path leaves the base, so its components name no place below it. Without
  // this test FoldersOf could build the path of a folder to delete from them.
  if (std::find(components.begin(), components.end(), GString("..")) != components.end())
    components.clear();
  return components;
}

// Tells version folders from the others below the cache folder. The empty text needs its own test,
// since the loop would let it pass.
bool IsDecimal(const GString& text) {
  if (text.IsEmpty())
    return false;
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text.At(i) < u'0' || text.At(i) > u'9')
      return false;
  }
  return true;
}

// Gives no result; callers that report to the user look afterwards whether the folder is still
// there. Exceptions pass through, so a destructor that calls this has to catch them.
void RemoveTree(const GPathName& folder) {
  GFileSystem::RemoveFolderTree(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kShortcuts |
                                            GFileSystem::kIncludeHidden,
                                GFileSystem::kFolders | GFileSystem::kIncludeHidden);
}

// Removes the folder when it is empty; a folder still in use stays.
void RemoveIfEmpty(const GPathName& folder) {
  // Relies on RemoveFolder not taking a folder that still has content. The result is dropped
  // because a folder that stays is no failure here. The catch is needed as well: Add's Cleanup
  // calls this in its destructor outside a try block, where an escaping exception would end the
  // process.
  try {
    if (GFileSystem::SafeFolderExists(folder))
      (void)GFileSystem::RemoveFolder(folder);
  } catch (const GException&) {
  }
}

// The folders an entry's files live in, as "add" lays them out: the
// package's folder directly below the settings cache folder, and the
// application's folder <cache>/<version>/<that folder's name>. Paths that
// lie elsewhere belong to someone else and are not named here.
struct EntryFolders {
  // An empty path in one of these fields means that the folder could not be derived from the
  // record; RemoveEntryFiles then leaves it alone.
  GPathName settingsFolder;
  GPathName applicationFolder;
  GPathName versionFolder;
};

EntryFolders FoldersOf(const ConnectorInfo& record) {
  EntryFolders folders;
  const std::vector<GString> package = ComponentsBelow(record.contextFilePath, GetConnectorSettingsCacheFolder());
  // Two components are the least that name a folder and a file in it. A package lying directly in
  // the settings cache gives one, its own file name, and has no folder of its own that could be
  // deleted.
  if (package.size() < 2)
    return folders;
  folders.settingsFolder = Child(GetConnectorSettingsCacheFolder(), package[0]);
  const std::vector<GString> application = ComponentsBelow(record.applicationPath, GetConnectorCacheFolder());
  // With the package in folder X, an application path <cache>/700000/X gives the version folder
  // <cache>/700000 and the application folder <cache>/700000/X; a path deeper inside X leads to
  // the same two. Another layout leaves both fields empty, while settingsFolder stays set.
  if (application.size() >= 2 && IsDecimal(application[0]) && application[1] == package[0]) {
    folders.versionFolder = Child(GetConnectorCacheFolder(), application[0]);
    folders.applicationFolder = Child(folders.versionFolder, application[1]);
  }
  return folders;
}

// A record uses the folder when one of its two paths is the folder itself or lies inside it. Empty
// paths are left out of the question, as an entry need not have both.
bool InUse(const GPathName& folder, const std::vector<ConnectorInfo>& records) {
  for (const ConnectorInfo& record : records) {
    if ((!record.contextFilePath.IsEmpty() && record.contextFilePath.IsSameOrInside(folder)) ||
        (!record.applicationPath.IsEmpty() && record.applicationPath.IsSameOrInside(folder)))
      return true;
  }
  return false;
}

// Deletes the files of an entry that is no longer registered, unless an
// entry still registered uses them. Returns what it did, for the user.
std::vector<std::string> RemoveEntryFiles(const ConnectorInfo& record, const std::vector<ConnectorInfo>& remaining) {
  // `remaining` has to be read after the entry was taken out or overwritten. With the old entry
  // still among the records InUse would find its folders in use, and nothing would be removed.
  std::vector<std::string> report;
  const EntryFolders folders = FoldersOf(record);
  // The application folder is empty in this case too, because FoldersOf returns before it looks at
  // the application path. So neither folder is touched.
  if (folders.settingsFolder.IsEmpty()) {
    if (!record.contextFilePath.IsEmpty())
      report.push_back("left the package " + NativeText(record.contextFilePath) +
                       " alone: it is not in a folder of the settings cache");
    return report;
  }
  // Each folder is judged by itself: one can stay because another entry uses it while the other
  // goes.
  for (const GPathName& folder : {folders.settingsFolder, folders.applicationFolder}) {
    if (folder.IsEmpty() || !GFileSystem::SafeFolderExists(folder))
      continue;
    if (InUse(folder, remaining)) {
      report.push_back("kept " + NativeText(folder) + ": another entry uses it");
      continue;
    }
    RemoveTree(folder);
    report.push_back(GFileSystem::SafeFolderExists(folder) ? "could not remove all of " + NativeText(folder)
                                                           : "removed " + NativeText(folder));
  }
  // Comes after the loop, since the application folder keeps its version folder from being empty.
  // Folders of other Connectors with the same version keep it in place.
  if (!folders.versionFolder.IsEmpty())
    RemoveIfEmpty(folders.versionFolder);
  return report;
}

// A new folder name for a Connector, in the 8-4-4-4-12 form of a random
// identifier (version 4), not yet used below the settings cache folder.
GString NewFolderName() {
  // The clock and the process id join the device's numbers, so that two processes are seeded
  // differently even where the device repeats itself.
  std::random_device device;
  std::seed_seq seed{static_cast<uint32_t>(device()), static_cast<uint32_t>(device()),
                     static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                     static_cast<uint32_t>(GetCurrentProcessId())};
  std::mt19937_64 random(seed);
  for (;;) {
    // Of the 128 random bits 122 are used. The fixed 4 opens the third group, and 0x8000 makes the
    // fourth begin with 8, 9, A or B. For example, high = 0x0123456789ABCDEF and low =
    // 0xFEDCBA9876543210 give 01234567-89AB-4DEF-BEDC-BA9876543210.
    const uint64_t high = random();
    const uint64_t low = random();
    char text[40];
    // The 36 characters and the closing NUL fit into the 40 bytes. The digits have to stay upper
    // case: IsFolderNameForm accepts no lower case, and the tidying leaves alone what it does not
    // recognise.
    std::snprintf(text, sizeof text, "%08" PRIX32 "-%04" PRIX32 "-4%03" PRIX32 "-%04" PRIX32 "-%012" PRIX64,
                  static_cast<uint32_t>(high >> 32), static_cast<uint32_t>((high >> 16) & 0xFFFF),
                  static_cast<uint32_t>(high & 0xFFF), static_cast<uint32_t>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<uint64_t>(low & 0xFFFFFFFFFFFFu));
    const GString name(text);
    if (!GFileSystem::SafeFolderExists(Child(GetConnectorSettingsCacheFolder(), name)))
      return name;
  }
}

// ---------------------------------------------------------------------------
// What an interrupted "add" leaves behind
//
// "add" holds "<settings cache>/<id>.adding" open, without sharing, from
// before it makes the Connector's folders until the entry is registered; a
// process that dies lets go of it. A folder whose marker is still held
// belongs to an "add" at work and is left alone.

GPathName AddMarkerFor(const GString& folderName) {
  return Child(GetConnectorSettingsCacheFolder(), folderName + GString(".adding"));
}

bool IsBeingAdded(const GString& folderName) {
  // The file alone proves nothing, since a process that died leaves it behind; what counts is that
  // it cannot be opened exclusively. The test for existence comes first so that a missing marker
  // is not taken for a held one.
  const GPathName marker = AddMarkerFor(folderName);
  return GFileSystem::SafeFileExists(marker) && !GFileSystem::CanOpenExclusive(marker);
}

// Collects the paths before it returns, so callers can delete what they walk over without
// disturbing the iterator. A folder that does not exist gives an empty list, so the tidying also
// works before the caches have been made.
std::vector<GPathName> Children(const GPathName& folder, uint32_t kinds) {
  std::vector<GPathName> children;
  if (!GFileSystem::SafeFolderExists(folder))
    return children;
  for (GFileSystemIterator it(folder, kinds | GFileSystem::kIncludeHidden, 0); !it.IsAtEnd(); it.Advance())
    children.push_back(it.Current());
  return children;
}

GString NameOf(const GPathName& path) {
  GString name;
  path.GetName(name);
  return name;
}

// Whether the name has the form of the folders "add" makes (8-4-4-4-12
// hexadecimal digits): other folders are not the stand-in's to remove.
bool IsFolderNameForm(const GString& name) {
  static const int32_t kGroups[] = {8, 4, 4, 4, 12};
  // `at` runs through the name: before groups two to five it steps over one dash, then over the
  // digits of the group. The lengths add up to 32 digits and 4 dashes, so it ends at 36 for a name
  // that fits.
  int32_t at = 0;
  for (int32_t group = 0; group < 5; ++group) {
    if (group > 0 && (at >= name.Length() || name.At(at++) != u'-'))
      return false;
    for (int32_t i = 0; i < kGroups[group]; ++i, ++at) {
      // Past the end a 0 takes the place of the character. It is no digit, so a name that is too
      // short fails here without a read beyond its end.
      const char16_t c = at < name.Length() ? name.At(at) : 0;
      if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
        return false;
    }
  }
  // Refuses names that go on after the right form, such as one with "-2" at its end.
  return at == name.Length();
}

// Folders of the "add" form below the settings cache and below the version
// folders of the cache that no entry uses and no running "add" holds, and
// the markers of "add"s that are gone.
void RemoveUnusedCacheFolders(const std::vector<ConnectorInfo>& records, std::vector<std::string>& report) {
  const GPathName settingsCache = GetConnectorSettingsCacheFolder();
  // Deletes folders with all they hold, so `records` has to come from a registry that was read to
  // its end. The name is passed beside the path because one marker, found by name, covers both the
  // settings folder and the application folder of an "add".
  auto removeUnused = [&](const GPathName& folder, const GString& folderName) {
    if (!IsFolderNameForm(folderName) || InUse(folder, records) || IsBeingAdded(folderName))
      return;
    RemoveTree(folder);
    report.push_back(GFileSystem::SafeFolderExists(folder) ? "could not remove all of the unused " + NativeText(folder)
                                                           : "removed the unused " + NativeText(folder));
  };
  for (const GPathName& folder : Children(settingsCache, GFileSystem::kFolders))
    removeUnused(folder, NameOf(folder));
  // The other place where Add makes a folder: <cache>/<version>/<id>. The version folder itself is
  // tried after its children, as it may have become empty through their removal.
  for (const GPathName& version : Children(GetConnectorCacheFolder(), GFileSystem::kFolders)) {
    if (!IsDecimal(NameOf(version)))
      continue;  // "Settings" and whatever else is not a version folder
    for (const GPathName& folder : Children(version, GFileSystem::kFolders))
      removeUnused(folder, NameOf(folder));
    RemoveIfEmpty(version);
  }
  // Markers of "add"s that died after their folders went.
  for (const GPathName& marker : Children(settingsCache, GFileSystem::kFiles)) {
    // The base name of a marker is the folder name it was made for: "X.adding" leads to the
    // question whether X is being added. A marker that cannot be deleted is passed over.
    GString extension;
    marker.GetExtension(extension);
    GString base;
    marker.GetBaseName(base);
    if (extension == GString("adding") && !IsBeingAdded(base))
      (void)GFileSystem::SafeRemoveFile(marker);
  }
}

// Everything above and the registry's temporary files of writers that
// ended, after a look at the registry under its exclusive lock (so that no
// writer is half-way).
std::vector<std::string> Tidy(GPrefSharedFileModule& registry) {
  // The edit serves for its lock and the freshly loaded registry. The callback returns false, so
  // nothing is saved, and hands the records out through its captures. The cache folders are dealt
  // with after that call. The report names folders; markers and temporary files go without a line.
  std::vector<std::string> report;
  std::vector<ConnectorInfo> records;
  (void)EditConnectorRegistry(registry, [&](GPrefModule& module) {
    // A registry that cannot be read tells nothing about what is unused.
    RefuseDamagedRegistry(registry);
    RemovePrefFileLeftovers(GetConnectorRegistryPath());
    records = AllRecords(module);
    return false;
  });
  RemoveUnusedCacheFolders(records, report);
  return report;
}

void PrintTidyReport(GPrefSharedFileModule& registry) {
  for (const std::string& line : Tidy(registry)) std::printf("  %s\n", line.c_str());
}

// ---------------------------------------------------------------------------
// add

struct AddRequest {
  GString name;
  // Required: Add refuses the request while this is empty.
  GPathName pdfSettingsFile;
  GString preset;
  int32_t version = kDefaultVersion;
  GString connectorName;
  // Tells an option that was not given, for which Add takes the Connector's name, from one given
  // with an empty text, which stays empty.
  bool connectorNameGiven = false;
  GPathName icon;
  bool virtualPrinter = false;
  bool plugin = true;
  bool active = true;
  bool replace = false;
  ProjectSettings settings;
};

// The options of "add", filling `request`.
std::vector<CommandOption> AddOptions(AddRequest& request) {
  // The callbacks refer to the caller's request and its settings, so the request has to outlive
  // the returned list and stay where it is. Each callback checks and stores its own value; what
  // concerns the request as a whole, such as the required PDF settings, is checked in Add.
  ProjectSettings& settings = request.settings;
  return {
      {"--pdf-settings", "FILE",
       "the PDF settings (a .joboptions file: a \"<<\" ... \">>\" PostScript dictionary, at most 4 MiB)\n"
       "packed into the package as PrinterFiles/<its name>; required",
       [&request](const std::string& v) { request.pdfSettingsFile = PathArgument("--pdf-settings", v); }},
      {"--preset", "NAME",
       "the PDF preset the plug-in saves with (entry key \"PDFSettings\"); default: empty, which\n"
       "makes the plug-in use the Connector's name",
       [&request](const std::string& v) { request.preset = GString::FromUTF8(v); }},
      {"--version", "N",
       "the application version, the folder below the cache that holds the application's\n"
       "folder; above 637639 (or 666) package jobs come as \"file\" URLs; default: 700000",
       [&request](const std::string& v) { request.version = VersionArgument(v); }},
      {"--connector-name", "TEXT", "the name the dialog shows (\"ConnectorName\"); default: NAME",
       [&request](const std::string& v) {
         request.connectorName = GString::FromUTF8(v);
         request.connectorNameGiven = true;
       }},
      {"--icon", "FILE", "the icon file the dialog shows (\"ConnectorIconPath\"); default: none",
       [&request](const std::string& v) { request.icon = PathArgument("--icon", v); }},
      {"--user-settings", nullptr,
       "let the user change the settings in the dialog (\"UserSettings\" true); default: fixed",
       [&settings](const std::string&) { settings.userSettings = true; }},
      {"--include-file-package", nullptr,
       "ask for the file package as a second job (\"IncludeFilePackage\" true); default: off",
       [&settings](const std::string&) { settings.includeFilePackage = true; }},
      {"--bleed", "none|document|AMOUNT|TOP,BOTTOM,INSIDE,OUTSIDE",
       "the bleed: none, the document's, one amount for all sides or four; amounts in points;\n"
       "default: none",
       [&settings](const std::string& v) { ParseBleed(v, settings); }},
      {"--marks", "all|none|LIST",
       "printer's marks; LIST: comma-separated trim, bleed, registration, colorbars, pageinfo;\n"
       "default: none",
       [&settings](const std::string& v) { ParseMarks(v, settings); }},
      {"--mark-weight", "0.125|0.25|0.50", "the weight of the marks in points; default: 0.25",
       [&settings](const std::string& v) { ParseMarkWeight(v, settings); }},
      {"--mark-offset", "AMOUNT", "the marks' distance from the trim in points; default: 0",
       [&settings](const std::string& v) { settings.markOffset = AmountArgument("--mark-offset", v); }},
      {"--slug-area", nullptr, "include the slug area (\"BleedSlugArea\" true); default: off",
       [&settings](const std::string&) { settings.slugArea = true; }},
      {"--print-spreads", nullptr, "print spreads (\"PrintSpreads\" true); default: off",
       [&settings](const std::string&) { settings.printSpreads = true; }},
      {"--setting", "KEY=VALUE",
       "one more project setting in \"PluginSettings\", written after the others; may be repeated",
       [&settings](const std::string& v) { ParseSetting(v, settings); }},
      {"--not-plugin", nullptr,
       "register the Connector as not offered to the plug-in (\"IsPlugin\" false); default: offered",
       [&request](const std::string&) { request.plugin = false; }},
      {"--inactive", nullptr, "register it as inactive (\"IsActive\" false); default: active",
       [&request](const std::string&) { request.active = false; }},
      {"--virtual-printer", nullptr, "mark it as a virtual printer (\"IsVirtualPrinter\" true); default: off",
       [&request](const std::string&) { request.virtualPrinter = true; }},
      {"--replace", nullptr,
       "replace a Connector of the same name (its files go unless another entry uses them);\n"
       "default: a registered name is refused",
       [&request](const std::string&) { request.replace = true; }},
  };
}

const CommandDescription kAdd = {
    "add", "NAME --pdf-settings FILE", "set a Connector up: its package, cache folders and registry entry",
    "Sets the Connector NAME up as the Connector application does: a password-protected package\n"
    "(Context.zip) with the project settings and the PDF settings in a new folder below the\n"
    "settings cache, the application's folder below the cache folder of its version, and the\n"
    "registry entry that names both, written under the registry's lock file. The entry's key is\n"
    "NAME when it is printable ASCII, else the new folder's name. It also removes cache folders\n"
    "and temporary files that an interrupted \"add\" left behind.",
    "0  the Connector was added (or replaced)\n"
    "1  it could not be: unusable PDF settings, a name registered already, a damaged registry,\n"
    "   files that cannot be written\n"
    "2  bad arguments"};

// The PDF settings file must be a file that reads and holds something;
// checked before anything is made.
constexpr uint64_t kMaxPdfSettingsBytes = 4u << 20;

// Why the bytes are no PDF settings; empty when they look like them: text
// (no NUL or other control bytes but blanks and line ends) whose first
// token after "%" comment lines is the "<<" that opens the dictionary,
// closed by a ">>" later on.
std::string NotPdfSettings(const GBuffer& bytes) {
  // Read as unsigned bytes, so that values from 0x80 up are not taken for control bytes where char
  // is signed. Those pass, while plain text in UTF-16 fails on its NUL bytes.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.Data());
  const size_t size = static_cast<size_t>(bytes.Length());
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x20 && data[i] != '\t' && data[i] != '\r' && data[i] != '\n' && data[i] != '\f')
      return "is not text (it holds binary bytes)";
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  // Each round skips blanks and then one comment line. For "%!PS", a line feed and "<< /A 1 >>",
  // `at` goes from 0 to the line feed at 4 and then to 5, where "<<" stands. A comment that runs
  // to the end of the text sets `at` to npos, and the next search gives npos again and ends the
  // loop.
  for (;;) {
    at = text.find_first_not_of(" \t\r\n\f", at);
    if (at == std::string::npos || text[at] != '%')
      break;
    at = text.find_first_of("\r\n", at);
  }
  // The npos test has to come first, because compare throws when its start lies beyond the text.
  // The search for ">>" begins behind the opening "<<". Nothing between the two is parsed.
  if (at == std::string::npos || text.compare(at, 2, "<<") != 0 || text.find(">>", at + 2) == std::string::npos)
    return "does not look like PDF settings (a PostScript dictionary \"<< ... >>\")";
  return std::string();
}

void CheckPdfSettingsFile(const GPathName& file) {
  const std::string shown = NativeText(file);
  const PathInfo info = InspectPath(file, true);
  if (info.kind != PathKind::kFile)
    Failed("the PDF settings file " + shown + " " + NotAFile(info));
  if (info.size > kMaxPdfSettingsBytes)
    Failed("the PDF settings file " + shown + " is larger than 4 MiB");
  GBuffer bytes;
  try {
    GFileInStream in(file);
    GBuffer chunk;
    while (in.Read(chunk, 65536) > 0) {
      bytes.Append(chunk);
      chunk.SetLength(0);
      // Tested again while reading, since the file may have grown after InspectPath took its size.
      // It also keeps the memory used to the limit plus about one chunk.
      if (static_cast<uint64_t>(bytes.Length()) > kMaxPdfSettingsBytes)
        Failed("the PDF settings file " + shown + " is larger than 4 MiB");
    }
  } catch (const GException& error) {
    Failed("can't read the PDF settings file " + shown + ": " + MessageOf(error));
  }
  if (bytes.Length() == 0)
    Failed("the PDF settings file " + shown + " is empty");
  const std::string problem = NotPdfSettings(bytes);
  if (!problem.empty())
    Failed("the PDF settings file " + shown + " " + problem);
}

std::string DescribeExisting(const FoundEntry& existing) {
  return "entry \"" + KeyText(existing.key) + "\"";
}

// Works in the order check, make, register, clear up. Until the entry is written, a Connector that
// is to be replaced keeps its entry and files, and the two guards below take back what this
// command made. The old files go last, when nothing in the registry needs them for this Connector
// any more.
int Add(AddRequest& request, const std::vector<std::string>& operands) {
  request.name = SingleName(operands);
  if (request.pdfSettingsFile.IsEmpty())
    BadArguments("--pdf-settings FILE is missing");
  if (!request.connectorNameGiven)
    request.connectorName = request.name;
  CheckPdfSettingsFile(request.pdfSettingsFile);

  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  {
    // A first look, to refuse a taken name before anything is made. With --replace it is skipped,
    // as a taken name is no obstacle then.
    FoundEntry existing;
    if (!request.replace && FindEntry(*registry, request.name, existing))
      Failed("a Connector named " + Quoted(request.name) + " is registered already (" + DescribeExisting(existing) +
             "); --replace replaces it");
  }

  // One name serves the settings folder, the application folder and the marker. FoldersOf and the
  // tidying depend on that to tell which belong together.
  const GString folderName = NewFolderName();
  const GPathName settingsFolder = Child(GetConnectorSettingsCacheFolder(), folderName);
  const GPathName package = Child(settingsFolder, GString(kPackageFileName));
  const GPathName versionFolder = Child(GetConnectorCacheFolder(), GString::FromInt(request.version));
  const GPathName applicationFolder = Child(versionFolder, folderName);

  // Held until the entry is registered; see IsBeingAdded.
  GFile marker;
  // Opened before either folder is made, so that a tidying in another process that comes upon one
  // of them finds the marker held.
  marker.Open(AddMarkerFor(folderName), GFile::kWrite | GFile::kCreate | GFile::kTruncate);
  // Closes the marker first, since Windows does not delete a file that is open without sharing. As
  // it is declared before `cleanup`, it is destroyed after it: when the command fails, the marker
  // stays held until the folders have been dealt with.
  struct MarkerRemoval {
    GFile& marker;
    GString folderName;
    ~MarkerRemoval() {
      try {
        marker.Close();
        (void)GFileSystem::SafeRemoveFile(AddMarkerFor(folderName));
      } catch (const GException&) {
      }
    }
  } markerRemoval{marker, folderName};

  // Whatever this command made goes again when it fails.
  bool registered = false;
  // Holds references, so it sees the later change of `registered` and does nothing once that is
  // true. An exception must not leave a destructor, hence the catch; with one for each folder, a
  // failure on the first does not stop the attempt on the second.
  struct Cleanup {
    const bool& registered;
    const GPathName& settingsFolder;
    const GPathName& applicationFolder;
    const GPathName& versionFolder;
    ~Cleanup() {
      if (registered)
        return;
      for (const GPathName* folder : {&settingsFolder, &applicationFolder}) {
        try {
          RemoveTree(*folder);
        } catch (const GException&) {
        }
      }
      // The version folder may have been there before and hold the folders of other Connectors, so
      // it goes only when it is empty.
      RemoveIfEmpty(versionFolder);
    }
  } cleanup{registered, settingsFolder, applicationFolder, versionFolder};

  GPrefMemoryModule projectSettings;
  FillProjectSettings(request.settings, projectSettings);
  std::string problem;
  if (!WriteSetupPackage(package, projectSettings, request.pdfSettingsFile, problem))
    Failed(problem);
  GFileSystem::CreateFolder(applicationFolder);

  ConnectorInfo record;
  record.applicationPath = applicationFolder;
  record.contextFilePath = package;
  record.isVirtualPrinter = request.virtualPrinter;
  record.isPlugin = request.plugin;
  record.pdfSettings = request.preset;
  record.connectorName = request.connectorName;
  record.iconPath = request.icon;
  record.isActive = request.active;

  // Decided again under the exclusive lock: another writer may have
  // registered the name since the first look.
  bool duplicate = false;
  // Filled inside the callback with the entry as it was before the change. Its record is what
  // leads to the old files afterwards.
  FoundEntry replaced;
  bool replacing = false;
  GBuffer key;
  // True means that the change was written. False can mean that the callback refused the name or
  // that the registry stayed unchanged for another reason; `duplicate` tells the two apart below.
  const bool written = EditConnectorRegistry(*registry, [&](GPrefModule& module) {
    RefuseDamagedRegistry(*registry);
    replacing = FindEntry(module, request.name, replaced);
    if (replacing && !request.replace) {
      duplicate = true;
      return false;
    }
    // A replaced entry keeps its key even where ChooseKey would pick another, so that the new
    // value takes its place and no second entry for the name comes up beside it.
    key = replacing ? replaced.key : ChooseKey(module, request.name, folderName);
    // Starts empty and not from replaced.map, so keys of the old entry that are not set here are
    // dropped.
    GPrefKeyTable map;
    auto set = [&](const char* name, const GString& value) { map.Set(GBuffer(name), value); };
    auto flag = [](bool value) { return GString::Literal(value ? "true" : "false"); };
    set(ConnectorKeys::kActorName, request.name);
    set(ConnectorKeys::kApplicationPath, record.applicationPath.GetText());
    set(ConnectorKeys::kContextFilePath, record.contextFilePath.GetText());
    set(ConnectorKeys::kPDFSettings, record.pdfSettings);
    set(ConnectorKeys::kConnectorName, record.connectorName);
    set(ConnectorKeys::kConnectorIconPath, record.iconPath.GetText());
    set(ConnectorKeys::kIsVirtualPrinter, flag(record.isVirtualPrinter));
    set(ConnectorKeys::kIsPlugin, flag(record.isPlugin));
    set(ConnectorKeys::kIsActive, flag(record.isActive));
    module.SetValue(RegistrySection(), key, WriteRegistryEntry(map));
    return true;
  });
  if (!written) {
    if (duplicate)
      Failed("a Connector named " + Quoted(request.name) + " is registered already (" + DescribeExisting(replaced) +
             "); --replace replaces it");
    Failed("the registry was not changed");
  }
  // Has to be set before any further work: from here the registry names the new folders, and
  // `cleanup` must not delete them if the output or the tidying below fails.
  registered = true;

  std::printf("%s Connector %s (entry \"%s\")\n", replacing ? "replaced" : "added", Quoted(request.name).c_str(),
              KeyText(key).c_str());
  std::printf("  package: %s\n", NativeText(package).c_str());
  std::printf("  settings folder: %s\n", folderName.ToUTF8().c_str());
  std::printf("  application version: %d\n", static_cast<int>(request.version));
  if (replacing) {
    // AllRecords now sees the new entry in the place of the old one, so the old folders are kept
    // just when some other entry names them.
    for (const std::string& line : RemoveEntryFiles(replaced.record, AllRecords(*registry)))
      std::printf("  %s\n", line.c_str());
  }
  // The marker of this command is still open here, so the tidying passes over it; markerRemoval
  // deletes it on return.
  PrintTidyReport(*registry);
  return 0;
}

// ---------------------------------------------------------------------------
// list, show, remove

// How a found entry is named to the user: its "ActorName", or its key
// when it has none.
GString DisplayName(const FoundEntry& found) {
  // The result can differ from what the user typed, as FindEntry also matches by the entry's key.
  const GString* actor = found.map.Find(GBuffer(ConnectorKeys::kActorName));
  return actor != nullptr && !actor->IsEmpty() ? *actor : GString(found.key, GetASCIIEncoding(), false);
}

void NoOperands(const std::vector<std::string>& operands, const char* command) {
  if (!operands.empty())
    BadArguments(std::string(command) + " takes no arguments, got \"" + operands[0] + "\"");
}

const CommandDescription kList = {
    "list", "", "list the registered Connectors",
    "Prints one line per registry entry, as the plug-in reads them: the name, the entry's key,\n"
    "whether it is offered to the plug-in, whether it is active, its application version and\n"
    "the PDF preset the plug-in saves with. Entries that are no dict block are named on\n"
    "standard error.",
    "0  listed (also when the registry is empty)\n"
    "1  the registry is damaged (the entries before the damage are listed)\n"
    "2  bad arguments"};

int List(const std::vector<std::string>& operands) {
  NoOperands(operands, "list");
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GBufferList keys;
  registry->GetKeys(RegistrySection(), keys);
  int listed = 0;
  for (const GBuffer& key : keys) {
    GPrefKeyTable map;
    // Such an entry is named on stderr and not counted in `listed`; it does not change the exit
    // code.
    if (!ReadRegistryEntry(map, registry->GetValue(RegistrySection(), key))) {
      std::fprintf(stderr, "list: entry \"%s\" is not a dict block; the plug-in skips it\n", KeyText(key).c_str());
      continue;
    }
    ConnectorInfo record;
    ReadConnectorInfo(map, record);
    const GString* actor = map.Find(GBuffer(ConnectorKeys::kActorName));
    const GString name = actor != nullptr ? *actor : GString(key, GetASCIIEncoding(), false);
    // An empty preset stands for the Connector's name, as the help of --preset says. Show applies
    // the same rule.
    const GString preset = record.pdfSettings.IsEmpty() ? name : record.pdfSettings;
    std::printf("%s\tentry \"%s\"\t%s\t%s\tversion %d\tpreset %s\n", name.ToUTF8().c_str(), KeyText(key).c_str(),
                record.isPlugin ? "plug-in" : "not in plug-in", record.isActive ? "active" : "inactive",
                static_cast<int>(GetApplicationVersion(record)), Quoted(preset).c_str());
    ++listed;
  }
  // Comes after the loop, so the entries before the damage have been listed. Returning here also
  // keeps the note about an empty registry from appearing for one that was read only in part.
  if (registry->HasUnreadContent()) {
    WarnIfDamaged("list", *registry);
    return 1;
  }
  if (listed == 0)
    std::fprintf(stderr, "list: no Connectors are registered in %s\n", NativeText(GetConnectorRegistryPath()).c_str());
  return 0;
}

const CommandDescription kShow = {
    "show", "NAME", "print one Connector's registry entry",
    "Prints the registry entry of the Connector NAME (its \"ActorName\", or its entry key),\n"
    "each key with its value, then what the plug-in derives from it: the settings folder, the\n"
    "application version, the PDF preset and whether the package is there.",
    "0  shown\n"
    "1  no such Connector, or the registry could not be read\n"
    "2  bad arguments"};

int Show(const std::vector<std::string>& operands, bool raw) {
  const GString name = SingleName(operands);
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  FoundEntry found;
  // Given before the search, because an entry behind the damage is not found; the reason then
  // stands ahead of the failure message.
  WarnIfDamaged("show", *registry);
  if (!FindEntry(*registry, name, found))
    Failed("no Connector named " + Quoted(name) + " is registered" +
           (registry->HasUnreadContent() ? " in the part of the registry that could be read" : ""));
  // Prints the stored text alone, with no heading and no line end added.
  if (raw) {
    std::fputs(registry->GetValue(RegistrySection(), found.key).ToUTF8().c_str(), stdout);
    return 0;
  }
  const GString shown = DisplayName(found);
  std::printf("Connector %s\n", Quoted(shown).c_str());
  std::printf("  entry: \"%s\"\n", KeyText(found.key).c_str());
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& entry : found.map)
    values.emplace_back(KeyText(entry.Key()), entry.Value().Escape().ToUTF8());
  // Sorting the pairs puts the lines in order of their keys, whatever order the table holds them
  // in.
  std::sort(values.begin(), values.end());
  for (const auto& value : values) std::printf("  %s: %s\n", value.first.c_str(), value.second.c_str());
  GString folder;
  // The line is left out when no folder name can be derived from the record.
  if (GetSettingsFolderName(found.record, folder))
    std::printf("  settings folder: %s\n", folder.ToUTF8().c_str());
  std::printf("  application version: %d\n", static_cast<int>(GetApplicationVersion(found.record)));
  // Falls back to the name the entry carries, not to the operand, which may have been the entry's
  // key.
  const GString preset = found.record.pdfSettings.IsEmpty() ? shown : found.record.pdfSettings;
  std::printf("  PDF preset: %s\n", Quoted(preset).c_str());
  if (!found.record.contextFilePath.IsEmpty())
    std::printf("  package: %s (%s)\n", NativeText(found.record.contextFilePath).c_str(),
                GFileSystem::SafeFileExists(found.record.contextFilePath) ? "present" : "missing");
  return 0;
}

const CommandDescription kRemove = {
    "remove", "NAME", "take a Connector out of the registry and delete its files",
    "Takes the entry of the Connector NAME (its \"ActorName\", or its entry key) out of the\n"
    "registry under its lock file, then deletes the package's settings folder and the\n"
    "application's folder unless another entry uses them, and what an interrupted \"add\"\n"
    "left behind.",
    "0  removed\n"
    "1  no such Connector, a damaged registry, or files that cannot be changed\n"
    "2  bad arguments"};

int Remove(const std::vector<std::string>& operands) {
  const GString name = SingleName(operands);
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  FoundEntry removed;
  // FindEntry fills `removed` before the value goes. The key, the map and the record in it are
  // still needed after the edit, for the message and for finding the files.
  const bool done = EditConnectorRegistry(*registry, [&](GPrefModule& module) {
    RefuseDamagedRegistry(*registry);
    if (!FindEntry(module, name, removed))
      return false;
    module.RemoveValue(RegistrySection(), removed.key);
    return true;
  });
  if (!done)
    Failed("no Connector named " + Quoted(name) + " is registered");
  std::printf("removed Connector %s (entry \"%s\")\n", Quoted(DisplayName(removed)).c_str(),
              KeyText(removed.key).c_str());
  // The files go after the entry, the reverse of the order in Add, so that no moment comes when
  // this entry names a package already deleted. A folder that could not be removed is no longer
  // used by it, and a later tidying can take it if its name has the form Add gives.
  for (const std::string& line : RemoveEntryFiles(removed.record, AllRecords(*registry)))
    std::printf("  %s\n", line.c_str());
  PrintTidyReport(*registry);
  return 0;
}

const CommandDescription kTidy = {
    "tidy", "", "remove what interrupted commands left in the caches",
    "Removes the cache folders that no registry entry uses and no running \"add\" is still\n"
    "filling, and the registry's temporary files of writers that were stopped half-way.\n"
    "\"add\" and \"remove\" do the same after their work.",
    "0  tidied (also when there was nothing to do)\n"
    "1  a damaged registry (nothing is removed then), or files that cannot be removed\n"
    "2  bad arguments"};

int TidyCommand(const std::vector<std::string>& operands) {
  NoOperands(operands, "tidy");
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  // A damaged registry ends the command inside Tidy, before any folder or temporary file has been
  // removed.
  const std::vector<std::string> report = Tidy(*registry);
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  if (report.empty())
    std::printf("nothing to tidy\n");
  return 0;
}

}  // namespace

// The descriptions are local to this file; these functions give other files a reference to them,
// which stays valid while the program runs.
const CommandDescription& AddCommandDescription() { return kAdd; }
const CommandDescription& ListCommandDescription() { return kList; }
const CommandDescription& ShowCommandDescription() { return kShow; }
const CommandDescription& RemoveCommandDescription() { return kRemove; }
const CommandDescription& TidyCommandDescription() { return kTidy; }

// `request` lives in this frame during the whole run, as both the option callbacks and the operand
// callback refer to it. Add depends on the options having been stored there before it is called.
int RunAddCommand(const ConnectorAppArguments& arguments) {
  AddRequest request;
  return RunCommandLine(kAdd, AddOptions(request), arguments,
                        [&](const std::vector<std::string>& operands) { return Add(request, operands); });
}

int RunListCommand(const ConnectorAppArguments& arguments) {
  return RunCommandLine(kList, {}, arguments, &List);
}

int RunRemoveCommand(const ConnectorAppArguments& arguments) {
  return RunCommandLine(kRemove, {}, arguments, &Remove);
}

int RunShowCommand(const ConnectorAppArguments& arguments) {
  // Captured by reference in both callbacks, so Show gets the value that --raw has set. A copy
  // taken when the second callback is made would still be false.
  bool raw = false;
  const std::vector<CommandOption> options = {
      {"--raw", nullptr, "print the entry's dict block as the registry holds it",
       [&raw](const std::string&) { raw = true; }}};
  return RunCommandLine(kShow, options, arguments,
                        [&](const std::vector<std::string>& operands) { return Show(operands, raw); });
}

int RunTidyCommand(const ConnectorAppArguments& arguments) {
  return RunCommandLine(kTidy, {}, arguments, &TidyCommand);
}
