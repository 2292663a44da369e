/*
 * Plays the drawing program's side of the plug-in interface for a script: it loads one library,
 * sends it messages and checks what it leaves behind. Load opens the library, Startup and Shutdown
 * bracket its working life, and Unload reports leftovers and drops the plug-in's menu items.
 * Start-up, shut-down, menu choices and raw messages go through Deliver, which builds a fresh
 * message and calls the entry point. During such a call the suite functions find this object
 * through gCurrent and change its public maps and lists, which the reporting commands read
 * afterwards. Commands print to one stream, write errors to another and return an exit status.
 */
#include "tools/host-sim/HostSimulator.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "host/PluginScripted.h"
#include "platform/PWin32Api.h"
#include "tools/host-sim/DialogUserBridge.h"
#include "tools/host-sim/FileInput.h"

namespace hostsim {
namespace {

// Set by the constructor and cleared by the destructor. A second simulator would overwrite it, and
// whichever was destroyed first would leave the suites without a host, hence the limit of one at a
// time.
HostSimulator* gCurrent = nullptr;

// Condition groups of the automatic menu update; this host knows one
// condition, in group 3.
constexpr int32_t kDocumentOpenCondition = 64;

// Works on a bit number, not a mask: bit 6 of group 3 is 1 << 6 = 64 and gets the readable name,
// while bit 0 of group 1 reads "condition 1 of group 1".
std::string ConditionName(int group, int bit) {
  if (group == 3 && (1 << bit) == kDocumentOpenCondition)
    return "a document is open";
  return "condition " + std::to_string(1 << bit) + " of group " + std::to_string(group);
}

// A handle no object of this host ever has.
HostMenuItemHandle UnknownItem() { return reinterpret_cast<HostMenuItemHandle>(static_cast<uintptr_t>(0xDEAD0)); }

}  // namespace

// A code is shown as text only if all four of its bytes are printable ASCII. 0x5041524D gives
// 'PARM', whereas 0 has four unprintable bytes and is shown as "0".
std::string HostErrText(HostErr code) {
  const uint32_t value = static_cast<uint32_t>(code);
  bool printable = true;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned c = (value >> shift) & 0xFF;
    printable = printable && c >= 0x20 && c < 0x7F;
  }
  return printable ? "'" + FourCCText(value) + "'" : std::to_string(code);
}

// The output parameter is written only on success. The number is tried first and the
// four-character form second, so "1234" is the number 1234, while "PARM" stops strtoll at its
// first letter and becomes 0x5041524D.
bool ParseHostErr(const std::string& text, HostErr& code) {
  std::string bare = text;
  // Accepts the quoted form that HostErrText prints, where six characters are two quotes around a
  // four-character code.
  if (bare.size() == 6 && bare.front() == '\'' && bare.back() == '\'')
    bare = bare.substr(1, 4);
  if (bare.empty())
    return false;
  char* end = nullptr;
  // strtoll reports overflow only through errno and never resets it, so an earlier error would
  // otherwise make a good number look bad.
  errno = 0;
  // Base 0 lets the prefix choose the base: "0x50" is read as 80, and a leading zero means octal.
  const long long value = std::strtoll(bare.c_str(), &end, 0);
  // The range covers both signed and unsigned spellings of a 32-bit code, so "-1" and "4294967295"
  // give the same value.
  if (errno == 0 && *end == '\0' && value >= INT32_MIN && value <= UINT32_MAX) {
    code = static_cast<HostErr>(static_cast<uint32_t>(value));
    return true;
  }
  if (bare.size() != 4)
    return false;
  uint32_t fourcc = 0;
  // Packs the first character into the highest byte. The cast to unsigned char keeps a byte above
  // 0x7F from being sign-extended over the bytes already packed.
  for (char c : bare) fourcc = (fourcc << 8) | static_cast<unsigned char>(c);
  code = static_cast<HostErr>(fourcc);
  return true;
}

HostSimulator* CurrentHost() { return gCurrent; }

