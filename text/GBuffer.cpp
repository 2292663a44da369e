#include "text/GBuffer.h"

#include <cstring>
#include <utility>

#include "framework/core/GBlockAllocator.h"
#include "framework/core/GMurmurHash.h"

namespace {

// What CString gives for an empty buffer: two zero bytes, so that it also
// reads as an empty UTF-16 text.
alignas(2) const char kEmptyText[2] = {0, 0};

constexpr int64_t kMaximumCapacity = 0x7FFFFFFF;  // the lower 31 bits of the capacity word

// Capacity for a buffer that must hold `needed` bytes of data: the data, the
// two terminator bytes and a third more for later growth, at least 8 bytes.
// One rule serves every kind of append. A rule of (length + 1) * 4/3 for a
// single byte would grow a buffer of a few bytes to less than it needs.
int64_t GrownCapacity(int64_t needed) {
  const int64_t n = needed + 2;
  int64_t capacity = n + n / 3;
  if (capacity < 8)
    capacity = 8;
  if (capacity > kMaximumCapacity)
    capacity = kMaximumCapacity;
  return capacity;
}

// Rounds up to the allocator's granularity, so that the whole block is used.
int64_t RoundedCapacity(int64_t capacity) {
  const int64_t rounded = (capacity + 7) & ~int64_t{7};
  return rounded > kMaximumCapacity ? kMaximumCapacity : rounded;
}

int32_t ClampPosition(int32_t position, int32_t length) {
  if (position < 0)
    return 0;
  return position > length ? length : position;
}

char16_t UnitAt(const uint8_t* data, int32_t index) {
  char16_t unit;
  std::memcpy(&unit, data + 2 * static_cast<size_t>(index), sizeof unit);
  return unit;
}

}  // namespace

GBuffer::GBuffer() : data_(nullptr), length_(0), capacity_(0) {}

GBuffer::GBuffer(const void* data, int32_t length) : GBuffer() {
  if (data != nullptr && length > 0)
    Append(data, length);
}

GBuffer::GBuffer(const char* cstring) : GBuffer() {
  if (cstring != nullptr) {
    const size_t length = std::strlen(cstring);
    if (length > static_cast<size_t>(kMaximumCapacity - 2))
      GRaiseOutOfMemory();
    Append(cstring, static_cast<int32_t>(length));
  }
}

GBuffer GBuffer::View(const void* data, int32_t length) {
  GBuffer view;
  if (data != nullptr && length > 0) {
    view.data_ = static_cast<uint8_t*>(const_cast<void*>(data));
    view.length_ = length;
  }
  return view;
}

GBuffer GBuffer::Literal(const char* cstring) {
  if (cstring == nullptr)
    return GBuffer();
  const size_t length = std::strlen(cstring);
  if (length > static_cast<size_t>(kMaximumCapacity - 2))
    GRaiseOutOfMemory();
  return View(cstring, static_cast<int32_t>(length));
}

GBuffer::GBuffer(const GBuffer& other) : GBuffer() {
  if (other.IsOwned()) {
    if (other.length_ > 0)
      Append(other.data_, other.length_);
  } else {
    data_ = other.data_;
    length_ = other.length_;
  }
}

GBuffer::GBuffer(GBuffer&& other) noexcept : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
}

GBuffer& GBuffer::operator=(const GBuffer& other) {
  if (this == &other)
    return *this;
  if (other.IsOwned()) {
    // Reuse the own block when it is big enough.
    if (IsOwned() && other.length_ + 2 <= Capacity()) {
      if (other.length_ > 0)
        std::memcpy(data_, other.data_, static_cast<size_t>(other.length_));
      length_ = other.length_;
    } else {
      GBuffer copy(other);
      *this = std::move(copy);
    }
  } else {
    if (IsOwned())
      GFreeBlock(data_, static_cast<size_t>(Capacity()));
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = 0;
  }
  return *this;
}

GBuffer& GBuffer::operator=(GBuffer&& other) noexcept {
  if (this == &other)
    return *this;
  if (IsOwned())
    GFreeBlock(data_, static_cast<size_t>(Capacity()));
  data_ = other.data_;
  length_ = other.length_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
  return *this;
}

GBuffer::~GBuffer() {
  if (IsOwned())
    GFreeBlock(data_, static_cast<size_t>(Capacity()));
}

