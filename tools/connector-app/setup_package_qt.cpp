// The package writer of this build: the one the package reader's tests use
// too (export/PackageWriter.h), with the package password setting.
#include <QString>

#include "export/PackageWriter.h"
#include "tools/connector-app/setup.h"

bool WriteSetupPackage(const GPathName& package, const GPrefModule& settings, const GPathName& pdfSettingsFile,
                       std::string& error) {
  QString problem;
  if (Quarvin::WriteConnectorPackage(package, settings, pdfSettingsFile, &problem))
    return true;
  error = problem.toStdString();
  return false;
}
