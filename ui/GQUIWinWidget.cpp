/*
 * Places a Qt widget as a child window inside a native window of the host, so that Qt dialogs can
 * behave as if the host owned them. The constructor does the embedding; after that, childEvent
 * puts an event filter on each widget added as a child, and the filter disables the host while a
 * modal window is up. mHostDisabled records that this object did the disabling, and EnableHost
 * relies on it. The focus methods join Qt's tab chain to the host's, handing the focus over at
 * either end.
 */
#include "ui/GQUIWinWidget.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QVariant>
#include <QWindow>
#include <QWizardPage>

#include "platform/PWin32Api.h"

namespace {

HWND AsHwnd(GNativeWindow window) { return static_cast<HWND>(window); }

// Child window, clip siblings, clip children.
constexpr LONG kEmbeddedStyle = 0x46000000;

}  // namespace

GQUIWinWidget::GQUIWinWidget(GNativeWindow hostWindow, QObject* parent, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), mHostWindow(hostWindow), mHostDisabled(false) {
  // A QObject parent only: for Qt the widget stays a top-level widget.
  if (parent != nullptr)
    QObject::setParent(parent);
  // With no host window nothing is embedded, and the object is just a plain hidden widget.
  if (hostWindow == nullptr)
    return;
  // Forces Qt to create the window, so that windowHandle() below is not null.
  winId();
  mNativeWindow = CreateNativeWindow();
  // Windows wants the child style in place before SetParent is called.
  SetWindowLongA(AsHwnd(mNativeWindow), GWL_STYLE, kEmbeddedStyle);
  QWindow* window = windowHandle();
  window->setProperty("_q_embedded_native_parent_handle", QVariant::fromValue(reinterpret_cast<WId>(hostWindow)));
  SetParent(AsHwnd(mNativeWindow), AsHwnd(hostWindow));
  EmbedNativeWindow();
  window->setFlags(Qt::FramelessWindowHint);
  QEvent embedding(QEvent::EmbeddingControl);
  QCoreApplication::sendEvent(this, &embedding);
}

GQUIWinWidget::~GQUIWinWidget() {
  // A modal child that is still shown must not leave the host disabled.
  EnableHost();
  ReleaseNativeWindow();
}

void GQUIWinWidget::EnableHost() {
  // Enables the host only if this object disabled it, so a host disabled by someone else stays
  // that way; repeated calls do nothing.
  if (!mHostDisabled)
    return;
  mHostDisabled = false;
  EnableWindow(AsHwnd(mHostWindow), TRUE);
}

void GQUIWinWidget::GiveFocusToHost() { SetFocus(AsHwnd(mHostWindow)); }

void GQUIWinWidget::childEvent(QChildEvent* event) {
  QObject* child = event->child();
  if (child->isWidgetType()) {
    if (event->type() == QEvent::ChildAdded) {
      child->installEventFilter(this);
    } else if (event->type() == QEvent::ChildRemoved && mHostDisabled) {
      EnableHost();
      child->removeEventFilter(this);
    }
  }
  QWidget::childEvent(event);
}

bool GQUIWinWidget::eventFilter(QObject* watched, QEvent* event) {
  // The filter only observes: it returns the base class's result whatever it does below.
  const bool result = QWidget::eventFilter(watched, event);
  QWidget* w = qobject_cast<QWidget*>(watched);
  if (w == nullptr)
    return result;
  switch (event->type()) {
    case QEvent::Show:
      // Wizard pages are left out because they are shown and hidden at every step of a wizard,
      // while the wizard itself stays open.
      if (qobject_cast<QWizardPage*>(w) == nullptr && w->isWindow()) {
        hide();
        if (w->windowModality() != Qt::NonModal && !mHostDisabled) {
          EnableWindow(AsHwnd(mHostWindow), FALSE);
          mHostDisabled = true;
        }
      }
      break;
    case QEvent::Hide:
      if (qobject_cast<QWizardPage*>(w) != nullptr)
        break;
      // Done while the dialog is only just hiding: with the host still disabled, Windows could
      // activate another application's window instead.
      EnableHost();
      // Deletes this widget, not the watched one, and does so later because its filter is still
      // running.
      if (w->testAttribute(Qt::WA_DeleteOnClose) && w->isWindow())
        deleteLater();
      break;
    case QEvent::Close:
      SetActiveWindow(AsHwnd(mHostWindow));
      if (w->testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
      break;
    case QEvent::WindowDeactivate:
      if (w->isModal() && w->isHidden())
        BringWindowToTop(AsHwnd(mHostWindow));
      break;
    default:
      break;
  }
  return result;
}

bool GQUIWinWidget::nativeEvent(const QByteArray& eventType, void* message, long* result) {
  if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_SETFOCUS) {
    // A negative key state means Shift is down, so the focus came by Shift+Tab and must enter at
    // the last widget instead of the first.
    const Qt::FocusReason reason = GetKeyState(VK_SHIFT) < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    QFocusEvent focusIn(QEvent::FocusIn, reason);
    QCoreApplication::sendEvent(this, &focusIn);
  }
  // The host's own handling of the message goes on.
  return false;
}

void GQUIWinWidget::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) {
    QWidget::focusInEvent(event);
    return;
  }
  QWidget* candidate = this;
  // Looks for the first widget that accepts Tab, starting with this one; a full circle without a
  // match leaves the focus alone.
  while ((candidate->focusPolicy() & Qt::TabFocus) == 0) {
    candidate = candidate->nextInFocusChain();
    if (candidate == this)
      return;
  }
  candidate->setFocus(reason);
  candidate->setAttribute(Qt::WA_KeyboardFocusChange);
  candidate->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  // One step back from the first widget reaches the last one. The plain
  // widget step, not ours: ours would hand the focus straight back to the
  // host, since the first widget follows this window in the chain.
  if (reason == Qt::BacktabFocusReason)
    QWidget::focusNextPrevChild(false);
}

bool GQUIWinWidget::focusNextPrevChild(bool next) {
  QWidget* current = focusWidget();
  if (current == nullptr)
    current = this;
  if (next) {
    // Looks ahead for a Tab stop before the next window. In the chain window, A, B, Tab on A finds
    // B and Qt moves there; on B the window comes next, so the focus goes to the host.
    for (QWidget* w = current->nextInFocusChain(); w != current; w = w->nextInFocusChain()) {
      if (w->isWindow())
        break;
      if ((w->focusPolicy() & Qt::TabFocus) != 0)
        return QWidget::focusNextPrevChild(true);
    }
    GiveFocusToHost();
    return true;
  }
  if (!current->isWindow()) {
    // After the full circle this is set only if a window, and no Tab stop after it, precedes the
    // current widget. In the chain window, A, B, going back from B passes the window and then A,
    // which clears it, so Qt steps to A; from A the window comes last, so the host gets the focus.
    QWidget* windowAfterLastTabWidget = nullptr;
    for (QWidget* w = current->nextInFocusChain(); w != current; w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) != 0)
        windowAfterLastTabWidget = nullptr;
      else if (w->isWindow())
        windowAfterLastTabWidget = w;
    }
    if (windowAfterLastTabWidget == nullptr)
      return QWidget::focusNextPrevChild(false);
  }
  GiveFocusToHost();
  return true;
}

GQUIWidgetWrapper::~GQUIWidgetWrapper() = default;
