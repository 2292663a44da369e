#pragma once
// The identifiers from which every IPC name is joined (without separator):
// the registry "GIPC" + "_PP", a message queue "P" + pid + "MQ" + queue id.
// Both the plug-in and the Connector application build the same names from
// them, so the texts are fixed. An unknown number gives the empty text.
#include <cstdint>

#include "text/GBuffer.h"

enum : uint32_t {
  kIPCIdProcess = 1,         // "P"
  kIPCIdGlobal = 2,          // "G"
  kIPCIdMemory = 3,          // "M"
  kIPCIdMessageQueue = 101,  // "MQ"
  kIPCIdProcessState = 102,  // "PS"
  kIPCIdRegistry = 201,      // "GIPC"
  kIPCIdTestRegistry = 202,  // "GIPCTest"
};

GBuffer GetIPCIdentifier(uint32_t number);
