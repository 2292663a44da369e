// The native window of a GQUIWinWidget on Windows: the widget's own HWND
// (the handle Qt's native interface reports as "handle"); SetParent in the
// shared code makes it a child of the host window, and Windows itself sends
// WM_SETFOCUS through nativeEvent.
#include <QWindow>

#include "platform/PWin32Api.h"
#include "ui/GQUIWinWidget.h"

GNativeWindow GQUIWinWidget::CreateNativeWindow() {
  return reinterpret_cast<GNativeWindow>(windowHandle()->winId());
}

void GQUIWinWidget::EmbedNativeWindow() {}

void GQUIWinWidget::ReleaseNativeWindow() { mNativeWindow = nullptr; }
