#include "ipc/GIPCIdentifiers.h"

#include "ipc/GIPSharedMemory.h"

namespace {

struct IdentifierTable {
  GBuffer process, global, memory, messageQueue, processState, registry, testRegistry;

  IdentifierTable()
      : process("P"), global("G"), memory("M"), messageQueue("MQ"), processState("PS") {
    registry = global;
    registry.Append(GBuffer("IPC"));
    testRegistry = global;
    testRegistry.Append(GBuffer("IPCTest"));
    for (const GBuffer* identifier :
         {&process, &global, &memory, &messageQueue, &processState, &registry, &testRegistry})
      ValidateIPCIdentifier(*identifier);
  }
};

const IdentifierTable& Table() {
  static const IdentifierTable table;
  return table;
}

}  // namespace

GBuffer GetIPCIdentifier(uint32_t number) {
  const IdentifierTable& table = Table();
  switch (number) {
    case kIPCIdProcess:
      return table.process;
    case kIPCIdGlobal:
      return table.global;
    case kIPCIdMemory:
      return table.memory;
    case kIPCIdMessageQueue:
      return table.messageQueue;
    case kIPCIdProcessState:
      return table.processState;
    case kIPCIdRegistry:
      return table.registry;
    case kIPCIdTestRegistry:
      return table.testRegistry;
    default:
      return GBuffer();
  }
}
