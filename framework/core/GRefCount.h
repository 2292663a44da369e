#pragma once
// Reference counting for shared framework objects (encodings, shared file
// objects): GThreadSafeRefCount changes its count atomically and deletes the
// object when the last reference goes; GRef<T> holds one counted reference.
#include <atomic>
#include <cstdint>
#include <utility>

class GThreadSafeRefCount {
 public:
  GThreadSafeRefCount() : count_(0) {}
  GThreadSafeRefCount(const GThreadSafeRefCount&) : count_(0) {}
  GThreadSafeRefCount& operator=(const GThreadSafeRefCount&) { return *this; }
  virtual ~GThreadSafeRefCount() = default;

  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object when this was the last reference.
  void Release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  int32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<int32_t> count_;
};

template <class T>
class GRef {
 public:
  GRef() : p_(nullptr) {}
  GRef(T* p) : p_(p) { if (p_) p_->AddRef(); }
  GRef(const GRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  GRef(GRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~GRef() { if (p_) p_->Release(); }
  GRef& operator=(GRef o) noexcept { std::swap(p_, o.p_); return *this; }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { GRef().swap(*this); }
  void swap(GRef& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_;
};
