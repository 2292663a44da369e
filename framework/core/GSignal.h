#pragma once
// Signals: process-wide notification channels identified by a small integer
// id and typed by the message they carry (one id, one message type). Objects
// derived from GReceiver<T> subscribe to ids and receive every message sent
// on them, synchronously, on the sending thread:
//
//   class UnitWatcher : public GReceiver<GEmptyMessage> {
//     void Receive(uint32_t id, const GEmptyMessage&) override { ... }
//   };
//   watcher.Subscribe(105);
//   Send(GetSignal<GEmptyMessage>(105), GEmptyMessage());
//
// A delivery tolerates receivers that subscribe, unsubscribe or are destroyed
// while it runs (the receiver lists are safe lists): removed receivers not yet
// reached are not called, receivers appended during the delivery are.
//
// Delayed delivery: a receiver subscribed with SubscribeDelayed is not called
// by Send; instead Send queues a copy of the message (GDelayedMessage) in the
// process-wide delayed-message queue, and GDeliverDelayedMessages delivers the
// queued messages later. The queue exists while the framework core runs
// (GStartCoreServices creates it, GStopCoreServices deletes it); a message
// posted while there is no queue is dropped. Nothing delivers the queue by
// itself: whoever runs the application's idle loop calls
// GDeliverDelayedMessages.
//
// Signals are created on first use (GetSignal) and live until the framework
// core stops, which deletes the queued messages and every signal.
#include <cstdint>

#include "framework/core/GCriticalSection.h"
#include "framework/core/GFastAllocatable.h"
#include "framework/core/GNonCopyable.h"
#include "framework/core/GSafeList.h"

// A message without content.
struct GEmptyMessage {};

class GSignalBase : public GFastAllocatable, private GNonCopyable {
 public:
  virtual ~GSignalBase();

  uint32_t Id() const { return id_; }
  GCriticalSection& Lock() { return lock_; }
  // Identifies the message type the signal was created for.
  const void* MessageType() const { return messageType_; }

 protected:
  GSignalBase(uint32_t id, const void* messageType) : id_(id), messageType_(messageType) {}

 private:
  uint32_t id_;
  GCriticalSection lock_;
  const void* messageType_;
};

class GDelayedMessageBase : public GFastAllocatable, private GNonCopyable {
 public:
  virtual ~GDelayedMessageBase();
  virtual void Deliver() = 0;
};

// Registry internals used by the templates below.
namespace GSignalRegistry {
template <class T>
struct MessageTypeTag {
  static constexpr char tag = 0;
};

// The signal with the id, made by create when absent (create may be null:
// then absent stays absent). Throws std::logic_error when the id belongs to
// another message type.
GSignalBase* Get(uint32_t id, const void* messageType, GSignalBase* (*create)(uint32_t id));
// Appends to the delayed-message queue, or deletes the message when there is
// no queue.
void Post(GDelayedMessageBase* message);
}  // namespace GSignalRegistry

template <class T>
class GReceiver;

template <class T>
class GSignal : public GSignalBase {
 public:
  explicit GSignal(uint32_t id) : GSignalBase(id, &GSignalRegistry::MessageTypeTag<T>::tag) {}
  ~GSignal() override {}

  // Calls every delayed receiver with the message.
  virtual void DeliverDelayed(const T& message);

  // Immediate and delayed receivers, in subscription order. Guarded by Lock().
  GSafeList<GReceiver<T>*>& Receivers() { return receivers_; }
  GSafeList<GReceiver<T>*>& DelayedReceivers() { return delayedReceivers_; }

 private:
  GSafeList<GReceiver<T>*> receivers_;
  GSafeList<GReceiver<T>*> delayedReceivers_;
};

// The signal for the id, created (with no receivers) when it does not exist.
template <class T>
GSignal<T>* GetSignal(uint32_t id) {
  GSignalBase* signal = GSignalRegistry::Get(id, &GSignalRegistry::MessageTypeTag<T>::tag,
                                             [](uint32_t i) -> GSignalBase* { return new GSignal<T>(i); });
  return static_cast<GSignal<T>*>(signal);
}

// The signal for the id when it exists, else null.
template <class T>
GSignal<T>* FindSignal(uint32_t id) {
  return static_cast<GSignal<T>*>(GSignalRegistry::Get(id, &GSignalRegistry::MessageTypeTag<T>::tag, nullptr));
}

template <class T>
class GDelayedMessage : public GDelayedMessageBase {
 public:
  GDelayedMessage(const T& message, GSignal<T>* signal) : message_(message), signal_(signal) {}
  void Deliver() override { signal_->DeliverDelayed(message_); }

  const T& Message() const { return message_; }
  GSignal<T>* Signal() const { return signal_; }

 private:
  T message_;
  GSignal<T>* signal_;
};

template <class T>
class GReceiver : private GNonCopyable {
 public:
  GReceiver() = default;
  // Leaves every signal it is subscribed to.
  virtual ~GReceiver();

