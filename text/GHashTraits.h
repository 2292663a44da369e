#pragma once
// Hash-map traits for text keys, so that GHashMap<GBuffer, V> and
// GHashMap<GString, V> work as they are. GBuffer keys hash their bytes; a
// lookup may also use a C string (its bytes without the terminator). GString
// keys hash their UTF-16 form, so equal texts in different encodings meet in
// the same bucket; a lookup may also use a C string, read as ASCII.
#include <cstdint>
#include <cstring>

#include "framework/core/GBytesEqual.h"
#include "framework/core/GHashMap.h"
#include "framework/core/GMurmurHash.h"
#include "text/GBuffer.h"
#include "text/GString.h"

// Inline, as the map's lookups are: a lookup of a short key costs little
// more than the hash and one comparison, and two calls would add a good part.
// Comparing lengths first makes a comparison cheap: small tables are scanned.
template <>
struct GHashTraits<GBuffer> {
  static constexpr bool kScanSmallTables = true;
  static uint32_t Hash(const GBuffer& key) { return GMurmurHash2(key.Data(), static_cast<size_t>(key.Length()), 0); }
  static uint32_t Hash(const char* key) { return GMurmurHash2(key, std::strlen(key), 0); }
  static bool Equal(const GBuffer& a, const GBuffer& b) {
    return a.Length() == b.Length() && GBytesEqual(a.Data(), b.Data(), static_cast<size_t>(a.Length()));
  }
  static bool Equal(const GBuffer& a, const char* b) {
    const size_t length = std::strlen(b);
    return static_cast<size_t>(a.Length()) == length && GBytesEqual(a.Data(), b, length);
  }
};

template <>
struct GHashTraits<GString> {
  static uint32_t Hash(const GString& key) { return key.Hash(); }
  static uint32_t Hash(const char* key) { return GString::Literal(key).Hash(); }
  static bool Equal(const GString& a, const GString& b) { return a == b; }
  static bool Equal(const GString& a, const char* b) { return a == GString::Literal(b); }
};
