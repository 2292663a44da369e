#include "ipc/GPPIPCManager.h"

#include <algorithm>
#include <ctime>

#include "connector/system/GOSVersion.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "errors/GException.h"
#include "framework/core/GIdleServices.h"
#include "ipc/GIPCIdentifiers.h"
#include "platform/PWin32Api.h"

namespace {

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kRecordType = 1;

// Registry layout.
constexpr int32_t kRegistryVersionOffset = 0;
constexpr int32_t kRegistrySeedOffset = 4;
constexpr int32_t kRegistryEndOffset = 8;
constexpr int32_t kRegistryFirstEntry = 12;
constexpr int32_t kRegistryEntrySize = 12;
constexpr int32_t kEntryFlagOffset = 8;

// Queue layout.
constexpr int32_t kQueueVersionOffset = 0;
constexpr int32_t kQueueEndOffset = 4;
constexpr int32_t kQueueFirstRecord = 8;
// Type and length: the part of a record that precedes its length's bytes.
constexpr int32_t kRecordPrefix = 8;
// Sender, kind and size inside the length.
constexpr uint32_t kRecordFields = 12;

GBuffer NamespaceOf(int32_t session) {
  GString text;
  GetSessionInfo().GetNamespace(text, session);
  return text.ToASCII();
}

GBuffer Decimal(uint32_t value) { return GString::FromUInt(value).ToASCII(); }

void CheckVersion(GIPSharedMemory& segment, int32_t offset) {
  GIPSharedMemoryLock hold(segment);
  segment.SetPosition(offset);
  if (segment.ReadU32() != kProtocolVersion)
    throw GSimpleException(kIPCUnknownVersionError);
}

// The C library's generator, on its own state.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFFu;
}

}  // namespace

// ----- GIPCRegistry

GBuffer GIPCRegistry::BaseName(bool testMode) {
  GBuffer name = GetIPCIdentifier(testMode ? kIPCIdTestRegistry : kIPCIdRegistry);
  name.Append(GBuffer("_PP"));
  return name;
}

GIPCRegistry::GIPCRegistry(bool isGlobal, int32_t session, bool testMode)
    : isGlobal_(isGlobal), testMode_(testMode), nameSpace_(NamespaceOf(isGlobal ? -1 : session)) {
  segment_ = GIPSharedMemory::OpenOrCreate(nameSpace_, BaseName(testMode), kDataSize, created_,
                                           [](GIPSharedMemory& segment) {
                                             segment.SetPosition(kRegistryVersionOffset);
                                             segment.WriteU32(kProtocolVersion);
                                             segment.WriteU32(static_cast<uint32_t>(clock()));
                                             segment.WriteU32(kRegistryFirstEntry);
                                           });
  if (!created_)
    CheckVersion(*segment_, kRegistryVersionOffset);
}

GIPCRegistry::~GIPCRegistry() {
  while (!registrations_.empty()) {
    const std::pair<uint32_t, uint32_t> newest = registrations_.back();
    try {
      Unregister(newest.first, newest.second);
    } catch (...) {
    }
    // Unregister forgets the pair even when the segment refused the change.
    if (!registrations_.empty() && registrations_.back() == newest)
      registrations_.pop_back();
  }
}

void GIPCRegistry::ReadEntries(GIPSharedMemory& segment, std::vector<GIPCRegistryEntry>& entries) {
  entries.clear();
  GIPSharedMemoryLock hold(segment);
  segment.SetPosition(kRegistryEndOffset);
  const uint32_t end = segment.ReadU32();
  const int64_t dataSize = segment.GetDataSize();
  if (end < static_cast<uint32_t>(kRegistryFirstEntry) || end > dataSize ||
      (end - kRegistryFirstEntry) % kRegistryEntrySize != 0)
    throw GSimpleException(kIPCNotEnoughDataError);
  segment.SetPosition(kRegistryFirstEntry);
  for (uint32_t offset = kRegistryFirstEntry; offset < end; offset += kRegistryEntrySize) {
    GIPCRegistryEntry entry;
    entry.processId = segment.ReadU32();
    entry.queueId = segment.ReadU32();
    entry.flag = segment.ReadU32();
    entries.push_back(entry);
  }
}

void GIPCRegistry::ReadEntries(std::vector<GIPCRegistryEntry>& entries) { ReadEntries(*segment_, entries); }

