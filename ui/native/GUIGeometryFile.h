#pragma once
// Where the windows of the user interface keep their size and position: the
// Qt settings file "UIGeometrySettingsQt5.ini" in the plug-in's preferences
// folder (special folder 36, set up by the plug-in's start-up).
#include "files/GPathName.h"

GPathName GetUIGeometryFile();
