// The package questions in a build without the package reader (the Windows
// build has no Qt yet): no package can be read, so every Connector answers
// as one whose package is unreadable.
#include "export/ConnectorPackageQueries.h"

bool ReadConnectorContext(const GString&, GPathName& pdfSettingsFile, GPathName* extractionFolder) {
  pdfSettingsFile.Clear();
  if (extractionFolder != nullptr)
    extractionFolder->Clear();
  return false;
}

bool LoadConnector(const GString&, GPrefModule&, GPathName& pdfSettingsFile, int32_t& version,
                   GPathName* extractionFolder) {
  version = 0;
  pdfSettingsFile.Clear();
  if (extractionFolder != nullptr)
    extractionFolder->Clear();
  return false;
}
