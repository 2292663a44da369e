#include "files/GTextStreams.h"

#include <algorithm>
#include <cstring>

#include "platform/PWin32Api.h"
#include "text/GBuiltinEncodings.h"
#include "text/PWinPlatformEncoding.h"

namespace {

// The most bytes read ahead at once; less when the inner stream cannot push
// back that many.
constexpr int32_t kWindowSize = 4096;

// Trail bytes of the Windows double-byte code pages are all 0x40 or above;
// a lower byte after a lead byte means the lead byte stands alone.
constexpr uint8_t kLowestTrailByte = 0x40;

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr char16_t kTab = 0x09;
constexpr char16_t kSpace = 0x20;
constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

inline bool IsW(int32_t unit) { return unit == kSpace || unit == kTab || unit == kCR || unit == kLF; }
inline bool IsB(int32_t unit) { return unit == kSpace || unit == kTab; }

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot
// lead (continuation bytes, C0, C1 and F5 to FF, which only start overlong or
// out-of-range forms).
inline int32_t UTF8SequenceLength(uint8_t lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// GBin2TextStream

GBin2TextStream::GBin2TextStream(GBufferedInStream* inner, GEncoding* encoding, bool owned)
    : inner_(inner),
      owned_(owned),
      encoding_(encoding),
      started_(false),
      decoder_(Decoder::kSingleByte),
      windowPosition_(0),
      innerEnded_(false),
      batchStart_(0),
      count_(0),
      index_(0),
      pending_(-1),
      markPending_(-1) {
  std::fill(std::begin(byteUnits_), std::end(byteUnits_), kMalformed);
  std::fill(std::begin(leadBytes_), std::end(leadBytes_), false);
}

GBin2TextStream::~GBin2TextStream() {
  if (owned_)
    delete inner_;
}

std::unique_ptr<GInStream> GBin2TextStream::Clone() const { return nullptr; }

int32_t GBin2TextStream::Read(GBuffer& buffer, int32_t count) {
  Start();
  Sync();
  return inner_->Read(buffer, count);
}

void GBin2TextStream::Rewind() {}

int32_t GBin2TextStream::PushBack(int32_t count) {
  Start();
  Sync();
  const int32_t moved = inner_->PushBack(count);
  // A low surrogate still to come belongs to bytes that are read again.
  if (moved > 0)
    pending_ = -1;
  return moved;
}

void GBin2TextStream::Mark() {
  Start();
  Sync();
  markPending_ = pending_;
  inner_->Mark();
}

bool GBin2TextStream::ResetToMark() {
  Start();
  Sync();
  if (!inner_->ResetToMark())
    return false;
  pending_ = markPending_;
  return true;
}

GEncoding* GBin2TextStream::GetEncoding() {
  Start();
  return encoding_.get();
}

bool GBin2TextStream::IsBigEndian() {
  Start();
  return decoder_ == Decoder::kUTF16BE;
}

void GBin2TextStream::SetEncoding(GEncoding* encoding) {
  if (encoding == nullptr)
    return;
  Start();
  DropDecodedAhead();
  Configure(encoding, decoder_ == Decoder::kUTF16BE && GIsUnicodeEncoding(encoding));
}

void GBin2TextStream::Start() {
  if (started_)
    return;
  started_ = true;
  GEncoding* requested = encoding_.get();
  if (requested == nullptr) {
    Ensure(3);
    const uint8_t* b = window_.Data() + windowPosition_;
    const int32_t n = Available();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
      windowPosition_ += 2;
      Configure(GetUnicodeEncoding(), false);
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
      windowPosition_ += 2;
      Configure(GetUnicodeEncoding(), true);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      windowPosition_ += 3;
      Configure(GetUTF8Encoding(), false);
    } else {
      Configure(GetPlatformEncoding(), false);
    }
    return;
  }
  if (GIsUnicodeEncoding(requested)) {
    Ensure(2);
    const uint8_t* b = window_.Data() + windowPosition_;
    bool bigEndian = false;
    if (Available() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
      windowPosition_ += 2;
    } else if (Available() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
      windowPosition_ += 2;
      bigEndian = true;
    }
    Configure(requested, bigEndian);
    return;
  }
  if (GIsSameEncoding(requested, GetUTF8Encoding())) {
    Ensure(3);
    const uint8_t* b = window_.Data() + windowPosition_;
    if (Available() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
      windowPosition_ += 3;
  }
  Configure(requested, false);
}

void GBin2TextStream::Configure(GEncoding* encoding, bool bigEndian) {
  encoding_ = encoding;
  if (GIsUnicodeEncoding(encoding)) {
    decoder_ = bigEndian ? Decoder::kUTF16BE : Decoder::kUTF16LE;
    return;
  }
  if (GIsSameEncoding(encoding, GetUTF8Encoding())) {
    decoder_ = Decoder::kUTF8;
    return;
  }
  bool doubleByte = false;
  if (auto* platform = dynamic_cast<PWinPlatformEncoding*>(encoding)) {
    const uint32_t codePage = platform->CodePage();
    if (codePage == CP_UTF8) {
      decoder_ = Decoder::kUTF8;
      return;
    }
    CPINFO info;
    std::memset(&info, 0, sizeof info);
    if (GetCPInfo(codePage, &info) && info.MaxCharSize == 2) {
      doubleByte = true;
      std::fill(std::begin(leadBytes_), std::end(leadBytes_), false);
      for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] != 0 || info.LeadByte[i + 1] != 0); i += 2) {
        for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
          leadBytes_[b] = true;
      }
    }
  }
  BuildByteTables(encoding, doubleByte);
  decoder_ = doubleByte ? Decoder::kDoubleByte : Decoder::kSingleByte;
}

