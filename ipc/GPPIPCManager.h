#pragma once
// The framework's message system between the processes of one machine, kept
// entirely in shared-memory segments (GIPSharedMemory.h):
//
//   - an IPC registry (base name "GIPC_PP", 3084 data bytes) lists the
//     listening processes: words version 1, queue-id seed, end offset, then
//     12-byte entries (process id, queue id, message flag);
//   - every listener has a message queue ("P<pid>MQ<id>", 32768 data bytes):
//     words version 1 and end offset, then records (type 1, length n + 12,
//     sender, kind, size n, n payload bytes).
//
// A sender finds the target in the registry, raises the entry's message
// flag, appends its record to the target's queue and waits, 3.3 seconds at
// most, until the listener has drained the queue; then it clears the flag.
// The wait looks at the queue every few milliseconds (1, 2, 4, then every
// 8 ms), so that it ends right after the drain, and raises the flag again
// at every look: another sender into the same queue clears the flag when
// its own wait ends, and the listener must still see it for this record. A
// record still queued when the wait ends was not taken; it stays where it
// is and goes with the next delivery that raises the flag. A listener
// registers, watches its flag on its idle ticks and drains its queue while
// the flag is up. A registry exists per session ("Session\N\") and once for
// all sessions ("Global\").
//
// Every registry and queue operation holds the segment's lock for its whole
// duration. Walks over records and entries stop with a bounds error
// (40161) at a record or an end offset that does not fit the segment, so
// damaged memory never loops or reads outside the mapping. The manager is
// used from one thread.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/core/GSignal.h"
#include "ipc/GIPSharedMemory.h"
#include "text/GBuffer.h"

constexpr uint32_t kIPCMessageTooLargeError = 40153;
constexpr uint32_t kIPCUnknownVersionError = 40154;

// Peer states of GetPeerState.
enum : int32_t {
  kIPCPeerNotListening = 0,
  kIPCPeerNotRunning = 1,
  kIPCPeerListening = 2,
};

// One message as a listener receives it.
struct GIPCMessage {
  uint32_t sender = 0;
  uint32_t kind = 0;
  GBuffer payload;
};
using GIPCMessageList = std::vector<GIPCMessage>;
using GIPCQueueIdList = std::vector<uint32_t>;

// One entry of a registry as it lies in memory.
struct GIPCRegistryEntry {
  uint32_t processId = 0;
  uint32_t queueId = 0;
  uint32_t flag = 0;
};

// An IPC registry segment and the (process, queue) pairs registered through
// this object, which its destruction unregisters again, newest first.
class GIPCRegistry : private GNonCopyable {
 public:
  static constexpr int32_t kDataSize = 3084;
  static constexpr int32_t kMaxEntries = 256;

  // Opens or creates the registry in the namespace of `session` (-1: the
  // global namespace). A registry this call creates gets version 1, the
  // C library's clock() as seed and end 12; an existing one must have
  // version 1 (else 40154). Base name "GIPC_PP", in test mode "GIPCTest_PP".
  GIPCRegistry(bool isGlobal, int32_t session, bool testMode);
  ~GIPCRegistry();

  static GBuffer BaseName(bool testMode);

  bool IsGlobal() const { return isGlobal_; }
  bool WasCreated() const { return created_; }
  bool IsTestMode() const { return testMode_; }
  const GBuffer& GetNamespace() const { return nameSpace_; }
  GIPSharedMemory& Segment() { return *segment_; }

  // The entries from offset 12 up to the end offset; 40161 when the end
  // offset lies outside the entry table or between two entries.
  void ReadEntries(std::vector<GIPCRegistryEntry>& entries);
  static void ReadEntries(GIPSharedMemory& segment, std::vector<GIPCRegistryEntry>& entries);

  bool IsRegistered(uint32_t processId);
  // Writes the flag of the first entry with this process and queue id.
  void SetMessageFlag(uint32_t processId, uint32_t queueId, bool flag);
  bool HasMessageFlag(uint32_t processId, uint32_t queueId);
  // Raises the seed by one and draws from it, C-library style, the first id
  // in 1..32767 that no entry uses.
  uint32_t NewQueueId();
  // Appends an entry (process, new queue id, flag 0) and remembers it;
  // returns the queue id. A full registry raises 40160.
  uint32_t Register(uint32_t processId);
  // Moves the last entry over the one of this pair and forgets the pair.
  void Unregister(uint32_t processId, uint32_t queueId);

