#pragma once
// The host's PDF presets as host-sim keeps them: files "NAME.joboptions" in
// the PDF settings folder, the roaming application-data folder followed by
// "Adobe/Adobe PDF/Settings". The host knows a writable file by NAME and a
// read-only one (no owner write permission) by "[NAME]"; a preset is only
// found under the name that matches its file's state.
#include <string>

namespace hostsim {

struct PdfPreset {
  std::string file;      // POSIX path
  std::string hostName;  // "NAME" or "[NAME]"
  // /CompatibilityLevel of the settings, e.g. 1.6; 0 when they give none.
  double compatibility = 0;
};

// The PDF settings folder (POSIX path); empty when the application-data
// folder is unknown.
std::string PdfSettingsFolder();

// Finds and reads the preset the host knows as hostName; false with the
// reason when there is none of that name or its file cannot be read as PDF
// settings (the host lists only presets it can read).
bool FindPdfPreset(const std::string& hostName, PdfPreset& preset, std::string& error);

// Reads PDF settings text: a dictionary ("<<" ... ">>") of distiller
// parameters; comments (% to the line end) are skipped. False when the text
// is no settings dictionary or names a compatibility level outside 1.3 to
// 1.7.
bool ReadPdfSettings(const std::string& text, PdfPreset& preset, std::string& error);

}  // namespace hostsim
