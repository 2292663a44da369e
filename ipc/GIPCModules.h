#pragma once
// Start and stop of the IPC layer, counted like every framework module (only
// the first start and the last stop do work):
//   - the IPC module builds the identifier table and registers the English
//     texts 30050000 to 30050003;
//   - the manager module (the plug-in's job hand-off module) starts the IPC
//     module, creates the one process-wide GPPIPCManager and registers the
//     texts 30050004 to 30050008; its last stop destroys the manager.
// Both start the parts of the framework core they rest on (signals, string
// tables, error texts), which are counted too.
#include <cstdint>

class GPPIPCManager;

void GStartIPCModule();
void GStopIPCModule();
uint32_t GIPCModuleStartCount();

// When the manager cannot be created (its session registry's mutex held
// beyond the wait bound, a segment of another user or version) the start
// still counts and the process runs without IPC: GetIPCManager answers null
// and tries again on each call.
void GStartIPCManagerModule();
void GStopIPCManagerModule();
uint32_t GIPCManagerModuleStartCount();

// The process-wide manager while the manager module runs, else null. While
// the module runs without a manager (see GStartIPCManagerModule) each call
// tries to create it again, which may wait up to the mutex's wait bound;
// null while that still fails.
GPPIPCManager* GetIPCManager();
