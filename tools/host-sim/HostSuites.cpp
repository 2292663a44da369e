// The suites of the host stand-in: real behaviour behind every slot the
// plug-in calls, '!IMP' from every other slot, each call traced when the
// simulator is verbose and open to injected failures (--fail).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/PWinPaths.h"
#include "text/GString.h"
#include "tools/host-sim/PdfExport.h"
#include "tools/host-sim/HostSimulator.h"

namespace hostsim {
namespace {

// Used as index into kSuiteNames and as template argument of the '!IMP' slots, so the order here
// and in that array must stay the same.
enum SuiteIndex { kBasic, kAccess, kMenu, kContext, kDocument, kUnicode, kBlocks, kFilePath, kFolders, kActions };

// These strings are also the keys under which injected failures are looked up. The first is only a
// label for traces, because the basic suite is handed over in each message and not acquired by
// name.
const char* const kSuiteNames[] = {
    "basic suite",       kHostAccessSuite,        kHostMenuSuite,   kHostContextSuite,  kHostDocumentSuite,
    kHostUnicodeStringSuite, kHostBlocksSuite, kHostFilePathSuite, kHostFoldersSuite, kHostActionManagerSuite,
};

// The menu groups this host has.
const char* const kMenuGroups[] = {"File", "Save For", "Export", "Edit", "Object", "Window", "Help"};

// Dereferences without a check, so a suite function may run only while a simulator exists.
HostSimulator& Host() { return *CurrentHost(); }

// Null is shown without quotation marks, which tells it apart from the text "null". Quotes and
// backslashes are escaped, so a"b is shown as "a\"b".
std::string Quote(const char* text) {
  if (text == nullptr)
    return "null";
  std::string quoted = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\')
      quoted += '\\';
    quoted += *p;
  }
  return quoted + "\"";
}
// Goes through a C string, so a text with an embedded NUL is shown only up to that byte.
std::string Quote(const std::string& text) { return Quote(text.c_str()); }

std::string Key(uint32_t key) { return "'" + FourCCText(key) + "'"; }

// Objects are shown by their registered name, such as "path#1". A handle that was never registered
// comes out as unknown with its number.
std::string Handle(const void* handle) {
  return handle == nullptr ? std::string("null") : Host().Describe(reinterpret_cast<uintptr_t>(handle));
}

// Traces one call: "<suite> #<slot> <operation>(<arguments>) -> <result>".
HostErr Done(SuiteIndex suite, int slot, const char* operation, const std::string& arguments, HostErr result,
             const std::string& outcome = std::string()) {
  std::ostringstream line;
  line << kSuiteNames[suite] << " #" << slot << " " << operation << "(" << arguments << ") -> "
       << HostErrText(result);
  if (!outcome.empty())
    line << ", " << outcome;
  Host().Trace(line.str());
  // Passing the result through lets an operation end with a single return statement that both
  // traces and answers. Whether the line is printed is decided in Trace.
  return result;
}

// An injected failure for the slot, traced; false when there is none.
bool Injected(SuiteIndex suite, int slot, const char* operation, const std::string& arguments, HostErr& result) {
  // The result is written only when a failure is configured, which is why callers may pass an
  // uninitialised variable. They ask before checking handles or changing state, so an injected
  // failure has no side effects.
  if (!Host().InjectedFailure(kSuiteNames[suite], slot, result))
    return false;
  Done(suite, slot, operation, arguments, result, "failure injected");
  return true;
}

// Each suite and slot gets its own instance, because the slot number in the template is the only
// way the function can tell which slot was called.
template <int Suite, int Slot>
HostErr Unimplemented() {
  return Done(static_cast<SuiteIndex>(Suite), Slot, "(not implemented)", "", kHostErrNotImplemented);
}

template <int Suite, int First, size_t... I>
constexpr HostUnusedSlots<sizeof...(I)> MakeGap(std::index_sequence<I...>) {
  // The index sequence 0 to N-1 is added to First, so a gap of 8 from slot 2 yields functions for
  // slots 2 to 9.
  return {{&Unimplemented<Suite, First + static_cast<int>(I)>...}};
}
// N '!IMP' slots from slot First on.
template <int Suite, int First, size_t N>
constexpr HostUnusedSlots<N> Gap() {
  return MakeGap<Suite, First>(std::make_index_sequence<N>());
}

// Handles are numbers looked up in a map and are never dereferenced, so null, foreign and already
// disposed strings are all simply not found.
bool ValidUnicode(HostUnicodeStringRef string) {
  return Host().unicodeStrings.count(reinterpret_cast<uintptr_t>(string)) != 0;
}

// The plug-in owns the result and has to give it back through DisposeString; what remains at
// unload is reported as not given back.
HostUnicodeStringRef NewUnicodeString(const std::string& utf8) {
  const uintptr_t handle = Host().Name(Host().NewHandle(), "string");
  Host().unicodeStrings[handle] = utf8;
  return reinterpret_cast<HostUnicodeStringRef>(handle);
}

// Stores the text exactly as given, so the caller has to convert it to the native form first.
HostFilePathRef NewFilePath(const std::string& native) {
  const uintptr_t handle = Host().Name(Host().NewHandle(), "path");
  Host().filePaths[handle] = native;
  return reinterpret_cast<HostFilePathRef>(handle);
}

// Whether the bytes are well-formed UTF-8.
bool IsUTF8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The top bits of the lead byte tell how many bytes follow; 4 marks a byte that cannot start a
    // character. 0xC3 shifted right by 5 is 6, so one byte follows, while 0x80 matches no pattern
    // and gives 4.
    size_t more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 4;
    // Leaves for an invalid lead byte or a sequence cut off by the end. With lead byte 0xE2 and
    // two bytes left, 2 <= 2 holds and the text is refused. In a single-byte character more is 0
    // and at least one byte remains, so the loop goes on.
    if (more == 4 || bytes.size() - i <= more)
      return more == 0;
    // Each following byte must have 10 as its top two bits: in C3 A9, A9 shifted right by 6 is 2
    // and passes.
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
        return false;
    i += more + 1;
  }
  return true;
}

