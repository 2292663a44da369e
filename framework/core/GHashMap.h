#pragma once
// GHashMap<K, V, Traits>: the framework's hash map (pref sections and keys,
// special folders, the signal registry). Open addressing with linear probing;
// each bucket holds a key, a value and a bucket word whose top bit marks the
// bucket occupied and whose lower 31 bits count the entries whose home bucket
// it is, so that a lookup stops after seeing that many and entries can be
// removed without tombstones or moving others. Home bucket = hash % capacity.
//
// The layout is part of the contract: enumeration visits the buckets in
// ascending order, and that is the order in which pref files are written. A
// new table has 7 buckets; when an insertion makes the entry count reach three
// quarters of the capacity (capacity * 3 / 4, integer division) the table is
// rebuilt (entries re-inserted in ascending bucket
// order) with the capacity for twice the old capacity (see
// GHashCapacityFor). A copy has the same layout as the original; a cleared
// map starts again like a new one.
//
// Traits give `static uint32_t Hash(const Q&)` and `static bool Equal(const K&,
// const Q&)` for the key type and for any other type Q a lookup may use (a
// literal for a byte-string key, say). GHashTraits<K> serves 32-bit integer
// keys (MurmurHash2 of the 4 bytes in little-endian order); text/ adds the
// traits of GBuffer and GString. Traits whose Equal is cheap (lengths first)
// may declare `static constexpr bool kScanSmallTables = true`: a lookup by
// the key type itself in a table of up to 23 buckets (16 entries) then
// compares the keys of the occupied buckets in order instead of hashing, as
// the hash and the walk from the home bucket cost more than that there.
//
// Small tables (up to 23 buckets) of 32-bit integer keys carry an index
// beside the buckets: 64 slots, each empty or naming the bucket of the one
// key whose slot it is, slot = top 6 bits of key * multiplier, with a
// multiplier chosen (and chosen again when an insertion's slot is taken) so
// that no two of the table's keys share a slot. A lookup there costs a
// multiply, a byte and one key comparison instead of MurmurHash2, the
// remainder and the walk from the home bucket; where the buckets are does
// not depend on it.
//
// Memory comes from the block allocator. Entries stay where they are until
// the map is rebuilt: a pointer to an entry or value is valid until the next
// insertion of a new key, Clear or destruction; removing entries while
// enumerating is allowed (Remove(iterator)), inserting is not. Not thread-safe.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/GBlockAllocator.h"
#include "framework/core/GMurmurHash.h"

template <class K>
struct GHashTraits;

// Lookups of small tables cost little more than the hash: a call, with the
// registers it saves, would be a good part of them.
#if defined(__GNUC__)
#define GHASH_INLINE inline __attribute__((always_inline))
#else
#define GHASH_INLINE inline
#endif

// MurmurHash2 of 4 bytes is one-to-one (every step can be undone), so equal
// hashes mean equal keys: lookups need not compare the keys themselves.
template <>
struct GHashTraits<uint32_t> {
  static constexpr bool kHashIdentifiesKey = true;
  static uint32_t Hash(uint32_t key) { return GMurmurHash2Of32(key); }
  static bool Equal(uint32_t a, uint32_t b) { return a == b; }
};

