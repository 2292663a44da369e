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
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"
#include "files/GStreams.h"
#include "platform/PWin32Api.h"
#include "prefs/GPrefModule.h"
#include "prefs/GPrefSharedFileModule.h"
#include "text/GEncoding.h"

const char kAddUsage[] =
    "NAME --pdf-settings FILE [--preset NAME] [--version N] [--connector-name TEXT] [--icon FILE]\n"
    "      [--user-settings] [--include-file-package] [--bleed none|document|AMOUNT|TOP,BOTTOM,INSIDE,OUTSIDE]\n"
    "      [--marks all|none|LIST] [--mark-weight 0.125|0.25|0.50] [--mark-offset AMOUNT] [--slug-area]\n"
    "      [--print-spreads] [--setting KEY=VALUE]... [--not-plugin] [--inactive] [--virtual-printer] [--replace]\n"
    "      (LIST: comma-separated trim, bleed, registration, colorbars, pageinfo; amounts in points)";
const char kListUsage[] = "";
const char kRemoveUsage[] = "NAME";
const char kShowUsage[] = "NAME [--raw]";

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

const int32_t kDefaultVersion = 700000;
const char kPackageFileName[] = "Context.zip";
const char kProjectSection[] = "PluginSettings";

// A failure that ends a command with a message and an exit code.
class CommandError : public std::runtime_error {
 public:
  CommandError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

[[noreturn]] void BadArguments(const std::string& message) { throw CommandError(kBadArguments, message); }
[[noreturn]] void Failed(const std::string& message) { throw CommandError(kFailed, message); }

const GBuffer& RegistrySection() {
  static const GBuffer section(kConnectorRegistrySection);
  return section;
}

std::string Quoted(const GString& text) { return "\"" + text.ToUTF8() + "\""; }

std::string KeyText(const GBuffer& key) { return GString(key, GetASCIIEncoding(), false).ToUTF8(); }

std::string MessageOf(const GException& error) { return ResolveText(error.GetFullMessage()).ToUTF8(); }

// Runs one command body and turns its failures into a message on standard
// error and the exit code.
template <class Body>
int RunCommand(const char* command, const char* usage, Body body) {
  try {
    return body();
  } catch (const CommandError& error) {
    std::fprintf(stderr, "%s: %s\n", command, error.what());
    if (error.code() == kBadArguments)
      std::fprintf(stderr, "usage: DivizarAzuvoviduWin.exe %s %s\n", command, usage);
    return error.code();
  } catch (const GException& error) {
    std::fprintf(stderr, "%s: %s\n", command, MessageOf(error).c_str());
    return kFailed;
  }
}

// ---------------------------------------------------------------------------
// Arguments

// The options of one command, read from the front; the rest are positional.
class ArgumentReader {
 public:
  explicit ArgumentReader(const ConnectorAppArguments& arguments) : arguments_(arguments) {}

  // The next argument; false at the end. After "--" everything is
  // positional.
  bool Next(std::string& argument, bool& isOption) {
    if (at_ >= arguments_.size())
      return false;
    argument = arguments_[at_++];
    if (!optionsEnded_ && argument == "--") {
      optionsEnded_ = true;
      return Next(argument, isOption);
    }
    isOption = !optionsEnded_ && argument.size() > 2 && argument.compare(0, 2, "--") == 0;
    return true;
  }

  const std::string& Value(const std::string& option) {
    if (at_ >= arguments_.size())
      BadArguments(option + " needs a value");
    return arguments_[at_++];
  }

