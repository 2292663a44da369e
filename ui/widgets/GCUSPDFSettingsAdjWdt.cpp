/*
 * Builds the controls for printer's marks and bleed, keeps them consistent with each other and
 * copies them from and to a GCPTProjectSettings. The bleed and mark boxes run slots that adjust
 * the dependent controls and then emit DataChanged; the other controls are forwarded to that
 * signal directly. The "all" box and the single marks drive each other, so a mark updates the
 * "all" box with that box's signals blocked. LoadFromSettings relies on the same slots and blocks
 * just the widget's own signals.
 */
#include "ui/widgets/GCUSPDFSettingsAdjWdt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "export/GCPTProjectSettings.h"
#include "ui/widgets/GQUIUnitSpinBox.h"

namespace {

QCheckBox* MakeCheckBox(const QString& text, const char* name, const QString& toolTip, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setToolTip(toolTip);
  return box;
}

GQUIUnitSpinBox* MakeAmount(const char* name, QWidget* parent) {
  auto* amount = new GQUIUnitSpinBox(parent);
  amount->setObjectName(QLatin1String(name));
  amount->setMaximumWidth(80);
  return amount;
}

}  // namespace

GCUSPDFSettingsAdjWdt::GCUSPDFSettingsAdjWdt(QWidget* parent) : QWidget(parent) {
  const QString marksTip = tr("Select marks to be included in the final PDF.");
  const QString weightTip = tr("Enter the line weight amount for crop and bleed mark lines.");
  const QString offsetTip = tr("Marks are offset from the page by this value.");

  mBleedBox = MakeCheckBox(tr("Bleed:"), "mBleedBox", tr("Check this option and enter the bleed amount."), this);
  mBleedAmount = MakeAmount("mBleedAmount", this);
  mUseDocBleedBox = MakeCheckBox(tr("Use Document Bleed Settings"), "mUseDocBleedBox",
                                 tr("Check this option to use the bleed amounts defined within the original document"),
                                 this);
  mSlugAreaBox = MakeCheckBox(tr("Include Slug Area (For Bleed)"), "mSlugAreaBox",
                              tr("Check this option to include a slug area in the bleed."), this);
  mPrintSpreadsBox = MakeCheckBox(tr("Print Spreads"), "mPrintSpreadsBox",
                                  tr("Check this to print spreads from an InDesign document."), this);
  mAllMarksBox = MakeCheckBox(tr("All Printer's Marks"), "mAllMarksBox", marksTip, this);
  mWeightLabel = new QLabel(tr("Weight:"), this);
  mWeightLabel->setObjectName(QStringLiteral("mWeightLabel"));
  mWeightLabel->setToolTip(weightTip);
  mWeightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mWeightList = new QComboBox(this);
  mWeightList->setObjectName(QStringLiteral("mWeightList"));
  mWeightList->setToolTip(weightTip);
  // Each item carries its kMarkWeight constant as data. Loading and storing go by that data, so
  // the texts can be translated or reordered without changing the settings.
  mWeightList->addItem(tr("0.125 pt"), int(kMarkWeight0125));
  mWeightList->addItem(tr("0.25 pt"), int(kMarkWeight025));
  mWeightList->addItem(tr("0.50 pt"), int(kMarkWeight050));
  mOffset = MakeAmount("mOffset", this);
  mOffset->setToolTip(offsetTip);
  mColorBarsBox = MakeCheckBox(tr("Color Bars"), "mColorBarsBox", marksTip, this);
  mPageInfoBox = MakeCheckBox(tr("Page Information"), "mPageInfoBox", marksTip, this);
  mCropBox = MakeCheckBox(tr("Crop"), "mCropBox", marksTip, this);
  mBleedMarkBox = MakeCheckBox(tr("Bleed"), "mBleedMarkBox", marksTip, this);
  mRegistrationBox = MakeCheckBox(tr("Registration"), "mRegistrationBox", marksTip, this);
  auto* offsetLabel = new QLabel(tr("Offset:"), this);
  offsetLabel->setObjectName(QStringLiteral("mOffsetLabel"));
  offsetLabel->setToolTip(offsetTip);
  offsetLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(5);
  layout->setContentsMargins(0, 0, 0, 0);

  // The marks: two rows of boxes beside the weight and offset grid.
  layout->addWidget(mAllMarksBox);
  auto* marksRow = new QHBoxLayout();
  auto* markLines = new QVBoxLayout();
  auto* firstLine = new QHBoxLayout();
  firstLine->addSpacing(30);
  firstLine->addWidget(mCropBox);
  firstLine->addSpacing(10);
  firstLine->addWidget(mBleedMarkBox);
  firstLine->addSpacing(10);
  firstLine->addWidget(mRegistrationBox);
  firstLine->addStretch();
  auto* secondLine = new QHBoxLayout();
  secondLine->addSpacing(30);
  secondLine->addWidget(mColorBarsBox);
  secondLine->addSpacing(10);
  secondLine->addWidget(mPageInfoBox);
  secondLine->addStretch();
  markLines->addLayout(firstLine);
  markLines->addLayout(secondLine);
  marksRow->addLayout(markLines);
  marksRow->addSpacing(40);
  auto* grid = new QGridLayout();
  grid->addWidget(mWeightLabel, 0, 0, Qt::AlignRight);
  grid->addWidget(mWeightList, 0, 1);
  grid->addWidget(offsetLabel, 1, 0, Qt::AlignRight);
  grid->addWidget(mOffset, 1, 1);
  // An empty expanding widget in column 2, across both rows, takes the spare width, so the labels
  // and fields stay close together.
  auto* filler = new QWidget(this);
  filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  grid->addWidget(filler, 0, 2, 2, 1);
  marksRow->addLayout(grid);
  marksRow->addStretch();
  layout->addLayout(marksRow);

  auto* bleedRow = new QHBoxLayout();
  bleedRow->addWidget(mBleedBox);
  bleedRow->addWidget(mBleedAmount);
  bleedRow->addStretch();
  layout->addLayout(bleedRow);
  auto* documentBleedRow = new QHBoxLayout();
  documentBleedRow->addSpacing(30);
  documentBleedRow->addWidget(mUseDocBleedBox);
  documentBleedRow->addStretch();
  layout->addLayout(documentBleedRow);
  layout->addWidget(mSlugAreaBox);
  layout->addWidget(mPrintSpreadsBox);
  layout->addStretch();

  // The slots are named as text and looked up at run time: after a rename the code still compiles,
  // but the connection fails with just a warning.
  connect(mBleedBox, SIGNAL(stateChanged(int)), this, SLOT(OnBleedValueChecked(int)));
  connect(mUseDocBleedBox, SIGNAL(stateChanged(int)), this, SLOT(OnUseDocSettingsChecked(int)));
  connect(mAllMarksBox, SIGNAL(stateChanged(int)), this, SLOT(OnPrinterMarksChecked(int)));
  for (QCheckBox* mark : {mColorBarsBox, mPageInfoBox, mCropBox, mBleedMarkBox, mRegistrationBox})
    connect(mark, SIGNAL(stateChanged(int)), this, SLOT(OnPrinterMarkItemChecked(int)));
  connect(mBleedAmount, SIGNAL(ValueChanged(double)), this, SIGNAL(DataChanged()));
  connect(mOffset, SIGNAL(ValueChanged(double)), this, SIGNAL(DataChanged()));
  connect(mSlugAreaBox, SIGNAL(stateChanged(int)), this, SIGNAL(DataChanged()));
  connect(mPrintSpreadsBox, SIGNAL(stateChanged(int)), this, SIGNAL(DataChanged()));
  connect(mWeightList, SIGNAL(currentIndexChanged(int)), this, SIGNAL(DataChanged()));

  // Brings the dependent controls in line with the initial states: with bleed unchecked, the
  // document bleed box and the amount start disabled.
  ApplyEnablingRules(mBleedBox->isChecked());
  OnPrinterMarksChecked(mAllMarksBox->checkState());
}

