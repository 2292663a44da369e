#pragma once
// PDF presets for the host: the host exports PDF only with presets from its
// own settings folder (roaming application data, "Adobe/Adobe PDF/Settings"),
// so each plug-in Connector's PDF settings file is installed there as a
// read-only "Quarvin_Connector_PDF<five digits>.joboptions" while the plug-in
// runs. The table maps each Connector name to its preset entry; the save-as
// action owns it and brings it up to date before every export. Preset files
// are temporary paths (GCPTSmartPathName): they go with their entries, and
// the next start-up removes any a crash left behind.
#include <cstdint>

#include "framework/core/GHashMap.h"
#include "framework/core/GNonCopyable.h"
#include "files/GPathName.h"
#include "text/GHashTraits.h"
#include "text/GString.h"

class GCPTSmartPathName;

// One Connector's installed preset.
struct GCPTPresetEntry : private GNonCopyable {
  GCPTPresetEntry() = default;
  ~GCPTPresetEntry();

  int32_t installationAttempted = 0;  // 1 once the copy into the folder started
  bool ownsFile = false;
  GCPTSmartPathName* presetFile = nullptr;  // null when no file could be made
  GString errorText;                        // why installing failed; empty otherwise

  // The installed file (empty when there is none).
  GPathName GetPresetPath() const;
  // Installed completely: a file and no error.
  bool IsInstalled() const;
};

using GCPTPresetTable = GHashMap<GString, GCPTPresetEntry*>;

extern const char kPresetFileTemplateName[];  // "Quarvin_Connector_PDF.joboptions"

// The host's PDF settings folder, made with its missing parents on first use
// and kept for the process.
const GPathName& GetPdfPresetFolder();
// Forgets the kept folder, for tests that move the application-data folder.
void ResetPdfPresetFolderForTesting();

// A new entry with the PDF settings file installed as a new read-only preset
// file. Never throws for failures of the file system: the entry then keeps
// the exception's message as its error text.
GCPTPresetEntry* CreatePresetEntry(const GPathName& pdfSettingsFile);
// Deletes the entry and, when it owns it, its preset file.
void DeletePresetEntry(GCPTPresetEntry* entry);

// Brings the table in line with the registered plug-in Connectors: entries of
// Connectors no longer listed go (their files with them), listed Connectors
// whose PDF settings file can be extracted get an entry, installed entries
// stay and failed ones are installed afresh. Errors of reading the registry pass through as GException.
void UpdatePresetTable(GCPTPresetTable& table);
// The entry of the Connector, or null.
GCPTPresetEntry* LookUpPreset(GCPTPresetTable& table, const GString& connectorName);
// Deletes every entry and empties the table.
void ClearPresetTable(GCPTPresetTable& table);

// The name the host knows the preset by: the file's name without extension,
// "[name]" when the current user cannot write the file (as after a
// successful installation). Empty when the entry has no file.
GString GetHostPresetName(const GCPTPresetEntry& entry);