void GBin2TextStream::BuildByteTables(GEncoding* encoding, bool doubleByte) {
  uint8_t all[256];
  for (int b = 0; b < 256; ++b)
    all[b] = static_cast<uint8_t>(b);
  GBuffer units;
  if (!doubleByte) {
    // One conversion of all 256 codes serves every single-byte encoding that
    // gives one unit per byte.
    const uint32_t status = encoding->ToUnicode(GBuffer::View(all, 256), GetUnicodeEncoding(), units);
    if ((status & kConversionInvalid) == 0 && units.Length() == 512) {
      const uint8_t* u = units.Data();
      for (int b = 0; b < 256; ++b)
        byteUnits_[b] = static_cast<char16_t>(u[2 * b] | (u[2 * b + 1] << 8));
      return;
    }
  }
  for (int b = 0; b < 256; ++b) {
    byteUnits_[b] = kMalformed;
    if (doubleByte && leadBytes_[b])
      continue;
    units.Clear();
    const uint32_t status = encoding->ToUnicode(GBuffer::View(all + b, 1), GetUnicodeEncoding(), units);
    if ((status & kConversionInvalid) == 0 && units.Length() >= 2)
      byteUnits_[b] = static_cast<char16_t>(units.Data()[0] | (units.Data()[1] << 8));
  }
}

bool GBin2TextStream::Ensure(int32_t count) {
  int32_t available = Available();
  if (available >= count)
    return true;
  if (innerEnded_)
    return false;
  // The bytes left over are the end of the last read, so the inner stream
  // can take them back; the next read then starts with them.
  const int32_t returned = available > 0 ? inner_->PushBack(available) : 0;
  const int32_t kept = available - returned;
  if (kept > 0) {
    // Only when the inner stream could not take them back: keep them here.
    window_.Remove(0, windowPosition_);
    window_.SetLength(kept);
  } else {
    window_.Clear();
  }
  windowPosition_ = 0;
  const int32_t size = std::max(count, std::min(kWindowSize, inner_->GetPushBackLimit()));
  while (window_.Length() < count) {
    if (inner_->Read(window_, size - window_.Length()) <= 0) {
      innerEnded_ = true;
      break;
    }
  }
  return Available() >= count;
}

void GBin2TextStream::DropDecodedAhead() {
  if (index_ < count_) {
    const int32_t at = index_ == 0 ? batchStart_ : ends_[index_ - 1];
    if (index_ > 0 && ends_[index_] == at)
      pending_ = units_[index_];
    windowPosition_ = at;
  }
  count_ = 0;
  index_ = 0;
}

void GBin2TextStream::Sync() {
  DropDecodedAhead();
  innerEnded_ = false;
  const int32_t available = Available();
  window_.Clear();
  windowPosition_ = 0;
  batchStart_ = 0;
  if (available > 0)
    inner_->PushBack(available);
}

int32_t GBin2TextStream::DecodeNext() {
  Start();
  count_ = 0;
  index_ = 0;
  switch (decoder_) {
    case Decoder::kUTF16LE:
    case Decoder::kUTF16BE:
      DecodeUTF16();
      break;
    case Decoder::kUTF8:
      DecodeUTF8();
      break;
    case Decoder::kSingleByte:
      DecodeSingleBytes();
      break;
    case Decoder::kDoubleByte:
      DecodeDoubleBytes();
      break;
  }
  return count_ > 0 ? units_[0] : -1;
}

