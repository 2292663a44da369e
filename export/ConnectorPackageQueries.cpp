#include "export/ConnectorPackageQueries.h"

#include <memory>

#include "connector/registry/GConnectorRegistry.h"
#include "export/ConnectorPackage.h"
#include "prefs/GPrefSharedFileModule.h"

namespace {

// The Connector's record, from a registry opened for this question only.
bool FindInRegistry(const GString& name, ConnectorInfo& record) {
  const std::unique_ptr<GPrefSharedFileModule> registry = OpenConnectorRegistry();
  return FindConnector(*registry, name, record);
}

}  // namespace

bool ReadConnectorContext(const GString& name, GPathName& pdfSettingsFile, GPathName* extractionFolder) {
  if (extractionFolder != nullptr)
    extractionFolder->Clear();
  if (name.IsEmpty())
    return false;
  ConnectorInfo record;
  if (!FindInRegistry(name, record))
    return false;
  return Quarvin::ExtractPdfSettings(record.contextFilePath, pdfSettingsFile, extractionFolder);
}

bool LoadConnector(const GString& name, GPrefModule& settings, GPathName& pdfSettingsFile, int32_t& version,
                   GPathName* extractionFolder) {
  version = 0;
  if (extractionFolder != nullptr)
    extractionFolder->Clear();
  if (name.IsEmpty())
    return false;
  ConnectorInfo record;
  if (!FindInRegistry(name, record))
    return false;
  const bool read = Quarvin::ReadPackage(record.contextFilePath, pdfSettingsFile, settings, extractionFolder);
  version = GetApplicationVersion(record);
  return read;
}
