#include "tests/unit/host/FakeHost.h"

#include <cstdlib>
#include <cstring>

#include "host/GPluginShell.h"
#include "tests/unit/host/DialogCanceller.h"

namespace hosttest {
namespace {

FakeHost* gHost = nullptr;

FakeHost& H() { return FakeHost::Current(); }

HostErr Unexpected() {
  ++H().unexpectedCalls;
  return kHostErrNotImplemented;
}

template <size_t N>
HostUnusedSlots<N> Gap() {
  HostUnusedSlots<N> slots;
  slots.fill(&Unexpected);
  return slots;
}

// Records the call; true (with the code) when it is to fail.
bool Enter(const char* suite, int slot, HostErr& code) {
  H().calls.push_back(std::string(suite) + ":" + std::to_string(slot));
  return H().Fails(suite, slot, code);
}

HostErr AcquirePlugin(HostPluginRef plugin, HostAccessRef* access) {
  HostErr code;
  if (Enter(kHostAccessSuite, 1, code))
    return code;
  if (plugin != H().PluginRef())
    return kHostErrBadParameter;
  const uintptr_t handle = H().NewHandle();
  H().accesses.insert(handle);
  *access = reinterpret_cast<HostAccessRef>(handle);
  return kHostNoError;
}

HostErr ReleasePlugin(HostAccessRef access) {
  HostErr code;
  if (Enter(kHostAccessSuite, 2, code))
    return code;
  return H().accesses.erase(reinterpret_cast<uintptr_t>(access)) != 0 ? kHostNoError : kHostErrBadParameter;
}

FakeHost::Item* FindItem(HostMenuItemHandle handle) {
  for (FakeHost::Item& item : H().items)
    if (item.handle == handle)
      return &item;
  return nullptr;
}

HostErr AddMenuItem(HostPluginRef plugin, const char* name, const HostAddMenuItemRecord* record, int32_t options,
                    HostMenuItemHandle* item) {
  HostErr code;
  if (Enter(kHostMenuSuite, 1, code))
    return code;
  auto text = H().strings.find(reinterpret_cast<uintptr_t>(record->itemText));
  if (plugin != H().PluginRef() || text == H().strings.end())
    return kHostErrBadParameter;
  FakeHost::Item added;
  added.handle = reinterpret_cast<HostMenuItemHandle>(H().NewHandle());
  added.name = name;
  added.group = record->groupName;
  added.text = text->second;
  added.options = options;
  H().items.push_back(added);
  *item = added.handle;
  return kHostNoError;
}

HostErr UpdateMenuItemAutomatically(HostMenuItemHandle item, int32_t action, int32_t m1, int32_t m2, int32_t m3,
                                    int32_t m4, int32_t m5, int32_t m6) {
  HostErr code;
  if (Enter(kHostMenuSuite, 10, code))
    return code;
  FakeHost::Item* found = FindItem(item);
  if (found == nullptr)
    return kHostErrBadParameter;
  found->update = {action, m1, m2, m3, m4, m5, m6};
  return kHostNoError;
}

HostErr SetItemCommandKey(HostMenuItemHandle item, uint16_t key, int16_t modifiers) {
  HostErr code;
  if (Enter(kHostMenuSuite, 28, code))
    return code;
  FakeHost::Item* found = FindItem(item);
  if (found == nullptr)
    return kHostErrBadParameter;
  found->key = key;
  found->modifiers = modifiers;
  return kHostNoError;
}

HostErr GetPlatformAppWindow(HostPlatformWindow* window) {
  HostErr code;
  if (Enter(kHostContextSuite, 1, code))
    return code;
  *window = H().window;
  return kHostNoError;
}

HostErr GetDocumentRulerUnits(int16_t* units) {
  HostErr code;
  if (Enter(kHostDocumentSuite, 6, code))
    return code;
  if (!H().documentOpen)
    return kHostErrNoDocument;
  *units = H().rulerUnit;
  return kHostNoError;
}

HostErr InitializeString(HostUnicodeStringRef* string, const char* bytes, int32_t length, int32_t encoding) {
  HostErr code;
  if (Enter(kHostUnicodeStringSuite, 1, code))
    return code;
  if (encoding != kHostEncodingUTF8 || length < 0)
    return kHostErrBadParameter;
  const uintptr_t handle = H().NewHandle();
  H().strings[handle] = std::string(bytes, static_cast<size_t>(length));
  *string = reinterpret_cast<HostUnicodeStringRef>(handle);
  return kHostNoError;
}

HostErr DisposeString(HostUnicodeStringRef string) {
  HostErr code;
  if (Enter(kHostUnicodeStringSuite, 4, code))
    return code;
  return H().strings.erase(reinterpret_cast<uintptr_t>(string)) != 0 ? kHostNoError : kHostErrBadParameter;
}

HostErr GetDocumentFilePath(HostFilePathRef* path) {
  HostErr code;
  if (Enter(kHostDocumentSuite, 1, code))
    return code;
  if (H().documentPath.empty())
    return kHostErrNoDocument;
  const uintptr_t handle = H().NewHandle();
  H().paths[handle] = H().documentPath;
  *path = reinterpret_cast<HostFilePathRef>(handle);
  return kHostNoError;
}

HostErr GetAsBuffer(HostUnicodeStringRef string, int32_t encoding, char** buffer, int32_t* length) {
  HostErr code;
  if (Enter(kHostUnicodeStringSuite, 38, code))
    return code;
  auto found = H().strings.find(reinterpret_cast<uintptr_t>(string));
  if (found == H().strings.end() || encoding != kHostEncodingUTF8)
    return kHostErrBadParameter;
  char* block = static_cast<char*>(std::malloc(found->second.size() + 1));
  std::memcpy(block, found->second.c_str(), found->second.size() + 1);
  H().blocks.insert(block);
  *buffer = block;
  *length = static_cast<int32_t>(found->second.size());
  return kHostNoError;
}

HostErr FreeBlock(void* block) {
  HostErr code;
  if (Enter(kHostBlocksSuite, 2, code))
    return code;
  if (H().blocks.erase(block) == 0)
    return kHostErrBadParameter;
  std::free(block);
  return kHostNoError;
}

HostErr DisposePath(HostFilePathRef path) {
  HostErr code;
  if (Enter(kHostFilePathSuite, 2, code))
    return code;
  return H().paths.erase(reinterpret_cast<uintptr_t>(path)) != 0 ? kHostNoError : kHostErrBadParameter;
}

HostErr PathFromString(HostUnicodeStringRef text, HostBool, int32_t, HostFilePathRef* path) {
  HostErr code;
  if (Enter(kHostFilePathSuite, 16, code))
    return code;
  auto found = H().strings.find(reinterpret_cast<uintptr_t>(text));
  if (found == H().strings.end())
    return kHostErrBadParameter;
  const uintptr_t handle = H().NewHandle();
  H().paths[handle] = found->second;
  *path = reinterpret_cast<HostFilePathRef>(handle);
  return kHostNoError;
}

HostErr GetFullPath(HostFilePathRef path, int32_t, HostUnicodeStringRef* text) {
  HostErr code;
  if (Enter(kHostFilePathSuite, 21, code))
    return code;
  auto found = H().paths.find(reinterpret_cast<uintptr_t>(path));
  if (found == H().paths.end())
    return kHostErrBadParameter;
  const uintptr_t handle = H().NewHandle();
  H().strings[handle] = found->second;
  *text = reinterpret_cast<HostUnicodeStringRef>(handle);
  return kHostNoError;
}

std::map<std::string, std::string>* Block(HostActionParamBlock block) {
  auto found = H().parameterBlocks.find(reinterpret_cast<uintptr_t>(block));
  return found != H().parameterBlocks.end() ? &found->second : nullptr;
}

std::string KeyText(uint32_t key) {
  return std::string{static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
                     static_cast<char>(key)};
}

HostErr SetParameter(int slot, HostActionParamBlock block, uint32_t key, const std::string& value) {
  HostErr code;
  if (Enter(kHostActionManagerSuite, slot, code))
    return code;
  std::map<std::string, std::string>* parameters = Block(block);
  if (parameters == nullptr)
    return kHostErrBadParameter;
  (*parameters)[KeyText(key)] = value;
  return kHostNoError;
}

HostErr PlayActionEvent(const char* event, int32_t dialogStatus, HostActionParamBlock block) {
  HostErr code;
  if (Enter(kHostActionManagerSuite, 26, code))
    return code;
  std::map<std::string, std::string>* parameters = Block(block);
  if (parameters == nullptr || dialogStatus != kHostActionDialogsOff)
    return kHostErrBadParameter;
  H().played.push_back(event);
  return H().play ? H().play(event, *parameters) : kHostNoError;
}

HostErr NewParamBlock(HostActionParamBlock* block) {
  HostErr code;
  if (Enter(kHostActionManagerSuite, 32, code))
    return code;
  const uintptr_t handle = H().NewHandle();
  H().parameterBlocks[handle];
  *block = reinterpret_cast<HostActionParamBlock>(handle);
  return kHostNoError;
}

HostErr DisposeParamBlock(HostActionParamBlock block) {
  HostErr code;
  if (Enter(kHostActionManagerSuite, 33, code))
    return code;
  return H().parameterBlocks.erase(reinterpret_cast<uintptr_t>(block)) != 0 ? kHostNoError : kHostErrBadParameter;
}

struct Tables {
  HostAccessSuite access = {AcquirePlugin, ReleasePlugin};
  HostMenuSuite menu = {AddMenuItem, Gap<8>(), UpdateMenuItemAutomatically, Gap<17>(), SetItemCommandKey};
  HostContextSuite context = {GetPlatformAppWindow};
  HostDocumentSuite document = {GetDocumentFilePath, Gap<4>(), GetDocumentRulerUnits};
  HostUnicodeStringSuite unicode = {InitializeString, Gap<2>(), DisposeString, Gap<33>(), GetAsBuffer};
  HostBlocksSuite blocks = {Gap<1>(), FreeBlock};
  HostFoldersSuite folders = {Gap<1>()};
  HostFilePathSuite filePath = {Gap<1>(), DisposePath, Gap<13>(), PathFromString, Gap<4>(), GetFullPath};
  HostActionManagerSuite actions = {
      Gap<25>(),
      PlayActionEvent,
      Gap<5>(),
      NewParamBlock,
      DisposeParamBlock,
      Gap<5>(),
      [](HostActionParamBlock b, uint32_t k, int32_t v) { return SetParameter(39, b, k, "i:" + std::to_string(v)); },
      Gap<5>(),
      [](HostActionParamBlock b, uint32_t k, const char* v) { return SetParameter(45, b, k, std::string("s:") + v); },
      Gap<1>(),
      [](HostActionParamBlock b, uint32_t k, HostBool v) { return SetParameter(47, b, k, "b:" + std::to_string(v)); },
      Gap<16>(),
      [](HostActionParamBlock b, uint32_t k, HostUnicodeStringRef v) {
        auto found = H().strings.find(reinterpret_cast<uintptr_t>(v));
        return found == H().strings.end() ? kHostErrBadParameter : SetParameter(64, b, k, "u:" + found->second);
      }};
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

const void* TableFor(const char* name, int32_t version) {
  struct Entry {
    const char* name;
    int32_t version;
    const void* table;
  };
  const Tables& t = TheTables();
  const Entry entries[] = {
      {kHostAccessSuite, kHostAccessSuiteVersion, &t.access},
      {kHostMenuSuite, kHostMenuSuiteVersion, &t.menu},
      {kHostContextSuite, kHostContextSuiteVersion, &t.context},
      {kHostDocumentSuite, kHostDocumentSuiteVersion, &t.document},
      {kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion, &t.unicode},
      {kHostBlocksSuite, kHostBlocksSuiteVersion, &t.blocks},
      {kHostFoldersSuite, kHostFoldersSuiteVersion, &t.folders},
      {kHostFilePathSuite, kHostFilePathSuiteVersion, &t.filePath},
      {kHostActionManagerSuite, kHostActionManagerSuiteVersion, &t.actions},
  };
  for (const Entry& entry : entries)
    if (std::strcmp(entry.name, name) == 0 && entry.version == version)
      return entry.table;
  return nullptr;
}

HostErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  H().calls.push_back(std::string("+") + name);
  const void* table = TableFor(name, version);
  if (table == nullptr || H().refusedSuites.count(name) != 0)
    return kHostErrCantAcquire;
  *suite = table;
  ++H().held[name];
  return kHostNoError;
}

HostErr ReleaseSuite(const char* name, int32_t version) {
  H().calls.push_back(std::string("-") + name);
  if (H().held[name] == 0)
    return kHostErrBadParameter;
  --H().held[name];
  return kHostNoError;
}

const HostBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite};

}  // namespace

