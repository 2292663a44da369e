/*
 * Keeps a dialog's size and position in one INI entry per class name. The constructor sets parent,
 * modality and flags; the class key stays empty until the first show, and until then saving and
 * restoring do nothing. From then on showing, hiding, a change in the number of screens and
 * destruction all go through SaveGeometry and RestoreGeometry.
 */
#include "ui/GQUIWindow.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QSettings>
#include <QShowEvent>

#include "errors/GException.h"
#include "ui/GQUIRuntime.h"
#include "ui/text/GQtText.h"

namespace {

// Qt::WindowType bits cleared for a window that is not modal; 0x0B is
// Qt::Tool.
constexpr int kNonModalClearedBits = 0x04 | 0x10 | 0x20 | 0x40 | 0x80;
constexpr int kToolWindowBits = 0x0B;

QString GeometryFileText() {
  try {
    return ToQtFilePath(GetUIGeometryFile());
  } catch (const GException&) {
    // No preferences folder: nothing is kept.
    return QString();
  }
}

}  // namespace

GQUIWindow::GQUIWindow(const GString& title, bool modal, QWidget* parent)
    : QDialog(parent != nullptr ? parent : GetDefaultParentWidget(), Qt::WindowFlags()),
      mModal(modal),
      mGeometryFile(GeometryFileText()),
      mPersistGeometry(true) {
  Qt::WindowFlags flags;
  if (modal) {
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    flags = windowFlags() & ~Qt::WindowContextHelpButtonHint;
  } else {
    // A dialog's type bits 0x03 become 0x03 | 0x0B = 0x0B. Clearing comes first because a leftover
    // 0x04 would turn the result into 0x0F, which is Qt::SplashScreen.
    flags = Qt::WindowFlags((static_cast<int>(windowFlags()) & ~kNonModalClearedBits) | kToolWindowBits);
  }
  setWindowFlags(flags);
  setWindowTitle(ToQString(title));
  setSizeGripEnabled(true);
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
  connect(QApplication::desktop(), &QDesktopWidget::screenCountChanged, this, &GQUIWindow::OnScreenCountChanged);
QT_WARNING_POP
}

GQUIWindow::~GQUIWindow() {
  // A window destroyed while visible is hidden by the base destructor, too late for this class's
  // hideEvent, so it is saved here.
  if (mPersistGeometry)
    SaveGeometry();
}

int GQUIWindow::exec() { return QDialog::exec(); }

void GQUIWindow::show() {
  QWidget::show();
  raise();
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

bool GQUIWindow::event(QEvent* event) { return QWidget::event(event); }

void GQUIWindow::showEvent(QShowEvent* event) {
  // Virtual calls in a constructor or destructor stop at this class, so the derived name is read
  // here and kept for the destructor.
  mClassKey = QString::fromLatin1(metaObject()->className());
  if (mPersistGeometry)
    RestoreGeometry();
  QDialog::showEvent(event);
}

void GQUIWindow::hideEvent(QHideEvent* event) {
  SaveGeometry();
  QWidget::hideEvent(event);
}

void GQUIWindow::SaveGeometry() {
  if (mClassKey.isEmpty() || mGeometryFile.isEmpty())
    return;
  QSettings settings(mGeometryFile, QSettings::IniFormat);
  settings.setValue(QStringLiteral("Geometry/") + mClassKey, saveGeometry());
}

void GQUIWindow::RestoreGeometry() {
  if (mClassKey.isEmpty())
    return;
  const QString key = QStringLiteral("Geometry/") + mClassKey;
  if (!mGeometryFile.isEmpty()) {
    QSettings settings(mGeometryFile, QSettings::IniFormat);
    // Stored data that restoreGeometry rejects falls through to centring.
    if (settings.contains(key) && restoreGeometry(settings.value(key).toByteArray()))
      return;
  }
  CentreOnCursorScreen(this);
}

void GQUIWindow::OnScreenCountChanged() {
  if (!mPersistGeometry)
    return;
  // Saving first makes the restore work on the current geometry, which Qt moves back inside the
  // available screens.
  SaveGeometry();
  RestoreGeometry();
}