// --- Basic suite ---

HostErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  const std::string arguments = Quote(name) + ", " + std::to_string(version);
  HostSimulator& host = Host();
  if (suite == nullptr || name == nullptr)
    return Done(kBasic, 1, "AcquireSuite", arguments, kHostErrBadParameter);
  *suite = nullptr;
  // Both name and version must match exactly; a newer or older version is not offered instead. The
  // out pointer was cleared above, so the plug-in sees null after a refusal or a failed search.
  for (HostSimulator::SuiteEntry& entry : host.suites) {
    if (std::strcmp(entry.name, name) != 0 || entry.version != version)
      continue;
    if (host.IsRefused(name, version))
      return Done(kBasic, 1, "AcquireSuite", arguments, kHostErrCantAcquire, "refused");
    *suite = entry.table;
    // Counts acquisitions per suite, so each needs its own release. A count above zero at unload
    // is reported.
    ++entry.acquisitions;
    return Done(kBasic, 1, "AcquireSuite", arguments, kHostNoError);
  }
  return Done(kBasic, 1, "AcquireSuite", arguments, kHostErrCantAcquire, "no such suite or version");
}

// A null name skips every entry and ends in the bad-parameter answer at the bottom.
HostErr ReleaseSuite(const char* name, int32_t version) {
  const std::string arguments = Quote(name) + ", " + std::to_string(version);
  for (HostSimulator::SuiteEntry& entry : Host().suites) {
    if (name == nullptr || std::strcmp(entry.name, name) != 0 || entry.version != version)
      continue;
    // An extra release is warned about even when tracing is off, and the count stays at zero, so a
    // later acquisition is still counted correctly.
    if (entry.acquisitions == 0) {
      Host().Warn(std::string("the plug-in released ") + Quote(name) + " version " + std::to_string(version) +
                  " more often than it acquired it");
      return Done(kBasic, 2, "ReleaseSuite", arguments, kHostErrBadParameter, "not acquired");
    }
    --entry.acquisitions;
    return Done(kBasic, 2, "ReleaseSuite", arguments, kHostNoError);
  }
  return Done(kBasic, 2, "ReleaseSuite", arguments, kHostErrBadParameter, "no such suite or version");
}

// Not in the list RegisterHostSuites fills, so AcquireSuite cannot hand it out; plug-ins receive
// it with every message. Its two functions do not consult the injected failures.
const HostBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite};

// --- SP Access Suite ---

HostErr AcquirePlugin(HostPluginRef plugin, HostAccessRef* access) {
  // The plug-in's own reference is not registered as a named handle, so it would otherwise be
  // traced as unknown.
  const std::string arguments = plugin == Host().PluginRef() ? "plugin" : Handle(plugin);
  HostErr result;
  if (Injected(kAccess, 1, "AcquirePlugin", arguments, result))
    return result;
  if (plugin != Host().PluginRef() || access == nullptr)
    return Done(kAccess, 1, "AcquirePlugin", arguments, kHostErrBadParameter);
  const uintptr_t handle = Host().Name(Host().NewHandle(), "access");
  // Only the key matters to the suites: ReleasePlugin erases by it and the leftover report counts
  // the entries.
  Host().accesses[handle] = 1;
  *access = reinterpret_cast<HostAccessRef>(handle);
  return Done(kAccess, 1, "AcquirePlugin", arguments, kHostNoError, Handle(*access));
}