 private:
  const ConnectorAppArguments& arguments_;
  size_t at_ = 0;
  bool optionsEnded_ = false;
};

// A Connector name: not empty and without control characters (the name is
// also a folder name and a line of the job ticket).
GString NameFromArgument(const std::string& argument) {
  const GString name = GString::FromUTF8(argument);
  if (name.IsEmpty())
    BadArguments("the Connector name is empty");
  for (int32_t i = 0; i < name.Length(); ++i) {
    const char16_t unit = name.At(i);
    if (unit < 0x20 || unit == 0x7F)
      BadArguments("the Connector name \"" + argument + "\" holds a control character");
  }
  return name;
}

// Exactly one positional argument, the Connector's name.
GString SingleName(const std::vector<std::string>& positional) {
  if (positional.empty())
    BadArguments("the Connector name is missing");
  if (positional.size() > 1)
    BadArguments("one Connector name expected, got also \"" + positional[1] + "\"");
  return NameFromArgument(positional[0]);
}

// A path argument: absolute, or relative to the current folder.
GPathName PathArgument(const std::string& option, const std::string& argument) {
  GPathName path;
  if (PathFromArgument(argument, path))
    return path;
  GPathName relative;
  relative.SetFromNativePath(GString::FromUTF8(argument));
  if (argument.empty() || relative.IsEmpty() || !relative.IsRelative())
    BadArguments(option + " needs a file path, not \"" + argument + "\"");
  GPathName current;
  GetCurrentFolder(current);
  return GPathName(current, relative);
}

// A length in points: a finite number, not negative.
double AmountArgument(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
    BadArguments(option + " needs an amount in points (a number, 0 or more), not \"" + text + "\"");
  return value;
}

int32_t VersionArgument(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    BadArguments("--version needs a decimal number, not \"" + text + "\"");
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  const long long value = text.size() - first > 10 ? INT64_MAX : std::strtoll(text.c_str() + first, nullptr, 10);
  if (value > INT32_MAX)
    BadArguments("--version " + text + " is too large");
  return static_cast<int32_t>(value);
}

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
  bool userSettings = false;
  bool includeFilePackage = false;
  const char* bleedChoice = "BleedNotSet";
  double bleed[4] = {0, 0, 0, 0};  // top, bottom, inside, outside
  bool trim = false;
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
  for (size_t side = 0; side < 4; ++side)
    settings.bleed[side] = AmountArgument("--bleed", parts[parts.size() == 1 ? 0 : side]);
  settings.bleedChoice = "BleedValueSet";
}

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
  const size_t equals = text.find('=');
  const std::string key = text.substr(0, equals);
  if (equals == std::string::npos || key.empty())
    BadArguments("--setting needs KEY=VALUE, not \"" + text + "\"");
  for (char c : key) {
    if (c < 0x21 || c > 0x7E)
      BadArguments("--setting: the key \"" + key + "\" must be printable ASCII without blanks");
  }
  settings.extra.emplace_back(key, text.substr(equals + 1));
}

// Numbers as the project settings store them: "%f" without trailing zeros.
GString Number(double value) { return GString::FromReal(value, GBuffer("%f")); }
GString Flag(bool value) { return GString::Literal(value ? "true" : "false"); }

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
  for (const auto& setting : settings.extra)
    module.SetValue(section, GBuffer(setting.first.c_str()), GString::FromUTF8(setting.second));
}

// ---------------------------------------------------------------------------
// The registry

// The first entry in table order that parses and whose key or "ActorName"
// is the name, as the plug-in finds Connectors.
struct FoundEntry {
  GBuffer key;
  GPrefKeyTable map;
  ConnectorInfo record;
};

bool FindEntry(const GPrefModule& registry, const GString& name, FoundEntry& found) {
  GBufferList keys;
  registry.GetKeys(RegistrySection(), keys);
  for (GBuffer& key : keys) {
    GPrefKeyTable map;
    if (!ReadRegistryEntry(map, registry.GetValue(RegistrySection(), key)))
      continue;
    const GString* actor = map.Find(GBuffer(ConnectorKeys::kActorName));
    if (GString(key, GetASCIIEncoding(), false) == name || (actor != nullptr && *actor == name)) {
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
    if (!registry.HasValue(RegistrySection(), key))
      return key;
  }
  GBuffer key = folderName.ToASCII();
  for (uint32_t n = 2; registry.HasValue(RegistrySection(), key); ++n)
    key = (folderName + GString("-") + GString::FromUInt(n)).ToASCII();
  return key;
}

// ---------------------------------------------------------------------------
// Files

GPathName Child(const GPathName& folder, const GString& name) {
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
  try {
    relative = path.MakeRelativeTo(base);
  } catch (const GException&) {
    return components;
  }
  if (relative.IsEmpty() || !relative.IsRelative())
    return components;
  for (GPathName at = relative; !at.IsEmpty(); at = at.GetParent()) {
    GString name;
    at.GetName(name);
    components.push_back(name);
  }
  std::reverse(components.begin(), components.end());
  if (std::find(components.begin(), components.end(), GString("..")) != components.end())
    components.clear();
  return components;
}

bool IsDecimal(const GString& text) {
  if (text.IsEmpty())
    return false;
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text.At(i) < u'0' || text.At(i) > u'9')
      return false;
  }
  return true;
}