bool GIPCRegistry::IsRegistered(uint32_t processId) {
  std::vector<GIPCRegistryEntry> entries;
  ReadEntries(entries);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const GIPCRegistryEntry& entry) { return entry.processId == processId; });
}

void GIPCRegistry::SetMessageFlag(uint32_t processId, uint32_t queueId, bool flag) {
  GIPSharedMemoryLock hold(*segment_);
  std::vector<GIPCRegistryEntry> entries;
  ReadEntries(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].processId == processId && entries[i].queueId == queueId) {
      segment_->SetPosition(kRegistryFirstEntry + static_cast<int32_t>(i) * kRegistryEntrySize + kEntryFlagOffset);
      segment_->WriteU32(flag ? 1 : 0);
      return;
    }
  }
}

bool GIPCRegistry::HasMessageFlag(uint32_t processId, uint32_t queueId) {
  std::vector<GIPCRegistryEntry> entries;
  ReadEntries(entries);
  for (const GIPCRegistryEntry& entry : entries) {
    if (entry.processId == processId && entry.queueId == queueId)
      return entry.flag != 0;
  }
  return false;
}

uint32_t GIPCRegistry::NewQueueId() {
  GIPSharedMemoryLock hold(*segment_);
  segment_->SetPosition(kRegistrySeedOffset);
  const uint32_t seed = segment_->ReadU32() + 1;
  segment_->SetPosition(kRegistrySeedOffset);
  segment_->WriteU32(seed);
  std::vector<GIPCRegistryEntry> entries;
  ReadEntries(entries);
  uint32_t state = seed;
  for (;;) {
    // At most 256 of the 32767 ids are taken, and every id comes round.
    const uint32_t id = NextRandom(state);
    if (id == 0)
      continue;
    const bool taken = std::any_of(entries.begin(), entries.end(),
                                   [&](const GIPCRegistryEntry& entry) { return entry.queueId == id; });
    if (!taken)
      return id;
  }
}

uint32_t GIPCRegistry::Register(uint32_t processId) {
  GIPSharedMemoryLock hold(*segment_);
  const uint32_t queueId = NewQueueId();
  segment_->SetPosition(kRegistryEndOffset);
  const uint32_t end = segment_->ReadU32();
  segment_->SetPosition(static_cast<int32_t>(end));
  segment_->WriteU32(processId);
  segment_->WriteU32(queueId);
  segment_->WriteU32(0);
  segment_->SetPosition(kRegistryEndOffset);
  segment_->WriteU32(end + kRegistryEntrySize);
  registrations_.emplace_back(processId, queueId);
  return queueId;
}

void GIPCRegistry::Unregister(uint32_t processId, uint32_t queueId) {
  const auto pair = std::make_pair(processId, queueId);
  const auto remembered = std::find(registrations_.rbegin(), registrations_.rend(), pair);
  if (remembered != registrations_.rend())
    registrations_.erase(std::next(remembered).base());

  GIPSharedMemoryLock hold(*segment_);
  std::vector<GIPCRegistryEntry> entries;
  ReadEntries(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].processId != processId || entries[i].queueId != queueId)
      continue;
    const GIPCRegistryEntry& last = entries.back();
    segment_->SetPosition(kRegistryFirstEntry + static_cast<int32_t>(i) * kRegistryEntrySize);
    segment_->WriteU32(last.processId);
    segment_->WriteU32(last.queueId);
    segment_->WriteU32(last.flag);
    segment_->SetPosition(kRegistryEndOffset);
    segment_->WriteU32(static_cast<uint32_t>(kRegistryFirstEntry + (entries.size() - 1) * kRegistryEntrySize));
    return;
  }
}

// ----- GIPCQueue

GBuffer GIPCQueue::BaseName(uint32_t processId, uint32_t queueId) {
  GBuffer name = GetIPCIdentifier(kIPCIdProcess);
  name.Append(Decimal(processId));
  name.Append(GetIPCIdentifier(kIPCIdMessageQueue));
  name.Append(Decimal(queueId));
  return name;
}

