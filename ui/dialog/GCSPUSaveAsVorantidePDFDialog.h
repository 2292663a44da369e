#pragma once
// The one dialog of the export command: the user picks a Connector (listed by
// its PDF preset name), all pages or a page range and, when the Connector
// allows it, PDF adjustments; OK hands the choice to the export tool, which
// runs the export before the dialog closes. Holding Alt turns OK into
// "Remove", which takes the selected Connector off the plug-in's list.
#include <QString>

#include "text/GString.h"
#include "ui/GQUIWindow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class GCPTSaveAsTool;
class GCUSPDFSettingsAdjWdt;
class GQUICollapsibleFrame;

class GCSPUSaveAsVorantidePDFDialog : public GQUIWindow {
  Q_OBJECT

 public:
  GCSPUSaveAsVorantidePDFDialog(const GString& title, GCPTSaveAsTool* tool);
  ~GCSPUSaveAsVorantidePDFDialog() override;

  enum Mode { kOkMode = 0, kRemoveMode = 1 };
  int GetMode() const { return mMode; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private slots:
  void OkOrRemoveClicked();
  void OnPDFSettingsSelectionChanged(int inIndex);
  void OnRadioGroupClicked(int inButtonId);
  void OnIncludeFilePackageToggled(bool inState);
  void OnExit();

 private:
  void BuildWidgets();
  void FillList();
  bool FeatureFlag(int key) const;
  QString SelectedConnector() const;

  GCPTSaveAsTool* mTool;
  QComboBox* mPDFSettingsList = nullptr;
  QRadioButton* mAllPages = nullptr;
  QRadioButton* mPageRange = nullptr;
  QLineEdit* mRangeEdit = nullptr;
  QDialogButtonBox* mButtonBox = nullptr;
  QLabel* mStatusLabel = nullptr;
  int mMode = kOkMode;
  GQUICollapsibleFrame* mOptionsFrame = nullptr;
  GCUSPDFSettingsAdjWdt* mAdjustmentWidget = nullptr;
  QCheckBox* mIncludePackageBox = nullptr;
  QButtonGroup* mPagesGroup = nullptr;
};
