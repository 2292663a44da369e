// Loading on Linux: the PiPL lies in the ELF section ".pipl" of the shared
// object, which dlopen loads.
#include "tools/host-sim/PluginLibrary.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>

#include "host/PiPL.h"
#include "tools/host-sim/FileInput.h"

namespace hostsim {

// Finds a section by walking the section header table and looking up each name in the section name
// table. Offsets and sizes come from the file, so each is compared with the image size before it
// is used. The first section of the name wins. A damaged table counts as kNoFile; kNoSection means
// the table was read to its end without a match.
SectionResult ReadElfSection(const std::string& file, const char* section, std::vector<uint8_t>& bytes,
                             std::string& error) {
  bytes.clear();
  std::string bytesRead;
  if (!ReadRegularFile(file, kMaxPluginBytes, bytesRead, error))
    return SectionResult::kNoFile;
  const std::vector<uint8_t> image(bytesRead.begin(), bytesRead.end());
  Elf64_Ehdr header;
  if (image.size() < sizeof header || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
    error = file + ": not an ELF shared object";
    return SectionResult::kNoFile;
  }
  // Copied out rather than cast in place, because the byte buffer promises no alignment for the
  // ELF structures.
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_type != ET_DYN) {
    error = file + ": not a 64-bit little-endian ELF shared object";
    return SectionResult::kNoFile;
  }
  // Reads one table entry, or returns false when it does not fit in the image. With a table at
  // 1000 and entries of 64 bytes, entry 3 lies at 1192 and needs an image of at least 1256 bytes.
  auto sectionHeader = [&](size_t index, Elf64_Shdr& out) {
    const uint64_t at = header.e_shoff + static_cast<uint64_t>(index) * header.e_shentsize;
    if (header.e_shentsize < sizeof out || at > image.size() || image.size() - at < sizeof out)
      return false;
    std::memcpy(&out, image.data() + at, sizeof out);
    return true;
  };
  Elf64_Shdr names;
  if (header.e_shstrndx == SHN_UNDEF || !sectionHeader(header.e_shstrndx, names) || names.sh_offset > image.size() ||
      image.size() - names.sh_offset < names.sh_size) {
    error = file + ": the ELF section table is damaged";
    return SectionResult::kNoFile;
  }
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr candidate;
    if (!sectionHeader(i, candidate)) {
      error = file + ": the ELF section table is damaged";
      return SectionResult::kNoFile;
    }
    if (candidate.sh_name >= names.sh_size)
      continue;
    const char* name = reinterpret_cast<const char*>(image.data() + names.sh_offset + candidate.sh_name);
    const size_t room = names.sh_size - candidate.sh_name;
    // strnlen returning room means no terminator before the table ends, so strcmp must not run. At
    // offset 12 of a 20-byte table room is 8, enough for ".pipl" and its terminator.
    if (strnlen(name, room) == room || std::strcmp(name, section) != 0)
      continue;
    // A SHT_NOBITS section has a size but takes up no bytes in the file, so there is nothing to
    // copy.
    if (candidate.sh_type == SHT_NOBITS || candidate.sh_offset > image.size() ||
        image.size() - candidate.sh_offset < candidate.sh_size) {
      error = file + ": section " + section + " has no contents in the file";
      return SectionResult::kNoFile;
    }
    bytes.assign(image.begin() + static_cast<std::ptrdiff_t>(candidate.sh_offset),
                 image.begin() + static_cast<std::ptrdiff_t>(candidate.sh_offset + candidate.sh_size));
    return SectionResult::kFound;
  }
  error = file + ": no section " + section;
  return SectionResult::kNoSection;
}

PluginLibrary::~PluginLibrary() { Unload(); }

PluginLibrary::Status PluginLibrary::Load(const std::string& file, std::string& error) {
  // The old library goes first, so a failed Load leaves the object empty.
  Unload();
  PiPLInfo info;
  if (const Status status = ReadPiPL(file, info, error); status != Status::kLoaded)
    return status;
  // dlopen searches the library path for a name without a slash; "./" makes it open the file whose
  // PiPL was just read. RTLD_NOW makes unresolved symbols fail here rather than at a later call.
  void* handle = dlopen(file.find('/') == std::string::npos ? ("./" + file).c_str() : file.c_str(),
                        RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : (file + ": cannot be loaded");
    return Status::kCannotLoad;
  }
  void* entry = dlsym(handle, info.entryPoint.c_str());
  if (entry == nullptr) {
    error = file + ": exports no entry point " + info.entryPoint + " (named by its PiPL)";
    dlclose(handle);
    return Status::kCannotLoad;
  }
  // The members are set only once both the library and its entry point are there, so a set handle_
  // comes with a valid entry_.
  file_ = file;
  info_ = info;
  handle_ = handle;
  entry_ = reinterpret_cast<HostPluginEntry>(entry);
  return Status::kLoaded;
}

// May be called repeatedly, and the destructor relies on it. Pointers obtained earlier from Entry
// or Symbol must not be used afterwards.
void PluginLibrary::Unload() {
  if (handle_ != nullptr)
    dlclose(handle_);
  handle_ = nullptr;
  entry_ = nullptr;
  info_ = PiPLInfo();
  file_.clear();
}

void* PluginLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

SectionResult ReadLibraryPiPLBytes(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  return ReadElfSection(file, pipl::kSectionName, bytes, error);
}

}  // namespace hostsim
