/*
 * Builds the geometry file's path from the preferences folder and a fixed name.
 */
#include "ui/native/GUIGeometryFile.h"

#include "files/GSpecialFolders.h"

GPathName GetUIGeometryFile() {
  GPathName file(static_cast<int32_t>(kSpecialFolderPluginPrefs));
  file.Append(GString("UIGeometrySettingsQt5.ini"));
  return file;
}