HostErr ReleasePlugin(HostAccessRef access) {
  const std::string arguments = Handle(access);
  HostErr result;
  if (Injected(kAccess, 2, "ReleasePlugin", arguments, result))
    return result;
  // erase returns the number of entries removed, so one call both checks the handle and gives it
  // back. Zero covers null, unknown and already released handles; the other dispose operations
  // rely on the same test.
  if (Host().accesses.erase(reinterpret_cast<uintptr_t>(access)) == 0)
    return Done(kAccess, 2, "ReleasePlugin", arguments, kHostErrBadParameter, "no such access");
  return Done(kAccess, 2, "ReleasePlugin", arguments, kHostNoError);
}

const HostAccessSuite kAccessSuite = {AcquirePlugin, ReleasePlugin};

// --- AI Menu Suite ---

HostSimulator::MenuItem* FindItem(HostMenuItemHandle item) {
  for (HostSimulator::MenuItem& candidate : Host().menuItems)
    if (candidate.handle == reinterpret_cast<uintptr_t>(item))
      return &candidate;
  return nullptr;
}

HostErr AddMenuItem(HostPluginRef plugin, const char* name, const HostAddMenuItemRecord* record, int32_t options,
                    HostMenuItemHandle* item) {
  std::string arguments = std::string(plugin == Host().PluginRef() ? "plugin" : Handle(plugin)) + ", " + Quote(name);
  // The trace is put together before the arguments are checked, so a null record has to be
  // tolerated at this point.
  if (record != nullptr)
    arguments += ", {group " + Quote(record->groupName) + ", text " + Handle(record->itemText) + "}";
  arguments += ", options " + std::to_string(options);
  HostErr result;
  if (Injected(kMenu, 1, "AddMenuItem", arguments, result))
    return result;
  // The order matters: the null test on the record stands before its fields are read.
  if (plugin != Host().PluginRef() || name == nullptr || *name == '\0' || record == nullptr ||
      record->groupName == nullptr || item == nullptr || !ValidUnicode(record->itemText))
    return Done(kMenu, 1, "AddMenuItem", arguments, kHostErrBadParameter);
  bool knownGroup = false;
  for (const char* group : kMenuGroups) knownGroup = knownGroup || std::strcmp(group, record->groupName) == 0;
  if (!knownGroup)
    return Done(kMenu, 1, "AddMenuItem", arguments, kHostErrBadParameter, "no such menu group");
  HostSimulator::MenuItem added;
  added.handle = Host().Name(Host().NewHandle(), "item");
  added.name = name;
  added.group = record->groupName;
  // The text is copied, so the plug-in may dispose its string as soon as the item has been added.
  added.text = Host().unicodeStrings[reinterpret_cast<uintptr_t>(record->itemText)];
  added.options = options;
  // A duplicate name is accepted with a warning, and commands that look items up by name then take
  // the newest one.
  for (const HostSimulator::MenuItem& existing : Host().menuItems)
    if (existing.name == added.name)
      Host().Warn("a second menu item is named " + Quote(name));
  Host().menuItems.push_back(added);
  *item = reinterpret_cast<HostMenuItemHandle>(added.handle);
  return Done(kMenu, 1, "AddMenuItem", arguments, kHostNoError, Handle(*item) + " " + Quote(added.text));
}

HostErr UpdateMenuItemAutomatically(HostMenuItemHandle item, int32_t action, int32_t required1, int32_t refused1,
                                    int32_t required2, int32_t refused2, int32_t required3, int32_t refused3) {
  std::ostringstream arguments;
  arguments << Handle(item) << ", " << action << ", " << required1 << ", " << refused1 << ", " << required2 << ", "
            << refused2 << ", " << required3 << ", " << refused3;
  HostErr result;
  if (Injected(kMenu, 10, "UpdateMenuItemAutomatically", arguments.str(), result))
    return result;
  HostSimulator::MenuItem* found = FindItem(item);
  // Action 1 is the only one accepted; anything else leaves the item as it was.
  if (found == nullptr || action != 1)
    return Done(kMenu, 10, "UpdateMenuItemAutomatically", arguments.str(), kHostErrBadParameter);
  found->automatic = true;
  found->action = action;
  // The required and refused pairs must keep this order, because WhyDisabled finds a group's masks
  // by position: required3 lands at index 4 and refused3 at index 5.
  const int32_t masks[6] = {required1, refused1, required2, refused2, required3, refused3};
  std::copy(masks, masks + 6, found->masks);
  return Done(kMenu, 10, "UpdateMenuItemAutomatically", arguments.str(), kHostNoError);
}

HostErr SetItemCommandKey(HostMenuItemHandle item, uint16_t key, int16_t modifiers) {
  // Printable keys are shown as characters, so 83 appears as 'S'; others, such as 13, appear as
  // numbers.
  std::string keyText = key >= 0x20 && key < 0x7F ? std::string("'") + static_cast<char>(key) + "'"
                                                   : std::to_string(key);
  const std::string arguments = Handle(item) + ", " + keyText + ", " + std::to_string(modifiers);
  HostErr result;
  if (Injected(kMenu, 28, "SetItemCommandKey", arguments, result))
    return result;
  HostSimulator::MenuItem* found = FindItem(item);
  if (found == nullptr)
    return Done(kMenu, 28, "SetItemCommandKey", arguments, kHostErrBadParameter);
  // Replaces any earlier key. A key of 0 is stored too, and PrintMenu then lists the item without
  // one.
  found->key = key;
  found->modifiers = modifiers;
  return Done(kMenu, 28, "SetItemCommandKey", arguments, kHostNoError);
}

