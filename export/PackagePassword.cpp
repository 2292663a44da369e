#include "export/PackagePassword.h"

#include <cstring>

#include "files/GStreams.h"
#include "text/GBuffer.h"

#ifndef GFW_PACKAGE_PASSWORD_ENCIPHERED
#error "GFW_PACKAGE_PASSWORD_ENCIPHERED comes from export/CMakeLists.txt"
#endif

namespace Quarvin {
namespace {

// 29 enciphered bytes as 58 hexadecimal digits.
const char kEncipheredPassword[] = GFW_PACKAGE_PASSWORD_ENCIPHERED;

}  // namespace

QString DecipherPassword(const char* encipheredHex) {
  const GBuffer hex = GBuffer::View(encipheredHex, static_cast<int32_t>(std::strlen(encipheredHex)));
  GMemoryInStream text(hex);
  GHexDecode bytes(&text);
  GDecryptInStream plain(&bytes);
  GBuffer password;
  while (plain.Read(password, 64) > 0) {
  }
  return QString::fromLatin1(reinterpret_cast<const char*>(password.Data()), password.Length());
}

QString PackagePassword() { return DecipherPassword(kEncipheredPassword); }

}  // namespace Quarvin
