#pragma once
// GBuffer: the framework's byte buffer. It either owns its bytes (allocated
// from the block allocator, with room for two terminating zero bytes) or is a
// view of bytes owned elsewhere; a view is copied into an owned buffer before
// anything writes to it, so the bytes it shows are never changed or freed.
#include <cstddef>
#include <cstdint>

class GBuffer {
 public:
  // The longest buffer: the capacity's 31 bits less the terminator's room.
  static constexpr int32_t kMaximumLength = 0x7FFFFFFF - 2;

  GBuffer();
  // Owned copy of the bytes.
  GBuffer(const void* data, int32_t length);
  // Owned copy of a C string (without its terminator).
  GBuffer(const char* cstring);
  // A view of bytes that outlive the buffer (literals, static tables).
  static GBuffer View(const void* data, int32_t length);
  static GBuffer Literal(const char* cstring);

  GBuffer(const GBuffer& other);  // owned copies owned, views view
  GBuffer(GBuffer&& other) noexcept;
  GBuffer& operator=(const GBuffer& other);
  GBuffer& operator=(GBuffer&& other) noexcept;
  ~GBuffer();

  const uint8_t* Data() const { return data_; }
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  bool IsOwned() const { return (capacity_ & kOwnedFlag) != 0; }
  int32_t Capacity() const { return static_cast<int32_t>(capacity_ & ~kOwnedFlag); }

  // Writes two zero bytes after the data (so the result serves 8-bit and
  // UTF-16 text) and returns the data; an empty buffer gives a static "".
  const char* CString();
  const char16_t* CString16() { return reinterpret_cast<const char16_t*>(CString()); }

  // Writable access; turns a view into an owned copy first.
  uint8_t* WritableData();
  void Reserve(int32_t capacity);
  // Shortens or lengthens (new bytes are zero).
  void SetLength(int32_t length);
  // The same, but new bytes keep whatever the block held: for code that
  // writes them at once through WritableData (converters sizing their output).
  void ResizeUninitialized(int32_t length);
  void Clear();

  void Append(const void* data, int32_t length);
  void Append(const GBuffer& other) { Append(other.data_, other.length_); }
  void AppendByte(uint8_t byte);
  void AppendUnit(char16_t unit);
  void Insert(int32_t position, const void* data, int32_t length);
  void Replace(int32_t position, int32_t count, const void* data, int32_t length);
  void Replace(int32_t position, int32_t count, const GBuffer& with) { Replace(position, count, with.data_, with.length_); }
  void Remove(int32_t position, int32_t count);
  // Bytes from position; a count of -1 or past the end takes the rest.
  GBuffer Sub(int32_t position, int32_t count = -1) const;

  // Byte searches: byte positions, -1 when absent.
  int32_t Find(uint8_t byte, int32_t from = 0) const;
  int32_t Find(const GBuffer& bytes, int32_t from = 0) const;
  int32_t ReverseFind(uint8_t byte, int32_t from = -1) const;  // from -1: the last byte
  int32_t FindOneOf(const GBuffer& set, int32_t from = 0) const;
  // UTF-16 searches: positions and results in code units.
  int32_t Find16(char16_t unit, int32_t from = 0) const;
  int32_t Find16(const char16_t* units, int32_t count, int32_t from = 0) const;
  int32_t ReverseFind16(char16_t unit, int32_t from = -1) const;

  bool operator==(const GBuffer& other) const;
  bool operator!=(const GBuffer& other) const { return !(*this == other); }
  // MurmurHash2 of the bytes.
  uint32_t Hash() const;

 private:
  static constexpr uint32_t kOwnedFlag = 0x80000000u;
  void MakeOwned(int32_t minimumCapacity);
  void Grow(int32_t neededLength);

  uint8_t* data_;
  int32_t length_;
  uint32_t capacity_;
};