HostSimulator::HostSimulator(const Options& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err), user_(out, err) {
  // The suite functions have no other way to reach this object, so the pointer is in place before
  // anything else happens.
  gCurrent = this;
  RegisterHostSuites(suites);
  std::string error;
  // A window that cannot be opened costs only a warning; the simulator goes on, so commands that
  // need no window can still run.
  if (!hostWindow_.Open("host-sim", error))
    Warn(error + "; the host window is not shown");
  SetActiveWindow(hostWindow_.Handle());
}

HostSimulator::~HostSimulator() {
  UnloadSecond();
  Unload();
  hostWindow_.Close();
  // Unload has already freed and forgotten the blocks if a library was loaded. This loop frees
  // those that remain when it returned early, and the map itself goes with the object.
  for (auto& block : blocks) std::free(block.first);
  // Cleared last, so that a suite call made while the libraries are being unloaded still finds the
  // host.
  gCurrent = nullptr;
}

void HostSimulator::Trace(const std::string& line) {
  if (options_.verbose)
    out_ << "  | " << line << "\n";
}

void HostSimulator::Warn(const std::string& line) { err_ << "host-sim: warning: " << line << "\n"; }

// The code is assigned only when a failure is configured for exactly this suite and slot;
// otherwise the caller's variable stays as it was.
bool HostSimulator::InjectedFailure(const char* suite, int slot, HostErr& code) const {
  auto found = options_.failures.find({suite, slot});
  if (found == options_.failures.end())
    return false;
  code = found->second;
  return true;
}

// Looks for the bare name, which refuses every version, and then for "name:version", which refuses
// just that one.
bool HostSimulator::IsRefused(const char* suite, int32_t version) const {
  return options_.refusedSuites.count(suite) != 0 ||
         options_.refusedSuites.count(std::string(suite) + ":" + std::to_string(version)) != 0;
}

// Serial numbers run separately for each kind and start at 1, so the third string is "string#3"
// whatever else was created between. Naming a handle again replaces its old name, which matters
// for memory blocks whose address is reused.
uintptr_t HostSimulator::Name(uintptr_t handle, const std::string& kind) {
  names[handle] = kind + "#" + std::to_string(++serials[kind]);
  return handle;
}

// Names outlive their objects, since ForgetHeld leaves the map alone. A trace can therefore still
// say "string#2" for a handle that was already given back.
std::string HostSimulator::Describe(uintptr_t handle) const {
  auto found = names.find(handle);
  if (found != names.end())
    return found->second;
  std::ostringstream text;
  text << "unknown 0x" << std::hex << handle;
  return text.str();
}

bool HostSimulator::IsEnabled(const MenuItem& item) const { return WhyDisabled(item).empty(); }

// An empty result means enabled, which is what IsEnabled tests. Items without automatic update are
// enabled at all times. For the others each unmet bit adds one reason, so an item with required
// mask 64 in group 3 and no document open yields "needs: a document is open".
std::string HostSimulator::WhyDisabled(const MenuItem& item) const {
  if (!item.automatic)
    return std::string();
  // Indexed by group - 1. Groups 1 and 2 have no conditions set here, so any bit an item requires
  // in them keeps it disabled.
  const int32_t states[3] = {0, 0, CurrentDocument() != nullptr ? kDocumentOpenCondition : 0};
  std::string why;
  for (int group = 1; group <= 3; ++group) {
    // The masks lie in required and refused pairs: group 1 uses entries 0 and 1, group 3 uses
    // entries 4 and 5.
    const int32_t required = item.masks[2 * (group - 1)];
    const int32_t refused = item.masks[2 * (group - 1) + 1];
    // Bit 30 is the last one because 1 << 30 is the largest power of two that a positive int32_t
    // holds.
    for (int bit = 0; bit < 31; ++bit) {
      const int32_t mask = 1 << bit;
      std::string unmet;
      if ((required & mask) != 0 && (states[group - 1] & mask) == 0)
        unmet = "needs: " + ConditionName(group, bit);
      else if ((refused & mask) != 0 && (states[group - 1] & mask) != 0)
        unmet = "refuses: " + ConditionName(group, bit);
      if (!unmet.empty())
        why += (why.empty() ? "" : "; ") + unmet;
    }
  }
  return why;
}

