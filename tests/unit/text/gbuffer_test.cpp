#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/GMurmurHash.h"
#include "text/GBuffer.h"

namespace {

std::string Bytes(const GBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

GBuffer Units(const std::u16string& text) {
  return GBuffer(text.data(), static_cast<int32_t>(2 * text.size()));
}

TEST(GBufferTest, CopiesOfOwnedBuffersOwnTheirBytesCopiesOfViewsShareThem) {
  const char literal[] = "literal";
  GBuffer owned("owned");
  GBuffer view = GBuffer::Literal(literal);
  ASSERT_TRUE(owned.IsOwned());
  ASSERT_FALSE(view.IsOwned());
  EXPECT_EQ(view.Data(), reinterpret_cast<const uint8_t*>(literal));

  GBuffer ownedCopy(owned);
  EXPECT_TRUE(ownedCopy.IsOwned());
  EXPECT_NE(ownedCopy.Data(), owned.Data());
  EXPECT_EQ(ownedCopy, owned);

  GBuffer viewCopy(view);
  EXPECT_FALSE(viewCopy.IsOwned());
  EXPECT_EQ(viewCopy.Data(), view.Data());

  GBuffer assigned;
  assigned = owned;
  EXPECT_TRUE(assigned.IsOwned());
  EXPECT_NE(assigned.Data(), owned.Data());
  assigned = view;
  EXPECT_FALSE(assigned.IsOwned());
  EXPECT_EQ(assigned.Data(), view.Data());

  GBuffer moved(std::move(ownedCopy));
  EXPECT_EQ(Bytes(moved), "owned");
  EXPECT_TRUE(ownedCopy.IsEmpty());
}

TEST(GBufferTest, EveryWriteToAViewCopiesFirstAndLeavesTheViewedBytesAlone) {
  static const char literal[] = "abcdef";
  struct Case {
    const char* name;
    void (*write)(GBuffer&);
    const char* expected;
  };
  const Case cases[] = {
      {"append", [](GBuffer& b) { b.Append("XY", 2); }, "abcdefXY"},
      {"append byte", [](GBuffer& b) { b.AppendByte('!'); }, "abcdef!"},
      {"insert", [](GBuffer& b) { b.Insert(1, "--", 2); }, "a--bcdef"},
      {"replace", [](GBuffer& b) { b.Replace(2, 2, "Z", 1); }, "abZef"},
      {"remove", [](GBuffer& b) { b.Remove(0, 3); }, "def"},
      {"writable data", [](GBuffer& b) { b.WritableData()[0] = 'Q'; }, "Qbcdef"},
      {"terminator", [](GBuffer& b) { EXPECT_STREQ(b.CString(), "abcdef"); }, "abcdef"},
      {"lengthen", [](GBuffer& b) { b.SetLength(7); }, nullptr},
  };
  for (const Case& c : cases) {
    GBuffer view = GBuffer::Literal(literal);
    c.write(view);
    EXPECT_TRUE(view.IsOwned()) << c.name;
    EXPECT_NE(view.Data(), reinterpret_cast<const uint8_t*>(literal)) << c.name;
    if (c.expected == nullptr)
      EXPECT_EQ(Bytes(view), std::string("abcdef\0", 7)) << c.name;
    else
      EXPECT_EQ(Bytes(view), c.expected) << c.name;
    EXPECT_STREQ(literal, "abcdef") << c.name;
  }
}

TEST(GBufferTest, ShorteningAViewKeepsItAView) {
  GBuffer view = GBuffer::Literal("abcdef");
  view.SetLength(3);
  EXPECT_FALSE(view.IsOwned());
  EXPECT_EQ(Bytes(view), "abc");
  // Its C string cannot use the viewed bytes (no terminator there).
  EXPECT_STREQ(view.CString(), "abc");
  EXPECT_TRUE(view.IsOwned());
}

TEST(GBufferTest, CStringEndsWithTwoZeroBytes) {
  GBuffer text("ab");
  const char* c = text.CString();
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(c), text.Data());
  EXPECT_EQ(text.Length(), 2);

  GBuffer units = Units(u"xy");
  EXPECT_EQ(std::u16string(units.CString16()), u"xy");

  GBuffer empty;
  EXPECT_STREQ(empty.CString(), "");
  EXPECT_EQ(empty.CString16()[0], 0);
  EXPECT_FALSE(empty.IsOwned());
}

TEST(GBufferTest, AnOwnedBufferAlwaysHasRoomForItsTerminator) {
  GBuffer buffer;
  for (int i = 0; i < 300; ++i) {
    buffer.AppendByte(static_cast<uint8_t>('a' + i % 26));
    ASSERT_GE(buffer.Capacity(), buffer.Length() + 2) << "after " << i + 1 << " bytes";
  }
  GBuffer units;
  for (int i = 0; i < 300; ++i) {
    units.AppendUnit(static_cast<char16_t>(0x100 + i));
    ASSERT_GE(units.Capacity(), units.Length() + 2) << "after " << i + 1 << " units";
  }
  EXPECT_EQ(units.Find16(static_cast<char16_t>(0x100 + 299)), 299);
}

TEST(GBufferTest, GrowsByAThirdOfWhatItNeedsAndAtLeastToEightBytes) {
  struct Case {
    int32_t length;
    int32_t minimum;  // n + n/3 with n = length + 2, at least 8
  };
  const Case cases[] = {{1, 8}, {4, 8}, {10, 16}, {30, 42}, {100, 136}, {1000, 1336}};
  for (const Case& c : cases) {
    GBuffer buffer;
    const std::string bytes(static_cast<size_t>(c.length), 'x');
    buffer.Append(bytes.data(), c.length);
    EXPECT_GE(buffer.Capacity(), c.minimum) << "length " << c.length;
    EXPECT_LT(buffer.Capacity(), c.minimum + 8) << "length " << c.length;
  }
  // Appends that fit do not move the bytes.
  GBuffer buffer("0123456789");
  const uint8_t* before = buffer.Data();
  buffer.Append("ab", 2);
  EXPECT_EQ(buffer.Data(), before);
}

TEST(GBufferTest, AppendingItsOwnBytesWorks) {
  GBuffer buffer("abc");
  buffer.Append(buffer);
  EXPECT_EQ(Bytes(buffer), "abcabc");
  buffer.Insert(1, buffer.Data() + 3, 3);
  EXPECT_EQ(Bytes(buffer), "aabcbcabc");
  buffer.Replace(0, 2, buffer.Data() + 6, 3);
  EXPECT_EQ(Bytes(buffer), "abcbcbcabc");
}

TEST(GBufferTest, ByteEditsClampTheirRanges) {
  struct Case {
    const char* name;
    void (*edit)(GBuffer&);
    const char* expected;
  };
  const Case cases[] = {
      {"replace middle", [](GBuffer& b) { b.Replace(1, 3, "XY", 2); }, "aXYef"},
      {"replace to end", [](GBuffer& b) { b.Replace(4, -1, "Z", 1); }, "abcdZ"},
      {"replace past end", [](GBuffer& b) { b.Replace(10, 2, "Z", 1); }, "abcdefZ"},
      {"insert front", [](GBuffer& b) { b.Insert(0, "<", 1); }, "<abcdef"},
      {"insert negative", [](GBuffer& b) { b.Insert(-5, "<", 1); }, "<abcdef"},
      {"remove middle", [](GBuffer& b) { b.Remove(2, 2); }, "abef"},
      {"remove too many", [](GBuffer& b) { b.Remove(4, 100); }, "abcd"},
      {"remove past end", [](GBuffer& b) { b.Remove(6, 1); }, "abcdef"},
      {"shorten", [](GBuffer& b) { b.SetLength(2); }, "ab"},
      {"clear", [](GBuffer& b) { b.Clear(); }, ""},
  };
  for (const Case& c : cases) {
    GBuffer buffer("abcdef");
    c.edit(buffer);
    EXPECT_EQ(Bytes(buffer), c.expected) << c.name;
  }
  GBuffer longer("ab");
  longer.SetLength(5);
  EXPECT_EQ(Bytes(longer), std::string("ab\0\0\0", 5));
}

TEST(GBufferTest, SubTakesTheRestForMinusOneOrTooLongCounts) {
  const GBuffer buffer("abcdef");
  EXPECT_EQ(Bytes(buffer.Sub(2, 2)), "cd");
  EXPECT_EQ(Bytes(buffer.Sub(2)), "cdef");
  EXPECT_EQ(Bytes(buffer.Sub(2, 100)), "cdef");
  EXPECT_EQ(Bytes(buffer.Sub(6)), "");
  EXPECT_EQ(Bytes(buffer.Sub(9, 1)), "");
  EXPECT_TRUE(buffer.Sub(1, 2).IsOwned());

  const GBuffer view = GBuffer::Literal("abcdef");
  const GBuffer part = view.Sub(1, 3);
  EXPECT_EQ(Bytes(part), "bcd");
  EXPECT_EQ(part.Data(), view.Data() + 1);
}

TEST(GBufferTest, ByteSearches) {
  const GBuffer text("abcabc");
  struct Case {
    const char* name;
    int32_t found;
    int32_t expected;
  };
  const Case cases[] = {
      {"byte", text.Find('b'), 1},
      {"byte from", text.Find('b', 2), 4},
      {"byte absent", text.Find('z'), -1},
      {"byte from past end", text.Find('a', 6), -1},
      {"sequence", text.Find(GBuffer("ca")), 2},
      {"sequence from", text.Find(GBuffer("abc"), 1), 3},
      {"sequence at end", text.Find(GBuffer("bc"), 4), 4},
      {"sequence too long", text.Find(GBuffer("abcabcd")), -1},
      {"empty sequence", text.Find(GBuffer(), 2), 2},
      {"reverse last", text.ReverseFind('a'), 3},
      {"reverse from", text.ReverseFind('a', 2), 0},
      {"reverse absent", text.ReverseFind('z'), -1},
      {"one of", text.FindOneOf(GBuffer("xc")), 2},
      {"one of from", text.FindOneOf(GBuffer("xa"), 1), 3},
      {"one of none", text.FindOneOf(GBuffer("xyz")), -1},
      {"one of empty set", text.FindOneOf(GBuffer()), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.found, c.expected) << c.name;
  EXPECT_EQ(GBuffer().Find('a'), -1);
  EXPECT_EQ(GBuffer().ReverseFind('a'), -1);
}

TEST(GBufferTest, UnitSearchesCountInUnitsAndIgnoreByteAlignment) {
  // 0x4100 0x0041: the bytes 41 00 straddle the units at byte 1, which must
  // not count as the unit 0x0041.
  const GBuffer text = Units(u"\u4100\u0041xy\u0041");
  struct Case {
    const char* name;
    int32_t found;
    int32_t expected;
  };
  const char16_t pair[] = {u'x', u'y'};
  const Case cases[] = {
      {"unit", text.Find16(u'A'), 1},
      {"unit from", text.Find16(u'A', 2), 4},
      {"unit absent", text.Find16(u'z'), -1},
      {"units", text.Find16(pair, 2), 2},
      {"units from past", text.Find16(pair, 2, 3), -1},
      {"reverse", text.ReverseFind16(u'A'), 4},
      {"reverse from", text.ReverseFind16(u'A', 3), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.found, c.expected) << c.name;

  // A view at an odd address still reads whole units.
  alignas(2) static const unsigned char bytes[] = {0, 'a', 0, 'b', 0};
  const GBuffer odd = GBuffer::View(bytes + 1, 4);
  EXPECT_EQ(odd.Find16(u'b'), 1);
}

TEST(GBufferTest, EqualityAndHash) {
  EXPECT_EQ(GBuffer("abc"), GBuffer::Literal("abc"));
  EXPECT_NE(GBuffer("abc"), GBuffer("abd"));
  EXPECT_NE(GBuffer("abc"), GBuffer("ab"));
  EXPECT_EQ(GBuffer(), GBuffer(""));
  EXPECT_EQ(GBuffer("abc").Hash(), GMurmurHash2("abc", 3, 0));
  EXPECT_EQ(GBuffer("abc").Hash(), GBuffer::Literal("abc").Hash());
  EXPECT_EQ(GBuffer().Hash(), GMurmurHash2("", 0, 0));
}

TEST(GBufferTest, ReserveKeepsTheBytes) {
  GBuffer buffer = GBuffer::Literal("keep");
  buffer.Reserve(100);
  EXPECT_TRUE(buffer.IsOwned());
  EXPECT_GE(buffer.Capacity(), 100);
  EXPECT_EQ(Bytes(buffer), "keep");
  const uint8_t* before = buffer.Data();
  buffer.Append(std::string(90, 'x').data(), 90);
  EXPECT_EQ(buffer.Data(), before);
}

}  // namespace
