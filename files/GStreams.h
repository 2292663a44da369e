#pragma once
// Byte streams: sources (GInStream) over files and memory, decorators that
// buffer, decode hexadecimal text or undo the package cipher, and sinks
// (GOutStream) over files and memory. The text adapters built on them are in
// files/GTextStreams.h.
//
// Reading appends to a GBuffer: Read(buffer, count) adds at most `count`
// bytes and returns how many, or -1 when nothing could be read because the
// data has ended (reading past the end is not an error). A decorator made
// with `owned` deletes its inner stream with itself. Clone gives a second,
// independent stream at the same position (null where a stream cannot be
// cloned); the caller owns it.
#include <cstdint>
#include <memory>

#include "files/GFile.h"
#include "files/GPathName.h"
#include "framework/core/GNonCopyable.h"
#include "framework/core/GRefCount.h"
#include "text/GBuffer.h"

// ---------------------------------------------------------------------------
// Sources

class GInStream : private GNonCopyable {
 public:
  virtual ~GInStream();
  [[nodiscard]] virtual std::unique_ptr<GInStream> Clone() const = 0;
  virtual int32_t Read(GBuffer& buffer, int32_t count) = 0;
  // Reads and discards, in pieces of at most 1 MiB, until `count` bytes are
  // gone or the data ends; the number skipped.
  virtual int64_t Skip(int64_t count);
  virtual void Rewind() = 0;

 protected:
  GInStream() = default;
};

// A file read through a GFile shared with its clones. Each stream keeps a
// position of its own; a read takes the file's lock and moves the system's
// pointer first when another stream moved it.
class GFileInStream : public GInStream {
 public:
  // Opens the file for reading, sharing reading with others.
  explicit GFileInStream(const GPathName& path);
  ~GFileInStream() override;
  // A stream on the same file object at the same position.
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  int32_t Read(GBuffer& buffer, int32_t count) override;
  // Moves on by the smaller of `count` and what is left (from GetSize).
  int64_t Skip(int64_t count) override;
  void Rewind() override;
  virtual int64_t GetSize();

  int64_t GetPosition() const { return position_; }
  const GPathName& GetPath() const { return file_->GetPath(); }
  GFile& GetFile() const { return *file_; }

 private:
  GFileInStream(const GRef<GFile>& file, int64_t position);

  GRef<GFile> file_;
  int64_t position_;
};

// A source that can move back over what it has just given out.
class GBufferedInStream : public GInStream {
 public:
  // Moves the read position back by up to `count` bytes; the number it
  // moved (less than asked when the bytes are no longer held).
  virtual int32_t PushBack(int32_t count) = 0;
  // Remembers the current position for ResetToMark.
  virtual void Mark() = 0;
  // Returns to the marked position; false (position unchanged) when there
  // is no mark or the bytes since it are no longer held.
  virtual bool ResetToMark() = 0;

  // After a Read of at most this many bytes, PushBack of that many always
  // succeeds (as long as nothing else was read in between).
  int32_t GetPushBackLimit() const { return pushBackLimit_; }

 protected:
  explicit GBufferedInStream(int32_t pushBackLimit) : pushBackLimit_(pushBackLimit) {}

 private:
  int32_t pushBackLimit_;
};

// Reads its inner stream in chunks and keeps the chunk before the current
// one, so that PushBack can cross one chunk boundary: after any read of at
// most one chunk, pushing back what was read succeeds.
class GBufferedInStreamDecorator : public GBufferedInStream {
 public:
  // Chunks smaller than 16 bytes are raised to 16, so that every text
  // decoder can push back a whole character.
  static constexpr int32_t kMinimumChunkSize = 16;

  GBufferedInStreamDecorator(GInStream* inner, int32_t chunkSize, bool owned);
  ~GBufferedInStreamDecorator() override;
  // Clones the inner stream (null when it cannot be cloned) and the buffered
  // bytes, position and mark.
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  int32_t Read(GBuffer& buffer, int32_t count) override;
  // Skips the buffered bytes, then asks the inner stream to skip the rest
  // (the held chunks are then dropped).
  int64_t Skip(int64_t count) override;
  // Rewinds the inner stream and drops both chunks.
  void Rewind() override;
  int32_t PushBack(int32_t count) override;
  void Mark() override;
  bool ResetToMark() override;

  int32_t GetChunkSize() const { return chunkSize_; }

 private:
  // Reads the next chunk (filled unless the inner stream ends); false when
  // the inner stream had nothing left.
  bool Fill();
  int32_t Held() const { return previous_.Length() + current_.Length(); }

  GInStream* inner_;
  bool owned_;
  int32_t chunkSize_;
  // The position is an index into previous_ followed by current_; start_ is
  // the offset of previous_ in the stream, for the mark.
  GBuffer previous_;
  GBuffer current_;
  GBuffer spare_;  // the block of a dropped chunk, reused by the next one
  int32_t position_;
  int64_t start_;
  int64_t mark_;  // offset in the stream, -1 when none
};