// Position decides the slot, so gap sizes must add up: AddMenuItem is 1, eight unused slots fill 2
// to 9, the update is 10, seventeen more fill 11 to 27 and the command key is 28. A wrong count
// would shift every later operation.
const HostMenuSuite kMenuSuite = {AddMenuItem, Gap<kMenu, 2, 8>(), UpdateMenuItemAutomatically,
                                  Gap<kMenu, 11, 17>(), SetItemCommandKey};

// --- AI Context Suite ---

HostErr GetPlatformAppWindow(HostPlatformWindow* window) {
  HostErr result;
  if (Injected(kContext, 1, "GetPlatformAppWindow", "", result))
    return result;
  if (window == nullptr)
    return Done(kContext, 1, "GetPlatformAppWindow", "", kHostErrBadParameter);
  *window = Host().MainWindow();
  // Window handles are not among the registered names, so the trace prints the raw value.
  std::ostringstream outcome;
  outcome << "window " << *window;
  return Done(kContext, 1, "GetPlatformAppWindow", "", kHostNoError, outcome.str());
}

const HostContextSuite kContextSuite = {GetPlatformAppWindow};

// --- AI Document Suite ---

HostErr GetDocumentFilePath(HostFilePathRef* path) {
  HostErr result;
  if (Injected(kDocument, 1, "GetDocumentFilePath", "", result))
    return result;
  if (path == nullptr)
    return Done(kDocument, 1, "GetDocumentFilePath", "", kHostErrBadParameter);
  // The current document is the one opened last, the same one the menu condition and the save
  // event use.
  const SvgDocument* document = Host().CurrentDocument();
  if (document == nullptr)
    return Done(kDocument, 1, "GetDocumentFilePath", "", kHostErrNoDocument, "no document is open");
  // The document keeps its path as POSIX UTF-8, while file paths hold native text, so it goes
  // through UTF-16 for the conversion and back. The plug-in has to dispose the path object it
  // receives.
  const std::u16string native = PWinPosixToNativePath(GString::FromUTF8(document->path).ToStdU16());
  const std::string nativeText = GString::FromUTF16(native.c_str()).ToUTF8();
  *path = NewFilePath(nativeText);
  return Done(kDocument, 1, "GetDocumentFilePath", "", kHostNoError, Handle(*path) + " " + Quote(nativeText));
}

HostErr GetDocumentRulerUnits(int16_t* units) {
  HostErr result;
  if (Injected(kDocument, 6, "GetDocumentRulerUnits", "", result))
    return result;
  if (units == nullptr)
    return Done(kDocument, 6, "GetDocumentRulerUnits", "", kHostErrBadParameter);
  const SvgDocument* document = Host().CurrentDocument();
  if (document == nullptr)
    return Done(kDocument, 6, "GetDocumentRulerUnits", "", kHostErrNoDocument, "no document is open");
  *units = document->rulerUnit;
  return Done(kDocument, 6, "GetDocumentRulerUnits", "", kHostNoError,
              std::to_string(*units) + " (" + RulerUnitName(*units) + ")");
}

// One operation, four unused slots for 2 to 5, then the ruler units at 6.
const HostDocumentSuite kDocumentSuite = {GetDocumentFilePath, Gap<kDocument, 2, 4>(), GetDocumentRulerUnits};

// --- AI Unicode String Suite ---

HostErr InitializeString(HostUnicodeStringRef* string, const char* bytes, int32_t length, int32_t encoding) {
  // Built before the checks so that the trace can show it. The guard keeps a null pointer from
  // being read and a length below -1 from turning into a huge size.
  std::string text;
  if (bytes != nullptr && length >= -1)
    text = length == -1 ? std::string(bytes) : std::string(bytes, static_cast<size_t>(length));
  const std::string arguments =
      Quote(text) + ", " + std::to_string(length) + ", encoding " + std::to_string(encoding);
  HostErr result;
  if (Injected(kUnicode, 1, "Initialize", arguments, result))
    return result;
  // Null bytes are allowed with length 0 and give an empty string.
  if (string == nullptr || (bytes == nullptr && length != 0) || length < -1)
    return Done(kUnicode, 1, "Initialize", arguments, kHostErrBadParameter);
  // Checked before the bytes, so text in another encoding is answered with the encoding message
  // and not as broken UTF-8.
  if (encoding != kHostEncodingUTF8)
    return Done(kUnicode, 1, "Initialize", arguments, kHostErrBadParameter, "this host knows encoding 1 only");
  if (!IsUTF8(text))
    return Done(kUnicode, 1, "Initialize", arguments, kHostErrBadParameter, "the bytes are not UTF-8");
  *string = NewUnicodeString(text);
  return Done(kUnicode, 1, "Initialize", arguments, kHostNoError, Handle(*string));
}