void GBin2TextStream::DecodeUTF16() {
  const bool complete = Available() >= 2 || Ensure(2);
  batchStart_ = windowPosition_;
  if (!complete) {
    if (Available() > 0)
      Put(kMalformed, Available());  // a last odd byte
    return;
  }
  const int32_t n = std::min(Available() / 2, kBatch);
  const uint8_t* b = window_.Data() + windowPosition_;
  int32_t end = windowPosition_;
  if (decoder_ == Decoder::kUTF16LE) {
    for (int32_t i = 0; i < n; ++i, b += 2) {
      units_[i] = static_cast<char16_t>(b[0] | (b[1] << 8));
      ends_[i] = end += 2;
    }
  } else {
    for (int32_t i = 0; i < n; ++i, b += 2) {
      units_[i] = static_cast<char16_t>((b[0] << 8) | b[1]);
      ends_[i] = end += 2;
    }
  }
  count_ = n;
  windowPosition_ = end;
}

void GBin2TextStream::DecodeUTF8() {
  if (!Ensure(1)) {
    batchStart_ = windowPosition_;
    return;
  }
  // The first character must be complete unless the data ends within it.
  const int32_t first = UTF8SequenceLength(window_.Data()[windowPosition_]);
  if (first > 1)
    Ensure(first);
  batchStart_ = windowPosition_;
  // Two places are kept for a surrogate pair.
  while (count_ < kBatch - 1) {
    const int32_t available = Available();
    if (available == 0)
      break;
    const uint8_t* b = window_.Data() + windowPosition_;
    const uint8_t lead = b[0];
    if (lead < 0x80) {
      Put(lead, 1);
      continue;
    }
    const int32_t length = UTF8SequenceLength(lead);
    if (length == 0) {
      Put(kMalformed, 1);
      continue;
    }
    if (available < length && !innerEnded_)
      break;  // completed by the next fetch
    uint32_t codePoint = lead & (0xFF >> (length + 1));
    int32_t k = 1;
    for (; k < length && k < available; ++k) {
      uint8_t low = 0x80;
      uint8_t high = 0xBF;
      if (k == 1) {
        // The second byte rules out overlong forms, surrogates and code
        // points above U+10FFFF.
        if (lead == 0xE0)
          low = 0xA0;
        else if (lead == 0xED)
          high = 0x9F;
        else if (lead == 0xF0)
          low = 0x90;
        else if (lead == 0xF4)
          high = 0x8F;
      }
      if (b[k] < low || b[k] > high)
        break;
      codePoint = (codePoint << 6) | (b[k] & 0x3F);
    }
    if (k < length) {
      Put(kMalformed, k);  // the lead byte and the continuation bytes that fitted
      continue;
    }
    if (codePoint >= 0x10000) {
      const uint32_t offset = codePoint - 0x10000;
      PutPair(static_cast<int32_t>(0xD800 + (offset >> 10)), static_cast<int32_t>(0xDC00 + (offset & 0x3FF)),
              length);
    } else {
      Put(static_cast<int32_t>(codePoint), length);
    }
  }
}

void GBin2TextStream::DecodeSingleBytes() {
  if (!Ensure(1)) {
    batchStart_ = windowPosition_;
    return;
  }
  batchStart_ = windowPosition_;
  const int32_t n = std::min(Available(), kBatch);
  const uint8_t* b = window_.Data() + windowPosition_;
  for (int32_t i = 0; i < n; ++i) {
    units_[i] = byteUnits_[b[i]];
    ends_[i] = windowPosition_ + i + 1;
  }
  count_ = n;
  windowPosition_ += n;
}

void GBin2TextStream::DecodeDoubleBytes() {
  if (!Ensure(1)) {
    batchStart_ = windowPosition_;
    return;
  }
  if (leadBytes_[window_.Data()[windowPosition_]])
    Ensure(2);
  batchStart_ = windowPosition_;
  while (count_ < kBatch - 1) {
    const int32_t available = Available();
    if (available == 0)
      break;
    const uint8_t* b = window_.Data() + windowPosition_;
    if (!leadBytes_[b[0]]) {
      Put(byteUnits_[b[0]], 1);
      continue;
    }
    if (available < 2) {
      if (!innerEnded_)
        break;  // completed by the next fetch
      Put(kMalformed, 1);
      continue;
    }
    if (b[1] < kLowestTrailByte) {
      Put(kMalformed, 1);
      continue;
    }
    pairBytes_.Clear();
    pairBytes_.Append(b, 2);
    pairUnits_.Clear();
    const uint32_t status = encoding_->ToUnicode(pairBytes_, GetUnicodeEncoding(), pairUnits_);
    const uint8_t* u = pairUnits_.Data();
    const int32_t units = pairUnits_.Length() / 2;
    if ((status & kConversionInvalid) != 0 || units == 0)
      Put(kMalformed, 2);
    else if (units == 1)
      Put(u[0] | (u[1] << 8), 2);
    else
      PutPair(u[0] | (u[1] << 8), u[2] | (u[3] << 8), 2);
  }
}

