#pragma once
// Start and stop of the framework core's own services: the delayed-message
// queue, the allocator idler and the idle-time manager. Counted: only the
// first start and the last stop do work. The framework's start-up library
// calls these beside the other modules' starts.
#include "framework/core/GIdleServices.h"

// Creates the delayed-message queue when missing, makes sure the
// out-of-memory signal 102 exists (so that the out-of-memory handler need not
// create it), and creates the allocator idler and the idle-time manager.
void GStartCoreServices();
// Deletes the idle-time manager and the idler, then every queued delayed
// message (the last first), the queue and every signal.
void GStopCoreServices();

// The idle-time manager while the core runs, else null.
GIdleTimeManager* GGetIdleTimeManager();
// Number of starts not yet matched by a stop.
int32_t GCoreServicesStartCount();
