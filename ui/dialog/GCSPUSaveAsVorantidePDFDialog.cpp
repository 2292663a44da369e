/*
 * Lets the user choose a Connector, pages and options, and passes them to the export tool.
 * FillList loads the combo box, with the PDF preset as text and the Connector name as item data,
 * then runs OnPDFSettingsSelectionChanged, which selects that Connector in the tool and shows the
 * options its settings allow. OK writes the choices back into the tool's settings and calls
 * SendProperties; with Alt held, the same button removes the Connector and refills the list.
 * Selections and the package tick go to the preferences at once, and OnExit drops the sections of
 * Connectors that are no longer listed.
 */
#include "ui/dialog/GCSPUSaveAsVorantidePDFDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "connector/registry/GConnectorQueries.h"
#include "errors/GException.h"
#include "export/GCPTSaveAsTool.h"
#include "framework/messages/GUserMessage.h"
#include "prefs/GPrefs.h"
#include "ui/GQUICollapsibleFrame.h"
#include "ui/text/GQtText.h"
#include "ui/widgets/GCUSPDFSettingsAdjWdt.h"

namespace {

const char kUIGroup[] = "CSPluginUI";
const char kLastSelectedKey[] = "LastSelectedPDFSetting";
// Stored as "true" or "false" in a section named after the Connector's settings folder, not in
// kUIGroup. OnExit recognises the per-Connector sections by the presence of this key.
const char kIncludeCheckedKey[] = "IncludeFilePackageChecked";

// Preference sections are byte strings; Connector folder names may be any
// text, so they are kept as UTF-8.
GBuffer SectionOf(const GString& name) { return name.Convert(GetUTF8Encoding()); }

void ShowCritical(const QString& title, const QString& text) {
  GetUserMessage().ShowError(FromQString(title, false), FromQString(text, false));
}

// Callers carry on whether or not the value was stored, so a failed write costs the user only the
// remembered choice.
void Remember(const GBuffer& section, const GBuffer& key, const GString& value) {
  try {
    GPrefs::Set(GPrefs::kUserModule, section, key, value);
  } catch (const GException&) {
    // Without the plug-in's pref module there is nothing to remember into.
  }
}

}  // namespace

GCSPUSaveAsVorantidePDFDialog::GCSPUSaveAsVorantidePDFDialog(const GString& title, GCPTSaveAsTool* tool)
    : GQUIWindow(title, true), mTool(tool) {
  setObjectName("GCSPUSaveAsVorantidePDFDialog");
  // Replaces the flags the base constructor set, leaving a title bar without a close button.
  // Modality is not part of these flags and stays in force.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  BuildWidgets();

  // With no tool every FeatureFlag is false, so these options are hidden and the page controls
  // below are disabled.
  mAdjustmentWidget->SetSlugAreaVisible(FeatureFlag(0));
  mAdjustmentWidget->SetPrintSpreadsVisible(FeatureFlag(1));
  mAdjustmentWidget->SetBleedMarkVisible(FeatureFlag(2));
  mAdjustmentWidget->SetMarkWeightVisible(FeatureFlag(3));
  if (!FeatureFlag(4))
    mIncludePackageBox->hide();

  // The window follows the layout's size hint, so it grows and shrinks as the options frame opens,
  // closes or is hidden. BuildWidgets must have installed the layout by now.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  // Runs before the connections below, so the handler for the first selection is called by
  // FillList itself and not by a signal.
  FillList();

  connect(mPagesGroup, &QButtonGroup::idClicked, this,
          &GCSPUSaveAsVorantidePDFDialog::OnRadioGroupClicked);
  connect(mButtonBox, &QDialogButtonBox::accepted, this, &GCSPUSaveAsVorantidePDFDialog::OkOrRemoveClicked);
  connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mPDFSettingsList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &GCSPUSaveAsVorantidePDFDialog::OnPDFSettingsSelectionChanged);
  connect(mIncludePackageBox, &QCheckBox::toggled, this, &GCSPUSaveAsVorantidePDFDialog::OnIncludeFilePackageToggled);
  connect(this, &QDialog::accepted, this, &GCSPUSaveAsVorantidePDFDialog::OnExit);
  connect(this, &QDialog::rejected, this, &GCSPUSaveAsVorantidePDFDialog::OnExit);

  // idClicked reports clicks, not setChecked, so the range field has to be disabled by hand to
  // match the "All" button.
  mAllPages->setChecked(true);
  mRangeEdit->setEnabled(false);
  if (!FeatureFlag(5)) {
    mAllPages->setEnabled(false);
    mPageRange->setEnabled(false);
    mRangeEdit->setEnabled(false);
  }
}

GCSPUSaveAsVorantidePDFDialog::~GCSPUSaveAsVorantidePDFDialog() = default;

