#pragma once
// GSafeList<T>: the framework's growable array that may be changed while it is
// being iterated. Every running GSafeListIterator registers with its list, and
// the list moves registered iterators along when elements are inserted or
// removed, so that an iteration neither skips nor repeats an element and never
// touches a destroyed list:
//   - removing the current element makes the next step land on the element
//     that followed it; elements removed before they were reached are skipped;
//   - an element inserted ahead of the iteration is visited, one inserted
//     behind it is not, and one inserted at the place of a just-removed current
//     element is not visited;
//   - destroying the list ends every iteration over it (the iterator remembers
//     that and no longer touches the list).
// Find asks the running iterators first, so that code reacting to the current
// element finds exactly that occurrence.
//
// Elements are trivially copyable values (pointers, ids, numbers); storage
// comes from the block allocator, the capacity doubles when full (first growth
// to 2). Not thread-safe: the owner locks.
//
//   for (GSafeListIterator<Item*> it(list); it.Next();) it.Current()->Run();
#include <cstdint>
#include <cstring>
#include <type_traits>

class GSafeListIteratorBase;

// Element-type independent part; use GSafeList<T>.
class GSafeListBase {
 public:
  int32_t Count() const { return static_cast<int32_t>(count_); }
  bool IsEmpty() const { return count_ == 0; }
  uint32_t Capacity() const { return capacity_; }

 protected:
  GSafeListBase() = default;
  ~GSafeListBase();
  GSafeListBase(const GSafeListBase&) = delete;
  GSafeListBase& operator=(const GSafeListBase&) = delete;

  // Makes room at position k (0 <= k <= count) and adjusts the iterators;
  // returns the slot, which the caller fills.
  void* InsertSlot(int32_t k, size_t elementSize);
  void RemoveSlot(int32_t k, size_t elementSize);
  void RemoveAllSlots(size_t elementSize);
  void Release(size_t elementSize);

  static const GSafeListIteratorBase* NextIterator(const GSafeListIteratorBase* it);

  void* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  GSafeListIteratorBase* iterators_ = nullptr;

 private:
  friend class GSafeListIteratorBase;
  void Grow(size_t elementSize);
};

class GSafeListIteratorBase {
 public:
  // 0 running, 1 list destroyed, 2 current element removed.
  enum State : int32_t { kRunning = 0, kListDestroyed = 1, kCurrentRemoved = 2 };

  // Advances; false when the iteration is over.
  bool Next();
  // Position of the current element. Before the first step: -1 (forward) or
  // Count() (reverse).
  int32_t Index() const { return index_; }
  int32_t GetState() const { return state_; }
  bool IsReverse() const { return reverse_; }

 protected:
  GSafeListIteratorBase(GSafeListBase& list, bool reverse);
  ~GSafeListIteratorBase();
  GSafeListIteratorBase(const GSafeListIteratorBase&) = delete;
  GSafeListIteratorBase& operator=(const GSafeListIteratorBase&) = delete;

  GSafeListBase* list_;
  bool reverse_;
  int32_t index_;
  int32_t state_ = kRunning;

 private:
  friend class GSafeListBase;
  GSafeListIteratorBase* next_;
};

inline const GSafeListIteratorBase* GSafeListBase::NextIterator(const GSafeListIteratorBase* it) { return it->next_; }

template <class T>
class GSafeList : public GSafeListBase {
  static_assert(std::is_trivially_copyable<T>::value, "GSafeList holds trivially copyable values");

 public:
  GSafeList() = default;
  GSafeList(const GSafeList& other) { AppendAll(other); }
  GSafeList& operator=(const GSafeList& other) {
    if (this != &other) {
      RemoveAll();
      AppendAll(other);
    }
    return *this;
  }
  // Ends every running iteration (the iterators go to state 1).
  ~GSafeList() { Release(sizeof(T)); }

  T& operator[](int32_t i) { return Data()[i]; }
  const T& operator[](int32_t i) const { return Data()[i]; }
  T* Data() { return static_cast<T*>(data_); }
  const T* Data() const { return static_cast<const T*>(data_); }

  void Append(const T& value) {
    T copy = value;  // value may live in this list
    if (count_ < capacity_ && !iterators_) {
      Data()[count_++] = copy;
      return;
    }
    std::memcpy(InsertSlot(static_cast<int32_t>(count_), sizeof(T)), &copy, sizeof(T));
  }
  // 0 <= k <= Count().
  void Insert(int32_t k, const T& value) {
    T copy = value;
    std::memcpy(InsertSlot(k, sizeof(T)), &copy, sizeof(T));
  }
  // 0 <= k < Count().
  void RemoveAt(int32_t k) { RemoveSlot(k, sizeof(T)); }
  // Removes one occurrence (the one Find gives); false when absent.
  bool Remove(const T& value) {
    int32_t k = Find(value);
    if (k < 0) return false;
    RemoveSlot(k, sizeof(T));
    return true;
  }
  // Removes every element; iterators are moved as if the elements were
  // removed one by one.
  void RemoveAll() { RemoveAllSlots(sizeof(T)); }

  // Position of an element equal to value, -1 when there is none: an element
  // current in a running iteration is found without scanning, otherwise the
  // first from the front.
  int32_t Find(const T& value) const;
  bool Contains(const T& value) const { return Find(value) >= 0; }

 private:
  void AppendAll(const GSafeList& other) {
    for (int32_t i = 0; i < other.Count(); ++i) Append(other[i]);
  }
};

template <class T>
class GSafeListIterator : public GSafeListIteratorBase {
 public:
  // Starts an iteration over the list, front to back or back to front.
  explicit GSafeListIterator(GSafeList<T>& list, bool reverse = false) : GSafeListIteratorBase(list, reverse) {}

  // The element at Index(); valid after Next() returned true and until the
  // element is removed or the list destroyed.
  T& Current() const { return static_cast<GSafeList<T>*>(list_)->Data()[index_]; }
};

// Registered iterators (rule: an element current in a running iteration is
// found at that position first), then a scan from the front.
template <class T>
int32_t GSafeList<T>::Find(const T& value) const {
  const T* data = Data();
  for (const GSafeListIteratorBase* it = iterators_; it; it = NextIterator(it)) {
    int32_t i = it->Index();
    if (it->GetState() != GSafeListIteratorBase::kListDestroyed && i >= 0 && static_cast<uint32_t>(i) < count_ &&
        data[i] == value)
      return i;
  }
  for (uint32_t i = 0; i < count_; ++i)
    if (data[i] == value) return static_cast<int32_t>(i);
  return -1;
}
