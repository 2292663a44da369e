// Byte streams: file streams sharing one file object, the buffered decorator
// and its push-back across chunks, memory streams, hexadecimal decoding, the
// package cipher and the file output stream.
#include "files/GStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "errors/GException.h"
#include "errors/GExceptionContext.h"
#include "files/GFileSystem.h"
#include "platform/PWin32Api.h"
#include "tests/unit/files/FilesTestSupport.h"
#include "tests/unit/platform/PlatformTestSupport.h"

namespace {

using filestest::Child;
using filestest::Native;
using filestest::ReadFile;
using filestest::Resolve;
using filestest::SystemText;
using filestest::WriteFile;

std::string Text(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

GBuffer Bytes(const std::string& text) { return GBuffer(text.data(), static_cast<int32_t>(text.size())); }

std::string ReadAll(GInStream& stream, int32_t piece = 7) {
  GBuffer all;
  while (stream.Read(all, piece) > 0) {
  }
  return Text(all);
}

std::string ReadCount(GInStream& stream, int32_t count) {
  GBuffer data;
  const int32_t read = stream.Read(data, count);
  EXPECT_EQ(read, read < 0 ? -1 : data.Length());
  return Text(data);
}

// Byte i of the pattern sources.
uint8_t PatternByte(int64_t i) { return static_cast<uint8_t>((i * 7 + 3) & 0xFF); }

std::string Pattern(int64_t from, int64_t count) {
  std::string bytes;
  for (int64_t i = from; i < from + count; ++i)
    bytes.push_back(static_cast<char>(PatternByte(i)));
  return bytes;
}

// A source of `size` pattern bytes that hands out at most `trickle` bytes per
// read and records the largest request.
class PatternStream : public GInStream {
 public:
  PatternStream(int64_t size, int32_t trickle, bool* destroyed = nullptr)
      : size_(size), trickle_(trickle), destroyed_(destroyed) {}
  ~PatternStream() override {
    if (destroyed_ != nullptr)
      *destroyed_ = true;
  }
  std::unique_ptr<GInStream> Clone() const override {
    auto copy = std::make_unique<PatternStream>(size_, trickle_);
    copy->position_ = position_;
    return copy;
  }
  int32_t Read(GBuffer& buffer, int32_t count) override {
    largestRequest_ = std::max(largestRequest_, count);
    const int64_t n = std::min<int64_t>({count, trickle_, size_ - position_});
    if (n <= 0)
      return count <= 0 ? 0 : -1;
    for (int64_t i = 0; i < n; ++i)
      buffer.AppendByte(PatternByte(position_ + i));
    position_ += n;
    return static_cast<int32_t>(n);
  }
  void Rewind() override { position_ = 0; }

  int32_t LargestRequest() const { return largestRequest_; }
  int64_t Position() const { return position_; }

 private:
  int64_t size_;
  int32_t trickle_;
  bool* destroyed_;
  int64_t position_ = 0;
  int32_t largestRequest_ = 0;
};

class StreamsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { filestest::StartErrorsOnce(); }
  void SetUp() override { folder_ = filestest::TempFolder("streams"); }
  void TearDown() override { EXPECT_EQ(GetContextDepth(), 0) << "a context was left on the stack"; }

  GPathName Path(const char* name) const { return Child(folder_, name); }

  GPathName folder_;
};

// ---------------------------------------------------------------------------
// GInStream

TEST_F(StreamsTest, BaseSkipReadsInPiecesOfOneMebibyte) {
  PatternStream stream(0x280000, INT32_MAX);  // 2.5 MiB
  EXPECT_EQ(stream.GInStream::Skip(0x240000), 0x240000);
  EXPECT_EQ(stream.LargestRequest(), 0x100000);
  EXPECT_EQ(ReadCount(stream, 3), Pattern(0x240000, 3));
  EXPECT_EQ(stream.GInStream::Skip(0x100000), 0x280000 - 0x240003) << "stops at the end";
  EXPECT_EQ(stream.GInStream::Skip(10), 0);
  EXPECT_EQ(stream.GInStream::Skip(-5), 0);
}

// ---------------------------------------------------------------------------
// GFileInStream

TEST_F(StreamsTest, FileInStreamReadsToTheEnd) {
  const GPathName path = Path("in.bin");
  const std::string content = Pattern(0, 5000);
  WriteFile(path, content);
  GFileInStream stream(path);
  EXPECT_EQ(stream.GetSize(), 5000);
  EXPECT_EQ(ReadAll(stream, 999), content);
  GBuffer more;
  EXPECT_EQ(stream.Read(more, 10), -1);
  stream.Rewind();
  EXPECT_EQ(ReadCount(stream, 4), content.substr(0, 4));
}

TEST_F(StreamsTest, ClonedFileStreamsReadIndependently) {
  const GPathName path = Path("clone.bin");
  WriteFile(path, "0123456789abcdefghij");
  GFileInStream first(path);
  EXPECT_EQ(ReadCount(first, 3), "012");
  std::unique_ptr<GInStream> second = first.Clone();
  ASSERT_TRUE(second);
  EXPECT_EQ(&static_cast<GFileInStream&>(*second).GetFile(), &first.GetFile()) << "one file object";

  EXPECT_EQ(ReadCount(*second, 4), "3456");
  EXPECT_EQ(ReadCount(first, 2), "34") << "the clone's read did not move the original";
  EXPECT_EQ(first.Skip(5), 5);
  EXPECT_EQ(ReadCount(*second, 2), "78");
  EXPECT_EQ(ReadCount(first, 3), "abc");
  second->Rewind();
  EXPECT_EQ(ReadCount(*second, 2), "01");
  EXPECT_EQ(ReadCount(first, 100), "defghij");

  // The clone keeps the file open after the original is gone.
  std::unique_ptr<GInStream> third = second->Clone();
  second.reset();
  EXPECT_EQ(ReadCount(*third, 3), "234");
}

TEST_F(StreamsTest, FileInStreamSkipStopsAtTheSize) {
  const GPathName path = Path("skip.bin");
  WriteFile(path, "0123456789");
  GFileInStream stream(path);
  EXPECT_EQ(stream.Skip(4), 4);
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_EQ(stream.Skip(100), 6);
  EXPECT_EQ(stream.Skip(1), 0);
  EXPECT_EQ(stream.Skip(-3), 0);
  GBuffer data;
  EXPECT_EQ(stream.Read(data, 1), -1);
}

TEST_F(StreamsTest, FileInStreamErrorsNameThePath) {
  const GPathName path = Path("no/such/file.txt");
  try {
    GFileInStream stream(path);
    ADD_FAILURE() << "opened a missing file";
  } catch (const PWin32SystemException& e) {
    EXPECT_EQ(e.GetWin32ErrorCode(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": " + SystemText(ERROR_PATH_NOT_FOUND));
  }
}

TEST_F(StreamsTest, FileInStreamSharesReadingOnly) {
  const GPathName path = Path("busy.bin");
  WriteFile(path, "data");
  GFileInStream reader(path);
  GFileInStream secondReader(path);
  EXPECT_EQ(ReadCount(secondReader, 4), "data");
  try {
    GFileOutStream writer(path, false);
    ADD_FAILURE() << "a writer got a file that is being read";
  } catch (const PWin32SystemException& e) {
    EXPECT_EQ(e.GetWin32ErrorCode(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  }
}

// ---------------------------------------------------------------------------
// GFileOutStream

TEST_F(StreamsTest, FileOutStreamTruncateOrOverwrite) {
  struct Row {
    bool truncate;
    const char* after;
  };
  for (const Row& row : {Row{true, "abc"}, Row{false, "abc3456789"}}) {
    const GPathName path = Path(row.truncate ? "t.txt" : "o.txt");
    WriteFile(path, "0123456789");
    {
      GFileOutStream out(path, row.truncate);
      out.Write(Bytes("abc"));
      EXPECT_EQ(out.GetPosition(), 3) << "truncate " << row.truncate;
      EXPECT_EQ(out.GetSize(), row.truncate ? 3 : 10) << "truncate " << row.truncate;
    }
    EXPECT_EQ(ReadFile(path), row.after) << "truncate " << row.truncate;
  }
}

TEST_F(StreamsTest, FileOutStreamCreatesMissingFolders) {
  const GPathName path = Path("new/deep/folder/out.txt");
  {
    GFileOutStream out(path, false);
    EXPECT_EQ(out.GetSize(), 0);
    out.Write(Bytes("hello"));
  }
  EXPECT_EQ(ReadFile(path), "hello");
}

TEST_F(StreamsTest, FileOutStreamSeekRewindAndClose) {
  const GPathName path = Path("seek.txt");
  GFileOutStream out(path, true);
  out.Write(Bytes("0123456789"));
  EXPECT_EQ(out.Seek(-4), -4);
  out.Write(Bytes("AB"));
  EXPECT_EQ(out.GetPosition(), 8);
  EXPECT_EQ(out.Seek(-100), -8) << "stops at the start";
  out.Write(Bytes("x"));
  EXPECT_EQ(out.Seek(4), 4);
  EXPECT_EQ(out.GetPosition(), 5);
  out.Rewind();
  EXPECT_EQ(out.GetPosition(), 0);
  out.Write(Bytes("y"));
  EXPECT_EQ(out.Seek(11), 11);  // two bytes past the end
  out.Write(Bytes("z"));
  EXPECT_EQ(out.GetSize(), 13);
  out.Close();
  EXPECT_EQ(ReadFile(path), std::string("y12345AB89\0\0z", 13));
  EXPECT_EQ(out.GetSize(), 13) << "by name after closing";
  try {
    out.Write(Bytes("late"));
    ADD_FAILURE() << "wrote to a closed stream";
  } catch (const GSimpleException& e) {
    EXPECT_EQ(e.GetErrorCode(), 40005u);
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": File not open");
  }
}

TEST_F(StreamsTest, FileOutStreamDestructorReleasesTheFile) {
  const GPathName path = Path("released.txt");
  {
    GFileOutStream out(path, true);
    out.Write(Bytes("x"));
    // The writer shares reading: a reader that itself lets others write may
    // look while the file is written.
    GFile reader;
    reader.Open(path, GFile::kRead | GFile::kShareReadWrite | GFile::kShareWrite);
    GBuffer data;
    EXPECT_EQ(reader.Read(data, 5), 1);
    EXPECT_EQ(Text(data), "x");
  }
  GFile exclusive;
  EXPECT_NO_THROW(exclusive.Open(path, GFile::kRead | GFile::kWrite));
}

TEST_F(StreamsTest, FileOutStreamErrorsNameThePath) {
  const GPathName path = Path("ro.txt");
  WriteFile(path, "x");
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, true, false);
  if (platformtest::UnderWineAsRoot()) {
    platformtest::NoteWineDifference("Wine run as root opens read-only files for writing");
    GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, false, false);
    return;
  }
  try {
    GFileOutStream out(path, true);
    ADD_FAILURE() << "opened a read-only file for writing";
  } catch (const PWin32SystemException& e) {
    EXPECT_EQ(e.GetWin32ErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Resolve(e.GetFullMessage()), Native(path) + ": " + SystemText(ERROR_ACCESS_DENIED));
  }
  GFileSystem::SetAttribute(path, GFileSystem::kAttributeReadOnly, false, false);
  EXPECT_EQ(ReadFile(path), "x");
}

// ---------------------------------------------------------------------------
// GBufferedInStreamDecorator

TEST_F(StreamsTest, PushBackAcrossTheChunkBoundary) {
  PatternStream inner(3000, INT32_MAX);
  GBufferedInStreamDecorator buffered(&inner, 1024, false);
  EXPECT_EQ(buffered.GetPushBackLimit(), 1024);
  EXPECT_EQ(ReadCount(buffered, 1000), Pattern(0, 1000));
  EXPECT_EQ(ReadCount(buffered, 100), Pattern(1000, 100)) << "crosses 1024";
  EXPECT_EQ(buffered.PushBack(100), 100);
  EXPECT_EQ(ReadCount(buffered, 100), Pattern(1000, 100)) << "the previous chunk's bytes again";
  EXPECT_EQ(buffered.PushBack(1100), 1100);
  EXPECT_EQ(ReadCount(buffered, 30), Pattern(0, 30)) << "back to the start of the previous chunk";

  EXPECT_EQ(ReadCount(buffered, 2020), Pattern(30, 2020));  // now at 2050, chunks [1024, 3000)
  EXPECT_EQ(buffered.PushBack(2000), 2050 - 1024) << "only what is still held";
  EXPECT_EQ(ReadCount(buffered, 4), Pattern(1024, 4));
  EXPECT_EQ(buffered.PushBack(-1), 0);
}

TEST_F(StreamsTest, PushBackAfterEveryReadUpToAChunk) {
  // Whatever the inner stream hands out per read, a read of up to one chunk
  // can always be pushed back whole.
  for (int32_t trickle : {1, 7, 1024, INT32_MAX}) {
    PatternStream inner(5000, trickle);
    GBufferedInStreamDecorator buffered(&inner, 256, false);
    int64_t position = 0;
    for (int32_t count : {100, 256, 3, 255, 256, 1, 200}) {
      EXPECT_EQ(ReadCount(buffered, count), Pattern(position, count)) << "trickle " << trickle;
      EXPECT_EQ(buffered.PushBack(count), count) << "trickle " << trickle << ", count " << count;
      EXPECT_EQ(ReadCount(buffered, count), Pattern(position, count)) << "trickle " << trickle;
      position += count;
    }
  }
}

TEST_F(StreamsTest, PushBackAtTheEndOfTheData) {
  PatternStream inner(50, INT32_MAX);
  GBufferedInStreamDecorator buffered(&inner, 16, false);
  EXPECT_EQ(ReadAll(buffered, 9), Pattern(0, 50));
  EXPECT_EQ(buffered.PushBack(10), 10);
  EXPECT_EQ(ReadCount(buffered, 100), Pattern(40, 10));
  EXPECT_EQ(ReadCount(buffered, 1), "") << "-1 at the end";
}

TEST_F(StreamsTest, MarkAndResetToMark) {
  PatternStream inner(5000, INT32_MAX);
  GBufferedInStreamDecorator buffered(&inner, 1024, false);
  EXPECT_FALSE(buffered.ResetToMark()) << "no mark yet";
  EXPECT_EQ(ReadCount(buffered, 500), Pattern(0, 500));
  buffered.Mark();
  EXPECT_EQ(ReadCount(buffered, 800), Pattern(500, 800));
  EXPECT_TRUE(buffered.ResetToMark());
  EXPECT_EQ(ReadCount(buffered, 10), Pattern(500, 10));
  // Too far past the mark: its bytes are gone and the position stays.
  EXPECT_EQ(ReadCount(buffered, 2000), Pattern(510, 2000));
  EXPECT_FALSE(buffered.ResetToMark());
  EXPECT_EQ(ReadCount(buffered, 5), Pattern(2510, 5));
}

TEST_F(StreamsTest, DecoratorSkipRewindAndClone) {
  const GPathName path = Path("buffered.bin");
  WriteFile(path, Pattern(0, 4000));
  GBufferedInStreamDecorator buffered(new GFileInStream(path), 1024, true);
  EXPECT_EQ(ReadCount(buffered, 10), Pattern(0, 10));
  EXPECT_EQ(buffered.Skip(100), 100) << "inside the chunk";
  EXPECT_EQ(ReadCount(buffered, 10), Pattern(110, 10));
  EXPECT_EQ(buffered.Skip(2000), 2000) << "beyond the chunk";
  EXPECT_EQ(ReadCount(buffered, 10), Pattern(2120, 10));

  std::unique_ptr<GInStream> clone = buffered.Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(ReadCount(*clone, 1000), Pattern(2130, 1000));
  EXPECT_EQ(ReadCount(buffered, 5), Pattern(2130, 5)) << "the clone is independent";
  EXPECT_EQ(static_cast<GBufferedInStream&>(*clone).PushBack(1000), 1000);
  EXPECT_EQ(ReadCount(*clone, 3), Pattern(2130, 3));

  EXPECT_EQ(buffered.Skip(10000), 4000 - 2135);
  buffered.Rewind();
  EXPECT_EQ(buffered.PushBack(10), 0) << "rewinding drops the chunks";
  EXPECT_EQ(ReadCount(buffered, 5), Pattern(0, 5));
}

TEST_F(StreamsTest, DecoratorOwnershipAndTinyChunks) {
  bool destroyed = false;
  {
    PatternStream inner(40, INT32_MAX, &destroyed);
    {
      GBufferedInStreamDecorator notOwning(&inner, 4, false);
      EXPECT_EQ(notOwning.GetChunkSize(), GBufferedInStreamDecorator::kMinimumChunkSize);
      EXPECT_EQ(ReadCount(notOwning, 20), Pattern(0, 20));
      EXPECT_EQ(notOwning.PushBack(20), 20) << "a chunk of 16 plus the one before";
    }
    EXPECT_FALSE(destroyed);
  }
  destroyed = false;
  { GBufferedInStreamDecorator owning(new PatternStream(10, INT32_MAX, &destroyed), 1024, true); }
  EXPECT_TRUE(destroyed);
}

// ---------------------------------------------------------------------------
// GMemoryInStream

TEST_F(StreamsTest, MemoryInStream) {
  const GBuffer bytes = Bytes("0123456789");
  GMemoryInStream stream(bytes);
  EXPECT_EQ(ReadCount(stream, 4), "0123");
  EXPECT_EQ(stream.PushBack(2), 2);
  EXPECT_EQ(ReadCount(stream, 3), "234");
  stream.Mark();
  EXPECT_EQ(stream.Skip(100), 5);
  GBuffer data;
  EXPECT_EQ(stream.Read(data, 1), -1);
  EXPECT_EQ(stream.Read(data, 0), 0);
  EXPECT_TRUE(stream.ResetToMark());
  EXPECT_EQ(ReadCount(stream, 2), "56");
  EXPECT_EQ(stream.PushBack(100), 7);
  stream.Skip(8);
  stream.Rewind();
  EXPECT_EQ(ReadCount(stream, 1), "0");
}

TEST_F(StreamsTest, MemoryCloneOwnsASharedCopy) {
  std::unique_ptr<GInStream> clone;
  std::unique_ptr<GInStream> cloneOfClone;
  {
    GBuffer bytes = Bytes("abcdef");
    GMemoryInStream stream(bytes);
    EXPECT_EQ(ReadCount(stream, 2), "ab");
    clone = stream.Clone();
    bytes.Clear();  // the original's bytes change; the clone has its own copy
    EXPECT_EQ(ReadCount(stream, 2), "");
  }
  EXPECT_EQ(ReadCount(*clone, 2), "cd");
  cloneOfClone = clone->Clone();
  clone.reset();
  EXPECT_EQ(ReadCount(*cloneOfClone, 10), "ef");
}

// ---------------------------------------------------------------------------
// GHexDecode

TEST_F(StreamsTest, HexDecode) {
  struct Row {
    const char* text;
    const char* bytes;  // nullptr: 2452
    int32_t length;
  };
  const Row rows[] = {
      {"48656C6C6F>", "Hello", 5},
      {"48656c6c6f>", "Hello", 5},
      {"4>", "\x40", 1},
      {"4", "\x40", 1},  // the end of the data counts as '>'
      {"48 65\t6C\n6C\r6F\x0b\x08 >", "Hello", 5},
      {"41>zz!!", "A", 1},  // nothing after '>' is looked at
      {">41", "", 0},
      {"", "", 0},
      {"4G", nullptr, 0},
      {"41\x0c" "42", nullptr, 0},  // form feed is not white space here
      {"4 1", "A", 1},
  };
  for (const Row& row : rows) {
    const GBuffer text = Bytes(row.text);
    GMemoryInStream inner(text);
    GHexDecode decode(&inner);
    if (row.bytes == nullptr) {
      try {
        ReadAll(decode, 4);
        ADD_FAILURE() << row.text << ": decoded";
      } catch (const GSimpleException& e) {
        EXPECT_EQ(e.GetErrorCode(), 2452u) << row.text;
        EXPECT_EQ(GetExceptionText(e).ToUTF8(), "Invalid data to decode") << row.text;
      }
      continue;
    }
    EXPECT_EQ(ReadAll(decode, 2), std::string(row.bytes, static_cast<size_t>(row.length))) << row.text;
    GBuffer more;
    EXPECT_EQ(decode.Read(more, 5), -1) << row.text;
  }
}

TEST_F(StreamsTest, HexDecodeReadsTwiceTheCountAndClones) {
  std::string hex;
  for (int i = 0; i < 300; ++i) {
    static const char digits[] = "0123456789ABCDEF";
    hex.push_back(digits[PatternByte(i) >> 4]);
    hex.push_back(digits[PatternByte(i) & 15]);
  }
  const GBuffer text = Bytes(hex + ">");
  GMemoryInStream inner(text);
  GBufferedInStreamDecorator recorder(&inner, 1024, false);
  GHexDecode decode(&recorder);
  EXPECT_EQ(ReadCount(decode, 10), Pattern(0, 10));
  std::unique_ptr<GInStream> clone = decode.Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(ReadAll(*clone, 64), Pattern(10, 290));
  EXPECT_EQ(ReadCount(decode, 5), Pattern(10, 5));
  EXPECT_EQ(decode.Skip(1000), 285);
  decode.Rewind();
  EXPECT_EQ(ReadCount(decode, 3), Pattern(0, 3));

  // Two text bytes per byte asked for.
  const GBuffer plain = Bytes(hex);
  GMemoryInStream plainInner(plain);
  class Recording : public GInStream {
   public:
    explicit Recording(GInStream& inner) : inner_(inner) {}
    std::unique_ptr<GInStream> Clone() const override { return nullptr; }
    int32_t Read(GBuffer& buffer, int32_t count) override {
      requests.push_back(count);
      return inner_.Read(buffer, count);
    }
    void Rewind() override { inner_.Rewind(); }
    std::vector<int32_t> requests;

   private:
    GInStream& inner_;
  } recording(plainInner);
  GHexDecode counted(&recording);
  EXPECT_EQ(ReadCount(counted, 7), Pattern(0, 7));
  ASSERT_FALSE(recording.requests.empty());
  EXPECT_EQ(recording.requests.front(), 14);
  EXPECT_FALSE(counted.Clone()) << "an inner stream that cannot be cloned";
}

// ---------------------------------------------------------------------------
// The package cipher

TEST_F(StreamsTest, CipherIsSubtractThenXorAndEncipherIsItsInverse) {
  // Some subtrahend and XOR byte explain every deciphered byte (always two
  // pairs: subtracting 128 more flips the top bit as XOR 128 does).
  int found = 0;
  for (int s = 0; s < 256; ++s) {
    for (int x = 0; x < 256; ++x) {
      bool all = true;
      for (int b = 0; b < 256 && all; ++b)
        all = GDecipherByte(static_cast<uint8_t>(b)) == static_cast<uint8_t>(((b - s) & 0xFF) ^ x);
      found += all ? 1 : 0;
    }
  }
  EXPECT_EQ(found, 2);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(GDecipherByte(GEncipherByte(static_cast<uint8_t>(b))), b);
    EXPECT_EQ(GEncipherByte(GDecipherByte(static_cast<uint8_t>(b))), b);
  }
}

