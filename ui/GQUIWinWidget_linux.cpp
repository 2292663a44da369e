// The native window of a GQUIWinWidget where there is no Windows: a window of
// the platform layer's window table stands for it, so that the Win32 calls of
// the widget (SetWindowLongA, SetParent, SetFocus from the host) act as they
// do on Windows; the host's SetFocus arrives as WM_SETFOCUS through the
// table's window procedure. When the host window has an X11 window and Qt
// runs on X11, the widget's own X11 window is reparented into it through a
// foreign QWindow, so that the embedding is real.
#include <QGuiApplication>
#include <QWindow>

#include "platform/PWin32Api.h"
#include "platform/PWinWindowTable.h"
#include "ui/GQUIWinWidget.h"

GNativeWindow GQUIWinWidget::CreateNativeWindow() {
  HWND own = PWinAddWindow("Qt window " + objectName().toStdString());
  PWinSetNativeWindow(own, static_cast<uintptr_t>(winId()));
  // The table calls this with the messages Windows would send the window.
  auto procedure = [](void* context, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    long result = 0;
    static_cast<GQUIWinWidget*>(context)->nativeEvent(QByteArrayLiteral("windows_generic_MSG"), &msg, &result);
  };
  PWinSetWindowProcedure(own, procedure, this);
  return own;
}

void GQUIWinWidget::EmbedNativeWindow() {
  const uintptr_t hostNative = PWinNativeWindow(static_cast<HWND>(mHostWindow));
  if (hostNative == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  mForeignHost = QWindow::fromWinId(static_cast<WId>(hostNative));
  if (mForeignHost != nullptr)
    windowHandle()->setParent(mForeignHost);
}

void GQUIWinWidget::ReleaseNativeWindow() {
  if (mNativeWindow != nullptr) {
    PWinSetWindowProcedure(static_cast<HWND>(mNativeWindow), nullptr, nullptr);
    PWinRemoveWindow(static_cast<HWND>(mNativeWindow));
    mNativeWindow = nullptr;
  }
  if (mForeignHost != nullptr) {
    // The widget's window is a QObject child of the foreign window: take it
    // out first, or deleting the foreign window would delete it too.
    if (QWindow* window = windowHandle())
      window->setParent(nullptr);
    delete mForeignHost;
    mForeignHost = nullptr;
  }
}