void GBin2TextStream::SkipAll() {
  while (IsW(PeekUnit()))
    NextUnit();
}

void GBin2TextStream::SkipBlank() {
  while (IsB(PeekUnit()))
    NextUnit();
}

GString GBin2TextStream::TakeText() {
  GString text = GString::FromUTF16(text_.data(), static_cast<int32_t>(text_.size()));
  text_.clear();
  return text;
}

bool GBin2TextStream::ReadWord(GString& word) {
  SkipAll();
  text_.clear();
  for (int32_t unit = PeekUnit(); unit >= 0 && !IsW(unit); unit = PeekUnit()) {
    text_.push_back(static_cast<char16_t>(unit));
    NextUnit();
  }
  const bool found = !text_.empty();
  word = TakeText();
  return found;
}

GQuotedResult GBin2TextStream::ReadQuoted(GString& text) {
  text_.clear();
  if (PeekUnit() != kQuote) {
    text = TakeText();
    return GQuotedResult::kNone;
  }
  NextUnit();
  GQuotedResult result = GQuotedResult::kUnterminated;
  for (;;) {
    const int32_t unit = NextUnit();
    if (unit < 0)
      break;
    if (unit == kQuote) {
      result = GQuotedResult::kComplete;
      break;
    }
    if (unit != kBackslash) {
      text_.push_back(static_cast<char16_t>(unit));
      continue;
    }
    const int32_t escaped = NextUnit();
    switch (escaped) {
      case -1:
        text_.push_back(kBackslash);
        break;
      case u'"':
      case u'\'':
      case u'\\':
        text_.push_back(static_cast<char16_t>(escaped));
        break;
      case u'n':
        text_.push_back(kCR);
        text_.push_back(kLF);
        break;
      case u't':
        text_.push_back(kTab);
        break;
      default:
        text_.push_back(kBackslash);
        text_.push_back(static_cast<char16_t>(escaped));
        break;
    }
    if (escaped < 0)
      break;
  }
  text = TakeText();
  return result;
}

void GBin2TextStream::SkipRestOfLine() {
  int32_t unit = PeekUnit();
  while (unit >= 0 && unit != kCR && unit != kLF) {
    NextUnit();
    unit = PeekUnit();
  }
  if (unit < 0)
    return;
  NextUnit();
  if (unit == kCR && PeekUnit() == kLF)
    NextUnit();
}

bool GBin2TextStream::ReadRestOfLine(GString& line) {
  text_.clear();
  int32_t unit = PeekUnit();
  if (unit < 0) {
    line = TakeText();
    return false;
  }
  while (unit >= 0 && unit != kCR && unit != kLF) {
    text_.push_back(static_cast<char16_t>(unit));
    NextUnit();
    unit = PeekUnit();
  }
  if (unit >= 0) {
    NextUnit();
    if (unit == kCR && PeekUnit() == kLF)
      NextUnit();
  }
  line = TakeText();
  return true;
}

// ---------------------------------------------------------------------------
// GText2BinStream

GText2BinStream::GText2BinStream(GOutStream* inner, GEncoding* encoding, bool owned)
    : inner_(inner), owned_(owned), encoding_(encoding != nullptr ? encoding : GetUnicodeEncoding()) {
  newLine_ = GString("\r\n").Convert(encoding_.get());
  if (GIsUnicodeEncoding(encoding_.get())) {
    static const uint8_t kByteOrderMark[2] = {0xFF, 0xFE};
    inner_->Write(GBuffer::View(kByteOrderMark, 2));
  }
}

GText2BinStream::~GText2BinStream() {
  if (owned_)
    delete inner_;
}

void GText2BinStream::Write(const GBuffer& buffer) { inner_->Write(buffer); }

int64_t GText2BinStream::Seek(int64_t) { return 0; }

void GText2BinStream::Rewind() {}

void GText2BinStream::Close() { inner_->Close(); }

void GText2BinStream::WriteText(const GString& text) {
  if (text.IsEmpty())
    return;
  inner_->Write(text.Convert(encoding_.get()));
}

void GText2BinStream::WriteQuoted(const GString& text) { WriteText(text.QuoteAndEscape()); }

void GText2BinStream::NewLine() { inner_->Write(newLine_); }