TEST_F(StreamsTest, DecryptInStreamDeciphersWhatWasEnciphered) {
  static const char kSecret[] = "Password: p@ss\x00\xff w\xc3\xb6rd";
  const std::string secret(kSecret, sizeof kSecret - 1);
  GBuffer enciphered = Bytes(secret);
  GEncipherBytes(enciphered);
  EXPECT_NE(Text(enciphered), secret);
  GMemoryInStream inner(enciphered);
  GDecryptInStream decrypt(&inner);
  EXPECT_EQ(ReadCount(decrypt, 4), secret.substr(0, 4));
  std::unique_ptr<GInStream> clone = decrypt.Clone();
  EXPECT_EQ(decrypt.Skip(6), 6);
  EXPECT_EQ(ReadAll(decrypt, 3), secret.substr(10));
  ASSERT_TRUE(clone);
  EXPECT_EQ(ReadAll(*clone, 100), secret.substr(4));
  decrypt.Rewind();
  EXPECT_EQ(ReadAll(decrypt), secret);

  GBuffer round = Bytes(secret);
  GEncipherBytes(round);
  GDecipherBytes(round);
  EXPECT_EQ(Text(round), secret);
}

// ---------------------------------------------------------------------------
// GMemoryOutStream and the GOutStream defaults

TEST_F(StreamsTest, MemoryOutStream) {
  GMemoryOutStream out;
  out.Write(Bytes("hello world"));
  EXPECT_EQ(out.Seek(-5), -5);
  out.Write(Bytes("W"));
  EXPECT_EQ(out.Seek(100), 4) << "stops at the end";
  out.Write(Bytes("!"));
  out.Rewind();
  out.Write(Bytes("J"));
  EXPECT_EQ(Text(out.GetBuffer()), "Jello World!");
  out.Close();  // nothing to close
  EXPECT_EQ(Text(out.TakeBuffer()), "Jello World!");
  EXPECT_TRUE(out.GetBuffer().IsEmpty());
}

}  // namespace