  virtual void Receive(uint32_t signalId, const T& message) = 0;
  // Subscribing twice to one id makes the receiver receive each message twice.
  virtual void Subscribe(uint32_t signalId);
  // Removes one subscription to the id (nothing when there is none).
  virtual void Unsubscribe(uint32_t signalId);

  // Delayed delivery (see the top of this header).
  void SubscribeDelayed(uint32_t signalId);
  void UnsubscribeDelayed(uint32_t signalId);

  // Ids subscribed to, in subscription order, with repeats.
  const GSafeList<uint32_t>& SubscribedIds() const { return ids_; }

 private:
  GCriticalSection lock_;
  GSafeList<uint32_t> ids_;
  GSafeList<uint32_t> delayedIds_;
};

namespace GSignalRegistry {
template <class T>
void Deliver(GSignal<T>* signal, GSafeList<GReceiver<T>*>& receivers, const T& message) {
  for (GSafeListIterator<GReceiver<T>*> it(receivers); it.Next();) it.Current()->Receive(signal->Id(), message);
}
}  // namespace GSignalRegistry

// Delivers the message to the signal's receivers; queues a copy for the
// delayed receivers when there are any. The signal's lock is held throughout
// (it is recursive, so receivers may send again on the same thread).
template <class T>
void Send(GSignal<T>* signal, const T& message) {
  GCriticalSectionLock hold(signal->Lock());
  GSignalRegistry::Deliver(signal, signal->Receivers(), message);
  if (!signal->DelayedReceivers().IsEmpty()) GSignalRegistry::Post(new GDelayedMessage<T>(message, signal));
}

template <class T>
void GSignal<T>::DeliverDelayed(const T& message) {
  GCriticalSectionLock hold(Lock());
  GSignalRegistry::Deliver(this, delayedReceivers_, message);
}

template <class T>
GReceiver<T>::~GReceiver() {
  GCriticalSectionLock hold(lock_);
  // A signal that no longer exists holds no receivers: nothing to remove
  // there, and nothing is created on the way out.
  for (int32_t i = 0; i < ids_.Count(); ++i) {
    if (GSignal<T>* signal = FindSignal<T>(ids_[i])) {
      GCriticalSectionLock holdSignal(signal->Lock());
      signal->Receivers().Remove(this);
    }
  }
  for (int32_t i = 0; i < delayedIds_.Count(); ++i) {
    if (GSignal<T>* signal = FindSignal<T>(delayedIds_[i])) {
      GCriticalSectionLock holdSignal(signal->Lock());
      signal->DelayedReceivers().Remove(this);
    }
  }
  ids_.RemoveAll();
  delayedIds_.RemoveAll();
}

template <class T>
void GReceiver<T>::Subscribe(uint32_t signalId) {
  GCriticalSectionLock hold(lock_);
  GSignal<T>* signal = GetSignal<T>(signalId);
  ids_.Append(signalId);
  GCriticalSectionLock holdSignal(signal->Lock());
  try {
    signal->Receivers().Append(this);
  } catch (...) {
    ids_.RemoveAt(ids_.Count() - 1);
    throw;
  }
}

template <class T>
void GReceiver<T>::Unsubscribe(uint32_t signalId) {
  GCriticalSectionLock hold(lock_);
  if (!ids_.Remove(signalId)) return;
  if (GSignal<T>* signal = FindSignal<T>(signalId)) {
    GCriticalSectionLock holdSignal(signal->Lock());
    signal->Receivers().Remove(this);
  }
}

template <class T>
void GReceiver<T>::SubscribeDelayed(uint32_t signalId) {
  GCriticalSectionLock hold(lock_);
  GSignal<T>* signal = GetSignal<T>(signalId);
  delayedIds_.Append(signalId);
  GCriticalSectionLock holdSignal(signal->Lock());
  try {
    signal->DelayedReceivers().Append(this);
  } catch (...) {
    delayedIds_.RemoveAt(delayedIds_.Count() - 1);
    throw;
  }
}

template <class T>
void GReceiver<T>::UnsubscribeDelayed(uint32_t signalId) {
  GCriticalSectionLock hold(lock_);
  if (!delayedIds_.Remove(signalId)) return;
  if (GSignal<T>* signal = FindSignal<T>(signalId)) {
    GCriticalSectionLock holdSignal(signal->Lock());
    signal->DelayedReceivers().Remove(this);
  }
}

// Creates the delayed-message queue when it does not exist.
void GCreateDelayedMessageQueue();
// Delivers the messages queued when the call starts, oldest first, each
// through Deliver and then deleted; messages queued meanwhile wait for the
// next call. Returns the number delivered. When a delivery throws, that
// message is deleted, the rest stay queued and the exception passes on.
int32_t GDeliverDelayedMessages();
// Messages waiting in the queue (0 when there is no queue).
int32_t GCountDelayedMessages();
// Framework stop: deletes every queued message (last to first) and the queue,
// then every signal.
void GDestroySignals();
// Signals that exist.
uint32_t GCountSignals();
