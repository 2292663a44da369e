#pragma once
// A Qt widget that is a native child of a host window. Qt windows created
// with it as parent are watched through an event filter: while a modal one is
// shown the host window is disabled, closing one activates the host window,
// and Tab / Shift+Tab move the keyboard focus between the host window and the
// Qt widgets (WM_SETFOCUS from the host arrives through nativeEvent).
//
// On Windows the host window is an HWND and the widget's native window is
// made its child with SetParent. Elsewhere the host window is a window of the
// platform layer's window table: the widget registers its own native window
// there (so the host's SetFocus reaches it as WM_SETFOCUS), and when the host
// window is shown by the display system (PWinNativeWindow) the widget's
// window is embedded into it for real through Qt's foreign windows.
//
// GQUIWidgetWrapper is the invisible wrapper of the host's main window that
// the Qt runtime keeps (GQUIRuntime.h).
#include <QWidget>

class QWindow;

#include "ui/GQUIRuntime.h"

class GQUIWinWidget : public QWidget {
  Q_OBJECT

 public:
  explicit GQUIWinWidget(GNativeWindow hostWindow, QObject* parent = nullptr, Qt::WindowFlags flags = {});
  ~GQUIWinWidget() override;

  GNativeWindow HostWindow() const { return mHostWindow; }
  // True while this widget keeps the host window disabled for a modal child.
  bool IsHostDisabled() const { return mHostDisabled; }
  // The widget's own native window as the Win32 calls know it (null when it
  // has no host window).
  GNativeWindow NativeWindow() const { return mNativeWindow; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Platform halves (GQUIWinWidget_win.cpp, GQUIWinWidget_linux.cpp).
  GNativeWindow CreateNativeWindow();
  void EmbedNativeWindow();
  void ReleaseNativeWindow();

  void EnableHost();
  void GiveFocusToHost();

  GNativeWindow mHostWindow;
  bool mHostDisabled;
  GNativeWindow mNativeWindow = nullptr;
  // Elsewhere than on Windows: the host's window of the display system that
  // the widget's window is embedded in, when there is one.
  QWindow* mForeignHost = nullptr;
};

class GQUIWidgetWrapper : public GQUIWinWidget {
 public:
  using GQUIWinWidget::GQUIWinWidget;
  ~GQUIWidgetWrapper() override;
};
