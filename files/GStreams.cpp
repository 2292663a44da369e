#include "files/GStreams.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "errors/GException.h"
#include "files/GFileSystem.h"

#if !defined(GFW_DECRYPT_SUBTRACT) || !defined(GFW_DECRYPT_XOR)
#error "GFW_DECRYPT_SUBTRACT and GFW_DECRYPT_XOR come from the build (files/CMakeLists.txt)"
#endif
static_assert(GFW_DECRYPT_SUBTRACT >= 0 && GFW_DECRYPT_SUBTRACT <= 255, "GFW_DECRYPT_SUBTRACT must be a byte");
static_assert(GFW_DECRYPT_XOR >= 0 && GFW_DECRYPT_XOR <= 255, "GFW_DECRYPT_XOR must be a byte");

namespace {

constexpr int64_t kSkipPiece = 0x100000;

constexpr uint8_t kCipherSubtract = static_cast<uint8_t>(GFW_DECRYPT_SUBTRACT);
constexpr uint8_t kCipherXor = static_cast<uint8_t>(GFW_DECRYPT_XOR);

int32_t HexValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9')
    return byte - '0';
  if (byte >= 'a' && byte <= 'f')
    return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F')
    return byte - 'A' + 10;
  return -1;
}

bool IsHexWhiteSpace(uint8_t byte) {
  return byte == 8 || byte == 9 || byte == 10 || byte == 11 || byte == 13 || byte == 32;
}

}  // namespace

// ---------------------------------------------------------------------------
// GInStream

GInStream::~GInStream() = default;

int64_t GInStream::Skip(int64_t count) {
  if (count <= 0)
    return 0;
  GBuffer scratch;
  int64_t skipped = 0;
  while (skipped < count) {
    const int32_t piece = static_cast<int32_t>(std::min(count - skipped, kSkipPiece));
    scratch.Clear();
    const int32_t read = Read(scratch, piece);
    if (read <= 0)
      break;
    skipped += read;
  }
  return skipped;
}

// ---------------------------------------------------------------------------
// GFileInStream

GFileInStream::GFileInStream(const GPathName& path) : file_(new GFile), position_(0) {
  file_->Open(path, GFile::kRead);
}

GFileInStream::GFileInStream(const GRef<GFile>& file, int64_t position) : file_(file), position_(position) {}

GFileInStream::~GFileInStream() = default;

std::unique_ptr<GInStream> GFileInStream::Clone() const {
  return std::unique_ptr<GInStream>(new GFileInStream(file_, position_));
}

int32_t GFileInStream::Read(GBuffer& buffer, int32_t count) {
  GCriticalSectionLock lock(file_->GetLock());
  file_->SetPosition(position_);
  const int32_t read = file_->Read(buffer, count);
  if (read > 0)
    position_ += read;
  return read;
}

int64_t GFileInStream::Skip(int64_t count) {
  if (count <= 0)
    return 0;
  const int64_t remaining = std::max<int64_t>(0, GetSize() - position_);
  const int64_t skipped = std::min(count, remaining);
  position_ += skipped;
  return skipped;
}

void GFileInStream::Rewind() { position_ = 0; }

int64_t GFileInStream::GetSize() {
  GCriticalSectionLock lock(file_->GetLock());
  return file_->GetSize();
}

// ---------------------------------------------------------------------------
// GBufferedInStreamDecorator

GBufferedInStreamDecorator::GBufferedInStreamDecorator(GInStream* inner, int32_t chunkSize, bool owned)
    : GBufferedInStream(std::max(chunkSize, kMinimumChunkSize)),
      inner_(inner),
      owned_(owned),
      chunkSize_(std::max(chunkSize, kMinimumChunkSize)),
      position_(0),
      start_(0),
      mark_(-1) {}

GBufferedInStreamDecorator::~GBufferedInStreamDecorator() {
  if (owned_)
    delete inner_;
}