const HostSimulator::MenuItem* HostSimulator::FindMenuItem(const std::string& name) const {
  // The newest item of that name: a second start-up registers it again.
  for (auto it = menuItems.rbegin(); it != menuItems.rend(); ++it)
    if (it->name == name)
      return &*it;
  return nullptr;
}

// One library at a time: a loaded one is refused rather than replaced, since replacing it would
// skip the leftover report. The loader's status decides the exit code, so a script can tell an
// unreadable library from a bad PiPL.
int HostSimulator::Load(const std::string& file) {
  if (library_.IsLoaded()) {
    err_ << "host-sim: error: a plug-in is loaded already (" << library_.File() << "); unload it first\n";
    return kExitUsage;
  }
  std::string error;
  switch (library_.Load(file, error)) {
    case PluginLibrary::Status::kCannotLoad:
      err_ << "host-sim: error: cannot load the plug-in: " << error << "\n";
      return kExitCannotLoad;
    case PluginLibrary::Status::kBadPiPL:
      err_ << "host-sim: error: bad PiPL: " << error << "\n";
      return kExitBadPiPL;
    case PluginLibrary::Status::kLoaded:
      break;
  }
  const PiPLInfo& info = library_.Info();
  out_ << "loaded " << file << ": plug-in \"" << info.name << "\" (kind '" << FourCCText(info.kind)
       << "', interface " << info.interfaceVersion << ", entry " << info.entryPoint << ")\n";
  // The counts belong to the library just loaded. Resetting them here and not in Unload lets
  // PrintStatus still show the previous plug-in's counts after it is gone.
  startups_ = shutdowns_ = 0;
  // Hands the dialog player the library's begin and end symbols. Unload takes them back, because
  // they point into the library.
  user_.SetCarried(library_.Symbol(kDialogUserBeginSymbol), library_.Symbol(kDialogUserEndSymbol));
  return kExitOk;
}

int HostSimulator::Unload() {
  if (!library_.IsLoaded())
    return kExitOk;
  if (startups_ > shutdowns_)
    Warn("the plug-in is unloaded without a shut-down");
  // Copied because the closing message is printed after the library has been released.
  const std::string file = library_.File();
  // Must come before the library is unloaded, or the dialog player would keep addresses of code
  // that is no longer mapped.
  user_.SetCarried(nullptr, nullptr);
  library_.Unload();
  // Runs after the library has gone, so anything it gives back while being unloaded is not counted
  // as left behind.
  ReportLeftovers();
  // The plug-in's menu items go with it.
  menuItems.clear();
  out_ << "unloaded " << file << "\n";
  return kExitOk;
}

void HostSimulator::StopAfterFailure() {
  if (!library_.IsLoaded())
    return;
  if (IsStarted())
    err_ << "host-sim: the run stopped at the failed command, before \"shutdown\": the plug-in is unloaded "
            "without its shut-down, so what it holds is not reported\n";
  // Nothing the plug-in holds is reported: it was never asked to give it back.
  ForgetHeld();
  // Equal counts and an already emptied store keep Unload quiet: it neither warns about the
  // missing shut-down nor lists leftovers.
  startups_ = shutdowns_ = 0;
  Unload();
}

void HostSimulator::ReportLeftovers() {
  for (SuiteEntry& entry : suites) {
    if (entry.acquisitions != 0)
      Warn(std::string("\"") + entry.name + "\" version " + std::to_string(entry.version) + " is still acquired " +
           std::to_string(entry.acquisitions) + " time(s)");
  }
  struct Count {
    size_t count;
    const char* what;
  };
  const Count counts[] = {
      {accesses.size(), "plug-in access handle(s)"}, {unicodeStrings.size(), "Unicode string(s)"},
      {filePaths.size(), "file path(s)"},            {blocks.size(), "memory block(s)"},
      {paramBlocks.size(), "action parameter block(s)"},
  };
  for (const Count& c : counts)
    if (c.count != 0)
      Warn(std::to_string(c.count) + " " + c.what + " not given back");
  // Forgetting after reporting gives the next plug-in a clean count and keeps the same leftovers
  // from being reported twice.
  ForgetHeld();
}

