#include <gtest/gtest.h>

#include "framework/core/GHashMap.h"
#include "framework/core/GMurmurHash.h"
#include "text/GEncoding.h"
#include "text/GHashTraits.h"

namespace {

TEST(HashTraitsTest, BufferKeysFindByBufferAndByCString) {
  GHashMap<GBuffer, int> map;
  EXPECT_TRUE(map.Insert(GBuffer("General"), 1));
  EXPECT_TRUE(map.Insert(GBuffer("UnitV3"), 2));
  EXPECT_FALSE(map.Insert(GBuffer::Literal("General"), 3));
  ASSERT_NE(map.Find(GBuffer::Literal("UnitV3")), nullptr);
  EXPECT_EQ(*map.Find(GBuffer::Literal("UnitV3")), 2);
  ASSERT_NE(map.Find("General"), nullptr);
  EXPECT_EQ(*map.Find("General"), 1);
  EXPECT_EQ(map.Find("general"), nullptr);  // byte for byte
  EXPECT_EQ(map.Find(""), nullptr);
  EXPECT_EQ(GHashTraits<GBuffer>::Hash(GBuffer("abc")), GMurmurHash2("abc", 3, 0));
  EXPECT_EQ(GHashTraits<GBuffer>::Hash("abc"), GHashTraits<GBuffer>::Hash(GBuffer("abc")));
}

TEST(HashTraitsTest, StringKeysMeetAcrossEncodingsThroughTheirUTF16Form) {
  GHashMap<GString, int> map;
  EXPECT_TRUE(map.Insert(GString("caf\xC3\xA9", 5, GetUTF8Encoding(), true), 1));
  EXPECT_TRUE(map.Insert(GString("plain"), 2));
  const char16_t cafe[] = u"caf\u00E9";
  ASSERT_NE(map.Find(GString::FromUTF16(cafe)), nullptr);
  EXPECT_EQ(*map.Find(GString::FromUTF16(cafe)), 1);
  const char16_t plain[] = u"plain";
  EXPECT_EQ(*map.Find(GString::FromUTF16(plain)), 2);
  EXPECT_EQ(*map.Find("plain"), 2);
  EXPECT_FALSE(map.Insert(GString::FromUTF16(plain), 3));
  const GBuffer units(plain, 10);
  EXPECT_EQ(GHashTraits<GString>::Hash(GString("plain")), GMurmurHash2(units.Data(), 10, 0));
}

}  // namespace
