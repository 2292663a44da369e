#pragma once
// The save-as action: it receives the user's choice as signal 106 (a
// GCPTSaveAsProperties), exports the document to PDF into the folder
// temporary folder / user name / Connector name, and notifies its observers
// with 11 (done), 12 (failed: GetErrorText says why) or 13 (stopped by the
// user). Signal 107 only marks the action cancelled. The host-specific half,
// ExportDocument and ExportPackage, is a derived class's (host/).
//
//   GCPTAbstractAction            enabled flag, menu label, title
//   GCPTSaveAsAction              + receiver of 106/107, subject of 11/12/13
//
// Everything runs on the host's main thread: the signal is delivered
// synchronously, so one Send of 106 runs the whole export.
#include <cstdint>

#include "export/GCPTSaveAsProperties.h"
#include "files/GPathName.h"
#include "framework/core/GSignal.h"
#include "framework/core/GSubject.h"
#include "text/GString.h"

// Texts shown by the actions go through this translator when they are made
// (context "QObject"); the user-interface layer installs it. Without one the
// English text stands.
using GCPTTextTranslator = GString (*)(const char* context, const char* text);
GCPTTextTranslator SetActionTextTranslator(GCPTTextTranslator translator);
GString TranslateActionText(const char* text);

class GCPTAbstractAction {
 public:
  GCPTAbstractAction();
  virtual ~GCPTAbstractAction();
  GCPTAbstractAction(const GCPTAbstractAction&) = delete;
  GCPTAbstractAction& operator=(const GCPTAbstractAction&) = delete;

  virtual const GString& GetErrorText() const = 0;
  virtual bool Run() = 0;

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  const GString& GetMenuLabel() const { return menuLabel_; }
  const GString& GetTitle() const { return title_; }

 protected:
  bool enabled_;
  GString menuLabel_;
  GString title_;
};

constexpr uint32_t kSaveAsExportSignal = 106;
constexpr uint32_t kSaveAsStopSignal = 107;
constexpr int32_t kSaveAsSucceeded = 11;
constexpr int32_t kSaveAsFailed = 12;
constexpr int32_t kSaveAsStopped = 13;

extern const char kSaveAsMenuLabel[];  // "Export to Connector..."
extern const char kSaveAsTitle[];      // "Export to Connector"

class GCPTSaveAsAction : public GCPTAbstractAction,
                         public GReceiver<GCPTSaveAsProperties>,
                         public GSubjectT<> {
 public:
  // Subscribes to 106 and 107.
  GCPTSaveAsAction();
  // Unsubscribes from 107 and 106.
  ~GCPTSaveAsAction() override;

  const GString& GetErrorText() const override { return errorText_; }
  // Reads the Connector's PDF settings (a check), exports the document into
  // the target folder and, when the Connector asks for a file package,
  // exports that too. False on failure, with the error text set (empty when
  // the user stopped the export).
  bool Run() override;
  // Exports the current document to a PDF in the folder; sets the exported
  // PDF, the error text and the cancelled flag.
  virtual bool ExportDocument(const GCPTSaveAsProperties& properties, const GPathName& targetFolder) = 0;
  virtual bool ExportPackage(const GPathName& folder) = 0;

  void Receive(uint32_t signalId, const GCPTSaveAsProperties& properties) override;

  bool IsCancelled() const { return cancelled_; }
  const GString& GetConnectorName() const { return connectorName_; }
  const GPathName& GetExportedPdf() const { return exportedPdf_; }
  const GPathName& GetPackageFolder() const { return packageFolder_; }
  // The copy of the last received properties, or null.
  const GCPTSaveAsProperties* GetProperties() const { return properties_; }

  // The folder an export for the Connector goes into: the temporary folder,
  // the user's name and the Connector's name, each made a safe folder name.
  static GPathName GetTargetFolder(const GString& connectorName);

 protected:
  void SetErrorText(const GString& text) { errorText_ = text; }
  void SetCancelled(bool cancelled) { cancelled_ = cancelled; }
  // Stores the path unless it is equal already.
  void SetExportedPdf(const GPathName& path);
  void SetPackageFolder(const GPathName& folder) { packageFolder_ = folder; }

 private:
  void ReplaceProperties(const GCPTSaveAsProperties& properties);

  GString errorText_;
  bool cancelled_ = false;
  GString connectorName_;
  GPathName exportedPdf_;
  GPathName packageFolder_;
  bool ownsProperties_ = false;
  GCPTSaveAsProperties* properties_ = nullptr;
};

// A text made into one folder name that Windows accepts and that stays
// inside the folder it is put in: separators, drive colons, the characters
// Windows refuses and control characters become "_", trailing dots and
// blanks go, "." and ".." and device names (CON, NUL, COM1, ...) get a
// leading "_", an empty text becomes "_", and the name is cut at 120 units.
// Readable names stay as they are.
GString MakeSafeFolderName(const GString& text);