HostErr DisposeString(HostUnicodeStringRef string) {
  const std::string arguments = Handle(string);
  HostErr result;
  if (Injected(kUnicode, 4, "Dispose", arguments, result))
    return result;
  if (Host().unicodeStrings.erase(reinterpret_cast<uintptr_t>(string)) == 0)
    return Done(kUnicode, 4, "Dispose", arguments, kHostErrBadParameter, "no such string");
  return Done(kUnicode, 4, "Dispose", arguments, kHostNoError);
}

HostErr GetAsBuffer(HostUnicodeStringRef string, int32_t encoding, char** buffer, int32_t* length) {
  const std::string arguments = Handle(string) + ", encoding " + std::to_string(encoding);
  HostErr result;
  if (Injected(kUnicode, 38, "GetAsBuffer", arguments, result))
    return result;
  if (!ValidUnicode(string) || buffer == nullptr || length == nullptr || encoding != kHostEncodingUTF8)
    return Done(kUnicode, 38, "GetAsBuffer", arguments, kHostErrBadParameter);
  const std::string& text = Host().unicodeStrings[reinterpret_cast<uintptr_t>(string)];
  // Allocated with malloc to match the free in FreeBlock and ForgetHeld. The extra byte holds a
  // terminator that the reported length leaves out: "abc" takes a block of 4 bytes and reports 3.
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr)
    return Done(kUnicode, 38, "GetAsBuffer", arguments, kHostErrOutOfMemory);
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  // The plug-in owns the block until FreeBlock. This entry is what lets FreeBlock accept the
  // address and the leftover report count it.
  Host().blocks[block] = text.size() + 1;
  // The allocator may return an address used before, so the block is named anew each time and
  // traces do not show the old serial number.
  Host().Name(reinterpret_cast<uintptr_t>(block), "block");
  *buffer = block;
  *length = static_cast<int32_t>(text.size());
  return Done(kUnicode, 38, "GetAsBuffer", arguments, kHostNoError, Handle(block) + " " + Quote(text));
}

// Slots 2 and 3 are unused, disposal is at 4, and thirty-three unused slots fill 5 to 37 ahead of
// GetAsBuffer at 38.
const HostUnicodeStringSuite kUnicodeSuite = {InitializeString, Gap<kUnicode, 2, 2>(), DisposeString,
                                              Gap<kUnicode, 5, 33>(), GetAsBuffer};

// --- SP Blocks Suite ---

HostErr FreeBlock(void* block) {
  const std::string arguments = Handle(block);
  HostErr result;
  if (Injected(kBlocks, 2, "FreeBlock", arguments, result))
    return result;
  // Only addresses recorded by GetAsBuffer reach free. A foreign pointer, a second release and
  // also null, which free itself would accept, get the bad-parameter answer.
  auto found = Host().blocks.find(block);
  if (found == Host().blocks.end())
    return Done(kBlocks, 2, "FreeBlock", arguments, kHostErrBadParameter, "not a block of this host");
  Host().blocks.erase(found);
  std::free(block);
  return Done(kBlocks, 2, "FreeBlock", arguments, kHostNoError);
}

const HostBlocksSuite kBlocksSuite = {Gap<kBlocks, 1, 1>(), FreeBlock};

// --- AI File Path Suite ---

HostErr DisposePath(HostFilePathRef path) {
  const std::string arguments = Handle(path);
  HostErr result;
  if (Injected(kFilePath, 2, "Dispose", arguments, result))
    return result;
  if (Host().filePaths.erase(reinterpret_cast<uintptr_t>(path)) == 0)
    return Done(kFilePath, 2, "Dispose", arguments, kHostErrBadParameter, "no such file path");
  return Done(kFilePath, 2, "Dispose", arguments, kHostNoError);
}

// The native flag and the options appear only in the trace; the string's text becomes the path
// unchanged. The path holds its own copy, so string and path are disposed independently.
HostErr PathFromUnicodeString(HostUnicodeStringRef text, HostBool nativeForm, int32_t options, HostFilePathRef* path) {
  const std::string arguments = Handle(text) + ", " + std::to_string(nativeForm) + ", " + std::to_string(options);
  HostErr result;
  if (Injected(kFilePath, 16, "FromUnicodeString", arguments, result))
    return result;
  if (!ValidUnicode(text) || path == nullptr)
    return Done(kFilePath, 16, "FromUnicodeString", arguments, kHostErrBadParameter);
  *path = NewFilePath(Host().unicodeStrings[reinterpret_cast<uintptr_t>(text)]);
  return Done(kFilePath, 16, "FromUnicodeString", arguments, kHostNoError, Handle(*path));
}

