#pragma once
// Text between the framework and Qt. Both sides are UTF-16, so the units pass
// unchanged; on the way to Qt every CR LF pair, and then every remaining CR,
// becomes LF, because Qt widgets break lines at LF only (a CR would show as
// an extra line end or a box).
#include <QString>

#include "files/GPathName.h"
#include "text/GBuffer.h"
#include "text/GString.h"

// The string's UTF-16 units with line ends made LF.
QString ToQString(const GString& text);
// The path's internal text (with "/" separators), converted as above.
QString ToQString(const GPathName& path);
// 8-bit text read as UTF-8, line ends made LF first.
QString ToQString(const GBuffer& utf8);

// The Qt text's UTF-16 units as a Unicode GString; keepBytes is GString's
// construction flag (keep the units as they are, or precompose them).
GString FromQString(const QString& text, bool keepBytes);
// The text above as a path: internal form ("/" separators), normalised.
GPathName FromQString(const QString& text);

// A path as Qt's file classes open it: the native path in the local form of
// the platform layer with Qt's "/" separators (C:\x becomes C:/x on Windows;
// Z:\x becomes /x elsewhere). Empty for a path that names nothing on this
// system.
QString ToQtFilePath(const GPathName& path);
// The path of a file Qt named (local form, "/" or native separators).
GPathName FromQtFilePath(const QString& localPath);