std::unique_ptr<GInStream> GBufferedInStreamDecorator::Clone() const {
  std::unique_ptr<GInStream> inner = inner_->Clone();
  if (!inner)
    return nullptr;
  std::unique_ptr<GBufferedInStreamDecorator> copy(
      new GBufferedInStreamDecorator(inner.release(), chunkSize_, true));
  copy->previous_ = previous_;
  copy->current_ = current_;
  copy->position_ = position_;
  copy->start_ = start_;
  copy->mark_ = mark_;
  return copy;
}

bool GBufferedInStreamDecorator::Fill() {
  // The next chunk goes into the block of the chunk that is about to be
  // dropped; nothing is dropped when the inner stream has ended, so that
  // PushBack still works at the end of the data.
  GBuffer next = std::move(spare_);
  next.Clear();
  while (next.Length() < chunkSize_) {
    if (inner_->Read(next, chunkSize_ - next.Length()) <= 0)
      break;
  }
  if (next.IsEmpty()) {
    spare_ = std::move(next);
    return false;
  }
  start_ += previous_.Length();
  position_ -= previous_.Length();
  spare_ = std::move(previous_);
  previous_ = std::move(current_);
  current_ = std::move(next);
  return true;
}

int32_t GBufferedInStreamDecorator::Read(GBuffer& buffer, int32_t count) {
  if (count <= 0)
    return 0;
  int32_t total = 0;
  while (total < count) {
    const int32_t held = Held();
    if (position_ >= held) {
      if (!Fill())
        break;
      continue;
    }
    const int32_t previousLength = previous_.Length();
    int32_t take = std::min(held - position_, count - total);
    if (position_ < previousLength) {
      take = std::min(take, previousLength - position_);
      buffer.Append(previous_.Data() + position_, take);
    } else {
      buffer.Append(current_.Data() + (position_ - previousLength), take);
    }
    position_ += take;
    total += take;
  }
  return total > 0 ? total : -1;
}

int64_t GBufferedInStreamDecorator::Skip(int64_t count) {
  if (count <= 0)
    return 0;
  const int64_t fromHeld = std::min<int64_t>(Held() - position_, count);
  position_ += static_cast<int32_t>(fromHeld);
  const int64_t rest = count - fromHeld;
  if (rest == 0)
    return fromHeld;
  const int64_t skipped = inner_->Skip(rest);
  if (skipped > 0) {
    // The held chunks no longer lie right before the inner stream's position.
    start_ += Held() + skipped;
    previous_.Clear();
    current_.Clear();
    position_ = 0;
  }
  return fromHeld + skipped;
}

void GBufferedInStreamDecorator::Rewind() {
  inner_->Rewind();
  previous_.Clear();
  current_.Clear();
  position_ = 0;
  start_ = 0;
}

int32_t GBufferedInStreamDecorator::PushBack(int32_t count) {
  const int32_t moved = std::max(0, std::min(count, position_));
  position_ -= moved;
  return moved;
}

void GBufferedInStreamDecorator::Mark() { mark_ = start_ + position_; }

bool GBufferedInStreamDecorator::ResetToMark() {
  if (mark_ < 0)
    return false;
  const int64_t relative = mark_ - start_;
  if (relative < 0 || relative > Held())
    return false;
  position_ = static_cast<int32_t>(relative);
  return true;
}

// ---------------------------------------------------------------------------
// GMemoryInStream

GMemoryInStream::GMemoryInStream(const GBuffer& buffer)
    : GBufferedInStream(INT32_MAX), buffer_(&buffer), position_(0), mark_(-1) {}

GMemoryInStream::GMemoryInStream(std::shared_ptr<const GBuffer> bytes)
    : GBufferedInStream(INT32_MAX),
      owned_(bytes ? std::move(bytes) : std::make_shared<const GBuffer>()),
      buffer_(owned_.get()),
      position_(0),
      mark_(-1) {}

GMemoryInStream::~GMemoryInStream() = default;

int32_t GMemoryInStream::Remaining() const { return std::max(0, buffer_->Length() - position_); }