GIPCQueue::GIPCQueue(int32_t session, uint32_t processId, uint32_t queueId, bool* created) {
  bool made = false;
  segment_ = GIPSharedMemory::OpenOrCreate(NamespaceOf(session), BaseName(processId, queueId), kDataSize, made,
                                           [](GIPSharedMemory& segment) {
                                             segment.SetPosition(kQueueVersionOffset);
                                             segment.WriteU32(kProtocolVersion);
                                             segment.WriteU32(kQueueFirstRecord);
                                           });
  if (!made)
    CheckVersion(*segment_, kQueueVersionOffset);
  if (created != nullptr)
    *created = made;
}

GIPCQueue::~GIPCQueue() = default;

void GIPCQueue::Walk(GIPCMessageList* out, uint32_t kind, const GBuffer* payload, bool* found) {
  GIPSharedMemoryLock hold(*segment_);
  segment_->SetPosition(kQueueEndOffset);
  const uint32_t end = segment_->ReadU32();
  if (end < static_cast<uint32_t>(kQueueFirstRecord) || end > static_cast<uint32_t>(segment_->GetDataSize()))
    throw GSimpleException(kIPCNotEnoughDataError);
  uint32_t offset = kQueueFirstRecord;
  while (offset < end) {
    // Every bound is checked against what is left before the end offset,
    // so a damaged length can neither stall the walk nor leave the segment.
    if (end - offset < static_cast<uint32_t>(kRecordPrefix))
      throw GSimpleException(kIPCNotEnoughDataError);
    segment_->SetPosition(static_cast<int32_t>(offset));
    const uint32_t type = segment_->ReadU32();
    const uint32_t length = segment_->ReadU32();
    const uint32_t body = offset + kRecordPrefix;
    if (length > end - body)
      throw GSimpleException(kIPCNotEnoughDataError);
    if (type == kRecordType) {
      if (length < kRecordFields)
        throw GSimpleException(kIPCNotEnoughDataError);
      GIPCMessage message;
      message.sender = segment_->ReadU32();
      message.kind = segment_->ReadU32();
      const uint32_t size = segment_->ReadU32();
      if (size > length - kRecordFields)
        throw GSimpleException(kIPCNotEnoughDataError);
      segment_->ReadBytes(static_cast<int32_t>(size), message.payload);
      if (found != nullptr && message.kind == kind && message.payload == *payload) {
        *found = true;
        return;
      }
      if (out != nullptr)
        out->push_back(std::move(message));
    }
    offset = body + length;
  }
}

bool GIPCQueue::AppendMessage(uint32_t sender, uint32_t kind, const GBuffer& payload) {
  GIPSharedMemoryLock hold(*segment_);
  segment_->SetPosition(kQueueEndOffset);
  const uint32_t end = segment_->ReadU32();
  const int32_t dataSize = segment_->GetDataSize();
  if (end < static_cast<uint32_t>(kQueueFirstRecord) || end > static_cast<uint32_t>(dataSize))
    throw GSimpleException(kIPCNoRoomToWriteError);
  // The records before the end word must end exactly there; an end word
  // inside a record would have the new one written over it.
  Walk(nullptr, 0, nullptr, nullptr);
  const int64_t size = payload.Length();
  if (static_cast<int64_t>(dataSize) - end < size + kRecordHeaderSize)
    return false;
  segment_->SetPosition(static_cast<int32_t>(end));
  segment_->WriteU32(kRecordType);
  segment_->WriteU32(static_cast<uint32_t>(size + kRecordFields));
  segment_->WriteU32(sender);
  segment_->WriteU32(kind);
  segment_->WriteU32(static_cast<uint32_t>(size));
  segment_->WriteBytes(payload.Data(), payload.Length());
  segment_->SetPosition(kQueueEndOffset);
  segment_->WriteU32(static_cast<uint32_t>(end + kRecordHeaderSize + size));
  return true;
}

bool GIPCQueue::AppendMessageUnique(uint32_t kind, const GBuffer& payload) {
  GIPSharedMemoryLock hold(*segment_);
  if (IsMessageQueued(kind, payload))
    return true;
  return AppendMessage(GetProcessInfo().GetCurrentProcessId(), kind, payload);
}

bool GIPCQueue::IsMessageQueued(uint32_t kind, const GBuffer& payload) {
  bool found = false;
  Walk(nullptr, kind, &payload, &found);
  return found;
}

void GIPCQueue::ReadMessages(GIPCMessageList& out) {
  out.clear();
  Walk(&out, 0, nullptr, nullptr);
}