// Reads a GBuffer it does not own (the buffer must outlive the stream and is
// read as it is at each call). A clone shares an owned copy of the bytes.
class GMemoryInStream : public GBufferedInStream {
 public:
  explicit GMemoryInStream(const GBuffer& buffer);
  // A temporary buffer would be gone before the first read.
  explicit GMemoryInStream(GBuffer&& buffer) = delete;
  // Owns (shares) the bytes.
  explicit GMemoryInStream(std::shared_ptr<const GBuffer> bytes);
  ~GMemoryInStream() override;
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  int32_t Read(GBuffer& buffer, int32_t count) override;
  int64_t Skip(int64_t count) override;
  void Rewind() override;
  int32_t PushBack(int32_t count) override;
  void Mark() override;
  bool ResetToMark() override;

  int32_t GetPosition() const { return position_; }

 private:
  int32_t Remaining() const;

  std::shared_ptr<const GBuffer> owned_;
  const GBuffer* buffer_;
  int32_t position_;
  int32_t mark_;  // -1 when none
};

// Hexadecimal text to bytes, as the ASCIIHexDecode filter: digit pairs make
// bytes, white space (bytes 8, 9, 10, 11, 13, 32) is ignored, '>' ends the
// data (a lone digit before it is the high half of a last byte), and any
// other byte throws GSimpleException 2452 ("Invalid data to decode"). The end
// of the inner stream ends the data like '>'. Each request reads 2 x count
// text bytes from the inner stream.
class GHexDecode : public GInStream {
 public:
  static constexpr uint32_t kInvalidData = 2452;

  explicit GHexDecode(GInStream* inner, bool owned = false);
  ~GHexDecode() override;
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  int32_t Read(GBuffer& buffer, int32_t count) override;
  void Rewind() override;

 private:
  GInStream* inner_;
  bool owned_;
  int32_t high_;  // a pending high digit, -1 when none
  bool ended_;
  GBuffer text_;
};

// The package cipher. Each byte is deciphered as ((byte - S) mod 256) XOR X,
// where S and X are build settings (GFW_DECRYPT_SUBTRACT, GFW_DECRYPT_XOR);
// enciphering is the inverse, ((byte XOR X) + S) mod 256.
uint8_t GDecipherByte(uint8_t byte);
uint8_t GEncipherByte(uint8_t byte);
// In place, over the whole buffer.
void GDecipherBytes(GBuffer& bytes);
void GEncipherBytes(GBuffer& bytes);

// The inner stream's bytes, deciphered (GDecipherByte).
class GDecryptInStream : public GInStream {
 public:
  explicit GDecryptInStream(GInStream* inner, bool owned = false);
  ~GDecryptInStream() override;
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  int32_t Read(GBuffer& buffer, int32_t count) override;
  int64_t Skip(int64_t count) override;
  void Rewind() override;

 private:
  GInStream* inner_;
  bool owned_;
};

// ---------------------------------------------------------------------------
// Sinks

class GOutStream : private GNonCopyable {
 public:
  virtual ~GOutStream();
  virtual void Write(const GBuffer& buffer) = 0;
  // Moves by `offset` from the current position; the distance moved (0 for a
  // stream that cannot move).
  virtual int64_t Seek(int64_t offset);
  virtual void Rewind();
  virtual void Close();

 protected:
  GOutStream() = default;
};

// Writes a file; the only writer of its file object. The file is created
// (with its missing folders) when it does not exist and opened for writing,
// sharing reading with others; with `truncate` its old content goes,
// otherwise writing starts at the start and what lies beyond the written
// bytes stays.
class GFileOutStream : public GOutStream {
 public:
  GFileOutStream(const GPathName& path, bool truncate);
  ~GFileOutStream() override;  // closes, without reporting failures
  void Write(const GBuffer& buffer) override;
  void Write(const void* data, int32_t count);
  // Relative to the current position; a move before the start stops at 0.
  // Moving beyond the end is allowed (writing there fills the gap with
  // zero bytes).
  int64_t Seek(int64_t offset) override;
  void Rewind() override;
  // Closes the handle; a later Write throws 40005 ("File not open").
  void Close() override;
  virtual int64_t GetSize();

  int64_t GetPosition() { return file_->GetPosition(); }
  const GPathName& GetPath() const { return file_->GetPath(); }
  GFile& GetFile() const { return *file_; }

 private:
  GRef<GFile> file_;
};

// Collects the written bytes in a buffer it owns.
class GMemoryOutStream : public GOutStream {
 public:
  GMemoryOutStream();
  ~GMemoryOutStream() override;
  // Writes at the current position, overwriting and then extending.
  void Write(const GBuffer& buffer) override;
  // Relative, kept between 0 and the length.
  int64_t Seek(int64_t offset) override;
  void Rewind() override;

  const GBuffer& GetBuffer() const { return buffer_; }
  // Hands over the bytes and starts empty.
  GBuffer TakeBuffer();
  int32_t GetPosition() const { return position_; }

 private:
  GBuffer buffer_;
  int32_t position_;
};
