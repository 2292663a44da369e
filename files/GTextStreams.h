#pragma once
// The text adapters over byte streams. GBin2TextStream decodes the bytes of a
// buffered stream into UTF-16 code units and offers the token primitives the
// framework's text readers are built from (pref documents, dict blocks,
// string files); GText2BinStream writes text in an encoding, as every text
// writer of the framework does.
#include <cstdint>
#include <memory>
#include <string>

#include "files/GStreams.h"
#include "framework/core/GRefCount.h"
#include "text/GBuffer.h"
#include "text/GEncoding.h"
#include "text/GString.h"

// The outcome of GBin2TextStream::ReadQuoted.
enum class GQuotedResult {
  kNone,          // the next unit is not a double quote; nothing was consumed
  kComplete,      // the closing quote was found and consumed
  kUnterminated,  // the input ended first; the text holds what was collected
};

// Decodes text from a buffered byte stream, incrementally: bytes are fetched
// in pieces no larger than the inner stream can push back, and units are
// decoded only a small batch ahead, each with the position where its bytes
// end. So the encoding can be changed in the middle of the stream
// (SetEncoding), and byte operations (Read, PushBack, Mark, ResetToMark,
// forwarded to the inner stream) meet the bytes right after the last unit
// taken.
//
// The encoding is settled at the first operation:
// - none given: FF FE is UTF-16 little-endian, FE FF UTF-16 big-endian, EF BB
//   BF UTF-8 (the mark is skipped); anything else is read in the platform
//   encoding;
// - the Unicode encoding: FF FE is skipped, FE FF is skipped and switches to
//   big-endian reading, otherwise little-endian;
// - UTF-8: EF BB BF is skipped;
// - any other encoding: its bytes, nothing skipped.
//
// Malformed input never stops the reader: each malformed or cut-off sequence
// reads as one U+FFFD (kMalformed) and reading goes on after it. In UTF-8 that
// is a bad lead byte alone, or a lead byte with the continuation bytes that
// were still valid (overlong forms, encoded surrogates and code points above
// U+10FFFF count as bad, as in GUTF8Encoding); in UTF-16 a last odd byte; in
// a double-byte code page a lead byte at the end or before a byte below 0x40.
// Unpaired surrogates of UTF-16 input are passed on as they are. The single-
// byte encodings decode as their own conversions do (an undefined code is the
// encoding's replacement character).
//
// Token primitives work on code units; W is space, tab, CR, LF and B is space
// and tab. Tokens come back as UTF-16 GStrings.
class GBin2TextStream : public GInStream {
 public:
  static constexpr char16_t kMalformed = 0xFFFD;

  // `inner` must outlive the stream unless `owned`.
  GBin2TextStream(GBufferedInStream* inner, GEncoding* encoding, bool owned = false);
  ~GBin2TextStream() override;

  // A text stream cannot be cloned: null.
  [[nodiscard]] std::unique_ptr<GInStream> Clone() const override;
  // Raw bytes from the inner stream, right after the last unit taken.
  int32_t Read(GBuffer& buffer, int32_t count) override;
  // Does nothing.
  void Rewind() override;
  // Forwarded to the inner stream (after the bytes read ahead are returned).
  virtual int32_t PushBack(int32_t count);
  virtual void Mark();
  virtual bool ResetToMark();

  // The encoding the bytes are decoded in (after detection).
  GEncoding* GetEncoding();
  bool IsBigEndian();
  // Decodes the bytes that follow the last unit taken in `encoding` (null:
  // no change). No byte order mark is looked for; switching from UTF-16 to
  // the Unicode encoding keeps the byte order.
  void SetEncoding(GEncoding* encoding);

  // The next unit, -1 at the end of the input; Peek does not consume it.
  int32_t PeekUnit() {
    if (pending_ >= 0)
      return pending_;
    if (index_ < count_)
      return units_[index_];
    return DecodeNext();
  }
  int32_t NextUnit() {
    if (pending_ >= 0) {
      const int32_t unit = pending_;
      pending_ = -1;
      return unit;
    }
    if (index_ < count_)
      return units_[index_++];
    const int32_t unit = DecodeNext();
    if (unit >= 0)
      ++index_;
    return unit;
  }
  bool AtEnd() { return PeekUnit() < 0; }

