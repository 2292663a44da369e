#include "framework/core/GSafeList.h"

#include "framework/core/GBlockAllocator.h"

GSafeListBase::~GSafeListBase() {
  // Release() of the typed list has run; this only guards the iterators of a
  // list whose typed part never existed.
  for (GSafeListIteratorBase* it = iterators_; it; it = it->next_) {
    it->index_ = -1;
    it->state_ = GSafeListIteratorBase::kListDestroyed;
  }
}

void GSafeListBase::Release(size_t elementSize) {
  GSafeListIteratorBase* it = iterators_;
  iterators_ = nullptr;
  for (; it; it = it->next_) {
    it->index_ = -1;
    it->state_ = GSafeListIteratorBase::kListDestroyed;
  }
  GFreeBlock(data_, static_cast<size_t>(capacity_) * elementSize);
  data_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

void GSafeListBase::Grow(size_t elementSize) {
  if (count_ >= 0x7FFFFFFFu) GRaiseOutOfMemory();  // positions are 32-bit signed
  uint32_t capacity = capacity_ ? capacity_ * 2 : 2;
  void* data = GAllocBlock(static_cast<size_t>(capacity) * elementSize);
  if (count_) std::memcpy(data, data_, static_cast<size_t>(count_) * elementSize);
  GFreeBlock(data_, static_cast<size_t>(capacity_) * elementSize);
  data_ = data;
  capacity_ = capacity;
}

void* GSafeListBase::InsertSlot(int32_t k, size_t elementSize) {
  if (count_ == capacity_) Grow(elementSize);
  unsigned char* bytes = static_cast<unsigned char*>(data_);
  size_t at = static_cast<size_t>(k) * elementSize;
  std::memmove(bytes + at + elementSize, bytes + at, (count_ - static_cast<size_t>(k)) * elementSize);
  ++count_;
  for (GSafeListIteratorBase* it = iterators_; it; it = it->next_) {
    if (it->state_ == GSafeListIteratorBase::kListDestroyed) continue;
    if (it->state_ == GSafeListIteratorBase::kCurrentRemoved) {
      // The element that followed a just-removed current element stays next;
      // the new one takes the removed one's place and is not visited.
      if (!it->reverse_ && k == it->index_ + 1) {
        it->index_ = k;
        continue;
      }
      if (it->reverse_ && k == it->index_) continue;
    }
    if (it->index_ >= k) ++it->index_;
  }
  return bytes + at;
}

void GSafeListBase::RemoveSlot(int32_t k, size_t elementSize) {
  unsigned char* bytes = static_cast<unsigned char*>(data_);
  size_t at = static_cast<size_t>(k) * elementSize;
  std::memmove(bytes + at, bytes + at + elementSize, (count_ - static_cast<size_t>(k) - 1) * elementSize);
  --count_;
  for (GSafeListIteratorBase* it = iterators_; it; it = it->next_) {
    if (it->state_ == GSafeListIteratorBase::kListDestroyed) continue;
    if (it->index_ > k) {
      --it->index_;
    } else if (it->index_ == k) {
      it->state_ = GSafeListIteratorBase::kCurrentRemoved;
      it->index_ = it->reverse_ ? k : k - 1;
    }
  }
}

void GSafeListBase::RemoveAllSlots(size_t elementSize) {
  if (!iterators_) {
    count_ = 0;
    return;
  }
  while (count_) RemoveSlot(static_cast<int32_t>(count_) - 1, elementSize);
}

GSafeListIteratorBase::GSafeListIteratorBase(GSafeListBase& list, bool reverse)
    : list_(&list), reverse_(reverse), index_(reverse ? list.Count() : -1), next_(list.iterators_) {
  list.iterators_ = this;
}

GSafeListIteratorBase::~GSafeListIteratorBase() {
  if (state_ == kListDestroyed) return;
  for (GSafeListIteratorBase** link = &list_->iterators_; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      return;
    }
  }
}

bool GSafeListIteratorBase::Next() {
  if (state_ == kListDestroyed) return false;
  int64_t count = list_->count_;
  int64_t next = reverse_ ? int64_t{index_} - 1 : int64_t{index_} + 1;
  if (next >= count) next = count;
  if (next < 0) next = -1;
  index_ = static_cast<int32_t>(next);
  state_ = kRunning;
  return next >= 0 && next < count;
}