// Menu items, played events, names and serial numbers survive this. Blocks are freed before their
// map is cleared, since the map holds the only record of their addresses.
void HostSimulator::ForgetHeld() {
  for (SuiteEntry& entry : suites) entry.acquisitions = 0;
  accesses.clear();
  unicodeStrings.clear();
  filePaths.clear();
  for (auto& block : blocks) std::free(block.first);
  blocks.clear();
  paramBlocks.clear();
}

HostErr HostSimulator::Deliver(const char* caller, const char* selector, HostMenuItemHandle item,
                               const std::string& itemText) {
  return Deliver(library_.Entry(), caller, selector, item, itemText);
}

// Takes the entry point as an argument, so the same delivery and checks serve a library other than
// the main one. The plug-in's result is printed and returned; it is for the caller to decide
// whether it counts as a failure.
HostErr HostSimulator::Deliver(HostPluginEntry entry, const char* caller, const char* selector,
                               HostMenuItemHandle item, const std::string& itemText) {
  HostMenuMessage message = {};
  message.d.plugin = PluginRef();
  message.d.basic = HostBasicSuiteTable();
  message.d.globals = nullptr;
  message.menuItem = item;
  // The counter is compared before and after the call, so only changes made while the plug-in ran
  // are reported.
  const uint64_t windowChanges = HostWindow::ChangeCount();
  const HostErr result = entry(caller, selector, &message);
  out_ << "\"" << caller << "\" \"" << selector << "\"";
  if (!itemText.empty())
    out_ << " [" << itemText << "]";
  out_ << " -> " << HostErrText(result) << "\n";
  const uint64_t changes = HostWindow::ChangeCount() - windowChanges;
  if (changes != 0)
    out_ << "  the plug-in changed the state of the host's windows " << changes << " time(s)\n";
  const HWND main = hostWindow_.Handle();
  if (!IsWindowEnabled(main))
    Warn("the host window is left disabled");
  return result;
}

int HostSimulator::Startup() {
  if (!library_.IsLoaded()) {
    err_ << "host-sim: error: no plug-in is loaded\n";
    return kExitUsage;
  }
  const HostErr result = Deliver(kHostCallerInterface, kHostSelectorStartup, nullptr, std::string());
  if (result != kHostNoError) {
    err_ << "host-sim: error: the plug-in's start-up failed with " << HostErrText(result)
         << "; the host unloads it\n";
    // The start-up is not yet counted, so a failed first start does not also draw the warning
    // about a missing shut-down.
    Unload();
    return kExitStartupFailed;
  }
  ++startups_;
  return kExitOk;
}

int HostSimulator::Shutdown() {
  if (!library_.IsLoaded()) {
    err_ << "host-sim: error: no plug-in is loaded\n";
    return kExitUsage;
  }
  // A surplus shut-down is only warned about and still delivered, so a script can see how the
  // plug-in reacts to it.
  if (shutdowns_ >= startups_)
    Warn("shut-down without a start-up in effect");
  const HostErr result = Deliver(kHostCallerInterface, kHostSelectorShutdown, nullptr, std::string());
  // Counted even if the plug-in returns an error: the shut-down was delivered, and Unload must not
  // report it as missing.
  ++shutdowns_;
  if (result != kHostNoError)
    Warn("the plug-in's shut-down returned " + HostErrText(result));
  return kExitOk;
}

