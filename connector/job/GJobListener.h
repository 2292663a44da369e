#pragma once
// The receiving end of the job hand-off, as the Connector application runs
// it: registers the process as an IPC listener (its session registry and,
// where one exists, the global registry), drains its queues on every tick
// while a sender has raised its flag, and hands each job message (kind 145)
// to the handler with its ticket parsed.
//
//   GJobListener listener(*GetIPCManager(), [](const GReceivedJob& job) { ... });
//   listener.Start();
//   for (;;) { listener.Tick(); Sleep(200); }
//
// A sender waits about three seconds for the queue to be drained, so ticks
// should come a few times a second. The handler runs inside Tick, on the
// ticking thread; what it throws passes out of Tick.
#include <cstdint>
#include <functional>

#include "connector/job/GPrinterJob.h"
#include "framework/core/GSignal.h"
#include "ipc/GPPIPCManager.h"
#include "text/GBuffer.h"
#include "text/GString.h"

struct GReceivedJob {
  uint32_t sender = 0;
  GBuffer payload;      // the ticket's UTF-8 bytes as they came
  bool valid = false;   // the payload is a dict block
  PrinterJob job;       // the ticket's fields (see ParseJobTicket)
  GString jobPathText;  // "JobPath" as written: a native path or a "file" URL
};

class GJobListener : public GReceiver<GIPCMessage> {
 public:
  using Handler = std::function<void(const GReceivedJob& job)>;

  GJobListener(GPPIPCManager& manager, Handler handler);
  // Stops listening.
  ~GJobListener() override;

  // Registers and keeps the queues open. Without `drain` the listener is
  // registered but never takes a message (senders then wait their full
  // time and leave the message queued).
  void Start(bool drain = true);
  void Stop();
  bool IsDraining() const { return draining_; }

  // One idle tick: retries the manager's pending messages and drains the
  // queues whose flag is raised. Returns the number of jobs handled.
  int32_t Tick();

  void Receive(uint32_t kind, const GIPCMessage& message) override;

 private:
  GPPIPCManager& manager_;
  Handler handler_;
  bool started_ = false;
  bool draining_ = false;
  int32_t handled_ = 0;
};