HostErr GetFullPath(HostFilePathRef path, int32_t options, HostUnicodeStringRef* text) {
  const std::string arguments = Handle(path) + ", " + std::to_string(options);
  HostErr result;
  if (Injected(kFilePath, 21, "GetFullPath", arguments, result))
    return result;
  // The iterator stays usable after the new string is created, because strings live in a different
  // map.
  auto found = Host().filePaths.find(reinterpret_cast<uintptr_t>(path));
  // Nothing is created when the path is unknown or there is nowhere to return the text, so a
  // failed call leaves nothing to dispose.
  if (found == Host().filePaths.end() || text == nullptr)
    return Done(kFilePath, 21, "GetFullPath", arguments, kHostErrBadParameter);
  *text = NewUnicodeString(found->second);
  return Done(kFilePath, 21, "GetFullPath", arguments, kHostNoError, Handle(*text) + " " + Quote(found->second));
}

// Counted out: slot 1 unused, disposal 2, unused 3 to 15, conversion 16, unused 17 to 20, full
// path 21.
const HostFilePathSuite kFilePathSuite = {Gap<kFilePath, 1, 1>(),  DisposePath, Gap<kFilePath, 3, 13>(),
                                          PathFromUnicodeString,   Gap<kFilePath, 17, 4>(), GetFullPath};

// --- AI Folders Suite ---

const HostFoldersSuite kFoldersSuite = {Gap<kFolders, 1, 1>()};

// --- AI Action Manager Suite ---

// Events this host can run; every other event is recorded and answered
// with '!IMP'.
bool RunEvent(const std::string& name, int32_t dialogStatus, const HostSimulator::ParamList& parameters,
              HostErr& result) {
  (void)dialogStatus;  // this host shows no dialogs of its own
  // Leaves the result unset when it returns false; PlayEvent then fills in '!IMP'.
  if (name != kSaveDocumentAsEvent)
    return false;
  HostSimulator& host = Host();
  SaveScript script;
  // The configured cancellation or failure is handed to the save itself, so it takes effect inside
  // the operation. A failure injected into the PlayActionEvent slot instead stops the call before
  // the event is recorded.
  script.cancel = host.GetOptions().cancelSave;
  script.failure = host.GetOptions().failSave;
  std::string report;
  std::string error;
  result = SaveDocumentAsPdf(host.CurrentDocument(), parameters, script, report, error);
  // A stop by the user goes to normal output, since it is an expected outcome, while other
  // failures go to the error stream.
  if (result == kHostNoError)
    host.Out() << report << "\n";
  else if (result == kHostErrUserStopped)
    host.Out() << name << " answers " << HostErrText(result) << ": " << error << "\n";
  else
    host.Err() << "host-sim: " << name << " answers " << HostErrText(result) << ": " << error << "\n";
  // True means this host handled the event, not that it succeeded; success or failure is in the
  // result.
  return true;
}

std::string ValueText(const HostSimulator::ParamValue& value) {
  switch (value.kind) {
    case HostSimulator::ParamValue::kInteger:
      return "integer " + std::to_string(value.integer);
    case HostSimulator::ParamValue::kString:
      return "string " + Quote(value.text);
    case HostSimulator::ParamValue::kBoolean:
      return std::string("boolean ") + (value.boolean ? "true" : "false");
    case HostSimulator::ParamValue::kUnicodeString:
      return "unicode " + Quote(value.text);
  }
  // Reached only if the kind holds a value outside the enumeration, since each of its four kinds
  // returns above.
  return std::string();
}

// Null means an unknown or disposed block. The pointer goes into a map, so it stays valid while
// other blocks are created and until this one is disposed.
HostSimulator::ParamList* FindBlock(HostActionParamBlock block) {
  auto found = Host().paramBlocks.find(reinterpret_cast<uintptr_t>(block));
  return found != Host().paramBlocks.end() ? &found->second : nullptr;
}

// Shared end of the four typed setters, which differ only in the value they build and the slot
// they pass for tracing and injected failures.
HostErr SetParameter(int slot, const char* operation, HostActionParamBlock block, uint32_t key,
                     const HostSimulator::ParamValue& value) {
  const std::string arguments = Handle(block) + ", " + Key(key) + ", " + ValueText(value);
  HostErr result;
  if (Injected(kActions, slot, operation, arguments, result))
    return result;
  HostSimulator::ParamList* list = FindBlock(block);
  if (list == nullptr)
    return Done(kActions, slot, operation, arguments, kHostErrBadParameter, "no such parameter block");
  // Replacing in place keeps the original order: setting A, B and then A again leaves A first,
  // with its new value.
  for (auto& entry : *list) {
    if (entry.first == key) {
      entry.second = value;
      return Done(kActions, slot, operation, arguments, kHostNoError, "replaced");
    }
  }
  list->emplace_back(key, value);
  return Done(kActions, slot, operation, arguments, kHostNoError);
}