// Moves the bytes into an owned block of at least `minimumCapacity` bytes
// (and never less than length + 2).
void GBuffer::MakeOwned(int32_t minimumCapacity) {
  int64_t capacity = minimumCapacity;
  if (capacity < int64_t{length_} + 2)
    capacity = int64_t{length_} + 2;
  if (capacity > kMaximumCapacity)
    GRaiseOutOfMemory();
  capacity = RoundedCapacity(capacity);
  uint8_t* block = static_cast<uint8_t*>(GAllocBlock(static_cast<size_t>(capacity)));
  if (length_ > 0)
    std::memcpy(block, data_, static_cast<size_t>(length_));
  if (IsOwned())
    GFreeBlock(data_, static_cast<size_t>(Capacity()));
  data_ = block;
  capacity_ = static_cast<uint32_t>(capacity) | kOwnedFlag;
}

// Makes room for `neededLength` bytes of data plus the terminator.
void GBuffer::Grow(int32_t neededLength) {
  if (IsOwned() && int64_t{neededLength} + 2 <= Capacity())
    return;
  if (int64_t{neededLength} + 2 > kMaximumCapacity)
    GRaiseOutOfMemory();
  MakeOwned(static_cast<int32_t>(GrownCapacity(neededLength)));
}

const char* GBuffer::CString() {
  if (length_ == 0)
    return kEmptyText;
  if (!IsOwned())
    MakeOwned(length_ + 2);
  data_[length_] = 0;
  data_[length_ + 1] = 0;
  return reinterpret_cast<const char*>(data_);
}

uint8_t* GBuffer::WritableData() {
  if (!IsOwned())
    MakeOwned(length_ + 2);
  return data_;
}

void GBuffer::Reserve(int32_t capacity) {
  if (capacity < 0)
    return;
  if (!IsOwned() || capacity > Capacity())
    MakeOwned(capacity);
}

void GBuffer::SetLength(int32_t length) {
  if (length < 0)
    length = 0;
  if (length <= length_) {
    // Shortening changes no byte, so a view stays a view.
    length_ = length;
    return;
  }
  Grow(length);
  std::memset(data_ + length_, 0, static_cast<size_t>(length - length_));
  length_ = length;
}

void GBuffer::ResizeUninitialized(int32_t length) {
  if (length < 0)
    length = 0;
  if (length > length_)
    Grow(length);
  length_ = length;
}

void GBuffer::Clear() {
  // An owned block is kept for reuse; a view simply lets go.
  length_ = 0;
  if (!IsOwned())
    data_ = nullptr;
}

void GBuffer::Append(const void* data, int32_t length) {
  Replace(length_, 0, data, length);
}

void GBuffer::AppendByte(uint8_t byte) {
  if (!IsOwned() || int64_t{length_} + 3 > Capacity())
    Grow(length_ + 1);
  data_[length_++] = byte;
}

void GBuffer::AppendUnit(char16_t unit) {
  if (!IsOwned() || int64_t{length_} + 4 > Capacity())
    Grow(length_ + 2);
  std::memcpy(data_ + length_, &unit, sizeof unit);
  length_ += 2;
}

void GBuffer::Insert(int32_t position, const void* data, int32_t length) {
  Replace(position, 0, data, length);
}

void GBuffer::Replace(int32_t position, int32_t count, const void* data, int32_t length) {
  if (data == nullptr || length < 0)
    length = 0;
  position = ClampPosition(position, length_);
  if (count < 0 || count > length_ - position)
    count = length_ - position;
  if (count == 0 && length == 0)
    return;

  const uint8_t* source = static_cast<const uint8_t*>(data);
  // The new bytes may come from this very buffer; keep them apart from the
  // bytes that move.
  GBuffer holder;
  if (length > 0 && data_ != nullptr && source >= data_ && source < data_ + length_) {
    holder = GBuffer(source, length);
    source = holder.data_;
  }

  const int64_t newLength = int64_t{length_} - count + length;
  if (newLength + 2 > kMaximumCapacity)
    GRaiseOutOfMemory();
  const int32_t tail = length_ - position - count;
  if (IsOwned() && newLength + 2 <= Capacity()) {
    if (tail > 0 && count != length)
      std::memmove(data_ + position + length, data_ + position + count, static_cast<size_t>(tail));
  } else {
    const int64_t capacity = RoundedCapacity(newLength > length_ ? GrownCapacity(newLength) : newLength + 2);
    uint8_t* block = static_cast<uint8_t*>(GAllocBlock(static_cast<size_t>(capacity)));
    if (position > 0)
      std::memcpy(block, data_, static_cast<size_t>(position));
    if (tail > 0)
      std::memcpy(block + position + length, data_ + position + count, static_cast<size_t>(tail));
    if (IsOwned())
      GFreeBlock(data_, static_cast<size_t>(Capacity()));
    data_ = block;
    capacity_ = static_cast<uint32_t>(capacity) | kOwnedFlag;
  }
  if (length > 0)
    std::memcpy(data_ + position, source, static_cast<size_t>(length));
  length_ = static_cast<int32_t>(newLength);
}

