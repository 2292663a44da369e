#pragma once
// Subjects and observers: direct one-to-many notification between objects,
// for progress codes such as the save-as action's 11, 12 and 13. A subject
// notifies its attached observers in priority order (higher first, equal
// priorities in attachment order) by calling Update(subject, code). Neither
// side has to outlive the other: each side's destructor detaches it from the
// other. Observers may be attached, detached or destroyed while a
// notification runs, and the subject itself may be destroyed by one of its
// observers: the notification then ends without touching it again. Used from
// one thread; there are no locks.
//
//   class Progress : public GObserverT<> {
//     void DoUpdate(GSubjectT<>* subject, int32_t code) override { ... }
//   };
//   action.Attach(&progress, 0);
//   action.Notify(11);
#include <cstdint>

#include "framework/core/GNonCopyable.h"
#include "framework/core/GSafeList.h"

template <class Code = int32_t>
class GSubjectT;

template <class Code = int32_t>
class GObserverT : private GNonCopyable {
 public:
  GObserverT() = default;
  // Detaches from every subject, the last attached first.
  virtual ~GObserverT();

  // Called by the subject; the default forwards to DoUpdate.
  virtual void Update(GSubjectT<Code>* subject, Code code) { DoUpdate(subject, code); }
  // The default does nothing.
  virtual void DoUpdate(GSubjectT<Code>* subject, Code code) {}

  const GSafeList<GSubjectT<Code>*>& Subjects() const { return subjects_; }

 private:
  friend class GSubjectT<Code>;
  GSafeList<GSubjectT<Code>*> subjects_;
};

template <class Code>
class GSubjectT : private GNonCopyable {
 public:
  GSubjectT() = default;
  // Detaches every observer, then deletes the owned objects, the last first.
  virtual ~GSubjectT();

  // Attaches the observer with the priority, or moves it to the new priority
  // when it is attached with another one; attaching it again with the same
  // priority changes nothing.
  virtual void Attach(GObserverT<Code>* observer, int32_t priority);
  virtual void Detach(GObserverT<Code>* observer);

  // Calls Update(this, code) on every observer, unless suspended.
  void Notify(Code code);

  // While suspended (the count is not 0) Notify does nothing.
  void Suspend() { ++suspended_; }
  void Resume() {
    if (suspended_ > 0) --suspended_;
  }
  bool IsSuspended() const { return suspended_ != 0; }

  // The subject deletes the object when it is destroyed (after detaching its
  // observers). Typically an observer made for this subject alone.
  void Own(GObserverT<Code>* object) { owned_.Append(object); }

  const GSafeList<GObserverT<Code>*>& Observers() const { return observers_; }
  const GSafeList<int32_t>& Priorities() const { return priorities_; }

 private:
  GSafeList<GObserverT<Code>*> observers_;
  GSafeList<int32_t> priorities_;  // parallel to observers_, non-increasing
  int32_t suspended_ = 0;
  GSafeList<GObserverT<Code>*> owned_;
};

template <class Code>
GObserverT<Code>::~GObserverT() {
  while (int32_t n = subjects_.Count()) {
    GSubjectT<Code>* subject = subjects_[n - 1];
    subject->Detach(this);
    // A Detach override that did not unlink must not make this loop endless.
    if (subjects_.Count() == n && subjects_[n - 1] == subject) subjects_.RemoveAt(n - 1);
  }
}

template <class Code>
GSubjectT<Code>::~GSubjectT() {
  while (int32_t n = observers_.Count()) {
    GObserverT<Code>* observer = observers_[n - 1];
    observers_.RemoveAt(n - 1);
    priorities_.RemoveAt(n - 1);
    observer->subjects_.Remove(this);
  }
  for (int32_t i = owned_.Count() - 1; i >= 0; --i) {
    GObserverT<Code>* object = owned_[i];
    owned_.RemoveAt(i);
    delete object;
  }
}

template <class Code>
void GSubjectT<Code>::Attach(GObserverT<Code>* observer, int32_t priority) {
  int32_t k = observers_.Find(observer);
  if (k >= 0) {
    if (priorities_[k] == priority) {
      if (!observer->subjects_.Contains(this)) observer->subjects_.Append(this);
      return;
    }
    observers_.RemoveAt(k);
    priorities_.RemoveAt(k);
  }
  int32_t at = 0;
  while (at < priorities_.Count() && priorities_[at] >= priority) ++at;
  observers_.Insert(at, observer);
  try {
    priorities_.Insert(at, priority);
  } catch (...) {
    observers_.RemoveAt(at);
    throw;
  }
  try {
    if (!observer->subjects_.Contains(this)) observer->subjects_.Append(this);
  } catch (...) {
    observers_.RemoveAt(at);
    priorities_.RemoveAt(at);
    throw;
  }
}

template <class Code>
void GSubjectT<Code>::Detach(GObserverT<Code>* observer) {
  int32_t k = observers_.Find(observer);
  if (k >= 0) {
    observers_.RemoveAt(k);
    priorities_.RemoveAt(k);
  }
  observer->subjects_.Remove(this);
}

template <class Code>
void GSubjectT<Code>::Notify(Code code) {
  if (suspended_ != 0) return;
  // When an observer destroys this subject, the list's destruction puts the
  // iterator in state 1: Next() then ends the loop without touching the
  // subject.
  for (GSafeListIterator<GObserverT<Code>*> it(observers_); it.Next();) it.Current()->Update(this, code);
}
