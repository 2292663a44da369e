#pragma once
// The one password of Connector packages. It is a build setting, kept
// enciphered as hexadecimal text (GFW_PACKAGE_PASSWORD_ENCIPHERED: the 29
// bytes of the package cipher of files/GStreams.h) and deciphered when asked
// for, through GHexDecode and GDecryptInStream. The zip library gets the
// text's Latin-1 bytes. Never log it.
#include <QString>

namespace Quarvin {

QString PackagePassword();

// Deciphers an enciphered password given as hexadecimal text: the
// computation behind PackagePassword, for other settings and for tests.
// GSimpleException 2452 when the text is not hexadecimal.
QString DecipherPassword(const char* encipheredHex);

}  // namespace Quarvin