void GIPCQueue::DrainQueue(GIPCMessageList& out) {
  GIPSharedMemoryLock hold(*segment_);
  out.clear();
  Walk(&out, 0, nullptr, nullptr);
  segment_->SetPosition(kQueueEndOffset);
  segment_->WriteU32(kQueueFirstRecord);
}

// ----- GPPIPCManager

GPPIPCManager::GPPIPCManager(bool testMode)
    : testMode_(testMode),
      ownSession_(GetSessionInfo().GetSessionId()),
      ownProcessId_(GetProcessInfo().GetCurrentProcessId()) {
  sessionRegistry_.reset(new GIPCRegistry(false, ownSession_, testMode_));
  const GBuffer base = GIPCRegistry::BaseName(testMode_);
  namesDiffer_ = GIPSharedMemory::MappingName(NamespaceOf(ownSession_), base) !=
                 GIPSharedMemory::MappingName(NamespaceOf(-1), base);
  if (namesDiffer_)
    OpenGlobalRegistry();
}

GPPIPCManager::~GPPIPCManager() {
  try {
    RetryPending();
  } catch (...) {
  }
  if (sessionRegistry_ || globalRegistry_) {
    try {
      Poll();
    } catch (...) {
    }
  }
  try {
    int32_t subscriptions = 0;
    for (int32_t i = 0; i < SubscribedIds().Count(); ++i)
      subscriptions += SubscribedIds()[i] == kIdleTimeSignal ? 1 : 0;
    while (subscriptions-- > 0)
      Unsubscribe(kIdleTimeSignal);
  } catch (...) {
  }
  globalQueue_.reset();
  sessionQueue_.reset();
  globalRegistry_.reset();
  sessionRegistry_.reset();
  pending_.clear();
  handlers_.clear();
}

void GPPIPCManager::OpenGlobalRegistry() {
  try {
    globalRegistry_.reset(new GIPCRegistry(true, -1, testMode_));
  } catch (const GException&) {
    // Another user's global registry, or one of another version: this
    // manager goes on with its session registry alone.
    globalRegistry_.reset();
  }
}

void GPPIPCManager::Receive(uint32_t signalId, const GEmptyMessage&) {
  if (signalId != kIdleTimeSignal)
    return;
  RetryPending();
  Poll();
}

bool GPPIPCManager::FindListeners(GIPCRegistry& registry, uint32_t processId, int32_t& session,
                                  GIPCQueueIdList& queueIds) {
  queueIds.clear();
  GSessionIdList sessions;
  GetSessionInfo().GetSessionIds(sessions);
  const int32_t code = GetOSVersionCode();
  const bool skipGlobal = code < kOSVersion50 || code > kOSVersion52;
  const GBuffer base = GIPCRegistry::BaseName(registry.IsTestMode());
  std::vector<GIPCRegistryEntry> entries;
  for (int32_t s : sessions) {
    // A process whose session the system would not tell keeps its session
    // registry in the global namespace: that one is searched all the same.
    if (s == -1 && skipGlobal && ownSession_ != -1)
      continue;
    if (s == ownSession_) {
      registry.ReadEntries(entries);
    } else {
      const GBuffer nameSpace = NamespaceOf(registry.IsGlobal() ? -1 : s);
      if (!GIPSharedMemory::Exists(nameSpace, base))
        continue;
      std::unique_ptr<GIPSharedMemory> other = GIPSharedMemory::Open(nameSpace, base, GIPCRegistry::kDataSize);
      GIPCRegistry::ReadEntries(*other, entries);
    }
    for (const GIPCRegistryEntry& entry : entries) {
      if (entry.processId == processId)
        queueIds.push_back(entry.queueId);
    }
    if (!queueIds.empty()) {
      session = s;
      return true;
    }
  }
  return false;
}

int32_t GPPIPCManager::GetPeerState(uint32_t processId) {
  int32_t session = -1;
  GIPCQueueIdList queueIds;
  if (FindListeners(*sessionRegistry_, processId, session, queueIds)) {
    if (!GetProcessInfo().IsProcessRunning(processId))
      return kIPCPeerNotRunning;
    if (session == ownSession_) {
      // Opening makes a missing queue and checks the version of an existing one.
      for (uint32_t queueId : queueIds)
        GIPCQueue queue(ownSession_, processId, queueId);
      return kIPCPeerListening;
    }
  }
  if (!globalRegistry_)
    return kIPCPeerNotListening;
  if (!FindListeners(*globalRegistry_, processId, session, queueIds))
    return kIPCPeerNotListening;
  if (!GetProcessInfo().IsProcessRunning(processId))
    return kIPCPeerNotRunning;
  if (session == ownSession_)
    return kIPCPeerNotListening;
  for (uint32_t queueId : queueIds)
    GIPCQueue queue(-1, processId, queueId);
  return kIPCPeerListening;
}