// The document is added only after both the file and the ruler unit are accepted, so a failed
// command leaves the open documents unchanged. An empty ruler argument keeps the unit the reader
// set.
int HostSimulator::Open(const std::string& file, const std::string& rulerUnit) {
  SvgDocument document;
  std::string error;
  const std::string path = AbsolutePath(file);
  if (!ReadSvgDocument(path, document, error)) {
    err_ << "host-sim: error: " << error << "\n";
    return kExitCommandFailed;
  }
  if (!rulerUnit.empty() && !ParseRulerUnit(rulerUnit, document.rulerUnit)) {
    err_ << "host-sim: error: unknown ruler unit \"" << rulerUnit
         << "\" (inches, centimeters, points, picas, millimeters or a number)\n";
    return kExitUsage;
  }
  // Documents form a stack: the one opened last is current, and Close makes the one before it
  // current again.
  documents_.push_back(document);
  out_ << "opened " << document.path << " (ruler " << RulerUnitName(document.rulerUnit) << ")\n";
  if (!document.pageError.empty())
    Warn(document.path + ": " + document.pageError + "; it cannot be saved as PDF");
  return kExitOk;
}

int HostSimulator::Close() {
  if (documents_.empty()) {
    err_ << "host-sim: error: no document is open\n";
    return kExitCommandFailed;
  }
  out_ << "closed " << documents_.back().path << "\n";
  documents_.pop_back();
  return kExitOk;
}

int HostSimulator::Choose(const std::string& itemName) {
  if (!library_.IsLoaded()) {
    err_ << "host-sim: error: no plug-in is loaded\n";
    return kExitUsage;
  }
  const MenuItem* item = FindMenuItem(itemName);
  if (item == nullptr) {
    err_ << "host-sim: error: there is no menu item \"" << itemName << "\"\n";
    return kExitCommandFailed;
  }
  const std::string why = WhyDisabled(*item);
  if (!why.empty()) {
    err_ << "host-sim: error: menu item \"" << itemName << "\" is disabled (" << why << ")\n";
    return kExitCommandFailed;
  }
  // Begin and End bracket the delivery, so the queued steps apply to dialogs shown during this one
  // message. The status comes from End; the plug-in's own result is printed but does not fail the
  // command.
  user_.Begin(options_.interactive);
  // The item points into menuItems, which the plug-in may extend during the call. Its handle is
  // read before the call starts, and the pointer is not used afterwards.
  Deliver(kHostCallerMenu, kHostSelectorMenuGo, reinterpret_cast<HostMenuItemHandle>(item->handle), itemName);
  return user_.End() ? kExitOk : kExitCommandFailed;
}

int HostSimulator::QueueUserStep(const std::vector<std::string>& step) {
  std::string error;
  // Checked when queued, so a malformed step stops the script at its own line and not later inside
  // a dialog.
  if (!DialogUser::CheckStep(step, error)) {
    err_ << "host-sim: error: " << error << " (see host-sim --help)\n";
    return kExitUsage;
  }
  user_.Queue(step);
  return kExitOk;
}

int HostSimulator::ScriptedExport(const std::string& connector, const std::string* pageRange, int includePackage) {
  if (!library_.IsLoaded()) {
    err_ << "host-sim: error: no plug-in is loaded\n";
    return kExitUsage;
  }
  auto entry = reinterpret_cast<GScriptedExportEntry>(library_.Symbol(kScriptedExportSymbol));
  if (entry == nullptr) {
    err_ << "host-sim: error: " << library_.File() << " has no scripted export (" << kScriptedExportSymbol
         << "); load the test build host_plugin_scripted\n";
    return kExitCommandFailed;
  }
  // A missing item is passed on as a null handle and not rejected here, which leaves the verdict
  // to the plug-in.
  const MenuItem* item = FindMenuItem("SaveAsVorantidePDF");
  HostMenuMessage message = {};
  message.d.plugin = PluginRef();
  message.d.basic = HostBasicSuiteTable();
  message.menuItem = item != nullptr ? reinterpret_cast<HostMenuItemHandle>(item->handle) : nullptr;
  const GScriptedExportChoice choice = {connector.c_str(), pageRange != nullptr ? pageRange->c_str() : nullptr,
                                        includePackage};
  struct Alerts {
    std::ostream& out;
    int count = 0;
  } alerts{out_};
  // Captures nothing, so it converts to a plain function pointer; its state travels through the
  // context argument. That state lives on this stack frame and is valid only until entry returns.
  auto sink = [](void* context, const char* title, const char* text) {
    Alerts& a = *static_cast<Alerts*>(context);
    ++a.count;
    a.out << "alert \"" << title << "\": " << text << "\n";
  };
  const int32_t result = entry(&message, &choice, sink, &alerts);
  out_ << "export \"" << connector << "\"" << (pageRange != nullptr ? " pages \"" + *pageRange + "\"" : "")
       << " -> ";
  switch (result) {
    case kScriptedExportDone:
      out_ << "done\n";
      return kExitOk;
    case kScriptedExportAlerted:
      out_ << "failed (" << alerts.count << " alert(s))\n";
      return kExitCommandFailed;
    default:
      out_ << "not run (the plug-in is not started or has no menu item)\n";
      return kExitCommandFailed;
  }
}