void GCSPUSaveAsVorantidePDFDialog::BuildWidgets() {
  auto* grid = new QGridLayout;

  auto* settingsLabel = new QLabel(tr("PDF Settings:"), this);
  settingsLabel->setObjectName("mPDFSettingsLabel");
  mPDFSettingsList = new QComboBox(this);
  mPDFSettingsList->setObjectName("mPDFSettingsList");
  grid->addWidget(settingsLabel, 0, 0);
  grid->addWidget(mPDFSettingsList, 0, 1, 1, 2);
  grid->addItem(new QSpacerItem(0, 10), 1, 0);

  auto* pagesLabel = new QLabel(tr("Pages:"), this);
  pagesLabel->setObjectName("mPagesLabel");
  mAllPages = new QRadioButton(tr("All"), this);
  mAllPages->setObjectName("mAllPages");
  mPageRange = new QRadioButton(tr("Range:"), this);
  mPageRange->setObjectName("mPageRange");
  mPagesGroup = new QButtonGroup(this);
  mPagesGroup->setObjectName("mPagesGroup");
  mPagesGroup->setExclusive(true);
  // OnRadioGroupClicked relies on these ids: 1 enables the range field, 0 disables it.
  mPagesGroup->addButton(mAllPages, 0);
  mPagesGroup->addButton(mPageRange, 1);
  mRangeEdit = new QLineEdit(this);
  mRangeEdit->setObjectName("mRangeEdit");
  mRangeEdit->setPlaceholderText(tr("e.g. 1-5,8,11-13"));
  // Accepts numbers or number pairs separated by commas, such as "1-5,8,11-13". Blanks do not
  // match, so "1, 3" cannot be typed.
  mRangeEdit->setValidator(
      new QRegExpValidator(QRegExp(QStringLiteral("^(\\d+(-\\d+)?)(,\\d+(-\\d+)?)*$")), mRangeEdit));
  grid->addWidget(pagesLabel, 2, 0);
  grid->addWidget(mAllPages, 2, 1);
  grid->addWidget(mPageRange, 3, 1);
  grid->addWidget(mRangeEdit, 3, 2);
  grid->addItem(new QSpacerItem(0, 10), 4, 0);

  mIncludePackageBox = new QCheckBox(tr("Include File Package"), this);
  mIncludePackageBox->setObjectName("mIncludePackageBox");
  mIncludePackageBox->setToolTip(tr("Check this option to deliver an InDesign file Package."));
  grid->addWidget(mIncludePackageBox, 5, 0, 1, 4);

  mOptionsFrame = new GQUICollapsibleFrame(this, tr("Options"), tr("Options"), false, 0);
  mOptionsFrame->setObjectName("mOptionsFrame");
  auto* line = new QFrame(mOptionsFrame);
  line->setObjectName("mOptionsLine");
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  mOptionsFrame->SetHeaderWidget(line);
  mOptionsFrame->SetMode(2);
  auto* content = new QWidget(mOptionsFrame);
  content->setObjectName("mOptionsContent");
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(15, 0, 0, 0);
  mAdjustmentWidget = new GCUSPDFSettingsAdjWdt(content);
  mAdjustmentWidget->setObjectName("mAdjustmentWidget");
  contentLayout->addWidget(mAdjustmentWidget);
  mOptionsFrame->SetContentWidget(content);
  if (mOptionsFrame->layout())
    mOptionsFrame->layout()->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(mOptionsFrame, 6, 0, 1, 4);
  mOptionsFrame->SetOpen(false);

  mStatusLabel = new QLabel(this);
  mStatusLabel->setObjectName("mStatusLabel");

  auto* bottom = new QHBoxLayout;
  auto* hint = new QLabel(tr("Hold down the \"Alt\" key to remove a Connector from the list."), this);
  hint->setObjectName("mRemoveHintLabel");
  mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  mButtonBox->setObjectName("mButtonBox");
  mButtonBox->button(QDialogButtonBox::Ok)->setObjectName("mOkButton");
  mButtonBox->button(QDialogButtonBox::Cancel)->setObjectName("mCancelButton");
  bottom->addWidget(hint);
  bottom->addSpacing(20);
  bottom->addWidget(mButtonBox);
  bottom->addStretch();

  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addWidget(mStatusLabel, 0, Qt::AlignHCenter);
  main->addLayout(bottom);
  main->addStretch();
}

bool GCSPUSaveAsVorantidePDFDialog::FeatureFlag(int key) const {
  return mTool && HasFeature(mTool->GetFeatures(), key);
}