std::unique_ptr<GInStream> GMemoryInStream::Clone() const {
  // The copy is taken once and shared by every later clone of the clone.
  std::shared_ptr<const GBuffer> bytes =
      owned_ ? owned_ : std::make_shared<const GBuffer>(buffer_->Data(), buffer_->Length());
  std::unique_ptr<GMemoryInStream> copy(new GMemoryInStream(std::move(bytes)));
  copy->position_ = std::min(position_, copy->buffer_->Length());
  copy->mark_ = mark_;
  return copy;
}

int32_t GMemoryInStream::Read(GBuffer& buffer, int32_t count) {
  if (count <= 0)
    return 0;
  const int32_t read = std::min(count, Remaining());
  if (read == 0)
    return -1;
  buffer.Append(buffer_->Data() + position_, read);
  position_ += read;
  return read;
}

int64_t GMemoryInStream::Skip(int64_t count) {
  if (count <= 0)
    return 0;
  const int32_t skipped = static_cast<int32_t>(std::min<int64_t>(count, Remaining()));
  position_ += skipped;
  return skipped;
}

void GMemoryInStream::Rewind() { position_ = 0; }

int32_t GMemoryInStream::PushBack(int32_t count) {
  const int32_t moved = std::max(0, std::min(count, position_));
  position_ -= moved;
  return moved;
}

void GMemoryInStream::Mark() { mark_ = position_; }

bool GMemoryInStream::ResetToMark() {
  if (mark_ < 0)
    return false;
  position_ = mark_;
  return true;
}

// ---------------------------------------------------------------------------
// GHexDecode

GHexDecode::GHexDecode(GInStream* inner, bool owned) : inner_(inner), owned_(owned), high_(-1), ended_(false) {}

GHexDecode::~GHexDecode() {
  if (owned_)
    delete inner_;
}

std::unique_ptr<GInStream> GHexDecode::Clone() const {
  std::unique_ptr<GInStream> inner = inner_->Clone();
  if (!inner)
    return nullptr;
  std::unique_ptr<GHexDecode> copy(new GHexDecode(inner.release(), true));
  copy->high_ = high_;
  copy->ended_ = ended_;
  return copy;
}

int32_t GHexDecode::Read(GBuffer& buffer, int32_t count) {
  if (count <= 0)
    return 0;
  int32_t produced = 0;
  auto finish = [&] {
    if (high_ >= 0) {
      buffer.AppendByte(static_cast<uint8_t>(high_ << 4));
      ++produced;
      high_ = -1;
    }
    ended_ = true;
  };
  while (produced < count && !ended_) {
    text_.Clear();
    const int64_t wanted = 2 * static_cast<int64_t>(count - produced);
    const int32_t read = inner_->Read(text_, static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX / 2)));
    if (read <= 0) {
      finish();
      break;
    }
    const uint8_t* text = text_.Data();
    const int32_t length = text_.Length();
    for (int32_t i = 0; i < length; ++i) {
      const uint8_t byte = text[i];
      const int32_t value = HexValue(byte);
      if (value >= 0) {
        if (high_ < 0) {
          high_ = value;
        } else {
          buffer.AppendByte(static_cast<uint8_t>((high_ << 4) | value));
          ++produced;
          high_ = -1;
        }
      } else if (byte == '>') {
        finish();
        break;
      } else if (!IsHexWhiteSpace(byte)) {
        throw GSimpleException(kInvalidData);
      }
    }
  }
  return produced > 0 ? produced : -1;
}

void GHexDecode::Rewind() {
  inner_->Rewind();
  high_ = -1;
  ended_ = false;
}

// ---------------------------------------------------------------------------
// Cipher and GDecryptInStream

uint8_t GDecipherByte(uint8_t byte) { return static_cast<uint8_t>(static_cast<uint8_t>(byte - kCipherSubtract) ^ kCipherXor); }

uint8_t GEncipherByte(uint8_t byte) { return static_cast<uint8_t>((byte ^ kCipherXor) + kCipherSubtract); }