int HostSimulator::Send(const std::string& caller, const std::string& selector, const std::string& item) {
  if (!library_.IsLoaded()) {
    err_ << "host-sim: error: no plug-in is loaded\n";
    return kExitUsage;
  }
  HostMenuItemHandle handle = nullptr;
  // "unknown" and "none" are reserved words here, so a menu item with either name cannot be
  // addressed by this command.
  if (item == "unknown") {
    handle = UnknownItem();
  } else if (!item.empty() && item != "none") {
    const MenuItem* found = FindMenuItem(item);
    if (found == nullptr) {
      err_ << "host-sim: error: there is no menu item \"" << item << "\"\n";
      return kExitCommandFailed;
    }
    handle = reinterpret_cast<HostMenuItemHandle>(found->handle);
  }
  // Succeeds once the message is delivered, whatever the plug-in answers. The disabled state is
  // not consulted, unlike in Choose.
  Deliver(caller.c_str(), selector.c_str(), handle, item == "none" ? std::string() : item);
  return kExitOk;
}

int HostSimulator::PrintMenu() {
  if (menuItems.empty())
    out_ << "menu: no items\n";
  for (const MenuItem& item : menuItems) {
    out_ << "menu item " << Describe(item.handle) << " \"" << item.name << "\" in \"" << item.group << "\": \""
         << item.text << "\"";
    if (item.key != 0) {
      out_ << ", key ";
      if (item.key >= 0x20 && item.key < 0x7F)
        out_ << static_cast<char>(item.key);
      else
        out_ << item.key;
      out_ << " with modifiers " << item.modifiers;
    }
    if (item.automatic) {
      out_ << ", automatic (action " << item.action << ", masks";
      for (int32_t mask : item.masks) out_ << " " << mask;
      out_ << ")";
    }
    const std::string why = WhyDisabled(item);
    out_ << (why.empty() ? ", enabled" : ", disabled (" + why + ")") << "\n";
  }
  return kExitOk;
}

int HostSimulator::PrintStatus() {
  out_ << "plug-in: " << (library_.IsLoaded() ? library_.File() : std::string("none")) << ", start-ups "
       << startups_ << ", shut-downs " << shutdowns_ << "\n";
  if (documents_.empty())
    out_ << "documents: none\n";
  for (const SvgDocument& document : documents_)
    out_ << "document " << document.path << " (ruler " << RulerUnitName(document.rulerUnit)
         << (&document == CurrentDocument() ? ", current)" : ")") << "\n";
  PrintMenu();
  const HWND main = hostWindow_.Handle();
  out_ << "host window " << static_cast<void*>(main) << ": " << (IsWindowEnabled(main) ? "enabled" : "disabled")
       << (GetActiveWindow() == main ? ", active" : ", not active") << (GetFocus() == main ? ", focused" : "");
  out_ << hostWindow_.DisplayText();
  out_ << "\n";
  for (const SuiteEntry& entry : suites)
    if (entry.acquisitions != 0)
      out_ << "suite \"" << entry.name << "\" " << entry.version << " acquired " << entry.acquisitions
           << " time(s)\n";
  out_ << "Qt application: " << QtApplicationStatus() << "\n";
  out_ << "objects: " << accesses.size() << " access, " << unicodeStrings.size() << " strings, "
       << filePaths.size() << " paths, " << blocks.size() << " blocks, " << paramBlocks.size()
       << " parameter blocks; " << events.size() << " events played\n";
  return kExitOk;
}

