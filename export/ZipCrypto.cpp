#include "export/ZipCrypto.h"

#include <array>
#include <random>

namespace Quarvin {
namespace {

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  return table;
}

}  // namespace

uint32_t ZipCrc32Byte(uint32_t crc, uint8_t byte) { return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

ZipCryptoKeys::ZipCryptoKeys(const QByteArray& password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password)
    Update(static_cast<uint8_t>(c));
}

void ZipCryptoKeys::Update(uint8_t plain) {
  keys_[0] = ZipCrc32Byte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1u;
  keys_[2] = ZipCrc32Byte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

uint8_t ZipCryptoKeys::StreamByte() const {
  const uint32_t temp = (keys_[2] | 2u) & 0xFFFFu;
  return static_cast<uint8_t>(((temp * (temp ^ 1u)) >> 8) & 0xFFu);
}

uint8_t ZipCryptoKeys::Decipher(uint8_t byte) {
  const uint8_t plain = byte ^ StreamByte();
  Update(plain);
  return plain;
}

uint8_t ZipCryptoKeys::Encipher(uint8_t byte) {
  const uint8_t cipher = byte ^ StreamByte();
  Update(byte);
  return cipher;
}

void ZipCryptoKeys::Decipher(char* bytes, int count) {
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(Decipher(static_cast<uint8_t>(bytes[i])));
}

void ZipCryptoKeys::Encipher(char* bytes, int count) {
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(Encipher(static_cast<uint8_t>(bytes[i])));
}

uint8_t ZipCryptoCheckByte(uint32_t crc, uint32_t dosDateTime, uint32_t flags) {
  if ((flags & 0x8u) != 0)
    return static_cast<uint8_t>((dosDateTime >> 8) & 0xFFu);
  return static_cast<uint8_t>(crc >> 24);
}

QByteArray MakeZipCryptoHeader(ZipCryptoKeys& keys, uint8_t checkByte) {
  static thread_local std::mt19937 random{std::random_device{}()};
  QByteArray header(ZipCryptoKeys::kHeaderSize, '\0');
  for (int i = 0; i < ZipCryptoKeys::kHeaderSize - 1; ++i)
    header[i] = static_cast<char>(random() & 0xFF);
  header[ZipCryptoKeys::kHeaderSize - 1] = static_cast<char>(checkByte);
  keys.Encipher(header.data(), header.size());
  return header;
}

}  // namespace Quarvin
