/*
 * Decodes the PiPL, the property list a plug-in library carries, and decides whether this host can
 * run the plug-in. ReadPiPL gets the bytes from the platform's reader, ReadPiPLInfo has ParsePiPL
 * split them into properties and then checks kind, interface version and entry point in that
 * order. The first check that fails ends the work with a message. Nothing here loads the library;
 * Load relies on the entry point name found here.
 */
#include "tools/host-sim/PluginLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/PiPL.h"

namespace hostsim {
namespace {

// Little-endian: the bytes 02 00 00 00 give 2. There is no range check, so the caller must make
// sure that four bytes exist at the offset.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Gives the first match when a key occurs twice, and null when there is none. The pointer leads
// into the vector, so it holds only while the vector is left unchanged.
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
  // Padding after the terminator is dropped: "main" followed by four zero bytes gives "main".
  text.assign(property.data.begin(), end);
  return true;
}

// Any size other than exactly 4 is refused, and value is then left as it was.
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

// Each step shifts the earlier bytes up by eight bits: "ivrs" goes through 0x69, 0x6976 and
// 0x697672 to 0x69767273.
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
  // The count comes from the file and is not used to reserve memory; a count that is too high ends
  // in the error below once the bytes run out. Bytes after the last property are ignored.
  for (uint32_t i = 0; i < count; ++i) {
    const std::string which = "property " + std::to_string(i + 1) + " of " + std::to_string(count);
    // at never passes bytes.size(), so this unsigned subtraction cannot wrap. Each later step
    // forward keeps that true by checking the room first.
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
    // The next property header follows the data directly, so the length must already include the
    // padding: 8 is accepted, 6 is not.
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
  // On failure info may be partly filled, so callers should use it only after true.
  if (!ParsePiPL(bytes, info.properties, error))
    return false;
  const PiPLProperty* kind = FindProperty(info.properties, pipl::kKindKey);
  // The null test comes first, since NumberOf reads through the pointer.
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
  // The name is optional and stays empty when missing, but one that is present must be terminated.
  if (const PiPLProperty* name = FindProperty(info.properties, pipl::kPluginNameKey)) {
    if (!TextOf(*name, info.name)) {
      error = "the PiPL's plug-in name ('pinm') is not NUL-terminated";
      return false;
    }
  }
  return true;
}

// Here kLoaded means only that the PiPL was read and accepted. A file that cannot be read gives
// kCannotLoad, while a missing or unsuitable PiPL gives kBadPiPL.
PluginLibrary::Status PluginLibrary::ReadPiPL(const std::string& file, PiPLInfo& info, std::string& error) {
  std::vector<uint8_t> bytes;
  switch (ReadLibraryPiPLBytes(file, bytes, error)) {
    case SectionResult::kNoFile:
      return Status::kCannotLoad;
    case SectionResult::kNoSection:
      error += ": the library carries no PiPL, so it is no plug-in";
      return Status::kBadPiPL;
    case SectionResult::kFound:
      break;
  }
  if (!ReadPiPLInfo(bytes, info, error)) {
    error = file + ": " + error;
    return Status::kBadPiPL;
  }
  return Status::kLoaded;
}

}  // namespace hostsim
