#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Tables of up to 16 buffer keys are searched by comparing keys, larger ones
// by hash: both find every key by buffer and by C string, miss absent keys
// (some of a length that is present), and keep finding the rest after
// removals.
TEST(HashTraitsTest, BufferKeysOfSmallAndLargerTablesAreFoundAndMissed) {
  for (int count : {1, 5, 15, 16, 17, 40}) {
    GHashMap<GBuffer, int> map;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Key" + std::to_string(i * 37));
    for (int i = 0; i < count; ++i) map.Set(GBuffer(names[i].c_str()), i);
    for (int i = 0; i < count; ++i) {
      const int* byBuffer = map.Find(GBuffer::Literal(names[i].c_str()));
      ASSERT_NE(byBuffer, nullptr) << count << " entries, " << names[i];
      EXPECT_EQ(*byBuffer, i) << count << " entries, " << names[i];
      ASSERT_NE(map.Find(names[i].c_str()), nullptr) << count << " entries, " << names[i];
      EXPECT_EQ(*map.Find(names[i].c_str()), i) << count << " entries, " << names[i];
    }
    for (const char* absent : {"Key1", "Key38", "key0", "", "Key00000000000000000000"}) {
      EXPECT_EQ(map.Find(GBuffer::Literal(absent)), nullptr) << count << " entries, " << absent;
      EXPECT_FALSE(map.Contains(GBuffer::Literal(absent))) << count << " entries, " << absent;
    }
    EXPECT_TRUE(map.Remove(GBuffer::Literal(names[0].c_str()))) << count << " entries";
    EXPECT_FALSE(map.Remove(GBuffer::Literal(names[0].c_str()))) << count << " entries";
    EXPECT_EQ(map.Find(GBuffer::Literal(names[0].c_str())), nullptr) << count << " entries";
    for (int i = 1; i < count; ++i)
      EXPECT_NE(map.Find(GBuffer::Literal(names[i].c_str())), nullptr) << count << " entries, " << names[i];
  }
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