GCUSPDFSettingsAdjWdt::~GCUSPDFSettingsAdjWdt() = default;

// isHidden() tells of an explicit hide. isVisible() would also be false while the dialog is not
// shown yet, and a load before the first show would then ignore the bleed mark.
bool GCUSPDFSettingsAdjWdt::BleedMarkShown() const { return !mBleedMarkBox->isHidden(); }

// The document bleed box depends on the bleed box, the amount on both: bleed off disables the two,
// bleed with document settings disables the amount, bleed alone leaves both enabled. Checks and
// amount are kept.
void GCUSPDFSettingsAdjWdt::ApplyEnablingRules(bool bleedChecked) {
  mUseDocBleedBox->setEnabled(bleedChecked);
  mBleedAmount->setEnabled(bleedChecked && !mUseDocBleedBox->isChecked());
}

void GCUSPDFSettingsAdjWdt::OnBleedValueChecked(int inState) {
  ApplyEnablingRules(inState == Qt::Checked);
  emit DataChanged();
}

void GCUSPDFSettingsAdjWdt::OnUseDocSettingsChecked(int inState) {
  mBleedAmount->setEnabled(mBleedBox->isChecked() && inState != Qt::Checked);
  emit DataChanged();
}

// Each setChecked that changes a mark runs OnPrinterMarkItemChecked at once, so UpdateAllMarks
// sees half-changed marks; it leaves the "all" box alone because the mark's new state agrees with
// it. Checking the box with five shown, unchecked marks emits DataChanged six times: once per mark
// and once at the end.
void GCUSPDFSettingsAdjWdt::OnPrinterMarksChecked(int inState) {
  const bool checked = inState == Qt::Checked;
  for (QCheckBox* mark : {mColorBarsBox, mPageInfoBox, mCropBox, mRegistrationBox}) mark->setChecked(checked);
  if (BleedMarkShown())
    mBleedMarkBox->setChecked(checked);
  // The box may still be tristate from a partly checked state, and later clicks would step through
  // that state too; now a click toggles between checked and unchecked.
  mAllMarksBox->setTristate(false);
  emit DataChanged();
}