void GDecipherBytes(GBuffer& bytes) {
  if (bytes.IsEmpty())
    return;
  uint8_t* data = bytes.WritableData();
  for (int32_t i = 0, n = bytes.Length(); i < n; ++i)
    data[i] = GDecipherByte(data[i]);
}

void GEncipherBytes(GBuffer& bytes) {
  if (bytes.IsEmpty())
    return;
  uint8_t* data = bytes.WritableData();
  for (int32_t i = 0, n = bytes.Length(); i < n; ++i)
    data[i] = GEncipherByte(data[i]);
}

GDecryptInStream::GDecryptInStream(GInStream* inner, bool owned) : inner_(inner), owned_(owned) {}

GDecryptInStream::~GDecryptInStream() {
  if (owned_)
    delete inner_;
}

std::unique_ptr<GInStream> GDecryptInStream::Clone() const {
  std::unique_ptr<GInStream> inner = inner_->Clone();
  if (!inner)
    return nullptr;
  return std::unique_ptr<GInStream>(new GDecryptInStream(inner.release(), true));
}

int32_t GDecryptInStream::Read(GBuffer& buffer, int32_t count) {
  const int32_t start = buffer.Length();
  const int32_t read = inner_->Read(buffer, count);
  if (read > 0) {
    uint8_t* data = buffer.WritableData() + start;
    for (int32_t i = 0; i < read; ++i)
      data[i] = GDecipherByte(data[i]);
  }
  return read;
}

// The cipher works byte by byte without state, so skipping needs no bytes.
int64_t GDecryptInStream::Skip(int64_t count) { return inner_->Skip(count); }

void GDecryptInStream::Rewind() { inner_->Rewind(); }

// ---------------------------------------------------------------------------
// GOutStream

GOutStream::~GOutStream() = default;

int64_t GOutStream::Seek(int64_t) { return 0; }

void GOutStream::Rewind() {}

void GOutStream::Close() {}

// ---------------------------------------------------------------------------
// GFileOutStream

GFileOutStream::GFileOutStream(const GPathName& path, bool truncate) : file_(new GFile) {
  if (!GFileSystem::FileExists(path))
    (void)GFileSystem::CreateNewFile(path);
  file_->Open(path, GFile::kWrite | GFile::kCreate | (truncate ? GFile::kTruncate : 0));
}

GFileOutStream::~GFileOutStream() {
  try {
    file_->Close();
  } catch (const GException&) {
    // A destructor must not throw; callers that care call Close first.
  }
}

void GFileOutStream::Write(const GBuffer& buffer) { file_->Write(buffer); }

void GFileOutStream::Write(const void* data, int32_t count) { file_->Write(data, count); }

int64_t GFileOutStream::Seek(int64_t offset) {
  const int64_t from = file_->GetPosition();
  const int64_t to = offset < 0 && -offset > from ? 0 : from + offset;
  file_->SetPosition(to);
  return to - from;
}

void GFileOutStream::Rewind() { file_->SetPosition(0); }

void GFileOutStream::Close() { file_->Close(); }

int64_t GFileOutStream::GetSize() { return file_->GetSize(); }

// ---------------------------------------------------------------------------
// GMemoryOutStream

GMemoryOutStream::GMemoryOutStream() : position_(0) {}

GMemoryOutStream::~GMemoryOutStream() = default;

void GMemoryOutStream::Write(const GBuffer& buffer) {
  const int32_t overwritten = std::min(buffer.Length(), buffer_.Length() - position_);
  buffer_.Replace(position_, overwritten, buffer.Data(), buffer.Length());
  position_ += buffer.Length();
}

int64_t GMemoryOutStream::Seek(int64_t offset) {
  const int64_t to = std::max<int64_t>(0, std::min<int64_t>(buffer_.Length(), position_ + offset));
  const int64_t moved = to - position_;
  position_ = static_cast<int32_t>(to);
  return moved;
}

void GMemoryOutStream::Rewind() { position_ = 0; }

GBuffer GMemoryOutStream::TakeBuffer() {
  GBuffer taken = std::move(buffer_);
  buffer_ = GBuffer();
  position_ = 0;
  return taken;
}
