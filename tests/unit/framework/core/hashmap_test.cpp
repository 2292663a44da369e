#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/GBytesEqual.h"
#include "framework/core/GHashMap.h"
#include "framework/core/GMurmurHash.h"

namespace {

TEST(MurmurHash2, MatchesTheReferenceValues) {
  // Values of an independent MurmurHash2 (32-bit) implementation.
  struct Row {
    const char* text;
    uint32_t seed;
    uint32_t hash;
  };
  const Row rows[] = {
      {"", 0, 0x00000000u},
      {"a", 0, 0x92685f5eu},
      {"ab", 0, 0x1aa14063u},
      {"abc", 0, 0x13577c9bu},
      {"abcd", 0, 0x26873021u},
      {"hello", 0, 0xe56129cbu},
      {"The quick brown fox jumps over the lazy dog", 0, 0x212729d0u},
      {"General", 0, 0x6e76b067u},
      {"UnitV3", 0, 0x18ea0162u},
      {"hello", 0x9747b28cu, 0x7f1ddbbdu},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.hash, GMurmurHash2(row.text, std::strlen(row.text), row.seed)) << '"' << row.text << '"';
}

TEST(MurmurHash2, IntegerKeysHashTheirLittleEndianBytes) {
  struct Row {
    uint32_t key;
    uint32_t hash;
  };
  const Row rows[] = {{0, 0xb469b2ccu}, {1, 0x27cc91b6u}, {102, 0x3c79dd25u}, {0x12345678u, 0x9beaca78u},
                      {0xffffffffu, 0x14acb3dau}};
  for (const Row& row : rows) {
    unsigned char bytes[4] = {static_cast<unsigned char>(row.key), static_cast<unsigned char>(row.key >> 8),
                              static_cast<unsigned char>(row.key >> 16), static_cast<unsigned char>(row.key >> 24)};
    EXPECT_EQ(row.hash, GMurmurHash2(bytes, 4)) << row.key;
    EXPECT_EQ(row.hash, GHashTraits<uint32_t>::Hash(row.key)) << row.key;
    EXPECT_EQ(row.hash, GHashTraits<int32_t>::Hash(static_cast<int32_t>(row.key))) << row.key;
  }
}

// Every length from 0 to 40 in both of MurmurHash2's parts (whole words and
// the 1..3 tail bytes), at every alignment: against the textbook form, byte
// by byte.
uint32_t TextbookMurmurHash2(const unsigned char* data, size_t length, uint32_t seed) {
  const uint32_t m = 0x5BD1E995u;
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t k = uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                 uint32_t{data[i + 3]} << 24;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
  }
  const size_t rest = length - i;
  if (rest == 3) h ^= uint32_t{data[i + 2]} << 16;
  if (rest >= 2) h ^= uint32_t{data[i + 1]} << 8;
  if (rest >= 1) {
    h ^= data[i];
    h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

TEST(MurmurHash2, EveryLengthAndAlignmentMatchesTheTextbookForm) {
  std::mt19937 random(5);
  unsigned char bytes[48];
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  for (size_t offset = 0; offset < 4; ++offset)
    for (size_t length = 0; length <= 40; ++length)
      for (uint32_t seed : {0u, 0x9747B28Cu})
        EXPECT_EQ(TextbookMurmurHash2(bytes + offset, length, seed), GMurmurHash2(bytes + offset, length, seed))
            << "length " << length << ", offset " << offset << ", seed " << seed;
}

// Equal ranges of every length up to 40, and for each a difference at every
// position: the overlapping loads of short ranges must see each byte once.
TEST(BytesEqual, FindsEveryDifferenceAtEveryLength) {
  unsigned char a[48], b[48];
  for (size_t i = 0; i < sizeof a; ++i) a[i] = b[i] = static_cast<unsigned char>('a' + i % 26);
  for (size_t length = 0; length <= 40; ++length) {
    EXPECT_TRUE(GBytesEqual(a + 3, b + 3, length)) << "length " << length;
    for (size_t at = 0; at < length; ++at) {
      b[3 + at] ^= 0x20;
      EXPECT_FALSE(GBytesEqual(a + 3, b + 3, length)) << "length " << length << ", difference at " << at;
      b[3 + at] ^= 0x20;
    }
    // A difference just outside the range is not looked at.
    b[3 + length] ^= 0x20;
    b[2] ^= 0x20;
    EXPECT_TRUE(GBytesEqual(a + 3, b + 3, length)) << "length " << length << ", differences outside";
    b[3 + length] ^= 0x20;
    b[2] ^= 0x20;
  }
}

TEST(HashMapCapacity, FollowsTheCapacityList) {
  struct Row {
    uint64_t wanted;
    uint32_t capacity;
  };
  const Row rows[] = {{0, 7},        {5, 7},          {6, 13},        {9, 13},         {10, 23},
                      {14, 23},      {17, 23},        {18, 41},       {46, 67},        {4209912, 5613217},
                      {4209913, 11226434}, {5000000, 11226434}, {8419826, 22452868}};
  for (const Row& row : rows) EXPECT_EQ(row.capacity, GHashCapacityFor(row.wanted)) << "n = " << row.wanted;

  struct Grow {
    uint32_t from;
    uint32_t to;
  };
  const Grow grows[] = {{7, 23}, {23, 67}, {67, 263}, {5613217, 11226434}, {11226434, 22452868}};
  for (const Grow& g : grows) EXPECT_EQ(g.to, GHashGrownCapacity(g.from)) << "from " << g.from;
}

// A plain model of the table: same rules, written the obvious way.
class ModelTable {
 public:
  int Find(uint32_t key) const {
    if (slots_.empty()) return -1;
    uint32_t cap = static_cast<uint32_t>(slots_.size());
    uint32_t home = Hash(key) % cap;
    uint32_t remaining = slots_[home].homeCount;
    for (uint32_t i = home; remaining; i = (i + 1) % cap) {
      if (slots_[i].occupied && Hash(slots_[i].key) % cap == home) {
        if (slots_[i].key == key) return static_cast<int>(i);
        --remaining;
      }
    }
    return -1;
  }
  void Insert(uint32_t key) {
    if (slots_.empty()) slots_.resize(7);
    Place(slots_, key);
    ++count_;
    if (count_ >= slots_.size() * 3 / 4) {
      std::vector<Slot> grown(Grown(static_cast<uint32_t>(slots_.size())));
      for (const Slot& s : slots_)
        if (s.occupied) Place(grown, s.key);
      slots_.swap(grown);
    }
  }
  void Remove(uint32_t key) {
    int i = Find(key);
    slots_[i].occupied = false;
    slots_[Hash(key) % slots_.size()].homeCount--;
    --count_;
  }
  std::vector<std::pair<uint32_t, uint32_t>> Layout() const {  // (bucket, key) ascending
    std::vector<std::pair<uint32_t, uint32_t>> layout;
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].occupied) layout.emplace_back(i, slots_[i].key);
    return layout;
  }
  uint32_t Capacity() const { return static_cast<uint32_t>(slots_.size()); }