void GCUSPDFSettingsAdjWdt::UpdateAllMarks(int state) {
  const Qt::CheckState all = mAllMarksBox->checkState();
  // A mark that moves against the "all" box first makes it partly checked; the tests below settle
  // it once the visible marks agree. With all five checked, clearing crop gives partly checked,
  // which stays because colour bars is still checked. Once registration alone is left, clearing it
  // gives unchecked.
  if ((state == Qt::Unchecked && all == Qt::Checked) || (state == Qt::Checked && all != Qt::Checked)) {
    mAllMarksBox->setTristate(true);
    mAllMarksBox->setCheckState(Qt::PartiallyChecked);
  }
  const bool anyOfThree = mColorBarsBox->isChecked() || mPageInfoBox->isChecked() || mCropBox->isChecked();
  if (mColorBarsBox->isChecked() && mPageInfoBox->isChecked() && mCropBox->isChecked() &&
      (!BleedMarkShown() || mBleedMarkBox->isChecked()) && mRegistrationBox->isChecked()) {
    mAllMarksBox->setTristate(false);
    mAllMarksBox->setCheckState(Qt::Checked);
  } else if (anyOfThree) {
    // Partly checked, or as it was.
  } else if (!(BleedMarkShown() && mBleedMarkBox->isChecked()) && !mRegistrationBox->isChecked()) {
    mAllMarksBox->setTristate(false);
    mAllMarksBox->setCheckState(Qt::Unchecked);
  }
}

void GCUSPDFSettingsAdjWdt::OnPrinterMarkItemChecked(int inState) {
  // With signals on, the step to partly checked would call OnPrinterMarksChecked, which takes
  // anything but Checked as unchecked and would clear the visible marks. Restoring the earlier
  // block state keeps a block set by a caller.
  const bool wasBlocked = mAllMarksBox->blockSignals(true);
  UpdateAllMarks(inState);
  mAllMarksBox->blockSignals(wasBlocked);
  emit DataChanged();
}

