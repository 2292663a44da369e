#pragma once
// Reads the current entry of a minizip archive: the raw bytes come from
// minizip (unzOpenCurrentFile2 in raw mode), are deciphered with the classic
// zip password when the entry is encrypted (export/ZipCrypto.h), inflated
// with zlib when deflated, and checked against the entry's length and
// checksum. The calls answer like minizip's unzOpenCurrentFilePassword,
// unzReadCurrentFile and unzCloseCurrentFile, so that the archive reader
// keeps their error texts.
#include <cstdint>

#include <QByteArray>
#include <unzip.h>
#include <zlib.h>

#include "export/ZipCrypto.h"

namespace Quarvin {

class ZipEntryReader {
 public:
  ZipEntryReader(unzFile zip, const unz_file_info64& info);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // UNZ_OK, or an error: the entry cannot be opened, its method is neither
  // stored nor deflated, it is encrypted and the password is empty or fails
  // the header's check byte.
  int Open(const QByteArray& password);
  // Up to `size` bytes of content; 0 at the end, negative on an error
  // (damaged data, data that ends early or runs past the entry's length).
  int Read(char* buffer, int size);
  // UNZ_OK, or UNZ_CRCERROR when the whole content was read and its
  // checksum differs from the entry's.
  int Close();

 private:
  int ReadRaw(char* buffer, int size);
  int Fail(int error);

  unzFile zip_;
  const unz_file_info64& info_;
  bool open_ = false;
  bool encrypted_ = false;
  bool deflated_ = false;
  ZipCryptoKeys keys_;
  z_stream stream_{};
  bool inflating_ = false;
  bool streamEnded_ = false;
  bool rawEnded_ = false;
  int error_ = 0;
  uint64_t produced_ = 0;
  uint32_t crc_ = 0;
  char input_[4096];
};

}  // namespace Quarvin
