#include "connector/job/GJobListener.h"

#include <utility>

#include "framework/core/GIdleServices.h"

GJobListener::GJobListener(GPPIPCManager& manager, Handler handler)
    : manager_(manager), handler_(std::move(handler)) {}

GJobListener::~GJobListener() {
  try {
    Stop();
  } catch (...) {
  }
}

void GJobListener::Start(bool drain) {
  if (started_)
    return;
  manager_.StartListening();
  started_ = true;
  draining_ = drain;
  if (draining_)
    manager_.AddHandler(kJobMessageKind, this);
}

void GJobListener::Stop() {
  if (!started_)
    return;
  started_ = false;
  if (draining_)
    manager_.RemoveHandler(kJobMessageKind, this);
  draining_ = false;
  manager_.StopListening();
}

int32_t GJobListener::Tick() {
  if (!started_ || !draining_)
    return 0;
  handled_ = 0;
  manager_.Receive(kIdleTimeSignal, GEmptyMessage());
  return handled_;
}

void GJobListener::Receive(uint32_t kind, const GIPCMessage& message) {
  if (kind != kJobMessageKind)
    return;
  GReceivedJob job;
  job.sender = message.sender;
  job.payload = message.payload;
  job.valid = ParseJobTicket(message.payload, job.job, &job.jobPathText);
  ++handled_;
  if (handler_)
    handler_(job);
}