HostErr PlayActionEvent(const char* eventName, int32_t dialogStatus, HostActionParamBlock parameters) {
  const std::string arguments = Quote(eventName) + ", dialogs " + std::to_string(dialogStatus) + ", " +
                                Handle(parameters);
  HostErr result;
  if (Injected(kActions, 26, "PlayActionEvent", arguments, result))
    return result;
  // A parameter block is required even for an event without parameters; an empty one will do, a
  // null one will not.
  const HostSimulator::ParamList* list = FindBlock(parameters);
  if (eventName == nullptr || list == nullptr)
    return Done(kActions, 26, "PlayActionEvent", arguments, kHostErrBadParameter);
  std::string outcome;
  result = PlayEvent(eventName, dialogStatus, *list, outcome);
  return Done(kActions, 26, "PlayActionEvent", arguments, result, outcome);
}

HostErr NewParamBlock(HostActionParamBlock* block) {
  HostErr result;
  if (Injected(kActions, 32, "NewParamBlock", "", result))
    return result;
  if (block == nullptr)
    return Done(kActions, 32, "NewParamBlock", "", kHostErrBadParameter);
  const uintptr_t handle = Host().Name(Host().NewHandle(), "params");
  // Indexing creates the empty list, and that entry is what makes the handle valid before any
  // parameter is set.
  Host().paramBlocks[handle];
  *block = reinterpret_cast<HostActionParamBlock>(handle);
  return Done(kActions, 32, "NewParamBlock", "", kHostNoError, Handle(*block));
}

HostErr DisposeParamBlock(HostActionParamBlock block) {
  const std::string arguments = Handle(block);
  HostErr result;
  if (Injected(kActions, 33, "DisposeParamBlock", arguments, result))
    return result;
  if (Host().paramBlocks.erase(reinterpret_cast<uintptr_t>(block)) == 0)
    return Done(kActions, 33, "DisposeParamBlock", arguments, kHostErrBadParameter, "no such parameter block");
  return Done(kActions, 33, "DisposeParamBlock", arguments, kHostNoError);
}

HostErr SetInteger(HostActionParamBlock block, uint32_t key, int32_t value) {
  HostSimulator::ParamValue v;
  v.kind = HostSimulator::ParamValue::kInteger;
  v.integer = value;
  // The slot number must match the operation's position in kActionSuite, or traces and injected
  // failures would refer to a different slot.
  return SetParameter(39, "SetInteger", block, key, v);
}

HostErr SetString(HostActionParamBlock block, uint32_t key, const char* value) {
  // Has to be caught before the assignment below, since a std::string cannot be built from null.
  // This answer comes before the lookup of injected failures in SetParameter.
  if (value == nullptr)
    return Done(kActions, 45, "SetString", Handle(block) + ", " + Key(key) + ", null", kHostErrBadParameter);
  HostSimulator::ParamValue v;
  v.kind = HostSimulator::ParamValue::kString;
  v.text = value;
  return SetParameter(45, "SetString", block, key, v);
}

HostErr SetBoolean(HostActionParamBlock block, uint32_t key, HostBool value) {
  HostSimulator::ParamValue v;
  v.kind = HostSimulator::ParamValue::kBoolean;
  // Any non-zero value counts as true.
  v.boolean = value != 0;
  return SetParameter(47, "SetBoolean", block, key, v);
}

HostErr SetUnicodeString(HostActionParamBlock block, uint32_t key, HostUnicodeStringRef value) {
  // The string must be checked first because indexing the map with an unknown handle would quietly
  // create an empty entry.
  if (!ValidUnicode(value))
    return Done(kActions, 64, "SetUnicodeString", Handle(block) + ", " + Key(key) + ", " + Handle(value),
                kHostErrBadParameter, "no such string");
  HostSimulator::ParamValue v;
  v.kind = HostSimulator::ParamValue::kUnicodeString;
  // Takes a copy, so disposing the string afterwards does not change the parameter.
  v.text = Host().unicodeStrings[reinterpret_cast<uintptr_t>(value)];
  return SetParameter(64, "SetUnicodeString", block, key, v);
}

// The gaps place the operations: 1 to 25 unused, play 26, blocks 32 and 33, then the setters at
// 39, 45, 47 and 64. The last gap of 16 covers 48 to 63.
const HostActionManagerSuite kActionSuite = {
    Gap<kActions, 1, 25>(), PlayActionEvent,        Gap<kActions, 27, 5>(), NewParamBlock, DisposeParamBlock,
    Gap<kActions, 34, 5>(), SetInteger,             Gap<kActions, 40, 5>(), SetString,     Gap<kActions, 46, 1>(),
    SetBoolean,             Gap<kActions, 48, 16>(), SetUnicodeString,
};

