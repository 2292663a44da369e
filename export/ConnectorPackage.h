#pragma once
// Reading a Connector package: the password-protected zip archive that holds
// the Connector's project settings ("Project/Project.prefs", a pref
// document) and its PDF settings file (an entry whose name contains
// "PrinterFiles/"). The PDF settings file is extracted into a fresh,
// uniquely named folder in the temporary folder, which stays for the caller;
// the project settings are copied into a settings module.
//
// Neither operation throws: every failure (a missing or damaged package,
// the wrong password, a disk error) gives false and a message in the zip
// log (export/ZipLog.h).
#include "files/GPathName.h"

class GPrefModule;

namespace Quarvin {

// The package's PDF settings file (the last "PrinterFiles/" file entry that
// extracted, until the settings are found too) into `pdfSettingsFile`, and
// its project settings copied into `settings`. True only when both were
// read; `pdfSettingsFile` is set whenever a PDF settings file was extracted
// (else cleared), `settings` changed only when the project settings were
// read completely.
//
// `extractionFolder`, when given, receives the temporary folder the read
// made (empty when it made none), so that the caller can remove it once the
// PDF settings file is no longer needed, also when the read failed.
bool ReadPackage(const GPathName& package, GPathName& pdfSettingsFile, GPrefModule& settings,
                 GPathName* extractionFolder = nullptr);

// The first "PrinterFiles/" file entry that extracts, into
// `pdfSettingsFile` (cleared when there is none).
bool ExtractPdfSettings(const GPathName& package, GPathName& pdfSettingsFile,
                        GPathName* extractionFolder = nullptr);

}  // namespace Quarvin