// Returns the Connector's name, not the preset text shown in the list, and an empty string when
// nothing is selected.
QString GCSPUSaveAsVorantidePDFDialog::SelectedConnector() const {
  const int index = mPDFSettingsList->currentIndex();
  return index < 0 ? QString() : mPDFSettingsList->itemData(index, Qt::UserRole).toString();
}

// Rebuilds the list from the plug-in's Connectors, both at construction and after a removal.
// Connectors without PDF settings are left out and named together in one message, for example "A,
// B".
void GCSPUSaveAsVorantidePDFDialog::FillList() {
  // On a refill the selection handler is already connected. clear() would report index -1 and the
  // first addItem index 0, and each would overwrite the remembered Connector before it is read
  // below.
  mPDFSettingsList->blockSignals(true);
  mPDFSettingsList->clear();

  GStringList names;
  GStringList missing;
  ListPluginConnectors(names);
  for (const GString& name : names) {
    GString preset;
    if (GetConnectorPDFSettings(name, preset))
      mPDFSettingsList->addItem(ToQString(preset), ToQString(name));
    else
      missing.push_back(name);
  }
  if (!missing.empty()) {
    GString joined;
    GString::Join(missing, GString(", "), joined);
    ShowCritical(tr("Export as Vorantide PDF Error"),
                 tr("PDF settings are missing for ") + ToQString(joined) +
                     tr(". Launch the Connector manually and try again."));
  }
  mPDFSettingsList->blockSignals(false);

  QPushButton* ok = mButtonBox->button(QDialogButtonBox::Ok);
  if (mPDFSettingsList->count() == 0) {
    mStatusLabel->setText(tr("No PDF Settings found"));
    ok->setEnabled(false);
  } else {
    mStatusLabel->clear();
    ok->setEnabled(true);
    mPDFSettingsList->blockSignals(true);
    // Sorts by the preset text. The Connector name moves with its item, so the remembered one is
    // searched for by name after sorting, as positions may have changed.
    mPDFSettingsList->model()->sort(0, Qt::AscendingOrder);
    mPDFSettingsList->blockSignals(false);
    const QString last = ToQString(GPrefs::Get(GBuffer(kUIGroup), GBuffer(kLastSelectedKey)));
    // The first entry is the fallback when the remembered Connector is not in the list, for
    // instance because it was just removed.
    int index = 0;
    for (int i = 0; i < mPDFSettingsList->count(); ++i) {
      if (mPDFSettingsList->itemData(i, Qt::UserRole).toString() == last) {
        index = i;
        break;
      }
    }
    mPDFSettingsList->blockSignals(true);
    mPDFSettingsList->setCurrentIndex(index);
    mPDFSettingsList->blockSignals(false);
  }
  // The signals were blocked, so the handler is called directly, exactly once. An empty list
  // passes -1, which hides the options and clears the remembered name.
  OnPDFSettingsSelectionChanged(mPDFSettingsList->currentIndex());
}

// Brings the tool, the options frame and the package box in line with the selected Connector. The
// name is remembered first, so that happens even without a tool.
void GCSPUSaveAsVorantidePDFDialog::OnPDFSettingsSelectionChanged(int inIndex) {
  // Without this, setChecked below would fire toggled, and OnIncludeFilePackageToggled would store
  // the program's own change as if the user had made it.
  const QSignalBlocker blockInclude(mIncludePackageBox);
  if (inIndex < 0) {
    mOptionsFrame->hide();
    Remember(GBuffer(kUIGroup), GBuffer(kLastSelectedKey), GString());
    mIncludePackageBox->hide();
    mIncludePackageBox->setChecked(false);
    return;
  }
  const GString name = FromQString(mPDFSettingsList->itemData(inIndex, Qt::UserRole).toString(), false);
  Remember(GBuffer(kUIGroup), GBuffer(kLastSelectedKey), name);
  if (!mTool)
    return;
  mTool->SelectConnector(name);
  GCPTProjectSettings* settings = mTool->GetSettings();
  // Without settings this is false, which hides the options frame and makes the package default
  // false.
  const bool userSettings = settings && settings->GetUserSettings();
  if (userSettings) {
    mOptionsFrame->show();
    mAdjustmentWidget->LoadFromSettings(*settings);
  } else {
    mOptionsFrame->hide();
  }
  if (!FeatureFlag(4))
    return;
  const bool packageDefault = settings && settings->GetIncludeFilePackage();
  if (userSettings) {
    mIncludePackageBox->show();
    GString folder;
    // A stored choice wins over the Connector's default. If the default is true and nothing is
    // stored, the box is ticked and "true" is written; once the user unticks it, "false" is stored
    // and read back at the next selection.
    if (GetConnectorSettingsFolder(name, folder) &&
        GPrefs::HasIn(GPrefs::kUserModule, SectionOf(folder), GBuffer(kIncludeCheckedKey))) {
      mIncludePackageBox->setChecked(GPrefs::GetFrom(GPrefs::kUserModule, SectionOf(folder),
                                                     GBuffer(kIncludeCheckedKey)) == GString("true"));
    } else {
      mIncludePackageBox->setChecked(packageDefault);
      if (!folder.IsEmpty())
        Remember(SectionOf(folder), GBuffer(kIncludeCheckedKey), GString(packageDefault ? "true" : "false"));
    }
  } else {
    mIncludePackageBox->hide();
    // The hidden box still carries the default, because OkOrRemoveClicked copies its state into
    // the settings whether or not it is visible.
    mIncludePackageBox->setChecked(packageDefault);
  }
}

