// The queue and registry walks over arbitrary segment bytes. The input is
// the data area of a message queue (after its version word) and, from its
// start, that of a registry. Properties: each walk either ends with the
// bounds error or agrees with a plain model walk of the same bytes; after a
// walk that succeeds every message read is found as queued, an append adds
// exactly one message when there is room, and a drain returns the messages
// and leaves the queue empty; after one that fails nothing writes into the
// segment; the lock is released every time.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connector/system/GSessionInfo.h"
#include "errors/GException.h"
#include "fuzz/FuzzSupport.h"
#include "ipc/GIPSharedMemory.h"
#include "ipc/GPPIPCManager.h"

namespace {

using gfwfuzz::Check;

constexpr int32_t kQueueData = GIPCQueue::kDataSize;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

struct ModelMessage {
  uint32_t sender, kind;
  std::string payload;
};

// The queue's records as the protocol lays them out: false when the bytes
// do not form whole records up to the end word.
bool ModelQueue(const std::vector<uint8_t>& data, std::vector<ModelMessage>& messages) {
  const uint64_t end = Word(data, 4);
  if (end < 8 || end > data.size())
    return false;
  uint64_t at = 8;
  while (at < end) {
    if (end - at < 8)
      return false;
    const uint32_t type = Word(data, static_cast<uint32_t>(at));
    const uint64_t length = Word(data, static_cast<uint32_t>(at + 4));
    if (at + 8 + length > end)
      return false;
    if (type == 1) {
      if (length < 12)
        return false;
      const uint64_t size = Word(data, static_cast<uint32_t>(at + 16));
      if (size > length - 12)
        return false;
      messages.push_back({Word(data, static_cast<uint32_t>(at + 8)), Word(data, static_cast<uint32_t>(at + 12)),
                          std::string(reinterpret_cast<const char*>(&data[at + 20]), size)});
    }
    at += 8 + length;
  }
  return true;
}

std::string Text(const GBuffer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
}

std::vector<uint8_t> DataOf(GIPSharedMemory& segment) {
  GIPSharedMemoryLock hold(segment);
  segment.SetPosition(0);
  GBuffer bytes;
  segment.ReadBytes(segment.GetDataSize(), bytes);
  return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Length());
}

void Fill(GIPSharedMemory& segment, const std::vector<uint8_t>& data) {
  segment.SetPosition(0);
  segment.WriteBytes(data.data(), static_cast<int32_t>(data.size()));
}

bool SameMessages(const GIPCMessageList& read, const std::vector<ModelMessage>& model) {
  if (read.size() != model.size())
    return false;
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i].sender != model[i].sender || read[i].kind != model[i].kind || Text(read[i].payload) != model[i].payload)
      return false;
  }
  return true;
}

template <class Action>
uint32_t ErrorOf(Action action) {
  try {
    action();
  } catch (const GException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

void CheckQueue(GIPCQueue& queue, const std::vector<uint8_t>& data, const GBuffer& newPayload) {
  GIPSharedMemory& segment = queue.Segment();
  Fill(segment, data);
  std::vector<ModelMessage> model;
  const bool whole = ModelQueue(data, model);
  GIPCMessageList read;
  const uint32_t error = ErrorOf([&] { queue.ReadMessages(read); });
  Check(segment.GetLockDepth() == 0, "the walk releases the lock");
  if (!whole) {
    Check(error == kIPCNotEnoughDataError, "a damaged queue ends the walk with the bounds error");
    const uint32_t appendError = ErrorOf([&] { (void)queue.AppendMessage(1, 2, newPayload); });
    Check(appendError == kIPCNotEnoughDataError || appendError == kIPCNoRoomToWriteError,
          "appending to a damaged queue fails with a bounds error");
    Check(DataOf(segment) == data, "nothing is written into a damaged queue");
    return;
  }
  Check(error == 0, "a whole queue walks");
  Check(SameMessages(read, model), "the walk agrees with the model");
  if (!read.empty()) {
    Check(queue.IsMessageQueued(read.back().kind, read.back().payload), "a message read is queued");
    Check(queue.IsMessageQueued(read.front().kind, read.front().payload), "the first message read is queued");
  }
  const uint32_t end = Word(data, 4);
  const bool room = static_cast<int64_t>(kQueueData) - end >= newPayload.Length() + GIPCQueue::kRecordHeaderSize;
  bool appended = false;
  Check(ErrorOf([&] { appended = queue.AppendMessage(77, 145, newPayload); }) == 0, "appending to a whole queue");
  Check(appended == room, "an append is taken exactly when there is room");
  GIPCMessageList after;
  queue.ReadMessages(after);
  if (appended) {
    model.push_back({77, 145, Text(newPayload)});
  }
  Check(SameMessages(after, model), "the append adds one message at the end");
  GIPCMessageList drained;
  queue.DrainQueue(drained);
  Check(SameMessages(drained, model), "the drain returns the messages");
  GIPCMessageList empty;
  queue.ReadMessages(empty);
  Check(empty.empty(), "the drained queue is empty");
  Check(segment.GetLockDepth() == 0, "every operation releases the lock");
}

void CheckRegistry(GIPSharedMemory& segment, const std::vector<uint8_t>& data) {
  Fill(segment, data);
  std::vector<GIPCRegistryEntry> entries;
  const uint32_t error = ErrorOf([&] { GIPCRegistry::ReadEntries(segment, entries); });
  const uint64_t end = Word(data, 8);
  const bool whole = end >= 12 && end <= data.size() && (end - 12) % 12 == 0;
  Check(whole == (error == 0), "the registry walk fails exactly on a damaged end word");
  if (!whole) {
    Check(error == kIPCNotEnoughDataError, "a damaged registry gives the bounds error");
    return;
  }
  Check(entries.size() == (end - 12) / 12, "one entry per 12 bytes");
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(12 + 12 * i);
    Check(entries[i].processId == Word(data, at) && entries[i].queueId == Word(data, at + 4) &&
              entries[i].flag == Word(data, at + 8),
          "the entries agree with the bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfwfuzz::SetUp();
  // Kept to the end of the process: destroyed at exit it would meet the
  // platform layer's tables already gone.
  static GIPCQueue* const queue = new GIPCQueue(GetSessionInfo().GetSessionId(), 4242, 1);
  gfwfuzz::Input input(data, size);
  const GBuffer newPayload = input.Bytes(input.Byte() % 64);
  const GBuffer rest = input.Bytes(kQueueData - 4);

  std::vector<uint8_t> bytes(kQueueData, 0);
  bytes[0] = 1;  // the version word
  if (!rest.IsEmpty())
    std::memcpy(&bytes[4], rest.Data(), static_cast<size_t>(rest.Length()));
  CheckQueue(*queue, bytes, newPayload);

  // The same bytes from the start as a registry's data area.
  std::vector<uint8_t> registry(bytes.begin() + 4, bytes.end());
  registry.resize(kQueueData);
  CheckRegistry(queue->Segment(), registry);
  return 0;
}
