#pragma once
// The two Connector registry questions that read the Connector's package
// (export/ConnectorPackage.h). They sit with the package reader, above the
// rest of the registry (connector/registry/GConnectorQueries.h), and behave
// like its questions: each opens the registry afresh, finds the Connector by
// its name and releases the registry before the package is read; an empty
// name answers false without opening the registry. Errors of locking and of
// making the registry's folder pass through as GException; a package that
// cannot be read gives false.
#include <cstdint>

#include "files/GPathName.h"
#include "text/GString.h"

class GPrefModule;

// Both report the temporary folder the package read made in
// `extractionFolder` when it is given (empty when none was made), for the
// caller to remove.
//
// Builds without the package reader (the Windows build, until Qt is there)
// answer false: no Connector's package can be read.

// Extracts the Connector's PDF settings file into a fresh temporary folder
// (Quarvin::ExtractPdfSettings). False when no entry has the name or no PDF
// settings file extracts.
bool ReadConnectorContext(const GString& name, GPathName& pdfSettingsFile, GPathName* extractionFolder = nullptr);

// Reads the Connector's package (Quarvin::ReadPackage) into `settings` and
// `pdfSettingsFile`, and sets `version` to the Connector application's
// version (GetApplicationVersion). `version` is 0 when no entry has the
// name. The result is that of the package read; false when no entry has the
// name.
bool LoadConnector(const GString& name, GPrefModule& settings, GPathName& pdfSettingsFile, int32_t& version,
                   GPathName* extractionFolder = nullptr);
