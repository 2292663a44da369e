#pragma once
// The drawing host's plug-in interface as this plug-in uses it: the message
// records PluginMain receives, the basic suite that hands out the other suites
// by name and version, and each suite as its table of operations. Operations
// are counted from 1 in a table; the slots the plug-in calls sit at their
// fixed positions and every other slot is a HostUnusedSlot, so that the table
// has the host's layout while naming only what we rely on (the static_asserts
// at the end pin each used slot to its position).
//
// The host owns every object behind the opaque handles; the plug-in only
// passes them back. Errors are 32-bit four-character codes, 0 for success.
// These declarations are the plug-in's own and serve both the plug-in and the
// host stand-in (tools/host-sim).
#include <array>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types

using HostErr = int32_t;
using HostBool = uint8_t;  // 0 false, 1 true

// A four-character code as the host stores it: the first character in the
// most significant byte ('DOC?' is 0x444F433F).
constexpr uint32_t HostFourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}
constexpr HostErr HostError(const char (&code)[5]) { return static_cast<HostErr>(HostFourCC(code)); }

constexpr HostErr kHostNoError = 0;
constexpr HostErr kHostErrNoDocument = HostError("DOC?");      // no document is open
constexpr HostErr kHostErrCantAcquire = HostError("!Acq");     // no such suite or version
constexpr HostErr kHostErrNotImplemented = HostError("!IMP");  // the slot has no operation
constexpr HostErr kHostErrOutOfMemory = HostError("!MEM");
constexpr HostErr kHostErrBadParameter = HostError("PARM");
constexpr HostErr kHostErrUserStopped = HostError("STOP");
constexpr HostErr kHostErrUserStoppedLower = HostError("stop");
constexpr HostErr kHostErrPresetNotFound = HostError("EN?P");
constexpr HostErr kHostErrNotInitialised = HostError("TIni");

// Opaque host objects.
struct HostPluginOpaque;
struct HostAccessOpaque;
struct HostMenuItemOpaque;
struct HostUnicodeStringOpaque;
struct HostFilePathOpaque;
struct HostActionParamsOpaque;
using HostPluginRef = HostPluginOpaque*;             // the host's record of one plug-in
using HostAccessRef = HostAccessOpaque*;             // a plug-in access handle
using HostMenuItemHandle = HostMenuItemOpaque*;      // a menu item
using HostUnicodeStringRef = HostUnicodeStringOpaque*;
using HostFilePathRef = HostFilePathOpaque*;
using HostActionParamBlock = HostActionParamsOpaque*;  // parameters of an action event
// The platform's window handle (an HWND on Windows).
using HostPlatformWindow = void*;

// Character encoding codes of the Unicode string suite.
constexpr int32_t kHostEncodingUTF8 = 1;

// Ruler unit codes of the document suite.
enum HostRulerUnit : int16_t {
  kHostRulerInches = 1,
  kHostRulerCentimeters = 2,
  kHostRulerPoints = 3,
  kHostRulerPicas = 4,
  kHostRulerMillimeters = 5,
};

// The dialog status for playing an action event without showing its dialog.
constexpr int32_t kHostActionDialogsOff = 3;

// A slot the plug-in never calls. The host may put any operation there; the
// stand-in answers '!IMP'.
using HostUnusedSlot = HostErr (*)();
template <size_t N>
using HostUnusedSlots = std::array<HostUnusedSlot, N>;

// ---------------------------------------------------------------------------
// Messages

struct HostBasicSuite;

// The head of every message record: which plug-in the message is for and the
// basic suite to acquire everything else through.
struct HostMessageData {
  HostPluginRef plugin;
  const HostBasicSuite* basic;
  void* globals;  // kept by the host for the plug-in; this plug-in does not use it
};

// "AI Menu" messages add the item that was chosen.
struct HostMenuMessage {
  HostMessageData d;
  HostMenuItemHandle menuItem;
};

// Callers and selectors, compared byte for byte with their terminator.
constexpr char kHostCallerInterface[] = "SP Interface";
constexpr char kHostSelectorStartup[] = "Startup";
constexpr char kHostSelectorShutdown[] = "Shutdown";
constexpr char kHostCallerMenu[] = "AI Menu";
constexpr char kHostSelectorMenuGo[] = "AI Go";

// The entry point the PiPL names.
extern "C" {
typedef HostErr (*HostPluginEntry)(const char* caller, const char* selector, void* message);
}

// ---------------------------------------------------------------------------
// Suites

