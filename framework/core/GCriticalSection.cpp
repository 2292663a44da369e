#include "framework/core/GCriticalSection.h"

#include <new>

#include "platform/PWin32Api.h"

namespace {
CRITICAL_SECTION* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

GCriticalSection::GCriticalSection() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(storage_), "storage too small for CRITICAL_SECTION");
  static_assert(alignof(CRITICAL_SECTION) <= 8, "CRITICAL_SECTION needs more alignment");
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

GCriticalSection::~GCriticalSection() { DeleteCriticalSection(Native(storage_)); }

void GCriticalSection::Enter() { EnterCriticalSection(Native(storage_)); }

void GCriticalSection::Leave() { LeaveCriticalSection(Native(storage_)); }

bool GCriticalSection::TryEnter() { return TryEnterCriticalSection(Native(storage_)) != FALSE; }