FakeHost::FakeHost() { gHost = this; }

FakeHost::~FakeHost() {
  for (void* block : blocks) std::free(block);
  gHost = nullptr;
}

FakeHost& FakeHost::Current() { return *gHost; }

HostErr FakeHost::Send(const char* caller, const char* selector) { return SendMenu(caller, selector, nullptr); }

HostErr FakeHost::SendMenu(const char* caller, const char* selector, HostMenuItemHandle item) {
  HostMenuMessage message = {};
  message.d.plugin = PluginRef();
  message.d.basic = &kBasicSuite;
  message.menuItem = item;
  if (entry_ != nullptr)
    return entry_(caller, selector, &message);
  return DispatchPluginMessage(caller, selector, &message);
}

HostErr FakeHost::ChooseLastItem() {
  // The menu command runs the Connector dialog modally: the user cancels it.
  HostErr result = 0;
  dialogsShown = CancelDialogsWhile(
      [&] { result = SendMenu(kHostCallerMenu, kHostSelectorMenuGo, items.empty() ? nullptr : items.back().handle); });
  return result;
}

int FakeHost::HeldSuites() const {
  int count = 0;
  for (const auto& entry : held) count += entry.second;
  return count;
}

bool FakeHost::Called(const std::string& call) const {
  for (const std::string& made : calls)
    if (made == call)
      return true;
  return false;
}

bool FakeHost::Fails(const char* suite, int slot, HostErr& code) {
  auto found = failures.find(std::string(suite) + ":" + std::to_string(slot));
  if (found == failures.end())
    return false;
  code = found->second;
  return true;
}

}  // namespace hosttest
