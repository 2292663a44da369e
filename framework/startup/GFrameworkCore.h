#pragma once
// Start and stop of the framework core as a whole: encodings, signals, the
// allocator's idle services, the string tables and the error texts. Counted
// under one lock: only the first start and the last stop do work, so every
// module may start the core from inside its own start.
#include <cstdint>

void GStartFrameworkCore();
// The last stop tears down in the reverse order of the start and finally
// releases the block allocator (GReleaseBlockAllocator: the previous
// new-handler back, the reserve, cached blocks and free chunks given back).
void GStopFrameworkCore();

uint32_t GFrameworkCoreStartCount();
