#pragma once
// The plug-in's PiPL: the property list by which the host recognises the
// library as a plug-in of its kind and finds the entry point. One generator
// makes the bytes at compile time; the Linux build places them in the ELF
// section kPiPLSectionName of the shared object, the Windows build writes them
// to a file (PiPLWriter) that the resource script embeds as resource "PIPL"
// 16000.
//
// Layout, all numbers little-endian: a 16-bit 1, a 32-bit version 0, a 32-bit
// property count, then per property vendor code, property key, a 32-bit
// property id 0, the 32-bit data length and the data, padded with zero bytes
// to a multiple of 4 (the length counts the padding). Four-character codes are
// 32-bit numbers, so 'ADBE' lands as the bytes "EBDA".
//
// Only the standard library is used here: the generator is also compiled on
// its own by the build machine's compiler in the cross build.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pipl {

constexpr uint32_t FourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

constexpr uint32_t kVendor = FourCC("ADBE");
constexpr uint32_t kKindKey = FourCC("kind");
constexpr uint32_t kInterfaceVersionKey = FourCC("ivrs");
constexpr uint32_t kEntryPointKey = FourCC("wx86");  // the 64-bit Windows entry point
constexpr uint32_t kPluginNameKey = FourCC("pinm");

constexpr uint32_t kPluginKind = FourCC("SPEA");
constexpr uint32_t kInterfaceVersion = 2;
constexpr char kEntryPointName[] = "PluginMain";
constexpr char kPluginName[] = "Connector_VeduvuvozivAZ6";

constexpr uint16_t kResourceId = 16000;
constexpr char kResourceType[] = "PIPL";
constexpr char kSectionName[] = ".pipl";

constexpr size_t kHeaderSize = 2 + 4 + 4;
constexpr size_t kPropertyHeaderSize = 4 * 4;
constexpr size_t Padded(size_t length) { return (length + 3) / 4 * 4; }
// A text property: the characters, a terminator, zero padding.
constexpr size_t TextDataLength(size_t charactersWithTerminator) { return Padded(charactersWithTerminator); }

constexpr size_t kSize = kHeaderSize + 4 * kPropertyHeaderSize + 4 + 4 + TextDataLength(sizeof kEntryPointName) +
                         TextDataLength(sizeof kPluginName);

using Bytes = std::array<uint8_t, kSize>;

namespace detail {

struct Writer {
  Bytes bytes{};
  size_t at = 0;

  constexpr void U16(uint16_t value) {
    bytes[at++] = static_cast<uint8_t>(value & 0xFF);
    bytes[at++] = static_cast<uint8_t>(value >> 8);
  }
  constexpr void U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<uint8_t>((value >> shift) & 0xFF);
  }
  constexpr void Property(uint32_t key, uint32_t length) {
    U32(kVendor);
    U32(key);
    U32(0);  // property id
    U32(length);
  }
  template <size_t N>
  constexpr void Text(uint32_t key, const char (&text)[N]) {
    const size_t length = TextDataLength(N);
    Property(key, static_cast<uint32_t>(length));
    for (size_t i = 0; i < length; ++i) bytes[at++] = i < N ? static_cast<uint8_t>(text[i]) : 0;
  }
};

}  // namespace detail

constexpr Bytes Make() {
  detail::Writer w;
  w.U16(1);
  w.U32(0);  // version
  w.U32(4);  // property count
  w.Property(kKindKey, 4);
  w.U32(kPluginKind);
  w.Property(kInterfaceVersionKey, 4);
  w.U32(kInterfaceVersion);
  w.Text(kEntryPointKey, kEntryPointName);
  w.Text(kPluginNameKey, kPluginName);
  // Evaluated at compile time, so a size that does not add up stops the build.
  if (w.at != kSize) throw "kSize does not match the properties written";
  return w.bytes;
}

constexpr Bytes kBytes = Make();

}  // namespace pipl