// Handed to the plug-in in every message.
struct HostBasicSuite {
  // 1: stores the suite's function table at *suite; 0 or an error code.
  HostErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  // 2: gives one acquisition back.
  HostErr (*ReleaseSuite)(const char* name, int32_t version);
};

constexpr char kHostAccessSuite[] = "SP Access Suite";
constexpr int32_t kHostAccessSuiteVersion = 3;
struct HostAccessSuite {
  // 1: an access handle for the plug-in.
  HostErr (*AcquirePlugin)(HostPluginRef plugin, HostAccessRef* access);
  // 2
  HostErr (*ReleasePlugin)(HostAccessRef access);
};

// The record that describes a new menu item. The host copies what it keeps.
struct HostAddMenuItemRecord {
  const char* groupName;
  HostUnicodeStringRef itemText;
};

constexpr char kHostMenuSuite[] = "AI Menu Suite";
constexpr int32_t kHostMenuSuiteVersion = 11;
struct HostMenuSuite {
  // 1: adds an item under its unique name to a group; stores its handle.
  HostErr (*AddMenuItem)(HostPluginRef plugin, const char* name, const HostAddMenuItemRecord* record,
                         int32_t options, HostMenuItemHandle* item);
  HostUnusedSlots<8> unused2to9;
  // 10: lets the host enable and disable the item itself (action 1: enable
  // it). The masks come in pairs, conditions that must hold and conditions
  // that must not, for three groups of host conditions; the host decides
  // what each bit means.
  HostErr (*UpdateMenuItemAutomatically)(HostMenuItemHandle item, int32_t action, int32_t requiredGroup1,
                                         int32_t refusedGroup1, int32_t requiredGroup2, int32_t refusedGroup2,
                                         int32_t requiredGroup3, int32_t refusedGroup3);
  HostUnusedSlots<17> unused11to27;
  // 28: the item's command key: a character and a mask of modifier keys.
  HostErr (*SetItemCommandKey)(HostMenuItemHandle item, uint16_t key, int16_t modifiers);
};

constexpr char kHostContextSuite[] = "AI Context Suite";
constexpr int32_t kHostContextSuiteVersion = 10;
struct HostContextSuite {
  // 1: the host application's main window.
  HostErr (*GetPlatformAppWindow)(HostPlatformWindow* window);
};

constexpr char kHostDocumentSuite[] = "AI Document Suite";
constexpr int32_t kHostDocumentSuiteVersion = 20;
struct HostDocumentSuite {
  // 1: a new file path object (disposed through the file path suite) for the
  // current document's file; 'DOC?' when no document is open.
  HostErr (*GetDocumentFilePath)(HostFilePathRef* path);
  HostUnusedSlots<4> unused2to5;
  // 6: the current document's ruler unit (HostRulerUnit).
  HostErr (*GetDocumentRulerUnits)(int16_t* units);
};

constexpr char kHostUnicodeStringSuite[] = "AI Unicode String Suite";
constexpr int32_t kHostUnicodeStringSuiteVersion = 9;
struct HostUnicodeStringSuite {
  // 1: a new string made from bytes in an encoding (kHostEncodingUTF8);
  // a length of -1 reads up to a terminating zero.
  HostErr (*Initialize)(HostUnicodeStringRef* string, const char* bytes, int32_t length, int32_t encoding);
  HostUnusedSlots<2> unused2to3;
  // 4
  HostErr (*Dispose)(HostUnicodeStringRef string);
  HostUnusedSlots<33> unused5to37;
  // 38: the text in an encoding, in a new block of the blocks suite (freed
  // with its second operation), and its length in bytes.
  HostErr (*GetAsBuffer)(HostUnicodeStringRef string, int32_t encoding, char** buffer, int32_t* length);
};

constexpr char kHostBlocksSuite[] = "SP Blocks Suite";
constexpr int32_t kHostBlocksSuiteVersion = 2;
struct HostBlocksSuite {
  HostUnusedSlots<1> unused1;
  // 2
  HostErr (*FreeBlock)(void* block);
};

constexpr char kHostFilePathSuite[] = "AI File Path Suite";
constexpr int32_t kHostFilePathSuiteVersion = 8;
struct HostFilePathSuite {
  HostUnusedSlots<1> unused1;
  // 2
  HostErr (*Dispose)(HostFilePathRef path);
  HostUnusedSlots<13> unused3to15;
  // 16: a new file path for a text in the platform's native form.
  HostErr (*FromUnicodeString)(HostUnicodeStringRef text, HostBool nativeForm, int32_t options, HostFilePathRef* path);
  HostUnusedSlots<4> unused17to20;
  // 21: the path's full native text as a new string.
  HostErr (*GetFullPath)(HostFilePathRef path, int32_t options, HostUnicodeStringRef* text);
};

