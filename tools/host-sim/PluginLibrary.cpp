#include "tools/host-sim/PluginLibrary.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/PiPL.h"
#include "tools/host-sim/FileInput.h"

namespace hostsim {
namespace {

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

const PiPLProperty* FindProperty(const std::vector<PiPLProperty>& properties, uint32_t key) {
  for (const PiPLProperty& property : properties)
    if (property.vendor == pipl::kVendor && property.key == key)
      return &property;
  return nullptr;
}

// A NUL-terminated text property; false when there is no terminator.
bool TextOf(const PiPLProperty& property, std::string& text) {
  const auto end = std::find(property.data.begin(), property.data.end(), 0);
  if (end == property.data.end())
    return false;
  text.assign(property.data.begin(), end);
  return true;
}

bool NumberOf(const PiPLProperty& property, uint32_t& value) {
  if (property.data.size() != 4)
    return false;
  value = ReadU32(property.data, 0);
  return true;
}

}  // namespace

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>((code >> shift) & 0xFF);
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

uint32_t FourCCFromText(const std::string& text) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  return code;
}

bool ParsePiPL(const std::vector<uint8_t>& bytes, std::vector<PiPLProperty>& properties, std::string& error) {
  properties.clear();
  if (bytes.size() < pipl::kHeaderSize) {
    error = "the PiPL has " + std::to_string(bytes.size()) + " bytes, too few for its header";
    return false;
  }
  const uint32_t marker = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
  if (marker != 1) {
    error = "the PiPL starts with " + std::to_string(marker) + ", not 1";
    return false;
  }
  const uint32_t version = ReadU32(bytes, 2);
  if (version != 0) {
    error = "the PiPL has version " + std::to_string(version) + ", not 0";
    return false;
  }
  const uint32_t count = ReadU32(bytes, 6);
  size_t at = pipl::kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string which = "property " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (bytes.size() - at < pipl::kPropertyHeaderSize) {
      error = "the PiPL ends inside " + which;
      return false;
    }
    PiPLProperty property;
    property.vendor = ReadU32(bytes, at);
    property.key = ReadU32(bytes, at + 4);
    property.id = ReadU32(bytes, at + 8);
    const uint32_t length = ReadU32(bytes, at + 12);
    at += pipl::kPropertyHeaderSize;
    if (length % 4 != 0) {
      error = which + " ('" + FourCCText(property.key) + "') has a length of " + std::to_string(length) +
              ", not padded to a multiple of 4";
      return false;
    }
    if (bytes.size() - at < length) {
      error = which + " ('" + FourCCText(property.key) + "') runs past the end of the PiPL";
      return false;
    }
    property.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    properties.push_back(std::move(property));
  }
  return true;
}

bool ReadPiPLInfo(const std::vector<uint8_t>& bytes, PiPLInfo& info, std::string& error) {
  info = PiPLInfo();
  if (!ParsePiPL(bytes, info.properties, error))
    return false;
  const PiPLProperty* kind = FindProperty(info.properties, pipl::kKindKey);
  if (kind == nullptr || !NumberOf(*kind, info.kind)) {
    error = "the PiPL has no 4-byte 'kind' property";
    return false;
  }
  if (info.kind != pipl::kPluginKind) {
    error = "the PiPL's kind is '" + FourCCText(info.kind) + "', not 'SPEA': not a plug-in of this host";
    return false;
  }
  const PiPLProperty* version = FindProperty(info.properties, pipl::kInterfaceVersionKey);
  if (version == nullptr || !NumberOf(*version, info.interfaceVersion)) {
    error = "the PiPL has no 4-byte 'ivrs' property";
    return false;
  }
  if (info.interfaceVersion != pipl::kInterfaceVersion) {
    error = "the PiPL asks for interface version " + std::to_string(info.interfaceVersion) +
            "; this host offers version 2";
    return false;
  }
  const PiPLProperty* entry = FindProperty(info.properties, pipl::kEntryPointKey);
  if (entry == nullptr) {
    error = "the PiPL names no 64-bit entry point ('wx86')";
    return false;
  }
  if (!TextOf(*entry, info.entryPoint) || info.entryPoint.empty()) {
    error = "the PiPL's entry point ('wx86') is not a NUL-terminated name";
    return false;
  }
  if (const PiPLProperty* name = FindProperty(info.properties, pipl::kPluginNameKey)) {
    if (!TextOf(*name, info.name)) {
      error = "the PiPL's plug-in name ('pinm') is not NUL-terminated";
      return false;
    }
  }
  return true;
}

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
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_type != ET_DYN) {
    error = file + ": not a 64-bit little-endian ELF shared object";
    return SectionResult::kNoFile;
  }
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
    if (strnlen(name, room) == room || std::strcmp(name, section) != 0)
      continue;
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
  Unload();
  std::vector<uint8_t> bytes;
  switch (ReadElfSection(file, pipl::kSectionName, bytes, error)) {
    case SectionResult::kNoFile:
      return Status::kCannotLoad;
    case SectionResult::kNoSection:
      error += ": the library carries no PiPL, so it is no plug-in";
      return Status::kBadPiPL;
    case SectionResult::kFound:
      break;
  }
  PiPLInfo info;
  if (!ReadPiPLInfo(bytes, info, error)) {
    error = file + ": " + error;
    return Status::kBadPiPL;
  }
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
  file_ = file;
  info_ = info;
  handle_ = handle;
  entry_ = reinterpret_cast<HostPluginEntry>(entry);
  return Status::kLoaded;
}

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

}  // namespace hostsim