void GBuffer::Remove(int32_t position, int32_t count) {
  if (count == 0)
    return;
  Replace(position, count, nullptr, 0);
}

GBuffer GBuffer::Sub(int32_t position, int32_t count) const {
  position = ClampPosition(position, length_);
  if (count < 0 || count > length_ - position)
    count = length_ - position;
  if (count == 0)
    return GBuffer();
  // A part of a view is a view of the same lasting bytes; a part of an owned
  // buffer must be a copy.
  if (!IsOwned())
    return View(data_ + position, count);
  return GBuffer(data_ + position, count);
}

int32_t GBuffer::Find(uint8_t byte, int32_t from) const {
  if (from < 0)
    from = 0;
  if (from >= length_)
    return -1;
  const void* hit = std::memchr(data_ + from, byte, static_cast<size_t>(length_ - from));
  return hit ? static_cast<int32_t>(static_cast<const uint8_t*>(hit) - data_) : -1;
}

int32_t GBuffer::Find(const GBuffer& bytes, int32_t from) const {
  if (from < 0)
    from = 0;
  if (from > length_)
    return -1;
  const int32_t count = bytes.length_;
  if (count == 0)
    return from;
  const uint8_t first = bytes.data_[0];
  const int32_t last = length_ - count;
  for (int32_t at = from; at <= last;) {
    const void* hit = std::memchr(data_ + at, first, static_cast<size_t>(last - at + 1));
    if (hit == nullptr)
      return -1;
    at = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - data_);
    if (std::memcmp(data_ + at, bytes.data_, static_cast<size_t>(count)) == 0)
      return at;
    ++at;
  }
  return -1;
}

int32_t GBuffer::ReverseFind(uint8_t byte, int32_t from) const {
  if (from < 0 || from >= length_)
    from = length_ - 1;
  for (int32_t at = from; at >= 0; --at) {
    if (data_[at] == byte)
      return at;
  }
  return -1;
}

int32_t GBuffer::FindOneOf(const GBuffer& set, int32_t from) const {
  if (from < 0)
    from = 0;
  if (set.length_ == 0)
    return -1;
  bool member[256] = {};
  for (int32_t i = 0; i < set.length_; ++i)
    member[set.data_[i]] = true;
  for (int32_t at = from; at < length_; ++at) {
    if (member[data_[at]])
      return at;
  }
  return -1;
}

int32_t GBuffer::Find16(char16_t unit, int32_t from) const {
  const int32_t units = length_ / 2;
  if (from < 0)
    from = 0;
  for (int32_t at = from; at < units; ++at) {
    if (UnitAt(data_, at) == unit)
      return at;
  }
  return -1;
}

int32_t GBuffer::Find16(const char16_t* units, int32_t count, int32_t from) const {
  const int32_t total = length_ / 2;
  if (from < 0)
    from = 0;
  if (from > total)
    return -1;
  if (units == nullptr || count <= 0)
    return from;
  const size_t bytes = 2 * static_cast<size_t>(count);
  for (int32_t at = from; count <= total - at; ++at) {
    if (UnitAt(data_, at) == units[0] && std::memcmp(data_ + 2 * static_cast<size_t>(at), units, bytes) == 0)
      return at;
  }
  return -1;
}

int32_t GBuffer::ReverseFind16(char16_t unit, int32_t from) const {
  const int32_t units = length_ / 2;
  if (from < 0 || from >= units)
    from = units - 1;
  for (int32_t at = from; at >= 0; --at) {
    if (UnitAt(data_, at) == unit)
      return at;
  }
  return -1;
}

bool GBuffer::operator==(const GBuffer& other) const {
  if (length_ != other.length_)
    return false;
  return length_ == 0 || data_ == other.data_ || std::memcmp(data_, other.data_, static_cast<size_t>(length_)) == 0;
}

uint32_t GBuffer::Hash() const {
  return GMurmurHash2(data_, static_cast<size_t>(length_), 0);
}
