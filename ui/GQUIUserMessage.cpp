/*
 * Answers the framework's user messages with modal Qt dialogs parented to GetDefaultParentWidget.
 * Simple messages run through RunBox, file requests through Qt's static choosers, and passwords
 * through a small dialog class. The meaning of the result differs by method: alerts, questions and
 * the open choosers return true when the user did not agree or choose, whereas the save chooser
 * and the password methods return true on success. Before showing anything, the methods check
 * CanShowWidgets and otherwise fall back to the base class or report failure.
 */
#include "ui/GQUIUserMessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "text/GStringTables.h"
#include "ui/GQUIMessageBoxes.h"
#include "ui/GQUIRuntime.h"
#include "ui/native/GUIFrameworkStrings.h"
#include "ui/text/GQtText.h"

// False both with no application and with a plain QCoreApplication, which cannot show widgets.
bool CanShowWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

namespace {

// A message box centred on the screen under the cursor once it is shown:
// only then are its final size (QMessageBox sizes itself again when shown)
// and its window frame (on Windows) known, and the frame is what is centred.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    CentreOnCursorScreen(this);
  }
};

// Runs a message box the framework's way; returns the button pressed.
QMessageBox::StandardButton RunBox(const GString& title, const GString& text, QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  CentredMessageBox box(GetDefaultParentWidget());
  box.setWindowTitle(ToQString(title));
  box.setText(ToQString(text));
  box.setIcon(icon);
  box.setStandardButtons(buttons);
  box.setDefaultButton(defaultButton);
  // Closing the box must never end the Qt application the host shares.
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // NoButton equals neither OK nor Yes, so the callers treat a box left without a button as a
  // refusal.
  return clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
}

QString UIText(uint32_t id) { return ToQString(GetString(id)); }

// Where a file chooser starts and what it shows.
QString StartFolder(const GFileChooserRequest& request) {
  if (request.startFolder.IsEmpty())
    return QDir::homePath();
  return ToQtFilePath(request.startFolder);
}

// Without types the filter is empty and the chooser shows all files. Otherwise types A and B give
// "<text 2022> (A B);;<text 2021> (*)": Qt separates patterns by spaces and entries by two
// semicolons, and preselects the first entry.
QString Filter(const GFileChooserRequest& request) {
  if (request.types.empty())
    return QString();
  QStringList patterns;
  for (const GString& type : request.types) patterns << ToQString(type);
  return UIText(2022) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;") +
         UIText(2021) + QStringLiteral(" (*)");
}

// Qt reports a cancelled chooser as an empty path; the caller's path is then left untouched.
bool TakeChosenFile(const QString& local, GPathName& chosen) {
  if (local.isEmpty())
    return false;
  chosen = FromQtFilePath(local);
  return true;
}