 private:
  struct Slot {
    bool occupied = false;
    uint32_t homeCount = 0;
    uint32_t key = 0;
  };
  static uint32_t Hash(uint32_t key) {
    unsigned char b[4] = {static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
                          static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 24)};
    return GMurmurHash2(b, 4);
  }
  static uint32_t Grown(uint32_t cap) {
    static const uint32_t list[] = {7, 13, 23, 41, 67, 89, 127, 173, 263, 307, 389, 467, 587, 751, 937, 1091};
    uint64_t wanted = uint64_t{cap} * 2 * 4 / 3;
    for (uint32_t c : list)
      if (c > wanted) return c;
    throw std::logic_error("model table too large");
  }
  static void Place(std::vector<Slot>& slots, uint32_t key) {
    uint32_t cap = static_cast<uint32_t>(slots.size());
    uint32_t home = Hash(key) % cap;
    uint32_t i = home;
    while (slots[i].occupied) i = (i + 1) % cap;
    slots[i].occupied = true;
    slots[i].key = key;
    slots[home].homeCount++;
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

using IntMap = GHashMap<uint32_t, int>;

std::vector<std::pair<uint32_t, uint32_t>> Layout(const IntMap& map) {
  std::vector<std::pair<uint32_t, uint32_t>> layout;
  for (const auto& e : map) layout.emplace_back(map.BucketOf(e), e.Key());
  return layout;
}

TEST(HashMap, LayoutAndLookupsFollowTheModelThroughInsertionsAndRemovals) {
  IntMap map;
  ModelTable model;
  std::unordered_map<uint32_t, int> reference;
  std::mt19937 random(12345);
  for (int step = 0; step < 6000; ++step) {
    uint32_t key = random() % 300;
    bool present = reference.count(key) != 0;
    if (!present && reference.size() < 700) {
      ASSERT_TRUE(map.Insert(key, step)) << "step " << step;
      model.Insert(key);
      reference[key] = step;
    } else if (present && random() % 2) {
      ASSERT_TRUE(map.Remove(key)) << "step " << step;
      model.Remove(key);
      reference.erase(key);
    } else if (present) {
      map.Set(key, -step);
      reference[key] = -step;
    }
    if (step % 50 == 0) {
      ASSERT_EQ(model.Layout(), Layout(map)) << "step " << step;
      ASSERT_EQ(model.Capacity(), map.Capacity()) << "step " << step;
      for (uint32_t k = 0; k < 300; ++k) {
        const int* found = map.Find(k);
        auto it = reference.find(k);
        ASSERT_EQ(it != reference.end(), found != nullptr) << "key " << k << " step " << step;
        if (found) {
          ASSERT_EQ(it->second, *found) << "key " << k << " step " << step;
        }
      }
    }
  }
  EXPECT_EQ(reference.size(), map.Count());
}

// Tables of up to 16 integer keys answer lookups through their index: in
// many random tables, through insertions (whose slots often clash), removals,
// re-insertions, copies, moves and growth past the small size, every present
// key is found with its value, removed and never-inserted keys are not, and
// the buckets are where the model puts them. Signed keys include negative
// ones.
template <class Key>
void CheckSmallTables(uint32_t seed) {
  using Map = GHashMap<Key, int>;
  std::mt19937 random(seed);
  auto check = [](const Map& map, const std::unordered_map<Key, int>& reference, const std::vector<Key>& absent,
                  const char* which, int table) {
    ASSERT_EQ(reference.size(), map.Count()) << which << ", table " << table;
    for (const auto& [key, value] : reference) {
      const int* found = map.Find(key);
      ASSERT_NE(found, nullptr) << which << ", table " << table << ", key " << key;
      ASSERT_EQ(value, *found) << which << ", table " << table << ", key " << key;
    }
    for (Key key : absent) {
      if (reference.count(key)) continue;
      ASSERT_EQ(map.Find(key), nullptr) << which << ", table " << table << ", key " << key;
    }
  };
  for (int table = 0; table < 3000; ++table) {
    Map map;
    ModelTable model;
    std::unordered_map<Key, int> reference;
    std::vector<Key> inserted;
    const size_t size = 1 + random() % 16;
    while (reference.size() < size) {
      // Small keys as well as any: neighbours differ in their low bits only.
      const Key key = static_cast<Key>(table % 2 ? random() : random() % 64);
      if (!map.Insert(key, static_cast<int>(inserted.size()))) continue;
      reference[key] = static_cast<int>(inserted.size());
      inserted.push_back(key);
      model.Insert(static_cast<uint32_t>(key));
    }
    // A few removals, one key put back, and keys that were never there.
    for (size_t i = 0; i < size / 3; ++i) {
      const Key key = inserted[random() % inserted.size()];
      ASSERT_EQ(reference.erase(key) == 1, map.Remove(key)) << "table " << table;
      if (model.Find(static_cast<uint32_t>(key)) >= 0) model.Remove(static_cast<uint32_t>(key));
    }
    const Key back = inserted[0];
    if (!reference.count(back)) {
      ASSERT_TRUE(map.Insert(back, -1));
      reference[back] = -1;
      model.Insert(static_cast<uint32_t>(back));
    }
    std::vector<Key> absent = inserted;
    for (int i = 0; i < 32; ++i) absent.push_back(static_cast<Key>(random()));
    for (Key k : inserted) absent.push_back(static_cast<Key>(k + 1));

    std::vector<std::pair<uint32_t, uint32_t>> layout;
    for (const auto& e : map) layout.emplace_back(map.BucketOf(e), static_cast<uint32_t>(e.Key()));
    ASSERT_EQ(model.Layout(), layout) << "table " << table;
    check(map, reference, absent, "filled", table);

    Map copy(map);
    check(copy, reference, absent, "copy", table);
    Map moved(std::move(copy));
    check(moved, reference, absent, "moved", table);
    // The copy is a table of its own: removing from it leaves the original.
    ASSERT_TRUE(moved.Remove(back));
    check(map, reference, absent, "original after the copy's removal", table);

    // Growing past 16 entries leaves the small size; the lookups stay right.
    while (reference.size() < 20) {
      const Key key = static_cast<Key>(random());
      if (map.Insert(key, 7)) reference[key] = 7;
    }
    ASSERT_GT(map.Capacity(), 23u);
    check(map, reference, absent, "grown", table);
    map.Clear();
    ASSERT_TRUE(map.Insert(back, 3));
    ASSERT_EQ(map.Find(static_cast<Key>(back + 1)), nullptr);
    ASSERT_NE(map.Find(back), nullptr);
    EXPECT_EQ(3, *map.Find(back));
  }
}

TEST(HashMap, SmallIntegerTablesFindEveryKeyAndNoOther) {
  CheckSmallTables<uint32_t>(2024);
  CheckSmallTables<int32_t>(77);
}

// Keys that all share one home bucket pile up behind it: lookups must find
// every one of them and miss absent keys of the same home, also after a
// removal left a hole in the middle of the pile. Rows: a short pile (a few
// buckets past the home) and a long one.
TEST(HashMap, PiledUpEntriesAreFoundAndAbsentKeysOfTheirHomeMissed) {
  struct Row {
    const char* name;
    uint32_t capacity;  // of the table the keys stay in
    uint32_t keys;      // inserted, all with home bucket 5
  };
  const Row rows[] = {{"short pile", 23, 6}, {"long pile", 23, 16}};
  for (const Row& row : rows) {
    std::vector<uint32_t> same;  // keys whose home in `capacity` buckets is 5
    for (uint32_t k = 1; same.size() < row.keys + 4; ++k)
      if (GMurmurHash2Of32(k) % row.capacity == 5) same.push_back(k);
    IntMap map;
    for (uint32_t i = 0; i < row.keys; ++i) ASSERT_TRUE(map.Insert(same[i], static_cast<int>(i))) << row.name;
    ASSERT_EQ(map.Capacity(), row.capacity) << row.name;
    ASSERT_TRUE(map.Remove(same[row.keys / 2])) << row.name;
    for (uint32_t i = 0; i < same.size(); ++i) {
      const int* found = map.Find(same[i]);
      if (i < row.keys && i != row.keys / 2) {
        ASSERT_NE(found, nullptr) << row.name << ", key " << same[i];
        EXPECT_EQ(*found, static_cast<int>(i)) << row.name << ", key " << same[i];
      } else {
        EXPECT_EQ(found, nullptr) << row.name << ", key " << same[i];
      }
    }
    // Filling the hole again puts the key back where the walk finds it.
    ASSERT_TRUE(map.Insert(same[row.keys / 2], 99)) << row.name;
    ASSERT_NE(map.Find(same[row.keys / 2]), nullptr) << row.name;
    EXPECT_EQ(*map.Find(same[row.keys / 2]), 99) << row.name;
  }
}

TEST(HashMap, NewTableHasSevenBucketsAndGrowsWhenThreeQuartersAreReached) {
  IntMap map;
  EXPECT_EQ(0u, map.Capacity());
  std::vector<uint32_t> capacities;
  for (uint32_t k = 0; k < 20; ++k) {
    map.Insert(k, 0);
    capacities.push_back(map.Capacity());
  }
  // 7 holds 4 entries (the 5th reaches 7 * 3 / 4 = 5), 23 holds 16, then 67.
  std::vector<uint32_t> expected = {7, 7, 7, 7, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 67, 67, 67, 67};
  EXPECT_EQ(expected, capacities);
}

TEST(HashMap, InsertSetFindOrInsertAndRemove) {
  IntMap map;
  EXPECT_TRUE(map.Insert(5u, 50));
  EXPECT_FALSE(map.Insert(5u, 51));
  EXPECT_EQ(50, *map.Find(5u));
  EXPECT_EQ(52, map.Set(5u, 52));
  EXPECT_EQ(52, *map.Find(5u));
  map.FindOrInsert(6u) += 3;
  map.FindOrInsert(6u) += 3;
  EXPECT_EQ(6, *map.Find(6u));
  EXPECT_EQ(2u, map.Count());
  EXPECT_TRUE(map.Contains(6u));
  EXPECT_FALSE(map.Remove(7u));
  EXPECT_TRUE(map.Remove(5u));
  EXPECT_EQ(nullptr, map.Find(5u));
  EXPECT_EQ(1u, map.Count());
  map.Clear();
  EXPECT_EQ(0u, map.Count());
  EXPECT_EQ(0u, map.Capacity());
  EXPECT_EQ(nullptr, map.Find(6u));
}

TEST(HashMap, CopyKeepsTheLayoutAndIsIndependent) {
  IntMap map;
  for (uint32_t k = 0; k < 40; k += 3) map.Insert(k, static_cast<int>(k));
  for (uint32_t k = 0; k < 40; k += 9) map.Remove(k);
  IntMap copy(map);
  EXPECT_EQ(Layout(map), Layout(copy));
  EXPECT_EQ(map.Capacity(), copy.Capacity());
  copy.Set(3u, 1000);
  copy.Remove(6u);
  EXPECT_EQ(3, *map.Find(3u));
  EXPECT_EQ(6, *map.Find(6u));
  IntMap assigned;
  assigned.Insert(99u, 1);
  assigned = map;
  EXPECT_EQ(Layout(map), Layout(assigned));
  EXPECT_EQ(nullptr, assigned.Find(99u));
  IntMap moved(std::move(assigned));
  EXPECT_EQ(Layout(map), Layout(moved));
  EXPECT_EQ(0u, assigned.Count());
}

TEST(HashMap, RemovingWhileEnumerating) {
  IntMap map;
  for (uint32_t k = 0; k < 30; ++k) map.Insert(k, static_cast<int>(k));
  std::vector<uint32_t> seen;
  for (auto it = map.begin(); it != map.end();) {
    seen.push_back(it->Key());
    if (it->Key() % 2) it = map.Remove(it);
    else ++it;
  }
  EXPECT_EQ(30u, seen.size());
  EXPECT_EQ(15u, map.Count());
  for (uint32_t k = 0; k < 30; ++k) EXPECT_EQ(k % 2 == 0, map.Contains(k)) << k;
}

// Byte-string keys with a lookup by C string, as text/ does for GBuffer.
struct Bytes {
  Bytes(const char* s) : text(s) {}
  std::string text;
};
struct BytesTraits {
  static uint32_t Hash(const Bytes& b) { return GMurmurHash2(b.text.data(), b.text.size()); }
  static uint32_t Hash(const char* s) { return GMurmurHash2(s, std::strlen(s)); }
  static bool Equal(const Bytes& a, const Bytes& b) { return a.text == b.text; }
  static bool Equal(const Bytes& a, const char* s) { return a.text == s; }
};

// Counts live values; copies can be made to fail.
struct Tracked {
  static int live;
  static int copiesUntilFailure;  // < 0: never fail
  std::string text;
  explicit Tracked(std::string t) : text(std::move(t)) { ++live; }
  Tracked(const Tracked& o) : text(o.text) {
    if (copiesUntilFailure == 0) throw std::runtime_error("copy failed");
    if (copiesUntilFailure > 0) --copiesUntilFailure;
    ++live;
  }
  Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
  Tracked& operator=(const Tracked& o) = default;
  ~Tracked() { --live; }
};
int Tracked::live = 0;
int Tracked::copiesUntilFailure = -1;

using ByteMap = GHashMap<Bytes, Tracked, BytesTraits>;

TEST(HashMap, ByteKeysNonTrivialValuesAndFailingCopies) {
  {
    ByteMap map;
    const char* names[] = {"General", "UnitV3", "CSPluginUI", "SmartFileList", "a", "b", "c", "d", "e", "f"};
    for (const char* n : names) map.Insert(Bytes{n}, Tracked(std::string(n) + "!"));
    EXPECT_EQ(10, Tracked::live);
    ASSERT_NE(nullptr, map.Find("UnitV3"));
    EXPECT_EQ("UnitV3!", map.Find("UnitV3")->text);
    EXPECT_EQ(nullptr, map.Find("unitv3")) << "keys compare byte for byte";
    EXPECT_TRUE(map.Insert("made from text", Tracked("x")));
    EXPECT_TRUE(map.Contains("made from text"));

    Tracked::copiesUntilFailure = 5;
    EXPECT_THROW(ByteMap copy(map), std::runtime_error);
    Tracked::copiesUntilFailure = -1;
    EXPECT_EQ(11, Tracked::live) << "the failed copy left nothing behind";

    Tracked::copiesUntilFailure = 0;
    Tracked value("y");
    EXPECT_THROW(map.Insert(Bytes{"new"}, value), std::runtime_error);
    Tracked::copiesUntilFailure = -1;
    EXPECT_FALSE(map.Contains("new"));
    EXPECT_EQ(11u, map.Count());

    map.Remove("a");
    EXPECT_EQ(11, Tracked::live);  // 10 in the map, one local
  }
  EXPECT_EQ(0, Tracked::live);
}

// A copy that fails halfway gives back what it took (also the index of a
// small integer table) and leaves the original as it was.
TEST(HashMap, FailedCopyOfASmallIntegerTableLeavesItWhole) {
  {
    GHashMap<uint32_t, Tracked> map;
    for (uint32_t k = 0; k < 12; ++k) map.Insert(k * 977u, Tracked(std::to_string(k)));
    Tracked::copiesUntilFailure = 6;
    EXPECT_THROW((GHashMap<uint32_t, Tracked>(map)), std::runtime_error);
    Tracked::copiesUntilFailure = -1;
    EXPECT_EQ(12, Tracked::live);
    for (uint32_t k = 0; k < 12; ++k) {
      ASSERT_NE(nullptr, map.Find(k * 977u)) << k;
      EXPECT_EQ(std::to_string(k), map.Find(k * 977u)->text);
    }
  }
  EXPECT_EQ(0, Tracked::live);
}

TEST(HashMap, NestedMapsAsValues) {
  GHashMap<uint32_t, GHashMap<uint32_t, int>> sections;
  for (uint32_t s = 0; s < 20; ++s)
    for (uint32_t k = 0; k < 10; ++k) sections.FindOrInsert(s).Set(k, static_cast<int>(s * 100 + k));
  GHashMap<uint32_t, GHashMap<uint32_t, int>> copy(sections);
  sections.Clear();
  ASSERT_NE(nullptr, copy.Find(19u));
  EXPECT_EQ(1909, *copy.Find(19u)->Find(9u));
}

}  // namespace