constexpr char kHostFoldersSuite[] = "AI Folders Suite";
constexpr int32_t kHostFoldersSuiteVersion = 5;
struct HostFoldersSuite {
  // Held for the export; no operation is called.
  HostUnusedSlots<1> unused1;
};

constexpr char kHostActionManagerSuite[] = "AI Action Manager Suite";
constexpr int32_t kHostActionManagerSuiteVersion = 5;
struct HostActionManagerSuite {
  HostUnusedSlots<25> unused1to25;
  // 26: runs the event with the parameters; 0 or an error code.
  HostErr (*PlayActionEvent)(const char* eventName, int32_t dialogStatus, HostActionParamBlock parameters);
  HostUnusedSlots<5> unused27to31;
  // 32: a new, empty parameter block.
  HostErr (*NewParamBlock)(HostActionParamBlock* block);
  // 33
  HostErr (*DisposeParamBlock)(HostActionParamBlock block);
  HostUnusedSlots<5> unused34to38;
  // 39, 45, 47, 64: a parameter under a four-character key.
  HostErr (*SetInteger)(HostActionParamBlock block, uint32_t key, int32_t value);
  HostUnusedSlots<5> unused40to44;
  HostErr (*SetString)(HostActionParamBlock block, uint32_t key, const char* value);
  HostUnusedSlots<1> unused46;
  HostErr (*SetBoolean)(HostActionParamBlock block, uint32_t key, HostBool value);
  HostUnusedSlots<16> unused48to63;
  HostErr (*SetUnicodeString)(HostActionParamBlock block, uint32_t key, HostUnicodeStringRef value);
};

// ---------------------------------------------------------------------------
// Slot positions

// Offset of the operation counted from 1 in a suite's table.
constexpr size_t HostSlotOffset(int slot) { return static_cast<size_t>(slot - 1) * sizeof(void*); }

#define GFW_HOST_SLOT(suite, member, slot) \
  static_assert(offsetof(suite, member) == HostSlotOffset(slot), #suite "::" #member " must be slot " #slot)
GFW_HOST_SLOT(HostBasicSuite, AcquireSuite, 1);
GFW_HOST_SLOT(HostBasicSuite, ReleaseSuite, 2);
GFW_HOST_SLOT(HostAccessSuite, AcquirePlugin, 1);
GFW_HOST_SLOT(HostAccessSuite, ReleasePlugin, 2);
GFW_HOST_SLOT(HostMenuSuite, AddMenuItem, 1);
GFW_HOST_SLOT(HostMenuSuite, UpdateMenuItemAutomatically, 10);
GFW_HOST_SLOT(HostMenuSuite, SetItemCommandKey, 28);
GFW_HOST_SLOT(HostContextSuite, GetPlatformAppWindow, 1);
GFW_HOST_SLOT(HostDocumentSuite, GetDocumentFilePath, 1);
GFW_HOST_SLOT(HostDocumentSuite, GetDocumentRulerUnits, 6);
GFW_HOST_SLOT(HostUnicodeStringSuite, Initialize, 1);
GFW_HOST_SLOT(HostUnicodeStringSuite, Dispose, 4);
GFW_HOST_SLOT(HostUnicodeStringSuite, GetAsBuffer, 38);
GFW_HOST_SLOT(HostBlocksSuite, FreeBlock, 2);
GFW_HOST_SLOT(HostFilePathSuite, Dispose, 2);
GFW_HOST_SLOT(HostFilePathSuite, FromUnicodeString, 16);
GFW_HOST_SLOT(HostFilePathSuite, GetFullPath, 21);
GFW_HOST_SLOT(HostActionManagerSuite, PlayActionEvent, 26);
GFW_HOST_SLOT(HostActionManagerSuite, NewParamBlock, 32);
GFW_HOST_SLOT(HostActionManagerSuite, DisposeParamBlock, 33);
GFW_HOST_SLOT(HostActionManagerSuite, SetInteger, 39);
GFW_HOST_SLOT(HostActionManagerSuite, SetString, 45);
GFW_HOST_SLOT(HostActionManagerSuite, SetBoolean, 47);
GFW_HOST_SLOT(HostActionManagerSuite, SetUnicodeString, 64);
#undef GFW_HOST_SLOT

// Operations in each table, for hosts that fill them slot by slot.
template <class Suite>
constexpr int HostSlotCount() {
  return static_cast<int>(sizeof(Suite) / sizeof(void*));
}