template <>
struct GHashTraits<int32_t> {
  static constexpr bool kHashIdentifiesKey = true;
  static uint32_t Hash(int32_t key) { return GMurmurHash2Of32(static_cast<uint32_t>(key)); }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// Whether Traits declare kHashIdentifiesKey true.
template <class Traits, class = void>
struct GHashIdentifiesKey : std::false_type {};
template <class Traits>
struct GHashIdentifiesKey<Traits, std::enable_if_t<Traits::kHashIdentifiesKey>> : std::true_type {};

// Whether Traits declare kScanSmallTables true.
template <class Traits, class = void>
struct GHashScansSmallTables : std::false_type {};
template <class Traits>
struct GHashScansSmallTables<Traits, std::enable_if_t<Traits::kScanSmallTables>> : std::true_type {};

// Capacity for a wanted number of entries n: floor(4n/3) raised to the
// smallest entry of the capacity list (7, 13, 23, ..., 5613217) greater than
// it; beyond the list the last entry doubles until it is. Capacity after a
// rebuild of a table of the given capacity: GHashCapacityFor(2 * capacity),
// and twice the capacity once the list is exhausted. Both raise out of
// memory when the result would not fit in 31 bits.
uint32_t GHashCapacityFor(uint64_t n);
uint32_t GHashGrownCapacity(uint32_t capacity);

template <class K, class V, class Traits = GHashTraits<K>>
class GHashMap {
  static_assert(std::is_nothrow_move_constructible<K>::value && std::is_nothrow_move_constructible<V>::value,
                "a rebuild moves keys and values and must not fail halfway");

 public:
  class Entry {
   public:
    const K& Key() const { return *std::launder(reinterpret_cast<const K*>(key_)); }
    V& Value() { return *std::launder(reinterpret_cast<V*>(value_)); }
    const V& Value() const { return *std::launder(reinterpret_cast<const V*>(value_)); }
    bool Occupied() const { return (word & kOccupied) != 0; }

   private:
    friend class GHashMap;
    K& MutableKey() { return *std::launder(reinterpret_cast<K*>(key_)); }

    uint32_t word;  // occupied bit | entries whose home this is
    uint32_t hash;  // of the key, kept for rebuilds and quick comparison
    alignas(K) unsigned char key_[sizeof(K)];
    alignas(V) unsigned char value_[sizeof(V)];
  };

  template <class E>
  class Iterator {
   public:
    Iterator(E* at, E* end) : at_(at), end_(end) { Skip(); }
    E& operator*() const { return *at_; }
    E* operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }
    bool operator!=(const Iterator& o) const { return at_ != o.at_; }

   private:
    friend class GHashMap;
    void Skip() {
      while (at_ != end_ && !at_->Occupied()) ++at_;
    }
    E* at_;
    E* end_;
  };
  using iterator = Iterator<Entry>;
  using const_iterator = Iterator<const Entry>;

  GHashMap() = default;
  GHashMap(const GHashMap& other) { CopyFrom(other); }
  GHashMap(GHashMap&& other) noexcept { Steal(other); }
  GHashMap& operator=(const GHashMap& other) {
    if (this != &other) {
      GHashMap copy(other);
      Swap(copy);
    }
    return *this;
  }
  GHashMap& operator=(GHashMap&& other) noexcept {
    if (this != &other) {
      Clear();
      Steal(other);
    }
    return *this;
  }
  ~GHashMap() { Clear(); }

