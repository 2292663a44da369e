// Loading on Windows: the PiPL is the DLL's resource "PIPL" 16000, read with
// the file mapped as a data file (nothing of the library runs), then
// LoadLibraryW loads it and the entry point the PiPL names is looked up.
#include "tools/host-sim/PluginLibrary.h"

#include "host/PiPL.h"
#include "platform/PWin32Api.h"
#include "tools/host-sim/WindowsText.h"

namespace hostsim {
namespace {

// "poster.dll: cannot be loaded: Access is denied", from the last error.
std::string WithError(const std::string& text) { return text + ": " + ErrorText(GetLastError()); }

}  // namespace

// Maps the file as data, finds the resource and copies its bytes out. A file that cannot be mapped
// gives kNoFile; a failure at any later step gives kNoSection. Every path after a successful
// mapping frees it again.
SectionResult ReadPiPLResource(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  HMODULE image = LoadLibraryExW(Wide(file).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) {
    error = WithError(file + ": cannot be read as a Windows module");
    return SectionResult::kNoFile;
  }
  HRSRC resource = FindResourceA(image, MAKEINTRESOURCEA(pipl::kResourceId), pipl::kResourceType);
  // Each step runs only if the one before it succeeded, so a single null test on data covers all
  // three.
  const HGLOBAL loaded = resource != nullptr ? LoadResource(image, resource) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    error = file + ": no resource " + pipl::kResourceType + " " + std::to_string(pipl::kResourceId);
    FreeLibrary(image);
    return SectionResult::kNoSection;
  }
  const auto* begin = static_cast<const uint8_t*>(data);
  // The resource memory belongs to the mapping, so the bytes must be copied before FreeLibrary.
  bytes.assign(begin, begin + SizeofResource(image, resource));
  FreeLibrary(image);
  return SectionResult::kFound;
}

PluginLibrary::~PluginLibrary() { Unload(); }

PluginLibrary::Status PluginLibrary::Load(const std::string& file, std::string& error) {
  Unload();
  PiPLInfo info;
  // The PiPL is checked before LoadLibraryW, because loading runs the library's own start-up code.
  // A plug-in for another kind of host is thus turned away without running.
  if (const Status status = ReadPiPL(file, info, error); status != Status::kLoaded)
    return status;
  HMODULE module = LoadLibraryW(Wide(file).c_str());
  if (module == nullptr) {
    error = WithError(file + ": cannot be loaded");
    return Status::kCannotLoad;
  }
  FARPROC entry = GetProcAddress(module, info.entryPoint.c_str());
  if (entry == nullptr) {
    error = file + ": exports no entry point " + info.entryPoint + " (named by its PiPL)";
    // The members are not set yet, so Unload would not release this module; it has to be freed
    // here.
    FreeLibrary(module);
    return Status::kCannotLoad;
  }
  file_ = file;
  info_ = info;
  // handle_ is a void pointer shared with the Linux build; Unload and Symbol cast it back to
  // HMODULE.
  handle_ = module;
  entry_ = reinterpret_cast<HostPluginEntry>(reinterpret_cast<void*>(entry));
  return Status::kLoaded;
}

// Does nothing to the system when no library is held, so Load and the destructor can call it in
// any state. Entry and Symbol pointers handed out before are invalid afterwards.
void PluginLibrary::Unload() {
  if (handle_ != nullptr)
    FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  entry_ = nullptr;
  info_ = PiPLInfo();
  file_.clear();
}

void* PluginLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

SectionResult ReadLibraryPiPLBytes(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  return ReadPiPLResource(file, bytes, error);
}

}  // namespace hostsim