// Blocking this widget's signals stops DataChanged, but the child boxes still reach the slots, so
// a setChecked below can change other controls and the order matters. mLoading makes
// StoreToSettings return early, so no half-loaded state is written back.
void GCUSPDFSettingsAdjWdt::LoadFromSettings(const GCPTProjectSettings& settings) {
  const bool wasLoading = mLoading;
  mLoading = true;
  const bool wasBlocked = blockSignals(true);

  switch (settings.GetBleedChoice()) {
    case kBleedValueSet:
      mBleedBox->setChecked(true);
      mUseDocBleedBox->setChecked(false);
      break;
    case kBleedUseDocSettings:
      mBleedBox->setChecked(true);
      mUseDocBleedBox->setChecked(true);
      break;
    default:
      mBleedBox->setChecked(false);  // the document bleed box keeps its state
      break;
  }
  mBleedAmount->setValue(settings.GetBleedTopValue());
  mSlugAreaBox->setChecked(settings.GetBleedSlugArea());
  mPrintSpreadsBox->setChecked(settings.GetPrintSpreads());
  // The "all" box goes before the marks, as its slot sets every visible mark and would overwrite
  // them if it came last. From an unchecked box, with printer's marks on and crop alone set, this
  // line checks all marks, the lines below clear the others, and the box ends partly checked.
  mAllMarksBox->setChecked(settings.GetPrinterMarks());
  mCropBox->setChecked(settings.GetTrim());
  mBleedMarkBox->setChecked(settings.GetBleed());
  mRegistrationBox->setChecked(settings.GetPrinterRegistration());
  mColorBarsBox->setChecked(settings.GetColorBars());
  mPageInfoBox->setChecked(settings.GetPageInfo());

  // A weight that is not in the list gives index -1, which leaves nothing selected.
  mWeightList->setCurrentIndex(mWeightList->findData(settings.GetMarkWeight()));
  mOffset->setValue(settings.GetMarkOffset());

  // setChecked emits nothing when the state stays the same, so a mark's slot may not have run. If
  // the bleed mark was unchecked while hidden and is now shown, loading it as unchecked changes
  // nothing, and this pass turns a checked "all" box to partly checked.
  const bool allMarksBlocked = mAllMarksBox->blockSignals(true);
  for (QCheckBox* mark : {mColorBarsBox, mPageInfoBox, mCropBox, mBleedMarkBox, mRegistrationBox}) {
    if (mark != mBleedMarkBox || BleedMarkShown())
      UpdateAllMarks(mark->checkState());
  }
  mAllMarksBox->blockSignals(allMarksBlocked);
  ApplyEnablingRules(mBleedBox->isChecked());

  blockSignals(wasBlocked);
  mLoading = wasLoading;
}

void GCUSPDFSettingsAdjWdt::StoreToSettings(GCPTProjectSettings& settings) const {
  if (mLoading)
    return;
  // With bleed off the choice is kBleedNotSet whatever the document bleed box says, yet the amount
  // is still written.
  int32_t choice = kBleedNotSet;
  if (mBleedBox->isChecked())
    choice = mUseDocBleedBox->isChecked() ? kBleedUseDocSettings : kBleedValueSet;
  settings.SetBleedChoice(choice);
  const double bleed = mBleedAmount->value();
  settings.SetBleedTopValue(bleed);
  settings.SetBleedBottomValue(bleed);
  settings.SetBleedInsideValue(bleed);
  settings.SetBleedOutsideValue(bleed);
  settings.SetBleedSlugArea(mSlugAreaBox->isChecked());
  settings.SetPrintSpreads(mPrintSpreadsBox->isChecked());
  // Partly checked counts as set.
  settings.SetPrinterMarks(mAllMarksBox->checkState() != Qt::Unchecked);
  settings.SetTrim(mCropBox->isChecked());
  settings.SetColorBars(mColorBarsBox->isChecked());
  settings.SetPageInfo(mPageInfoBox->isChecked());
  settings.SetBleed(mBleedMarkBox->isChecked());
  settings.SetPrinterRegistration(mRegistrationBox->isChecked());
  settings.SetMarkWeight(mWeightList->currentData().toInt());
  settings.SetMarkOffset(mOffset->value());
}

void GCUSPDFSettingsAdjWdt::SetSlugAreaVisible(bool visible) { mSlugAreaBox->setVisible(visible); }

void GCUSPDFSettingsAdjWdt::SetPrintSpreadsVisible(bool visible) { mPrintSpreadsBox->setVisible(visible); }

// Decides whether the bleed mark counts for the "all" box. UpdateAllMarks reads this at the next
// mark change or load, so set the visibility before LoadFromSettings.
void GCUSPDFSettingsAdjWdt::SetBleedMarkVisible(bool visible) { mBleedMarkBox->setVisible(visible); }

void GCUSPDFSettingsAdjWdt::SetMarkWeightVisible(bool visible) {
  mWeightLabel->setVisible(visible);
  mWeightList->setVisible(visible);
}
