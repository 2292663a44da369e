#pragma once
// Made-up Connector application instances for the hand-off tests: a process
// list that names chosen ids "DivizarAzuvoviduWin.exe", and a thread that
// plays the listeners of those ids, collecting every payload they receive.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connector/job/GPrinterJob.h"
#include "connector/system/GProcessInfo.h"
#include "connector/system/GSessionInfo.h"
#include "ipc/GPPIPCManager.h"

namespace jobtest {

// Processes named "DivizarAzuvoviduWin.exe": the given ids, all "running".
class FakeProcesses : public PWinProcessInfo {
 public:
  explicit FakeProcesses(GProcessIdList ids) : ids_(std::move(ids)) {}
  void FindProcessesByName(const GString& name, GProcessIdList& ids, bool) override {
    ++lookups;
    ids.clear();
    if (name == GString(kConnectorApplicationName))
      ids = ids_;
  }
  bool IsProcessRunning(uint32_t id) override {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end() || PWinProcessInfo::IsProcessRunning(id);
  }
  int lookups = 0;

 private:
  GProcessIdList ids_;
};

// Plays the listeners of made-up processes on a thread: raises nothing,
// drains each queue whose flag a sender raised.
class ListenerThread {
 public:
  explicit ListenerThread(std::vector<std::pair<uint32_t, uint32_t>> entries) : entries_(std::move(entries)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ListenerThread() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Received(uint32_t pid) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> result;
    for (const auto& item : received_)
      if (item.first == pid)
        result.push_back(item.second);
    return result;
  }

 private:
  void Run() {
    const int32_t session = GetSessionInfo().GetSessionId();
    GIPCRegistry registry(false, session, false);
    while (!stop_) {
      for (const auto& entry : entries_) {
        if (!registry.HasMessageFlag(entry.first, entry.second))
          continue;
        GIPCQueue queue(session, entry.first, entry.second);
        GIPCMessageList messages;
        queue.DrainQueue(messages);
        std::lock_guard<std::mutex> hold(lock_);
        for (const GIPCMessage& message : messages)
          received_.emplace_back(entry.first, std::string(reinterpret_cast<const char*>(message.payload.Data()), static_cast<size_t>(message.payload.Length())));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::vector<std::pair<uint32_t, uint32_t>> entries_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::pair<uint32_t, std::string>> received_;
  std::thread thread_;
};

}  // namespace jobtest