// The framework's password dialog: the message, one field (or two for a new
// password), OK and Cancel.
class GQUIPasswordDialog : public QDialog {
 public:
  // The two line edits are members, yet the form makes them children of the dialog. That works
  // because members are destroyed before the QDialog base deletes its remaining children, so they
  // are not deleted twice. They must not be deleted by hand or outlive the dialog.
  GQUIPasswordDialog(const GString& title, const GString& text, bool confirm) : QDialog(GetDefaultParentWidget()) {
    setWindowTitle(ToQString(title));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    if (!text.IsEmpty())
      layout->addWidget(new QLabel(ToQString(text)));
    auto* form = new QFormLayout;
    mPassword.setEchoMode(QLineEdit::Password);
    mPassword.setObjectName(QStringLiteral("mPassword"));
    form->addRow(UIText(kUIStringPassword), &mPassword);
    if (confirm) {
      mConfirm.setEchoMode(QLineEdit::Password);
      mConfirm.setObjectName(QStringLiteral("mConfirm"));
      form->addRow(UIText(kUIStringConfirmPassword), &mConfirm);
    } else {
      // The unused field stays out of the form and Confirmation() then gives an empty text, so
      // only a dialog built with confirm may be compared.
      mConfirm.hide();
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Replaces Qt's own captions, so the buttons follow the framework's language and not Qt's
    // translation.
    buttons->button(QDialogButtonBox::Ok)->setText(UIText(kUIStringOK));
    buttons->button(QDialogButtonBox::Cancel)->setText(UIText(kUIStringCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  QString Password() const { return mPassword.text(); }
  QString Confirmation() const { return mConfirm.text(); }

 private:
  QLineEdit mPassword;
  QLineEdit mConfirm;
};

}  // namespace

bool GQUIUserMessage::ConfirmAlert(const GString& title, const GString& text) {
  // Goes to the installed handler, which need not be this object: if another one has been put over
  // it, that one shows the warning.
  return GetUserMessage().ShowWarning(title, text);
}

void GQUIUserMessage::ShowInformation(const GString& title, const GString& text) {
  if (CanShowWidgets())
    RunBox(title, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void GQUIUserMessage::ShowError(const GString& title, const GString& text) {
  if (CanShowWidgets())
    RunBox(title, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

bool GQUIUserMessage::ShowWarning(const GString& title, const GString& text) {
  if (!CanShowWidgets())
    return GUserMessage::ShowWarning(title, text);
  // True unless OK was pressed, so callers read true as "do not go on".
  return RunBox(title, text, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) !=
         QMessageBox::Ok;
}

bool GQUIUserMessage::AskQuestion(const GString& title, const GString& text) {
  if (!CanShowWidgets())
    return GUserMessage::AskQuestion(title, text);
  // Same sense as a warning: Yes gives false; No or closing the box gives true.
  return RunBox(title, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) !=
         QMessageBox::Yes;
}

bool GQUIUserMessage::ChooseFileToOpen(const GFileChooserRequest& request, GPathName& chosen) {
  if (!CanShowWidgets())
    return GUserMessage::ChooseFileToOpen(request, chosen);
  // No filter is passed here; the request's types count only in ChooseFileToOpenOfType and
  // ChooseFileToSave.
  const QString file =
      QFileDialog::getOpenFileName(GetDefaultParentWidget(), ToQString(request.title), StartFolder(request));
  return !TakeChosenFile(file, chosen);
}

bool GQUIUserMessage::ChooseFileToOpenOfType(const GFileChooserRequest& request, GPathName& chosen) {
  if (!CanShowWidgets())
    return GUserMessage::ChooseFileToOpenOfType(request, chosen);
  const QString file = QFileDialog::getOpenFileName(GetDefaultParentWidget(), ToQString(request.title),
                                                    StartFolder(request), Filter(request));
  return !TakeChosenFile(file, chosen);
}

bool GQUIUserMessage::ChooseFileToSave(const GFileChooserRequest& request, GPathName& chosen) {
  if (!CanShowWidgets())
    return GUserMessage::ChooseFileToSave(request, chosen);
  const QString file = QFileDialog::getSaveFileName(GetDefaultParentWidget(), ToQString(request.title),
                                                    StartFolder(request), Filter(request));
  // Not negated, unlike the two open choosers: true means that a file was chosen.
  return TakeChosenFile(file, chosen);
}

bool GQUIUserMessage::ShowSuppressibleAlert(const GString& title, const GString& text, bool& dontShowAgain,
                                            int options) {
  // An alert already suppressed answers as if OK had been pressed, without showing anything.
  if (dontShowAgain)
    return false;
  if (!CanShowWidgets())
    return GUserMessage::ShowSuppressibleAlert(title, text, dontShowAgain, options);
  CentredMessageBox box(GetDefaultParentWidget());
  box.setWindowTitle(ToQString(title));
  box.setText(ToQString(text));
  box.setIcon(QMessageBox::Warning);
  QPushButton* ok = box.addButton(UIText(kUIStringOK), QMessageBox::AcceptRole);
  // Only the value 1 offers Cancel. With OK alone, Qt also takes Escape as a press of OK.
  if (options == 1)
    box.addButton(UIText(kUIStringCancel), QMessageBox::RejectRole);
  box.setDefaultButton(ok);
  auto* check = new QCheckBox(UIText(kUIStringDontShowAgain));
  // The box takes ownership of the check box, which therefore still exists when it is read after
  // exec().
  box.setCheckBox(check);
  box.setAttribute(Qt::WA_QuitOnClose, false);
  box.exec();
  // Taken over even when the user pressed Cancel. The flag is only ever set here, never cleared.
  if (check->isChecked())
    dontShowAgain = true;
  const int result = box.clickedButton() == ok ? QDialog::Accepted : QDialog::Rejected;
  return result != QDialog::Accepted;
}

// Clears the password first, so every path that returns false leaves it empty. OK on an empty
// field still returns true with an empty password; callers that need one must test for that.
bool GQUIUserMessage::AskPassword(const GString& title, const GString& text, GString& password) {
  password = GString();
  if (!CanShowWidgets())
    return false;
  GQUIPasswordDialog dialog(title, text, false);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  password = FromQString(dialog.Password(), false);
  return true;
}

bool GQUIUserMessage::CreatePassword(const GString& title, const GString& text, GString& password) {
  password = GString();
  if (!CanShowWidgets())
    return false;
  for (;;) {
    // A new dialog for each attempt, so after a mismatch both fields start empty again. The loop
    // ends only on Cancel or on two equal entries, and two empty ones are equal.
    GQUIPasswordDialog dialog(title, text, true);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    if (dialog.Password() == dialog.Confirmation()) {
      password = FromQString(dialog.Password(), false);
      return true;
    }
    RunBox(title, GetString(kUIStringPasswordsDiffer), QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
  }
}

GQUIUserMessage::~GQUIUserMessage() = default;