void GCSPUSaveAsVorantidePDFDialog::OnRadioGroupClicked(int inButtonId) { mRangeEdit->setEnabled(inButtonId == 1); }

// Stores the tick under the selected Connector's folder as soon as the user changes it, so it
// persists even if the dialog is then cancelled.
void GCSPUSaveAsVorantidePDFDialog::OnIncludeFilePackageToggled(bool inState) {
  GString folder;
  if (!GetConnectorSettingsFolder(FromQString(SelectedConnector(), false), folder) || folder.IsEmpty())
    return;
  Remember(SectionOf(folder), GBuffer(kIncludeCheckedKey), GString(inState ? "true" : "false"));
}

// Pressing Alt switches both the button's text and mMode; OkOrRemoveClicked looks only at mMode.
// The key is also passed on, so the base class still handles Enter and Escape.
void GCSPUSaveAsVorantidePDFDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt) {
    mMode = kRemoveMode;
    mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("Remove"));
  }
  GQUIWindow::keyPressEvent(event);
  // Keep the focus on the dialog so that the release of Alt reaches it.
  setFocus(Qt::ActiveWindowFocusReason);
}

void GCSPUSaveAsVorantidePDFDialog::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt) {
    mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    mMode = kOkMode;
  }
  GQUIWindow::keyReleaseEvent(event);
}

// In OK mode this closes the dialog and hands the choices to the tool. In remove mode the dialog
// stays open and the list is refilled, which also moves the selection to a remaining Connector.
void GCSPUSaveAsVorantidePDFDialog::OkOrRemoveClicked() {
  if (mMode == kOkMode) {
    // Hides the dialog and runs OnExit through the accepted signal before returning. A caller
    // waiting in exec() gets control back only after this slot ends, so the tool calls below still
    // come first.
    accept();
    if (!mTool)
      return;
    if (mPageRange->isChecked())
      mTool->SetPageRange(FromQString(mRangeEdit->text(), false));
    GCPTProjectSettings* settings = mTool->GetSettings();
    if (settings) {
      // The adjustment widget is loaded only for Connectors with user settings; for others it may
      // still hold the values of an earlier selection.
      if (settings->GetUserSettings())
        mAdjustmentWidget->StoreToSettings(*settings);
      settings->SetIncludeFilePackage(mIncludePackageBox->isChecked());
    }
    // Comes last, after the page range and the settings have been put into the tool.
    mTool->SendProperties();
    return;
  }
  const int index = mPDFSettingsList->currentIndex();
  if (index < 0)
    return;
  if (RemoveConnectorFromPlugin(FromQString(mPDFSettingsList->itemData(index, Qt::UserRole).toString(), false)))
    FillList();
  else
    ShowCritical(tr("Export as Vorantide PDF error"), tr("Unable to remove selected PDF setting."));
}

// Deletes remembered package ticks of Connectors that are gone, after OK as well as Cancel. With
// folder "fa" still listed, a section "fb" holding the tick is removed, while "fa" stays.
void GCSPUSaveAsVorantidePDFDialog::OnExit() {
  GStringList names;
  ListPluginConnectors(names);
  std::vector<GBuffer> keep;
  for (const GString& name : names) {
    GString folder;
    // Uses the same conversion as the writing code, so the section names can be compared byte for
    // byte.
    if (GetConnectorSettingsFolder(name, folder))
      keep.push_back(SectionOf(folder));
  }
  try {
    GBufferList sections;
    GPrefs::GetSectionsIn(GPrefs::kUserModule, sections);
    for (const GBuffer& section : sections) {
      // Sections without the key, such as the one holding the last selection, are not
      // per-Connector sections and must survive.
      if (!GPrefs::HasIn(GPrefs::kUserModule, section, GBuffer(kIncludeCheckedKey)))
        continue;
      if (std::find(keep.begin(), keep.end(), section) == keep.end())
        GPrefs::RemoveSectionIn(GPrefs::kUserModule, section);
    }
  } catch (const GException&) {
    // No pref module -3: nothing was remembered.
  }
}
