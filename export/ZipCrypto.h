#pragma once
// The classic zip encryption ("traditional PKWARE encryption"), done here
// rather than inside minizip: the system's minizip may be built without it
// (Debian's refuses passwords when reading and writes headers other tools
// reject), so the package reader and writer move the raw entry bytes
// through minizip and encipher or decipher them with this. The zip
// application note describes the scheme: three 32-bit keys set up from the
// password, a 12-byte header in front of the data whose last byte checks
// the password.
#include <cstdint>

#include <QByteArray>

namespace Quarvin {

class ZipCryptoKeys {
 public:
  static constexpr int kHeaderSize = 12;

  // The keys for the password's bytes.
  explicit ZipCryptoKeys(const QByteArray& password);

  uint8_t Decipher(uint8_t byte);
  uint8_t Encipher(uint8_t byte);
  void Decipher(char* bytes, int count);
  void Encipher(char* bytes, int count);

 private:
  void Update(uint8_t plain);
  uint8_t StreamByte() const;

  uint32_t keys_[3];
};

// The byte the last header byte must decipher to: the top byte of the
// entry's checksum, or, for an entry whose sizes and checksum follow its data
// (general purpose flag bit 3), the top byte of its DOS time.
uint8_t ZipCryptoCheckByte(uint32_t crc, uint32_t dosDateTime, uint32_t flags);

// A header for a new entry: eleven random bytes and the check byte,
// enciphered with the keys (which then go on with the data).
QByteArray MakeZipCryptoHeader(ZipCryptoKeys& keys, uint8_t checkByte);

// CRC-32 of the zip format, one byte at a time (as the keys use it).
uint32_t ZipCrc32Byte(uint32_t crc, uint8_t byte);

}  // namespace Quarvin
