#pragma once
// GAICSSaveAsAction: the host's half of the save-as action. ExportDocument has
// the host save a PDF copy of the current document by playing its recorded
// action "adobe_saveDocumentAs" with the parameters below (four-character
// keys, in this order), and ReportHostError turns the host's error codes
// into the text the user sees ("Plug-in Error: %1").
//
//   'frmt' "PDF File Format"        'gprm' false
//   'btop' 'bbtm' 'blft' 'brht'     the bleed amounts  (BleedChoice "BleedValueSet")
//   'bdoc' true                     the document's bleed (BleedChoice "BleedUseDocSettingsSet")
//   'ptrm' 'preg' 'pclb' 'ppgi'     crop, registration, colour bar, page information marks
//   'post'                          mark offset, when greater than 0
//   'smab' true, 'sall' false, 'sran' the page range, when one is used
//   'name'                          the target PDF as the host's path text
//   'optn' 0, 'opnm'                the Connector's preset as the host knows it
//
// The one instance lives from start-up to shut-down and holds the action
// manager, folders, file path and document suites meanwhile, and the table
// of the Connectors' PDF presets.
#include <cstdint>

#include "export/GCPTPdfPresets.h"
#include "export/GCPTSaveAsAction.h"
#include "host/HostInterface.h"

class GAICSSaveAsAction : public GCPTSaveAsAction {
 public:
  // Acquires the suites it does not hold yet and installs the presets (a
  // failure there is left to the first export to report).
  GAICSSaveAsAction();
  // Releases the document, file path, folders and action manager suites and
  // deletes the presets (their files with them).
  ~GAICSSaveAsAction() override;

  bool ExportDocument(const GCPTSaveAsProperties& properties, const GPathName& targetFolder) override;
  // This host writes no file package.
  bool ExportPackage(const GPathName& folder) override { return true; }

  // The error text for a host code (0 clears it; 'STOP' and 'stop' clear it
  // and mark the export cancelled).
  void ReportHostError(HostErr code);
  using GCPTSaveAsAction::SetExportedPdf;

  GCPTPresetTable& GetPresetTable() { return presets_; }
  bool HoldsSuites() const;

 private:
  bool SetGeneralParameters(const GCPTSaveAsProperties& properties);
  bool SetTarget(const GPathName& targetFolder, GPathName& pdf);

  const HostActionManagerSuite* actions_ = nullptr;
  const HostFoldersSuite* folders_ = nullptr;
  const HostFilePathSuite* filePaths_ = nullptr;
  const HostDocumentSuite* documents_ = nullptr;
  HostActionParamBlock block_ = nullptr;
  GCPTPresetTable presets_;
};