// The slots of each suite that have an operation (every other one answers
// '!IMP' and cannot be made to fail).
const struct {
  SuiteIndex suite;
  // Kept by hand in step with the tables above. An operation missing here could not be chosen for
  // an injected failure, even though its function asks for one.
  std::vector<int> slots;
} kOperationSlots[] = {
    {kAccess, {1, 2}},         {kMenu, {1, 10, 28}},       {kContext, {1}},
    {kDocument, {1, 6}},       {kUnicode, {1, 4, 38}},     {kBlocks, {2}},
    {kFilePath, {2, 16, 21}},  {kFolders, {}},             {kActions, {26, 32, 33, 39, 45, 47, 64}},
};

// The basic suite has no entry in the table and so does not appear among the names offered in
// error messages.
std::string SuiteList() {
  std::string list;
  for (const auto& entry : kOperationSlots)
    list += (list.empty() ? "" : ", ") + Quote(kSuiteNames[entry.suite]);
  return list;
}

}  // namespace

// Common path for events from the plug-in and from the play command. Every event that gets here is
// recorded, whether it ran, failed or is unknown to this host.
HostErr PlayEvent(const std::string& name, int32_t dialogStatus, const HostSimulator::ParamList& parameters,
                  std::string& outcome) {
  HostSimulator::PlayedEvent event;
  event.name = name;
  event.dialogStatus = dialogStatus;
  // A copy, so the record does not change when the plug-in later alters or disposes its parameter
  // block.
  event.parameters = parameters;
  if (!RunEvent(event.name, dialogStatus, event.parameters, event.result)) {
    event.result = kHostErrNotImplemented;
    outcome = "recorded; this host cannot run the event";
  } else {
    outcome = "recorded and run";
  }
  // Added after the run, so that the stored event carries its final result.
  Host().events.push_back(event);
  return event.result;
}

// Needs an exact suite name and a slot from kOperationSlots. Asking for menu slot 2 fails with a
// message listing 1, 10 and 28; the folders suite has no slots, so every number fails there.
bool CheckFailureTarget(const std::string& suite, int slot, std::string& error) {
  for (const auto& entry : kOperationSlots) {
    if (suite != kSuiteNames[entry.suite])
      continue;
    if (std::find(entry.slots.begin(), entry.slots.end(), slot) != entry.slots.end())
      return true;
    std::string slots;
    for (int s : entry.slots) slots += (slots.empty() ? "" : ", ") + std::to_string(s);
    error = Quote(suite) + " has no operation at slot " + std::to_string(slot) + " (" +
            (slots.empty() ? std::string("it has none") : "its operations are at slots " + slots) + ")";
    return false;
  }
  error = "this host has no suite " + Quote(suite) + "; its suites are " + SuiteList();
  return false;
}

bool CheckRefusedSuite(const std::string& text, std::string& error) {
  // Fills a list of its own and does not touch Host(), so options can be checked before a
  // simulator exists.
  std::vector<HostSimulator::SuiteEntry> suites;
  RegisterHostSuites(suites);
  for (const HostSimulator::SuiteEntry& entry : suites) {
    const std::string name = entry.name;
    if (text == name || text == name + ":" + std::to_string(entry.version))
      return true;
    // The colon is part of the comparison, so a longer name that merely begins the same way does
    // not match. A match here means a known suite with a version this host lacks.
    if (text.compare(0, name.size() + 1, name + ":") == 0) {
      error = "this host has " + Quote(name) + " at version " + std::to_string(entry.version) +
              " only; other versions are refused anyway";
      return false;
    }
  }
  error = "this host has no suite " + Quote(text) + "; its suites are " + SuiteList();
  return false;
}

const HostBasicSuite* HostBasicSuiteTable() { return &kBasicSuite; }

void RegisterHostSuites(std::vector<HostSimulator::SuiteEntry>& suites) {
  // Replaces the whole list, and each entry starts with no acquisitions. Names and tables are
  // pointers to static data, so they remain valid after a plug-in is unloaded.
  suites = {
      {kHostAccessSuite, kHostAccessSuiteVersion, &kAccessSuite},
      {kHostMenuSuite, kHostMenuSuiteVersion, &kMenuSuite},
      {kHostContextSuite, kHostContextSuiteVersion, &kContextSuite},
      {kHostDocumentSuite, kHostDocumentSuiteVersion, &kDocumentSuite},
      {kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion, &kUnicodeSuite},
      {kHostBlocksSuite, kHostBlocksSuiteVersion, &kBlocksSuite},
      {kHostFilePathSuite, kHostFilePathSuiteVersion, &kFilePathSuite},
      {kHostFoldersSuite, kHostFoldersSuiteVersion, &kFoldersSuite},
      {kHostActionManagerSuite, kHostActionManagerSuiteVersion, &kActionSuite},
  };
}

}  // namespace hostsim
