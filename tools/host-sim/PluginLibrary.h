#pragma once
// Finding and loading a plug-in library the way the host does: read its PiPL
// from the file first (on Linux the ELF section ".pipl" of the shared
// object, on Windows the DLL's resource "PIPL" 16000), check that it describes a plug-in this host can run (kind 'SPEA',
// interface version 2, a 64-bit Windows entry point 'wx86'), then load the
// library and look up the entry point the PiPL names.
#include <cstdint>
#include <string>
#include <vector>

#include "host/HostInterface.h"

namespace hostsim {

struct PiPLProperty {
  uint32_t vendor = 0;
  uint32_t key = 0;
  uint32_t id = 0;
  std::vector<uint8_t> data;
};

struct PiPLInfo {
  std::vector<PiPLProperty> properties;
  uint32_t kind = 0;
  uint32_t interfaceVersion = 0;
  std::string entryPoint;
  std::string name;  // empty when the PiPL names none
};

// "SPEA" for 0x53504541; non-printable bytes as \xNN.
std::string FourCCText(uint32_t code);
// 0x53504541 for "SPEA": the first four bytes of text, most significant
// first (text has at least four).
uint32_t FourCCFromText(const std::string& text);

// Parses PiPL bytes; false with a message when they are malformed.
bool ParsePiPL(const std::vector<uint8_t>& bytes, std::vector<PiPLProperty>& properties, std::string& error);
// Parses and checks that the host can run the plug-in.
bool ReadPiPLInfo(const std::vector<uint8_t>& bytes, PiPLInfo& info, std::string& error);

// The bytes of a named section of a 64-bit little-endian ELF file (Linux):
// kNoFile when the file cannot be read or is no such object, kNoSection when
// it has no such section (error says which).
enum class SectionResult { kFound, kNoFile, kNoSection };
SectionResult ReadElfSection(const std::string& file, const char* section, std::vector<uint8_t>& bytes,
                             std::string& error);
// The bytes of the PiPL resource ("PIPL" 16000) of a Windows module file,
// read without running the module (Windows); results as above.
SectionResult ReadPiPLResource(const std::string& file, std::vector<uint8_t>& bytes, std::string& error);
// The one of the two above that this system's libraries carry.
SectionResult ReadLibraryPiPLBytes(const std::string& file, std::vector<uint8_t>& bytes, std::string& error);

class PluginLibrary {
 public:
  enum class Status { kLoaded, kCannotLoad, kBadPiPL };

  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  Status Load(const std::string& file, std::string& error);
  void Unload();

  // Reads the library's PiPL without loading it (the ELF section on Linux,
  // the "PIPL" resource on Windows) and checks that this host can run it.
  static Status ReadPiPL(const std::string& file, PiPLInfo& info, std::string& error);

  bool IsLoaded() const { return handle_ != nullptr; }
  const std::string& File() const { return file_; }
  const PiPLInfo& Info() const { return info_; }
  HostPluginEntry Entry() const { return entry_; }
  // Another exported function of the loaded library, or null.
  void* Symbol(const char* name) const;

 private:
  std::string file_;
  PiPLInfo info_;
  void* handle_ = nullptr;
  HostPluginEntry entry_ = nullptr;
};

}  // namespace hostsim