void RemoveTree(const GPathName& folder) {
  GFileSystem::RemoveFolderTree(folder, GFileSystem::kFiles | GFileSystem::kFolders | GFileSystem::kShortcuts |
                                            GFileSystem::kIncludeHidden,
                                GFileSystem::kFolders | GFileSystem::kIncludeHidden);
}

// Removes the folder when it is empty; a folder still in use stays.
void RemoveIfEmpty(const GPathName& folder) {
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
  GPathName settingsFolder;
  GPathName applicationFolder;
  GPathName versionFolder;
};

EntryFolders FoldersOf(const ConnectorInfo& record) {
  EntryFolders folders;
  const std::vector<GString> package = ComponentsBelow(record.contextFilePath, GetConnectorSettingsCacheFolder());
  if (package.size() < 2)
    return folders;
  folders.settingsFolder = Child(GetConnectorSettingsCacheFolder(), package[0]);
  const std::vector<GString> application = ComponentsBelow(record.applicationPath, GetConnectorCacheFolder());
  if (application.size() >= 2 && IsDecimal(application[0]) && application[1] == package[0]) {
    folders.versionFolder = Child(GetConnectorCacheFolder(), application[0]);
    folders.applicationFolder = Child(folders.versionFolder, application[1]);
  }
  return folders;
}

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
  std::vector<std::string> report;
  const EntryFolders folders = FoldersOf(record);
  if (folders.settingsFolder.IsEmpty()) {
    if (!record.contextFilePath.IsEmpty())
      report.push_back("left the package " + NativeText(record.contextFilePath) +
                       " alone: it is not in a folder of the settings cache");
    return report;
  }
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
  if (!folders.versionFolder.IsEmpty())
    RemoveIfEmpty(folders.versionFolder);
  return report;
}

