// The platform plugins of the static Qt, for a library that makes its own
// application object (see GfwQtPlugins.cmake).
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QOffscreenIntegrationPlugin)
