#include "export/ZipEntryReader.h"

#include <algorithm>

namespace Quarvin {
namespace {

constexpr int kStored = 0;
constexpr uLong kEncryptedFlag = 0x1;

}  // namespace

ZipEntryReader::ZipEntryReader(unzFile zip, const unz_file_info64& info)
    : zip_(zip), info_(info), keys_(QByteArray()) {}

ZipEntryReader::~ZipEntryReader() {
  if (open_)
    Close();
}

int ZipEntryReader::Open(const QByteArray& password) {
  int method = 0;
  int level = 0;
  const int opened = unzOpenCurrentFile2(zip_, &method, &level, 1);
  if (opened != UNZ_OK)
    return opened;
  open_ = true;
  if (method != kStored && method != Z_DEFLATED) {
    Close();
    return UNZ_BADZIPFILE;
  }
  deflated_ = method == Z_DEFLATED;
  encrypted_ = (info_.flag & kEncryptedFlag) != 0;
  if (encrypted_) {
    if (password.isEmpty()) {
      Close();
      return UNZ_PARAMERROR;
    }
    keys_ = ZipCryptoKeys(password);
    char header[ZipCryptoKeys::kHeaderSize];
    int got = 0;
    while (got < ZipCryptoKeys::kHeaderSize) {
      const int read = unzReadCurrentFile(zip_, header + got, ZipCryptoKeys::kHeaderSize - got);
      if (read <= 0)
        break;
      got += read;
    }
    if (got < ZipCryptoKeys::kHeaderSize) {
      Close();
      return UNZ_BADZIPFILE;
    }
    keys_.Decipher(header, ZipCryptoKeys::kHeaderSize);
    const auto check = static_cast<uint8_t>(header[ZipCryptoKeys::kHeaderSize - 1]);
    if (check != ZipCryptoCheckByte(static_cast<uint32_t>(info_.crc), static_cast<uint32_t>(info_.dosDate),
                                    static_cast<uint32_t>(info_.flag))) {
      Close();
      return UNZ_PARAMERROR;  // the wrong password
    }
  }
  if (deflated_) {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
      Close();
      return UNZ_INTERNALERROR;
    }
    inflating_ = true;
  }
  return UNZ_OK;
}

int ZipEntryReader::Fail(int error) {
  error_ = error;
  return error;
}

int ZipEntryReader::ReadRaw(char* buffer, int size) {
  const int read = unzReadCurrentFile(zip_, buffer, static_cast<unsigned>(size));
  if (read > 0 && encrypted_)
    keys_.Decipher(buffer, read);
  return read;
}

int ZipEntryReader::Read(char* buffer, int size) {
  if (!open_)
    return UNZ_PARAMERROR;
  if (error_ != 0)
    return error_;
  if (size <= 0)
    return 0;
  int produced = 0;
  if (!deflated_) {
    // A stored entry holds exactly its length: reading on would run into
    // what follows it when the compressed size is not known (zip64 form).
    const uint64_t length = info_.uncompressed_size;
    const uint64_t left = length - std::min(produced_, length);
    if (left == 0)
      return 0;
    produced = ReadRaw(buffer, static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(size))));
    if (produced < 0)
      return Fail(produced);
  } else {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0 && !streamEnded_) {
      if (stream_.avail_in == 0 && !rawEnded_) {
        const int read = ReadRaw(input_, sizeof input_);
        if (read < 0)
          return Fail(read);
        rawEnded_ = read == 0;
        stream_.next_in = reinterpret_cast<Bytef*>(input_);
        stream_.avail_in = static_cast<uInt>(read);
      }
      const int inflated = inflate(&stream_, Z_SYNC_FLUSH);
      if (inflated == Z_STREAM_END) {
        streamEnded_ = true;
      } else if (inflated == Z_BUF_ERROR) {
        // No progress: the data has ended before the stream did.
        if (stream_.avail_in == 0 && rawEnded_)
          return Fail(Z_DATA_ERROR);
      } else if (inflated != Z_OK) {
        return Fail(inflated == Z_NEED_DICT ? Z_DATA_ERROR : inflated);
      }
    }
    produced = size - static_cast<int>(stream_.avail_out);
  }
  produced_ += static_cast<uint64_t>(produced);
  if (produced_ > info_.uncompressed_size)
    return Fail(Z_DATA_ERROR);  // more than the entry claims to hold
  crc_ = static_cast<uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(produced)));
  return produced;
}

int ZipEntryReader::Close() {
  if (!open_)
    return UNZ_PARAMERROR;
  open_ = false;
  if (inflating_) {
    inflateEnd(&stream_);
    inflating_ = false;
  }
  const int closed = unzCloseCurrentFile(zip_);
  if (closed != UNZ_OK)
    return closed;
  if (error_ == 0 && produced_ == info_.uncompressed_size && crc_ != static_cast<uint32_t>(info_.crc))
    return UNZ_CRCERROR;
  return UNZ_OK;
}

}  // namespace Quarvin
