#include "tests/unit/host/FakeHost.h"

#include <cstring>

#include "host/GPluginShell.h"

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

struct Tables {
  HostAccessSuite access = {AcquirePlugin, ReleasePlugin};
  HostMenuSuite menu = {AddMenuItem, Gap<8>(), UpdateMenuItemAutomatically, Gap<17>(), SetItemCommandKey};
  HostContextSuite context = {GetPlatformAppWindow};
  HostDocumentSuite document = {[](HostFilePathRef*) { return Unexpected(); }, Gap<4>(), GetDocumentRulerUnits};
  HostUnicodeStringSuite unicode = {InitializeString, Gap<2>(), DisposeString, Gap<33>(),
                                    [](HostUnicodeStringRef, int32_t, char**, int32_t*) { return Unexpected(); }};
  HostBlocksSuite blocks = {Gap<1>(), [](void*) { return Unexpected(); }};
  HostFoldersSuite folders = {Gap<1>()};
  HostFilePathSuite filePath = {Gap<1>(),
                                [](HostFilePathRef) { return Unexpected(); },
                                Gap<13>(),
                                [](HostUnicodeStringRef, HostBool, int32_t, HostFilePathRef*) { return Unexpected(); },
                                Gap<4>(),
                                [](HostFilePathRef, int32_t, HostUnicodeStringRef*) { return Unexpected(); }};
  HostActionManagerSuite actions = {Gap<25>(),
                                    [](const char*, int32_t, HostActionParamBlock) { return Unexpected(); },
                                    Gap<5>(),
                                    [](HostActionParamBlock*) { return Unexpected(); },
                                    [](HostActionParamBlock) { return Unexpected(); },
                                    Gap<5>(),
                                    [](HostActionParamBlock, uint32_t, int32_t) { return Unexpected(); },
                                    Gap<5>(),
                                    [](HostActionParamBlock, uint32_t, const char*) { return Unexpected(); },
                                    Gap<1>(),
                                    [](HostActionParamBlock, uint32_t, HostBool) { return Unexpected(); },
                                    Gap<16>(),
                                    [](HostActionParamBlock, uint32_t, HostUnicodeStringRef) { return Unexpected(); }};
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

FakeHost::~FakeHost() { gHost = nullptr; }

FakeHost& FakeHost::Current() { return *gHost; }

HostErr FakeHost::Send(const char* caller, const char* selector) { return SendMenu(caller, selector, nullptr); }

HostErr FakeHost::SendMenu(const char* caller, const char* selector, HostMenuItemHandle item) {
  HostMenuMessage message = {};
  message.d.plugin = PluginRef();
  message.d.basic = &kBasicSuite;
  message.menuItem = item;
  return DispatchPluginMessage(caller, selector, &message);
}

HostErr FakeHost::ChooseLastItem() {
  return SendMenu(kHostCallerMenu, kHostSelectorMenuGo, items.empty() ? nullptr : items.back().handle);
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