bool GPPIPCManager::Send(uint32_t processId, uint32_t kind, const GBuffer& payload) {
  if (!sessionRegistry_->IsRegistered(processId) && (!globalRegistry_ || !globalRegistry_->IsRegistered(processId)))
    return false;
  int32_t session = ownSession_;
  GIPCQueueIdList queueIds;
  if (!FindListeners(*sessionRegistry_, processId, session, queueIds) && globalRegistry_)
    FindListeners(*globalRegistry_, processId, session, queueIds);
  bool handedOff = false;
  for (uint32_t queueId : queueIds)
    handedOff = Post(session, processId, queueId, kind, payload) || handedOff;
  return handedOff;
}

GIPCRegistry& GPPIPCManager::RouteFor(int32_t session, int32_t& queueSession) {
  if (globalRegistry_ && session != ownSession_) {
    queueSession = -1;
    return *globalRegistry_;
  }
  queueSession = session;
  return *sessionRegistry_;
}

GPPIPCManager::Delivery GPPIPCManager::Deliver(int32_t session, uint32_t processId, uint32_t queueId,
                                                uint32_t kind, const GBuffer& payload, bool unique,
                                                bool keepPending) {
  int32_t queueSession = session;
  GIPCRegistry& registry = RouteFor(session, queueSession);
  GIPCQueue queue(queueSession, processId, queueId);
  registry.SetMessageFlag(processId, queueId, true);
  // The flag goes down again whatever happens below; the queue closes after it.
  struct FlagLowerer {
    GIPCRegistry& registry;
    uint32_t processId, queueId;
    bool lowered = false;
    void Lower() {
      lowered = true;
      registry.SetMessageFlag(processId, queueId, false);
    }
    ~FlagLowerer() {
      try {
        if (!lowered)
          Lower();
      } catch (...) {
      }
    }
  } lowerer{registry, processId, queueId};

  const bool placed =
      unique ? queue.AppendMessageUnique(kind, payload) : queue.AppendMessage(ownProcessId_, kind, payload);
  if (placed) {
    const bool gone = AwaitTaken(registry, queue, processId, queueId, kind, payload);
    lowerer.Lower();
    // A drain that saw the flag just before it went down still counts.
    return gone || !queue.IsMessageQueued(kind, payload) ? Delivery::kTaken : Delivery::kLeftQueued;
  }
  if (payload.Length() > GIPCQueue::kMaxPayload)
    throw GSimpleException(kIPCMessageTooLargeError);
  if (keepPending) {
    auto record = std::make_shared<GIPCPendingMessage>();
    record->session = session;
    record->processId = processId;
    record->queueId = queueId;
    record->kind = kind;
    record->payload = payload;
    record->unique = unique;
    pending_.push_back(std::move(record));
  }
  return Delivery::kNotPlaced;
}

bool GPPIPCManager::AwaitTaken(GIPCRegistry& registry, GIPCQueue& queue, uint32_t processId, uint32_t queueId,
                               uint32_t kind, const GBuffer& payload) {
  // Listeners drain on their own ticks, often many times a second: short
  // pauses end the wait soon after the drain, and the growing ones keep the
  // looks (two short locked scans each) rare enough to cost nothing.
  const ULONGLONG start = GetTickCount64();
  uint32_t pause = kFirstPauseMs;
  while (queue.IsMessageQueued(kind, payload)) {
    const ULONGLONG spent = GetTickCount64() - start;
    if (spent >= kWaitLimitMs)
      return false;
    // Another sender into this queue may have cleared the flag at the end
    // of its own wait.
    registry.SetMessageFlag(processId, queueId, true);
    Pause(static_cast<uint32_t>(std::min<ULONGLONG>(pause, kWaitLimitMs - spent)));
    pause = std::min(pause * 2, kLongestPauseMs);
  }
  return true;
}

