/*
 * Keeps a host PDF preset file for each plug-in Connector whose package can be read, in a table
 * from Connector name to entry. UpdatePresetTable compares the registered Connectors with the
 * table, gets each PDF settings file through ReadConnectorContext and has CreatePresetEntry copy
 * it into the host's folder. The table holds raw pointers, so entries must be freed through
 * DeletePresetEntry or ClearPresetTable, which lets their files go too.
 */
#include "export/GCPTPdfPresets.h"

#include <memory>
#include <vector>

#include "connector/registry/GConnectorQueries.h"
#include "errors/GException.h"
#include "errors/GLocalizedText.h"
#include "export/ConnectorPackageQueries.h"
#include "export/GCPTSmartPathName.h"
#include "files/GFileSystem.h"
#include "files/GSpecialFolders.h"

const char kPresetFileTemplateName[] = "Quarvin_Connector_PDF.joboptions";

namespace {

GPathName gPresetFolder;

}  // namespace

GCPTPresetEntry::~GCPTPresetEntry() {
  if (ownsFile)
    delete presetFile;
}

GPathName GCPTPresetEntry::GetPresetPath() const {
  return presetFile != nullptr ? presetFile->GetPath() : GPathName();
}

bool GCPTPresetEntry::IsInstalled() const {
  return presetFile != nullptr && !presetFile->GetPath().IsEmpty() && errorText.IsEmpty();
}

// An empty gPresetFolder means the path is not built yet. It is assigned last, so an exception
// while creating the folder leaves it empty and the next call tries again.
const GPathName& GetPdfPresetFolder() {
  if (gPresetFolder.IsEmpty()) {
    GPathName folder(static_cast<int32_t>(kSpecialFolderUserAppData));
    if (!GFileSystem::FolderExists(folder))
      GFileSystem::CreateFolder(folder);
    folder.Append(GString("Adobe/Adobe PDF/Settings"));
    gPresetFolder = folder;
  }
  return gPresetFolder;
}

void ResetPdfPresetFolderForTesting() { gPresetFolder.Clear(); }

GCPTPresetEntry* CreatePresetEntry(const GPathName& pdfSettingsFile) {
  auto entry = std::make_unique<GCPTPresetEntry>();
  try {
    GPathName templatePath = GetPdfPresetFolder();
    templatePath.Append(GString(kPresetFileTemplateName));
    GPathName file;
    // If this throws, the entry has no file and installationAttempted stays 0.
    CreateUniqueFile(templatePath, file);
    entry->presetFile = new GCPTSmartPathName(file);
    entry->ownsFile = true;
    // Set before the copy, so a copy that throws still counts as attempted.
    entry->installationAttempted = 1;
    GFileSystem::CopyItem(pdfSettingsFile, file, true, false);
    GFileSystem::SetAttribute(file, GFileSystem::kAttributeReadOnly, true, false);
  } catch (const GException& e) {
    // The text must not stay empty after a failure, because IsInstalled takes a file with an empty
    // errorText as installed.
    entry->errorText = ResolveText(e.GetFullMessage());
    if (entry->errorText.IsEmpty())
      entry->errorText = GetExceptionText(e);
  }
  return entry.release();
}

void DeletePresetEntry(GCPTPresetEntry* entry) { delete entry; }

GCPTPresetEntry* LookUpPreset(GCPTPresetTable& table, const GString& connectorName) {
  GCPTPresetEntry** found = table.Find(connectorName);
  return found != nullptr ? *found : nullptr;
}

void ClearPresetTable(GCPTPresetTable& table) {
  for (auto& entry : table) DeletePresetEntry(entry.Value());
  table.Clear();
}

void UpdatePresetTable(GCPTPresetTable& table) {
  GStringList listed;
  ListPluginConnectors(listed);
  auto isListed = [&listed](const GString& name) {
    for (const GString& candidate : listed)
      if (candidate == name)
        return true;
    return false;
  };

  // Names are collected first because removing entries while walking the table would disturb the
  // loop. Entries whose copy was started are deleted later; the others can be handed to a new
  // Connector.
  std::vector<GString> deleteList;
  std::vector<GString> spareList;
  for (const auto& entry : table) {
    if (isListed(entry.Key()))
      continue;
    (entry.Value()->installationAttempted != 0 ? deleteList : spareList).push_back(entry.Key());
  }

  std::vector<GString> moved;
  for (const GString& name : listed) {
    GPathName pdfSettingsFile;
    GPathName extracted;
    const bool read = ReadConnectorContext(name, pdfSettingsFile, &extracted);
    // The extracted copy is needed only until it is installed.
    const GCPTSmartPathName extractionFolder(extracted);
    if (!read)
      continue;
    if (GCPTPresetEntry** kept = table.Find(name)) {
      if ((*kept)->IsInstalled())
        continue;
      // An installation that failed is tried again: what stopped it (a
      // folder that was not writable, a full disk) may be gone.
      GCPTPresetEntry* fresh = CreatePresetEntry(pdfSettingsFile);
      // The new entry exists before the old one goes, so an exception while making it leaves the
      // slot valid.
      DeletePresetEntry(*kept);
      *kept = fresh;
      continue;
    }
    GCPTPresetEntry* entry = nullptr;
    if (!spareList.empty()) {
      const GString spare = spareList.front();
      spareList.erase(spareList.begin());
      if (GCPTPresetEntry** found = table.Find(spare)) {
        entry = *found;
        // The entry will now be reachable under two names. The old key is removed at the end
        // without deleting the entry, which belongs to the new name.
        moved.push_back(spare);
      }
    }
    if (entry == nullptr)
      entry = CreatePresetEntry(pdfSettingsFile);
    table.Set(name, entry);
  }

  for (const GString& name : deleteList) {
    if (GCPTPresetEntry** found = table.Find(name))
      DeletePresetEntry(*found);
    table.Remove(name);
  }
  for (const GString& name : moved) table.Remove(name);
}

GString GetHostPresetName(const GCPTPresetEntry& entry) {
  const GPathName path = entry.GetPresetPath();
  if (path.IsEmpty())
    return GString();
  GString name;
  path.GetBaseName(name);
  // A read-only "Quarvin_Connector_PDF00012" is returned as "[Quarvin_Connector_PDF00012]". An
  // attribute test that throws counts as not writable.
  bool writable = true;
  try {
    writable = !GFileSystem::TestAttribute(path, GFileSystem::kAttributeReadOnly, false);
  } catch (const GException&) {
    writable = false;
  }
  if (writable)
    return name;
  return GString("[%1]").Format(name);
}