  const std::vector<std::pair<uint32_t, uint32_t>>& Registrations() const { return registrations_; }

 private:
  bool isGlobal_;
  bool created_ = false;
  bool testMode_;
  GBuffer nameSpace_;
  std::unique_ptr<GIPSharedMemory> segment_;
  std::vector<std::pair<uint32_t, uint32_t>> registrations_;
};

// A listener's message queue segment.
class GIPCQueue : private GNonCopyable {
 public:
  static constexpr int32_t kDataSize = 32768;
  static constexpr int32_t kHeaderSize = 8;
  static constexpr int32_t kRecordHeaderSize = 20;
  // The largest payload an empty queue takes: 32740 bytes.
  static constexpr int32_t kMaxPayload = kDataSize - kHeaderSize - kRecordHeaderSize;

  // Opens or creates "P<pid>MQ<id>" in the namespace of `session` (-1: the
  // global namespace). A new queue gets version 1 and end 8; an existing one
  // must have version 1 (else 40154). A sender may so create the queue of a
  // listener that has not made it yet.
  GIPCQueue(int32_t session, uint32_t processId, uint32_t queueId, bool* created = nullptr);
  ~GIPCQueue();

  static GBuffer BaseName(uint32_t processId, uint32_t queueId);

  // Appends a record at the end offset; false when it does not fit.
  [[nodiscard]] bool AppendMessage(uint32_t sender, uint32_t kind, const GBuffer& payload);
  // True without writing when the same kind and payload is queued already;
  // else AppendMessage with this process as sender.
  [[nodiscard]] bool AppendMessageUnique(uint32_t kind, const GBuffer& payload);
  // Whether a type-1 record with this kind and exactly these bytes is
  // queued (the sender is not compared).
  bool IsMessageQueued(uint32_t kind, const GBuffer& payload);
  // Reads every type-1 record and empties the queue, in one locked step.
  void DrainQueue(GIPCMessageList& out);
  // The type-1 records without removing them.
  void ReadMessages(GIPCMessageList& out);

  GIPSharedMemory& Segment() { return *segment_; }

 private:
  // The records from 8 to the end offset.
  void Walk(GIPCMessageList* out, uint32_t kind, const GBuffer* payload, bool* found);

  std::unique_ptr<GIPSharedMemory> segment_;
};

// A message a sender could not place because the target's queue was full;
// retried by RetryPending.
struct GIPCPendingMessage {
  int32_t session = -1;
  uint32_t processId = 0;
  uint32_t queueId = 0;
  uint32_t kind = 0;
  GBuffer payload;
  bool unique = true;
};

class GPPIPCManager : public GReceiver<GEmptyMessage> {
 public:
  // Opens or creates the session registry (its errors pass on) and, where
  // the global registry has a name of its own, the global registry (its
  // errors are swallowed: the manager then works without it). Registers
  // nowhere.
  explicit GPPIPCManager(bool testMode = false);
  // Retries pending messages once and polls once, then closes the global
  // and the session registry, which unregister what they registered.
  // Errors are swallowed; undeliverable pending messages are lost.
  ~GPPIPCManager() override;

  // 101 (idle time): RetryPending, then Poll.
  void Receive(uint32_t signalId, const GEmptyMessage& message) override;

  // 0 not listening, 1 registered but not running, 2 listening.
  int32_t GetPeerState(uint32_t processId);
  // Delivers one message to every queue registered for the process; does
  // nothing for a process that is registered nowhere (false). 40153 for a
  // payload that no queue can take. True when a queue's listener took the
  // message or a full queue kept it pending for a later retry; false when it
  // was left queued (the listener did not drain within the wait).
  bool Send(uint32_t processId, uint32_t kind, const GBuffer& payload);
  // Delivers one message into one queue and waits for the listener to take
  // it; a full queue keeps it pending. The same result as Send.
  bool Post(int32_t session, uint32_t processId, uint32_t queueId, uint32_t kind, const GBuffer& payload);
  // Tries every pending message once more; those that still do not fit stay.
  void RetryPending();
  const std::vector<std::shared_ptr<GIPCPendingMessage>>& GetPending() const { return pending_; }