  // Skip units of W / of B.
  void SkipAll();
  void SkipBlank();
  // Skip-all, then the units up to the next unit of W (not consumed). False
  // (and an empty word) at the end of the input.
  bool ReadWord(GString& word);
  // A double-quoted string starting at the next unit, without skipping
  // anything first. Escapes: \" \' \\ \t give the character, \n gives CR LF,
  // a backslash before any other unit stays with that unit, a backslash as
  // the very last unit of the input stays and leaves the string unterminated.
  // Raw CR, LF and tab are kept.
  GQuotedResult ReadQuoted(GString& text);
  // Drops the units up to the next CR or LF, then the line end: CR LF, a lone
  // CR or a lone LF.
  void SkipRestOfLine();
  // The same, keeping the units before the line end; false when the input had
  // ended already.
  bool ReadRestOfLine(GString& line);

 private:
  enum class Decoder { kUTF16LE, kUTF16BE, kUTF8, kSingleByte, kDoubleByte };
  // Units are decoded ahead in small batches; each keeps the offset in the
  // window where its bytes end, so that the position after any unit taken is
  // known exactly (for switching the encoding and for byte operations).
  static constexpr int32_t kBatch = 256;

  void Start();
  void Configure(GEncoding* encoding, bool bigEndian);
  void BuildByteTables(GEncoding* encoding, bool doubleByte);
  // Makes `count` bytes available from windowPosition_ when the data has
  // them; false when fewer are left. Only while no decoded unit is waiting.
  bool Ensure(int32_t count);
  int32_t Available() const { return window_.Length() - windowPosition_; }
  // Decodes the next batch; its first unit, -1 at the end of the input.
  int32_t DecodeNext();
  void DecodeUTF16();
  void DecodeUTF8();
  void DecodeSingleBytes();
  void DecodeDoubleBytes();
  void Put(int32_t unit, int32_t length) {
    windowPosition_ += length;
    units_[count_] = static_cast<char16_t>(unit);
    ends_[count_++] = windowPosition_;
  }
  // A surrogate pair from one character: the low half has no bytes of its
  // own.
  void PutPair(int32_t high, int32_t low, int32_t length) {
    Put(high, length);
    Put(low, 0);
  }
  // Drops the units decoded ahead: the window position goes back to right
  // after the last unit taken (a low surrogate whose character was taken with
  // its high half stays as pending_).
  void DropDecodedAhead();
  // Returns the bytes read ahead to the inner stream.
  void Sync();
  GString TakeText();

  GBufferedInStream* inner_;
  bool owned_;
  GRef<GEncoding> encoding_;  // the one asked for until Start, then the one in use
  bool started_;
  Decoder decoder_;

  GBuffer window_;  // bytes read ahead from inner_
  int32_t windowPosition_;  // the first byte not decoded yet
  bool innerEnded_;

  char16_t units_[kBatch];
  int32_t ends_[kBatch];
  int32_t batchStart_;  // window offset of the first unit's bytes
  int32_t count_;
  int32_t index_;  // the next unit to take
  int32_t pending_;  // a low surrogate to come before the batch, -1 when none
  int32_t markPending_;

  char16_t byteUnits_[256];
  bool leadBytes_[256];
  GBuffer pairBytes_;
  GBuffer pairUnits_;

  std::u16string text_;  // units of the token being read
};

// Writes text as bytes of an encoding: for the Unicode encoding the stream
// starts with the byte order mark FF FE and the text is UTF-16
// little-endian. A null encoding means the Unicode encoding, the form of
// every text file the framework writes.
class GText2BinStream : public GOutStream {
 public:
  // Writes the byte order mark at once where there is one.
  GText2BinStream(GOutStream* inner, GEncoding* encoding, bool owned = false);
  ~GText2BinStream() override;

  // Raw bytes to the inner stream.
  void Write(const GBuffer& buffer) override;
  // Returns 0.
  int64_t Seek(int64_t offset) override;
  // Does nothing.
  void Rewind() override;
  // Closes the inner stream.
  void Close() override;

  // The text converted to the encoding (characters it lacks become the
  // replacement character '@').
  void WriteText(const GString& text);
  // The text escaped as in a dict block and in double quotes.
  void WriteQuoted(const GString& text);
  // CR LF in the encoding.
  void NewLine();

  GEncoding* GetEncoding() const { return encoding_.get(); }

 private:
  GOutStream* inner_;
  bool owned_;
  GRef<GEncoding> encoding_;
  GBuffer newLine_;
};