// A new folder name for a Connector, in the 8-4-4-4-12 form of a random
// identifier (version 4), not yet used below the settings cache folder.
GString NewFolderName() {
  std::random_device device;
  std::seed_seq seed{static_cast<uint32_t>(device()), static_cast<uint32_t>(device()),
                     static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                     static_cast<uint32_t>(GetCurrentProcessId())};
  std::mt19937_64 random(seed);
  for (;;) {
    const uint64_t high = random();
    const uint64_t low = random();
    char text[40];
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
// add

struct AddRequest {
  GString name;
  GPathName pdfSettingsFile;
  GString preset;
  int32_t version = kDefaultVersion;
  GString connectorName;
  bool connectorNameGiven = false;
  GPathName icon;
  bool virtualPrinter = false;
  bool plugin = true;
  bool active = true;
  bool replace = false;
  ProjectSettings settings;
};

AddRequest ParseAdd(const ConnectorAppArguments& arguments) {
  AddRequest request;
  bool havePdfSettings = false;
  std::vector<std::string> positional;
  ArgumentReader reader(arguments);
  std::string argument;
  bool isOption = false;
  while (reader.Next(argument, isOption)) {
    if (!isOption) {
      positional.push_back(argument);
    } else if (argument == "--pdf-settings") {
      request.pdfSettingsFile = PathArgument(argument, reader.Value(argument));
      havePdfSettings = true;
    } else if (argument == "--preset") {
      request.preset = GString::FromUTF8(reader.Value(argument));
    } else if (argument == "--version") {
      request.version = VersionArgument(reader.Value(argument));
    } else if (argument == "--connector-name") {
      request.connectorName = GString::FromUTF8(reader.Value(argument));
      request.connectorNameGiven = true;
    } else if (argument == "--icon") {
      request.icon = PathArgument(argument, reader.Value(argument));
    } else if (argument == "--user-settings") {
      request.settings.userSettings = true;
    } else if (argument == "--include-file-package") {
      request.settings.includeFilePackage = true;
    } else if (argument == "--bleed") {
      ParseBleed(reader.Value(argument), request.settings);
    } else if (argument == "--marks") {
      ParseMarks(reader.Value(argument), request.settings);
    } else if (argument == "--mark-weight") {
      ParseMarkWeight(reader.Value(argument), request.settings);
    } else if (argument == "--mark-offset") {
      request.settings.markOffset = AmountArgument(argument, reader.Value(argument));
    } else if (argument == "--slug-area") {
      request.settings.slugArea = true;
    } else if (argument == "--print-spreads") {
      request.settings.printSpreads = true;
    } else if (argument == "--setting") {
      ParseSetting(reader.Value(argument), request.settings);
    } else if (argument == "--not-plugin") {
      request.plugin = false;
    } else if (argument == "--inactive") {
      request.active = false;
    } else if (argument == "--virtual-printer") {
      request.virtualPrinter = true;
    } else if (argument == "--replace") {
      request.replace = true;
    } else {
      BadArguments("unknown option \"" + argument + "\"");
    }
  }
  request.name = SingleName(positional);
  if (!havePdfSettings)
    BadArguments("--pdf-settings FILE is missing");
  if (!request.connectorNameGiven)
    request.connectorName = request.name;
  return request;
}

// The PDF settings file must be a file that reads and holds something;
// checked before anything is made.
void CheckPdfSettingsFile(const GPathName& file) {
  const std::string shown = NativeText(file);
  if (GFileSystem::SafeFolderExists(file))
    Failed("the PDF settings file " + shown + " is a folder");
  if (!GFileSystem::SafeFileExists(file))
    Failed("the PDF settings file " + shown + " does not exist");
  int64_t size = 0;
  try {
    GFileInStream in(file);
    GBuffer bytes;
    int32_t read = 0;
    while ((read = in.Read(bytes, 65536)) > 0) {
      size += read;
      bytes.SetLength(0);
    }
  } catch (const GException& error) {
    Failed("can't read the PDF settings file " + shown + ": " + MessageOf(error));
  }
  if (size == 0)
    Failed("the PDF settings file " + shown + " is empty");
}

std::string DescribeExisting(const FoundEntry& existing) {
  return "entry \"" + KeyText(existing.key) + "\"";
}

int Add(const ConnectorAppArguments& arguments) {
  const AddRequest request = ParseAdd(arguments);
  CheckPdfSettingsFile(request.pdfSettingsFile);

  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  {
    FoundEntry existing;
    if (!request.replace && FindEntry(*registry, request.name, existing))
      Failed("a Connector named " + Quoted(request.name) + " is registered already (" + DescribeExisting(existing) +
             "); --replace replaces it");
  }

  const GString folderName = NewFolderName();
  const GPathName settingsFolder = Child(GetConnectorSettingsCacheFolder(), folderName);
  const GPathName package = Child(settingsFolder, GString(kPackageFileName));
  const GPathName versionFolder = Child(GetConnectorCacheFolder(), GString::FromInt(request.version));
  const GPathName applicationFolder = Child(versionFolder, folderName);

  // Whatever this command made goes again when it fails.
  bool registered = false;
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
  FoundEntry replaced;
  bool replacing = false;
  GBuffer key;
  const bool written = EditConnectorRegistry(*registry, [&](GPrefModule& module) {
    RefuseDamagedRegistry(*registry);
    replacing = FindEntry(module, request.name, replaced);
    if (replacing && !request.replace) {
      duplicate = true;
      return false;
    }
    key = replacing ? replaced.key : ChooseKey(module, request.name, folderName);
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
  registered = true;

  std::printf("%s Connector %s (entry \"%s\")\n", replacing ? "replaced" : "added", Quoted(request.name).c_str(),
              KeyText(key).c_str());
  std::printf("  package: %s\n", NativeText(package).c_str());
  std::printf("  settings folder: %s\n", folderName.ToUTF8().c_str());
  std::printf("  application version: %d\n", static_cast<int>(request.version));
  if (replacing) {
    for (const std::string& line : RemoveEntryFiles(replaced.record, AllRecords(*registry)))
      std::printf("  %s\n", line.c_str());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// list, show, remove

std::vector<std::string> PositionalOnly(const ConnectorAppArguments& arguments,
                                        const std::vector<std::string>& flags, std::vector<std::string>* given) {
  std::vector<std::string> positional;
  ArgumentReader reader(arguments);
  std::string argument;
  bool isOption = false;
  while (reader.Next(argument, isOption)) {
    if (!isOption) {
      positional.push_back(argument);
    } else if (std::find(flags.begin(), flags.end(), argument) != flags.end()) {
      given->push_back(argument);
    } else {
      BadArguments("unknown option \"" + argument + "\"");
    }
  }
  return positional;
}

int List(const ConnectorAppArguments& arguments) {
  if (!PositionalOnly(arguments, {}, nullptr).empty())
    BadArguments("list takes no arguments");
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  GBufferList keys;
  registry->GetKeys(RegistrySection(), keys);
  int listed = 0;
  for (const GBuffer& key : keys) {
    GPrefKeyTable map;
    if (!ReadRegistryEntry(map, registry->GetValue(RegistrySection(), key))) {
      std::fprintf(stderr, "list: entry \"%s\" is not a dict block; the plug-in skips it\n", KeyText(key).c_str());
      continue;
    }
    ConnectorInfo record;
    ReadConnectorInfo(map, record);
    const GString* actor = map.Find(GBuffer(ConnectorKeys::kActorName));
    const GString name = actor != nullptr ? *actor : GString(key, GetASCIIEncoding(), false);
    const GString preset = record.pdfSettings.IsEmpty() ? name : record.pdfSettings;
    std::printf("%s\tentry \"%s\"\t%s\t%s\tversion %d\tpreset %s\n", name.ToUTF8().c_str(), KeyText(key).c_str(),
                record.isPlugin ? "plug-in" : "not in plug-in", record.isActive ? "active" : "inactive",
                static_cast<int>(GetApplicationVersion(record)), Quoted(preset).c_str());
    ++listed;
  }
  if (registry->HasUnreadContent()) {
    WarnIfDamaged("list", *registry);
    return 1;
  }
  if (listed == 0)
    std::fprintf(stderr, "list: no Connectors are registered in %s\n", NativeText(GetConnectorRegistryPath()).c_str());
  return 0;
}

int Show(const ConnectorAppArguments& arguments) {
  std::vector<std::string> flags;
  const GString name = SingleName(PositionalOnly(arguments, {"--raw"}, &flags));
  const bool raw = !flags.empty();
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  FoundEntry found;
  WarnIfDamaged("show", *registry);
  if (!FindEntry(*registry, name, found))
    Failed("no Connector named " + Quoted(name) + " is registered" +
           (registry->HasUnreadContent() ? " in the part of the registry that could be read" : ""));
  if (raw) {
    std::fputs(registry->GetValue(RegistrySection(), found.key).ToUTF8().c_str(), stdout);
    return 0;
  }
  std::printf("Connector %s\n", Quoted(name).c_str());
  std::printf("  entry: \"%s\"\n", KeyText(found.key).c_str());
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& entry : found.map)
    values.emplace_back(KeyText(entry.Key()), entry.Value().Escape().ToUTF8());
  std::sort(values.begin(), values.end());
  for (const auto& value : values) std::printf("  %s: %s\n", value.first.c_str(), value.second.c_str());
  GString folder;
  if (GetSettingsFolderName(found.record, folder))
    std::printf("  settings folder: %s\n", folder.ToUTF8().c_str());
  std::printf("  application version: %d\n", static_cast<int>(GetApplicationVersion(found.record)));
  const GString preset = found.record.pdfSettings.IsEmpty() ? name : found.record.pdfSettings;
  std::printf("  PDF preset: %s\n", Quoted(preset).c_str());
  if (!found.record.contextFilePath.IsEmpty())
    std::printf("  package: %s (%s)\n", NativeText(found.record.contextFilePath).c_str(),
                GFileSystem::SafeFileExists(found.record.contextFilePath) ? "present" : "missing");
  return 0;
}

int Remove(const ConnectorAppArguments& arguments) {
  const GString name = SingleName(PositionalOnly(arguments, {}, nullptr));
  std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  FoundEntry removed;
  const bool done = EditConnectorRegistry(*registry, [&](GPrefModule& module) {
    RefuseDamagedRegistry(*registry);
    if (!FindEntry(module, name, removed))
      return false;
    module.RemoveValue(RegistrySection(), removed.key);
    return true;
  });
  if (!done)
    Failed("no Connector named " + Quoted(name) + " is registered");
  std::printf("removed Connector %s (entry \"%s\")\n", Quoted(name).c_str(), KeyText(removed.key).c_str());
  for (const std::string& line : RemoveEntryFiles(removed.record, AllRecords(*registry)))
    std::printf("  %s\n", line.c_str());
  return 0;
}

}  // namespace

int RunAddCommand(const ConnectorAppArguments& arguments) {
  return RunCommand("add", kAddUsage, [&] { return Add(arguments); });
}

int RunListCommand(const ConnectorAppArguments& arguments) {
  return RunCommand("list", kListUsage, [&] { return List(arguments); });
}

int RunRemoveCommand(const ConnectorAppArguments& arguments) {
  return RunCommand("remove", kRemoveUsage, [&] { return Remove(arguments); });
}

int RunShowCommand(const ConnectorAppArguments& arguments) {
  return RunCommand("show", kShowUsage, [&] { return Show(arguments); });
}