// Calls PlayEvent directly, so neither a parameter block nor a failure injected into the
// PlayActionEvent slot is involved. One bad parameter ends the command before anything is played.
int HostSimulator::Play(const std::string& event, const std::vector<std::string>& parameters) {
  ParamList list;
  for (const std::string& text : parameters) {
    // KEY=TYPE:VALUE with a four-character key.
    const size_t equals = text.find('=');
    // Searching from the equals sign lets the key itself contain a colon, and taking the first
    // match lets the value contain more of them.
    const size_t colon = equals == std::string::npos ? std::string::npos : text.find(':', equals);
    ParamValue value;
    // Fixes the layout: in "scal=i:100" the equals sign is at 4 and the colon at 6, leaving one
    // letter for the type and "100" as the value.
    bool valid = equals == 4 && colon == equals + 2;
    const std::string given = valid ? text.substr(colon + 1) : std::string();
    if (valid) {
      switch (text[equals + 1]) {
        case 'i': {
          char* end = nullptr;
          errno = 0;
          const long long number = std::strtoll(given.c_str(), &end, 10);
          // Rejects an empty value, trailing characters and anything outside 32 bits. The narrowed
          // number stored below is used only if this holds.
          valid = !given.empty() && *end == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX;
          value.kind = ParamValue::kInteger;
          value.integer = static_cast<int32_t>(number);
          break;
        }
        case 'b':
          valid = given == "true" || given == "false";
          value.kind = ParamValue::kBoolean;
          value.boolean = given == "true";
          break;
        case 's':
          value.kind = ParamValue::kString;
          value.text = given;
          break;
        case 'u':
          value.kind = ParamValue::kUnicodeString;
          value.text = given;
          break;
        default:
          valid = false;
      }
    }
    if (!valid) {
      err_ << "host-sim: error: play: \"" << text
           << "\" is no parameter; write KEY=TYPE:VALUE with a four-character key and TYPE i (integer), "
              "s (string), b (boolean: true or false) or u (Unicode string)\n";
      return kExitUsage;
    }
    const uint32_t key = FourCCFromText(text);
    bool replaced = false;
    // A repeated key keeps its first position and takes the last value, as SetParameter does for
    // the plug-in.
    for (auto& entry : list) {
      if (entry.first == key) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced)
      list.emplace_back(key, value);
  }
  std::string outcome;
  const HostErr result = PlayEvent(event, kHostActionDialogsOff, list, outcome);
  out_ << "played \"" << event << "\" -> " << HostErrText(result) << "\n";
  return result == kHostNoError ? kExitOk : kExitCommandFailed;
}

int HostSimulator::PrintEvents() {
  if (events.empty())
    out_ << "events: none\n";
  for (size_t i = 0; i < events.size(); ++i) {
    // Events that failed or could not be run are listed as well, each with the result it was
    // answered with.
    const PlayedEvent& event = events[i];
    out_ << "event " << (i + 1) << " \"" << event.name << "\" dialogs " << event.dialogStatus << " -> "
         << HostErrText(event.result) << "\n";
    for (const auto& parameter : event.parameters) {
      out_ << "  '" << FourCCText(parameter.first) << "' ";
      const ParamValue& value = parameter.second;
      switch (value.kind) {
        case ParamValue::kInteger:
          out_ << "integer " << value.integer;
          break;
        case ParamValue::kString:
          out_ << "string \"" << value.text << "\"";
          break;
        case ParamValue::kBoolean:
          out_ << "boolean " << (value.boolean ? "true" : "false");
          break;
        case ParamValue::kUnicodeString:
          out_ << "unicode \"" << value.text << "\"";
          break;
      }
      out_ << "\n";
    }
  }
  return kExitOk;
}

}  // namespace hostsim
