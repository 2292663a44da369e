#pragma once
// GCUSPDFSettingsAdjWdt: the Connector dialog's PDF adjustments: printer's
// marks (crop, bleed, registration, colour bars, page information) with
// their line weight and offset, the bleed amount or the document's own
// bleed, the slug area and spreads. It is loaded from and stored into a
// Connector's project settings (GCPTProjectSettings, group "PluginSettings");
// amounts are lengths in points shown in the user's unit (GQUIUnitSpinBox).
//
// "All Printer's Marks" follows the marks: checked when every visible mark
// is, unchecked when none is, partly checked in between; checking or
// unchecking it sets every visible mark. Hidden controls keep their state
// and their settings are still stored.
#include <QWidget>

class GCPTProjectSettings;
class GQUIUnitSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;

class GCUSPDFSettingsAdjWdt : public QWidget {
  Q_OBJECT

 public:
  explicit GCUSPDFSettingsAdjWdt(QWidget* parent = nullptr);
  ~GCUSPDFSettingsAdjWdt() override;

  // Fills the widget from the settings without emitting DataChanged.
  void LoadFromSettings(const GCPTProjectSettings& settings);
  // Writes every control into the settings (nothing while loading). The one
  // bleed amount goes to all four sides.
  void StoreToSettings(GCPTProjectSettings& settings) const;

  void SetSlugAreaVisible(bool visible);
  void SetPrintSpreadsVisible(bool visible);
  void SetBleedMarkVisible(bool visible);
  // The weight label and list together.
  void SetMarkWeightVisible(bool visible);

 signals:
  // After every change the user makes.
  void DataChanged();

 public slots:
  void OnBleedValueChecked(int inState);
  void OnUseDocSettingsChecked(int inState);
  void OnPrinterMarksChecked(int inState);
  void OnPrinterMarkItemChecked(int inState);

 private:
  void ApplyEnablingRules(bool bleedChecked);
  // "All Printer's Marks" after one mark changed to `state`.
  void UpdateAllMarks(int state);
  bool BleedMarkShown() const;

  bool mLoading = false;
  QCheckBox* mBleedBox;
  GQUIUnitSpinBox* mBleedAmount;
  QCheckBox* mUseDocBleedBox;
  QCheckBox* mSlugAreaBox;
  QCheckBox* mPrintSpreadsBox;
  QCheckBox* mAllMarksBox;
  QLabel* mWeightLabel;
  QComboBox* mWeightList;
  GQUIUnitSpinBox* mOffset;
  QCheckBox* mColorBarsBox;
  QCheckBox* mPageInfoBox;
  QCheckBox* mCropBox;
  QCheckBox* mBleedMarkBox;
  QCheckBox* mRegistrationBox;
};