  // Searches the registry of each session of the machine, in the system's
  // order, for the process's entries; stops at the first session with
  // entries. False (no ids) when nothing was found.
  bool FindListeners(GIPCRegistry& registry, uint32_t processId, int32_t& session, GIPCQueueIdList& queueIds);

  // Listener half. StartListening registers this process in the session
  // registry and, when there is one, the global registry, and keeps both
  // queues open for as long as it listens (so that a message a sender left
  // behind waits there for the next delivery).
  void StartListening();
  void StopListening();
  bool IsListening() const { return sessionQueueId_ != 0; }
  // Drains the own queues whose flag is raised and hands each message to
  // the receivers of its kind; kinds without receivers are dropped.
  void Poll();
  // Receivers of one message kind (not owned; remove before destroying).
  void AddHandler(uint32_t kind, GReceiver<GIPCMessage>* receiver);
  void RemoveHandler(uint32_t kind, GReceiver<GIPCMessage>* receiver);

  GIPCRegistry* GetSessionRegistry() const { return sessionRegistry_.get(); }
  GIPCRegistry* GetGlobalRegistry() const { return globalRegistry_.get(); }
  uint32_t GetSessionQueueId() const { return sessionQueueId_; }
  uint32_t GetGlobalQueueId() const { return globalQueueId_; }
  bool RegistryNamesDiffer() const { return namesDiffer_; }
  int32_t GetOwnSession() const { return ownSession_; }

  // How Post waits: at most kWaitLimitMs in all (eleven looks 300 ms apart
  // in the protocol's terms), the first pause kFirstPauseMs, each next one
  // twice as long up to kLongestPauseMs.
  static constexpr uint32_t kWaitLimitMs = 3300;
  static constexpr uint32_t kFirstPauseMs = 1;
  static constexpr uint32_t kLongestPauseMs = 8;

 protected:
  // One pause of a delivery's wait (Sleep; tests count them).
  virtual void Pause(uint32_t milliseconds);

 private:
  // Registry and namespace of a delivery into (session, process, queue).
  GIPCRegistry& RouteFor(int32_t session, int32_t& queueSession);
  enum class Delivery { kTaken, kLeftQueued, kNotPlaced };
  // Appends (unique or not), waits on success, keeps it pending on a full
  // queue when asked; clears the flag and closes the queue in every case.
  Delivery Deliver(int32_t session, uint32_t processId, uint32_t queueId, uint32_t kind, const GBuffer& payload,
                   bool unique, bool keepPending);
  // The wait of a placed message: true as soon as it is gone from the queue,
  // false when it is still there after kWaitLimitMs.
  bool AwaitTaken(GIPCRegistry& registry, GIPCQueue& queue, uint32_t processId, uint32_t queueId, uint32_t kind,
                  const GBuffer& payload);
  void OpenGlobalRegistry();
  void PollQueue(GIPCRegistry& registry, uint32_t queueId, GIPCQueue* queue, int32_t queueSession);
  void Dispatch(const GIPCMessageList& messages);

  bool testMode_;
  int32_t ownSession_;
  uint32_t ownProcessId_;
  std::unique_ptr<GIPCRegistry> globalRegistry_;
  std::unique_ptr<GIPCRegistry> sessionRegistry_;
  uint32_t globalQueueId_ = 0;
  uint32_t sessionQueueId_ = 0;
  bool namesDiffer_ = false;
  std::unique_ptr<GIPCQueue> sessionQueue_;
  std::unique_ptr<GIPCQueue> globalQueue_;
  std::vector<std::shared_ptr<GIPCPendingMessage>> pending_;
  std::map<uint32_t, std::unique_ptr<GSignal<GIPCMessage>>> handlers_;
};