  void Swap(GHashMap& other) noexcept {
    std::swap(table_, other.table_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    std::swap(magic_, other.magic_);
    std::swap(maxDistance_, other.maxDistance_);
    std::swap(indexMultiplier_, other.indexMultiplier_);
  }

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Buckets of the current table; 0 before the first insertion.
  uint32_t Capacity() const { return capacity_; }

  template <class Q>
  GHASH_INLINE V* Find(const Q& key) {
    Entry* e = Lookup(key);
    return e ? &e->Value() : nullptr;
  }
  template <class Q>
  const V* Find(const Q& key) const {
    return const_cast<GHashMap*>(this)->Find(key);
  }
  template <class Q>
  bool Contains(const Q& key) const {
    return const_cast<GHashMap*>(this)->Lookup(key) != nullptr;
  }

  // Adds the entry when the key is absent; false (and nothing changed) when
  // it is present.
  template <class KK, class VV>
  bool Insert(KK&& key, VV&& value) {
    uint32_t h = Traits::Hash(key);
    if (FindEntry(key, h)) return false;
    AddNew(h, std::forward<KK>(key), std::forward<VV>(value));
    return true;
  }
  // Adds the entry or replaces the value of the present key.
  template <class KK, class VV>
  V& Set(KK&& key, VV&& value) {
    uint32_t h = Traits::Hash(key);
    if (Entry* e = FindEntry(key, h)) {
      e->Value() = std::forward<VV>(value);
      return e->Value();
    }
    return AddNew(h, std::forward<KK>(key), std::forward<VV>(value))->Value();
  }
  // The value of the key, added default-constructed when absent.
  template <class KK>
  V& FindOrInsert(KK&& key) {
    uint32_t h = Traits::Hash(key);
    if (Entry* e = FindEntry(key, h)) return e->Value();
    return AddNew(h, std::forward<KK>(key), V())->Value();
  }

  template <class Q>
  bool Remove(const Q& key) {
    Entry* e = Lookup(key);
    if (!e) return false;
    RemoveEntry(e);
    return true;
  }
  // Removes the entry and returns the iterator to the next one.
  iterator Remove(iterator it) {
    RemoveEntry(it.at_);
    ++it;
    return it;
  }

  // Removes every entry and gives the table back; the next insertion starts a
  // new table.
  void Clear() noexcept {
    if (!table_) return;
    for (uint32_t i = 0; i < capacity_; ++i) {
      if (table_[i].Occupied()) Destroy(table_[i]);
    }
    GFreeBlock(table_, TableBytes(capacity_));
    table_ = nullptr;
    capacity_ = 0;
    count_ = 0;
    magic_ = 0;
    maxDistance_ = 0;
    indexMultiplier_ = 0;
  }

  // Ascending bucket order.
  iterator begin() { return iterator(table_, table_ + capacity_); }
  iterator end() { return iterator(table_ + capacity_, table_ + capacity_); }
  const_iterator begin() const { return const_iterator(table_, table_ + capacity_); }
  const_iterator end() const { return const_iterator(table_ + capacity_, table_ + capacity_); }

  // Bucket index of an entry, for tests of the layout.
  uint32_t BucketOf(const Entry& e) const { return static_cast<uint32_t>(&e - table_); }

 private:
  static constexpr uint32_t kOccupied = 0x80000000u;
  static constexpr uint32_t kHomeCountMask = 0x7FFFFFFFu;
  static constexpr uint32_t kInitialCapacity = 7;
  // Up to this distance a lookup compares hashes only; beyond it, it counts
  // the entries of its home on the way.
  static constexpr uint32_t kShortDistance = 8;
  // The largest table a lookup may scan (see kScanSmallTables) and the
  // largest that carries an index.
  static constexpr uint32_t kSmallCapacity = 23;

  // The index of small tables (see the top of this file). Its slots hold 0
  // or 1 + a bucket; the multipliers tried are odd and step through a Weyl
  // sequence, so that each try spreads the keys afresh. With at most 16 keys
  // in 64 slots about one multiplier in eight fits; after kIndexTries misses
  // (a chance below 1e-15) the table goes without, and lookups hash.
  static constexpr bool kIndexed = GHashIdentifiesKey<Traits>::value && std::is_integral<K>::value && sizeof(K) == 4;
  static constexpr uint32_t kIndexSlots = 64;
  static constexpr uint32_t kIndexShift = 26;  // 32 - log2(kIndexSlots)
  static constexpr uint32_t kFirstMultiplier = 0x9E3779B1u;
  static constexpr uint32_t kMultiplierStep = 0x3C6EF372u;
  static constexpr int kIndexTries = 256;

  static bool HasIndex(uint32_t capacity) { return kIndexed && capacity <= kSmallCapacity; }
  static size_t TableBytes(uint32_t capacity) {
    return static_cast<size_t>(capacity) * sizeof(Entry) + (HasIndex(capacity) ? kIndexSlots : 0);
  }
  static uint8_t* IndexOf(Entry* table, uint32_t capacity) { return reinterpret_cast<uint8_t*>(table + capacity); }
  template <class Q>
  static uint32_t IndexSlot(const Q& key, uint32_t multiplier) {
    return (static_cast<uint32_t>(key) * multiplier) >> kIndexShift;
  }

  // hash % capacity without a division: Lemire's direct remainder, exact for
  // every 32-bit hash and capacity.
  static uint64_t MagicFor(uint32_t capacity) { return UINT64_MAX / capacity + 1; }
  static uint32_t Mod(uint32_t h, uint64_t magic, uint32_t capacity) {
#if defined(__SIZEOF_INT128__)
    uint64_t low = magic * h;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * capacity) >> 64);
#else
    (void)magic;
    return h % capacity;
#endif
  }
  uint32_t Home(uint32_t h) const { return Mod(h, magic_, capacity_); }

  static Entry* NewTable(uint32_t capacity) {
    Entry* table = static_cast<Entry*>(GAllocBlock(TableBytes(capacity)));
    for (uint32_t i = 0; i < capacity; ++i) table[i].word = 0;
    if (HasIndex(capacity)) std::memset(IndexOf(table, capacity), 0, kIndexSlots);
    return table;
  }
  static void Destroy(Entry& e) noexcept {
    e.MutableKey().~K();
    e.Value().~V();
  }
  static uint32_t FirstFree(Entry* table, uint32_t capacity, uint32_t home) {
    uint32_t i = home;
    while (table[i].Occupied())
      if (++i == capacity) i = 0;
    return i;
  }

  // The entry of the key, or null.
  template <class Q>
  GHASH_INLINE Entry* Lookup(const Q& key) {
    // Only by the key type: the traits' other lookups (a C string, say) may
    // cost more per comparison than once for the hash.
    if constexpr (kIndexed && std::is_same<Q, K>::value) {
      // Only tables whose index is in use have a multiplier.
      if (const uint32_t multiplier = indexMultiplier_) {
        const uint32_t at = IndexOf(table_, capacity_)[IndexSlot(key, multiplier)];
        if (at == 0) return nullptr;
        Entry* const e = table_ + (at - 1);
        return e->Key() == key ? e : nullptr;
      }
    }
    if (GHashScansSmallTables<Traits>::value && std::is_same<Q, K>::value && capacity_ <= kSmallCapacity) {
      for (Entry *e = table_, *const end = table_ + capacity_; e != end; ++e)
        if (e->Occupied() && Traits::Equal(e->Key(), key)) return e;
      return nullptr;
    }
    return FindEntry(key, Traits::Hash(key));
  }

  // The entry of the key whose hash is h, or null.
  template <class Q>
  GHASH_INLINE Entry* FindEntry(const Q& key, uint32_t h) {
    // Every member the lookup needs is read before the first key comparison,
    // which the compiler cannot see through and would read them again after.
    Entry* const table = table_;
    if (table == nullptr) return nullptr;
    const uint32_t capacity = capacity_;
    const uint32_t maxDistance = maxDistance_;
    const uint32_t home = Mod(h, magic_, capacity);
    Entry* e = table + home;
    // Most entries sit in their home bucket: that one first, before anything
    // else is worked out.
    if (e->hash == h && e->Occupied() && KeyMatches(*e, key)) return e;
    uint32_t remaining = e->word & kHomeCountMask;
    if (remaining == 0) return nullptr;
    // No entry lies further than maxDistance buckets from its home: where
    // that is short, the buckets up to there are compared by hash alone.
    if (maxDistance <= kShortDistance) {
      Entry* const end = table + capacity;
      for (uint32_t left = maxDistance; left != 0; --left) {
        if (++e == end) e = table;
        if (e->hash == h && e->Occupied() && KeyMatches(*e, key)) return e;
      }
      return nullptr;
    }
    for (uint32_t i = home;;) {
      e = table + i;
      if (e->Occupied()) {
        if (e->hash == h) {
          if (Traits::Equal(e->Key(), key)) return e;
          if (--remaining == 0) return nullptr;
        } else if (Home(e->hash) == home) {
          if (--remaining == 0) return nullptr;
        }
      }
      if (++i == capacity) i = 0;
    }
  }

  // For an entry whose hash equals the key's.
  template <class Q>
  static bool KeyMatches(const Entry& e, const Q& key) {
    if (GHashIdentifiesKey<Traits>::value) return true;
    return Traits::Equal(e.Key(), key);
  }

  // Notes how far from its home an entry was placed.
  void NoteDistance(uint32_t home, uint32_t at, uint32_t capacity, uint32_t& maxDistance) {
    uint32_t distance = at >= home ? at - home : at + capacity - home;
    if (distance > maxDistance) maxDistance = distance;
  }

  template <class KK, class VV>
  Entry* AddNew(uint32_t h, KK&& key, VV&& value) {
    if (!table_) {
      table_ = NewTable(kInitialCapacity);
      capacity_ = kInitialCapacity;
      magic_ = MagicFor(kInitialCapacity);
      if (HasIndex(kInitialCapacity)) indexMultiplier_ = kFirstMultiplier;
    }
    // The rebuild this insertion triggers gets its table first, so that a
    // failing allocation leaves the map as it was.
    bool rebuild = count_ + 1 >= static_cast<uint64_t>(capacity_) * 3 / 4;
    uint32_t newCapacity = 0;
    Entry* newTable = nullptr;
    if (rebuild) {
      newCapacity = GHashGrownCapacity(capacity_);
      newTable = NewTable(newCapacity);
    }
    uint32_t home = Home(h);
    uint32_t at = FirstFree(table_, capacity_, home);
    Entry& e = table_[at];
    try {
      new (e.key_) K(std::forward<KK>(key));
      try {
        new (e.value_) V(std::forward<VV>(value));
      } catch (...) {
        e.MutableKey().~K();
        throw;
      }
    } catch (...) {
      if (newTable) GFreeBlock(newTable, TableBytes(newCapacity));
      throw;
    }
    e.hash = h;
    e.word |= kOccupied;
    ++table_[home].word;
    ++count_;
    NoteDistance(home, at, capacity_, maxDistance_);
    if (rebuild)
      at = MoveInto(newTable, newCapacity, at);
    else
      IndexAdd(at);
    return &table_[at];
  }

  // Gives the key in bucket `at` its slot in the index, choosing another
  // multiplier when the slot is taken.
  void IndexAdd(uint32_t at) noexcept {
    if constexpr (kIndexed) {
      if (!HasIndex(capacity_)) return;
      if (indexMultiplier_ != 0) {
        uint8_t& slot = IndexOf(table_, capacity_)[IndexSlot(table_[at].Key(), indexMultiplier_)];
        if (slot == 0) {
          slot = static_cast<uint8_t>(at + 1);
          return;
        }
      }
      BuildIndex((indexMultiplier_ != 0 ? indexMultiplier_ : kFirstMultiplier) + kMultiplierStep);
    }
  }

  // Fills the index anew, with the first multiplier from `first` on under
  // which no two keys share a slot.
  void BuildIndex(uint32_t first) noexcept {
    if constexpr (kIndexed) {
      uint8_t* const index = IndexOf(table_, capacity_);
      uint32_t multiplier = first;
      for (int attempt = 0; attempt < kIndexTries; ++attempt, multiplier += kMultiplierStep) {
        std::memset(index, 0, kIndexSlots);
        bool shared = false;
        for (uint32_t i = 0; i < capacity_ && !shared; ++i) {
          if (!table_[i].Occupied()) continue;
          uint8_t& slot = index[IndexSlot(table_[i].Key(), multiplier)];
          shared = slot != 0;
          slot = static_cast<uint8_t>(i + 1);
        }
        if (!shared) {
          indexMultiplier_ = multiplier;
          return;
        }
      }
      std::memset(index, 0, kIndexSlots);
      indexMultiplier_ = 0;
    }
  }

  // Re-inserts every entry, in ascending bucket order, into the new table and
  // makes it current; returns where the entry at `track` went.
  uint32_t MoveInto(Entry* table, uint32_t capacity, uint32_t track) noexcept {
    uint64_t magic = MagicFor(capacity);
    uint32_t tracked = 0;
    uint32_t maxDistance = 0;
    for (uint32_t i = 0; i < capacity_; ++i) {
      Entry& from = table_[i];
      if (!from.Occupied()) continue;
      uint32_t home = Mod(from.hash, magic, capacity);
      uint32_t at = FirstFree(table, capacity, home);
      Entry& to = table[at];
      new (to.key_) K(std::move(from.MutableKey()));
      new (to.value_) V(std::move(from.Value()));
      to.hash = from.hash;
      to.word |= kOccupied;
      ++table[home].word;
      NoteDistance(home, at, capacity, maxDistance);
      Destroy(from);
      if (i == track) tracked = at;
    }
    GFreeBlock(table_, TableBytes(capacity_));
    table_ = table;
    capacity_ = capacity;
    magic_ = magic;
    maxDistance_ = maxDistance;
    if (HasIndex(capacity))
      BuildIndex(indexMultiplier_ != 0 ? indexMultiplier_ : kFirstMultiplier);
    else
      indexMultiplier_ = 0;
    return tracked;
  }

  void RemoveEntry(Entry* e) noexcept {
    uint32_t home = Home(e->hash);
    if constexpr (kIndexed) {
      if (indexMultiplier_ != 0) IndexOf(table_, capacity_)[IndexSlot(e->Key(), indexMultiplier_)] = 0;
    }
    Destroy(*e);
    e->word &= ~kOccupied;
    --table_[home].word;
    --count_;
  }

  void CopyFrom(const GHashMap& other) {
    if (!other.table_) return;
    Entry* table = NewTable(other.capacity_);
    uint32_t i = 0;
    try {
      for (; i < other.capacity_; ++i) {
        const Entry& from = other.table_[i];
        Entry& to = table[i];
        if (from.Occupied()) {
          new (to.key_) K(from.Key());
          try {
            new (to.value_) V(from.Value());
          } catch (...) {
            to.MutableKey().~K();
            throw;
          }
          to.hash = from.hash;
        }
        to.word = from.word;
      }
    } catch (...) {
      for (uint32_t j = 0; j < i; ++j)
        if (table[j].Occupied()) Destroy(table[j]);
      GFreeBlock(table, TableBytes(other.capacity_));
      throw;
    }
    if (HasIndex(other.capacity_))
      std::memcpy(IndexOf(table, other.capacity_), IndexOf(other.table_, other.capacity_), kIndexSlots);
    table_ = table;
    capacity_ = other.capacity_;
    count_ = other.count_;
    magic_ = other.magic_;
    maxDistance_ = other.maxDistance_;
    indexMultiplier_ = other.indexMultiplier_;
  }

  void Steal(GHashMap& other) noexcept {
    table_ = other.table_;
    capacity_ = other.capacity_;
    count_ = other.count_;
    magic_ = other.magic_;
    maxDistance_ = other.maxDistance_;
    indexMultiplier_ = other.indexMultiplier_;
    other.table_ = nullptr;
    other.capacity_ = 0;
    other.count_ = 0;
    other.magic_ = 0;
    other.maxDistance_ = 0;
    other.indexMultiplier_ = 0;
  }

  Entry* table_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint64_t magic_ = 0;
  // The largest distance of an entry from its home bucket since the table
  // was made (removals leave it as it is: still an upper bound).
  uint32_t maxDistance_ = 0;
  // Of the index of a small table; 0 while it has none.
  uint32_t indexMultiplier_ = 0;
};