void GPPIPCManager::Pause(uint32_t milliseconds) { Sleep(milliseconds); }

bool GPPIPCManager::Post(int32_t session, uint32_t processId, uint32_t queueId, uint32_t kind,
                         const GBuffer& payload) {
  // A message kept pending counts as handed off: it goes out at the next retry.
  return Deliver(session, processId, queueId, kind, payload, true, true) != Delivery::kLeftQueued;
}

void GPPIPCManager::RetryPending() {
  std::vector<std::shared_ptr<GIPCPendingMessage>> taken;
  taken.swap(pending_);
  for (size_t i = 0; i < taken.size(); ++i) {
    const std::shared_ptr<GIPCPendingMessage>& record = taken[i];
    try {
      if (Deliver(record->session, record->processId, record->queueId, record->kind, record->payload,
                  record->unique, false) == Delivery::kNotPlaced)
        pending_.push_back(record);
    } catch (...) {
      // The record whose queue failed is given up; the ones not tried yet
      // stay for the next round.
      pending_.insert(pending_.end(), taken.begin() + static_cast<std::ptrdiff_t>(i) + 1, taken.end());
      throw;
    }
  }
}

void GPPIPCManager::StartListening() {
  if (sessionQueueId_ == 0) {
    sessionQueueId_ = sessionRegistry_->Register(ownProcessId_);
    sessionQueue_.reset(new GIPCQueue(ownSession_, ownProcessId_, sessionQueueId_));
  }
  if (globalRegistry_ && globalQueueId_ == 0) {
    globalQueueId_ = globalRegistry_->Register(ownProcessId_);
    globalQueue_.reset(new GIPCQueue(-1, ownProcessId_, globalQueueId_));
  }
}

void GPPIPCManager::StopListening() {
  if (globalRegistry_ && globalQueueId_ != 0)
    globalRegistry_->Unregister(ownProcessId_, globalQueueId_);
  if (sessionQueueId_ != 0)
    sessionRegistry_->Unregister(ownProcessId_, sessionQueueId_);
  globalQueue_.reset();
  sessionQueue_.reset();
  globalQueueId_ = 0;
  sessionQueueId_ = 0;
}

void GPPIPCManager::PollQueue(GIPCRegistry& registry, uint32_t queueId, GIPCQueue* queue, int32_t queueSession) {
  if (queueId == 0 || !registry.HasMessageFlag(ownProcessId_, queueId))
    return;
  GIPCMessageList messages;
  if (queue != nullptr) {
    queue->DrainQueue(messages);
  } else {
    GIPCQueue opened(queueSession, ownProcessId_, queueId);
    opened.DrainQueue(messages);
  }
  Dispatch(messages);
}

void GPPIPCManager::Poll() {
  if (namesDiffer_ && !globalRegistry_) {
    OpenGlobalRegistry();
    if (globalRegistry_) {
      globalQueueId_ = globalRegistry_->Register(ownProcessId_);
      if (IsListening())
        globalQueue_.reset(new GIPCQueue(-1, ownProcessId_, globalQueueId_));
    }
  }
  if (sessionRegistry_)
    PollQueue(*sessionRegistry_, sessionQueueId_, sessionQueue_.get(), ownSession_);
  if (globalRegistry_)
    PollQueue(*globalRegistry_, globalQueueId_, globalQueue_.get(), -1);
}

void GPPIPCManager::Dispatch(const GIPCMessageList& messages) {
  for (const GIPCMessage& message : messages) {
    const auto handler = handlers_.find(message.kind);
    if (handler != handlers_.end())
      ::Send(handler->second.get(), message);
  }
}

void GPPIPCManager::AddHandler(uint32_t kind, GReceiver<GIPCMessage>* receiver) {
  std::unique_ptr<GSignal<GIPCMessage>>& signal = handlers_[kind];
  if (!signal)
    signal.reset(new GSignal<GIPCMessage>(kind));
  GCriticalSectionLock hold(signal->Lock());
  signal->Receivers().Append(receiver);
}

void GPPIPCManager::RemoveHandler(uint32_t kind, GReceiver<GIPCMessage>* receiver) {
  const auto handler = handlers_.find(kind);
  if (handler == handlers_.end())
    return;
  GCriticalSectionLock hold(handler->second->Lock());
  handler->second->Receivers().Remove(receiver);
}
