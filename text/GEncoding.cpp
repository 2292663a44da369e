#include "text/GEncoding.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "text/GBuiltinEncodings.h"
#include "text/GCharacterTables.h"
#include "text/GSimpleEncoding.h"
#include "text/PWinPlatformEncoding.h"

namespace {

GUnicodeEncoding* Unicode() { return static_cast<GUnicodeEncoding*>(GetUnicodeEncoding()); }

// UTF-16 of a text in this encoding, for the table conversions.
uint32_t AsUnicode(GEncoding* encoding, const GBuffer& text, GBuffer& utf16) {
  return encoding->ToUnicode(text, GetUnicodeEncoding(), utf16);
}

}  // namespace

GEncoding::~GEncoding() = default;

uint32_t GEncoding::FromEncoding(const GBuffer& text, GEncoding* source, GBuffer& out) {
  if (source == nullptr) {
    out.Clear();
    return kConversionExact;
  }
  if (GIsSameEncoding(source, this)) {
    out = text;
    return kConversionExact;
  }
  GBuffer utf16;
  uint32_t status = kConversionExact;
  if (GIsUnicodeEncoding(source)) {
    utf16 = text;
  } else {
    status = source->ToUnicode(text, GetUnicodeEncoding(), utf16);
    // Precomposed text finds its characters in more target encodings.
    Unicode()->Precompose(utf16);
  }
  return GCombineConversionStatus(status, FromUnicode(utf16, out));
}

namespace {

// Slots 2-6 of every encoding but Unicode: the text in UTF-16, mapped by the
// Unicode encoding's slot of the same name.
uint32_t MapThroughUnicode(GEncoding* encoding, uint32_t (GEncoding::*slot)(const GBuffer&, GBuffer&),
                           const GBuffer& text, GBuffer& out) {
  GBuffer utf16;
  const uint32_t status = AsUnicode(encoding, text, utf16);
  return GCombineConversionStatus(status, (Unicode()->*slot)(utf16, out));
}

}  // namespace

uint32_t GEncoding::MapToLowerLatin1(const GBuffer& text, GBuffer& out) {
  return MapThroughUnicode(this, &GEncoding::MapToLowerLatin1, text, out);
}

uint32_t GEncoding::MapToUpperLatin1(const GBuffer& text, GBuffer& out) {
  return MapThroughUnicode(this, &GEncoding::MapToUpperLatin1, text, out);
}

uint32_t GEncoding::MapStripDiacritics(const GBuffer& text, GBuffer& out) {
  return MapThroughUnicode(this, &GEncoding::MapStripDiacritics, text, out);
}

uint32_t GEncoding::MapToFileNameSafe(const GBuffer& text, GBuffer& out) {
  return MapThroughUnicode(this, &GEncoding::MapToFileNameSafe, text, out);
}

uint32_t GEncoding::MapToPrintableASCII(const GBuffer& text, GBuffer& out) {
  return MapThroughUnicode(this, &GEncoding::MapToPrintableASCII, text, out);
}

bool GEncoding::GetGlyphName(const GBuffer& /*oneByte*/, GBuffer& out) {
  out.Clear();
  return false;
}

void GEncoding::GetCodeForGlyph(const GBuffer& /*name*/, GBuffer& out) { out.Clear(); }

bool GEncoding::IsNamed(const char* name) const { return name != nullptr && std::strcmp(GetName(), name) == 0; }

void GEncoding::AfterAssign(GString& /*string*/) {}

int32_t GEncoding::Length(const void* cstring) const {
  return cstring ? static_cast<int32_t>(std::strlen(static_cast<const char*>(cstring))) : 0;
}

// ---------------------------------------------------------------------------
// Built-in instances

namespace {

enum Builtin { kASCII, kMacRoman, kPDFDoc, kUnicode, kMacExpert, kStandard, kUTF8, kWinAnsi, kBuiltinCount };

GEncoding* CreateBuiltin(int which) {
  switch (which) {
    case kASCII: return new GASCIIEncoding;
    case kMacRoman: return new GMacRomanEncoding;
    case kPDFDoc: return new GPDFDocEncoding;
    case kUnicode: return new GUnicodeEncoding;
    case kMacExpert: return new GMacExpertEncoding;
    case kStandard: return new GStandardEncoding;
    case kUTF8: return new GUTF8Encoding;
    default: return new GWinAnsiEncoding;
  }
}

struct Registry {
  std::mutex mutex;
  std::atomic<GEncoding*> builtins[kBuiltinCount] = {};
  std::atomic<GPlatformEncodingFactory*> factory{nullptr};
  int32_t startCount = 0;
};

// Never destroyed: strings in static objects may still release their
// encodings while the program ends.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

GEncoding* Builtin(int which) {
  Registry& registry = TheRegistry();
  GEncoding* encoding = registry.builtins[which].load(std::memory_order_acquire);
  if (encoding != nullptr)
    return encoding;
  std::lock_guard<std::mutex> lock(registry.mutex);
  encoding = registry.builtins[which].load(std::memory_order_relaxed);
  if (encoding == nullptr) {
    encoding = CreateBuiltin(which);
    encoding->AddRef();
    registry.builtins[which].store(encoding, std::memory_order_release);
  }
  return encoding;
}

}  // namespace

GEncoding* GetASCIIEncoding() { return Builtin(kASCII); }
GEncoding* GetUTF8Encoding() { return Builtin(kUTF8); }
GEncoding* GetUnicodeEncoding() { return Builtin(kUnicode); }
GEncoding* GetMacRomanEncoding() { return Builtin(kMacRoman); }
GEncoding* GetPDFDocEncoding() { return Builtin(kPDFDoc); }
GEncoding* GetStandardEncoding() { return Builtin(kStandard); }
GEncoding* GetWinAnsiEncoding() { return Builtin(kWinAnsi); }
GEncoding* GetMacExpertEncoding() { return Builtin(kMacExpert); }

GPlatformEncodingFactory* GetPlatformEncodingFactory() {
  Registry& registry = TheRegistry();
  GPlatformEncodingFactory* factory = registry.factory.load(std::memory_order_acquire);
  if (factory != nullptr)
    return factory;
  std::lock_guard<std::mutex> lock(registry.mutex);
  factory = registry.factory.load(std::memory_order_relaxed);
  if (factory == nullptr) {
    factory = new PWinPlatformEncodingFactory;
    registry.factory.store(factory, std::memory_order_release);
  }
  return factory;
}

GEncoding* GetPlatformEncoding() { return GetPlatformEncodingFactory()->GetSystemEncoding(); }

void GStartEncodings() {
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.startCount++ > 0)
      return;
  }
  for (int which = 0; which < kBuiltinCount; ++which)
    Builtin(which);
  GCharacterTableEntries(GCharacterTable::kLowerLatin1);  // fills the tables now
}

void GStopEncodings() {
  Registry& registry = TheRegistry();
  GEncoding* released[kBuiltinCount];
  GPlatformEncodingFactory* factory;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.startCount == 0 || --registry.startCount > 0)
      return;
    for (int which = 0; which < kBuiltinCount; ++which)
      released[which] = registry.builtins[which].exchange(nullptr, std::memory_order_acq_rel);
    factory = registry.factory.exchange(nullptr, std::memory_order_acq_rel);
  }
  // Strings that still hold an encoding keep it alive through its count.
  delete factory;
  for (GEncoding* encoding : released) {
    if (encoding != nullptr)
      encoding->Release();
  }
}
