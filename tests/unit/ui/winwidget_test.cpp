// GQUIWinWidget against a host window (on Windows a real top-level window,
// elsewhere one of the platform layer's window table): disabling the host for
// modal children, handing the focus back and forth, and the real X11
// embedding when the host window has an X11 window.
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "framework/messages/GUserMessage.h"
#include "platform/PWin32Api.h"
#ifndef _WIN32
#include "platform/PWinWindowTable.h"
#endif
#include "tests/unit/ui/UITestSupport.h"
#include "tests/unit/ui/window_test.h"
#include "ui/GQUIRuntime.h"
#include "ui/GQUIWinWidget.h"

namespace {

#ifdef _WIN32
HWND AddHostWindow(const char* name) {
  static const wchar_t kClass[] = L"GfwTestHostWindow";
  static const bool registered = [] {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  const std::wstring title(name, name + std::char_traits<char>::length(name));
  return CreateWindowExW(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}
void RemoveHostWindow(HWND window) { DestroyWindow(window); }
// The calling thread's keyboard state, as GetKeyState reads it.
void SetKeyDown(int key, bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[key] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}
#else
HWND AddHostWindow(const char* name) { return PWinAddWindow(name); }
void RemoveHostWindow(HWND window) { PWinRemoveWindow(window); }
void SetKeyDown(int key, bool down) { PWinSetKeyState(key, down); }
#endif

class WinWidgetTest : public uitest::QtUITest {
 protected:
  void SetUp() override {
    QtUITest::SetUp();
    host_ = AddHostWindow("host");
    ASSERT_NE(host_, nullptr);
    SetActiveWindow(host_);
  }
  void TearDown() override {
    SetNativeParentProvider(nullptr);
    RemoveHostWindow(host_);
    SetKeyDown(VK_SHIFT, false);
    QtUITest::TearDown();
  }
  HWND host_ = nullptr;
};

HWND gProvidedHost = nullptr;
GNativeWindow ProvideHost() { return gProvidedHost; }

TEST_F(WinWidgetTest, WrapperIsANativeChildOfTheHostWindow) {
  gProvidedHost = host_;
  SetNativeParentProvider(ProvideHost);
  auto* wrapper = static_cast<GQUIWinWidget*>(GetHostWindowWrapper());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->HostWindow(), host_);
  HWND own = static_cast<HWND>(wrapper->NativeWindow());
  EXPECT_EQ(GetParent(own), host_);
  EXPECT_EQ(GetWindowLongA(own, GWL_STYLE), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  EXPECT_TRUE(wrapper->windowHandle()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(wrapper->windowHandle()->property("_q_embedded_native_parent_handle").value<WId>(),
            reinterpret_cast<WId>(host_));
  EXPECT_EQ(GetDefaultParentWidget(), wrapper) << "no Qt window is active";
  SetNativeParentProvider(nullptr);
  EXPECT_EQ(GetHostWindowWrapper(), nullptr);
  EXPECT_FALSE(IsWindow(own)) << "the wrapper's native window goes with it";
}

TEST_F(WinWidgetTest, ModalChildDisablesTheHostWhileShown) {
  gProvidedHost = host_;
  SetNativeParentProvider(ProvideHost);
  QWidget* wrapper = GetHostWindowWrapper();
  struct Case {
    const char* name;
    bool removeInsteadOfHide;
  };
  for (const Case& c : {Case{"hidden", false}, Case{"removed from the wrapper", true}}) {
    SCOPED_TRACE(c.name);
    auto* dialog = new GTestConnectorDialog(GString("Export to Connector"), true);
    ASSERT_EQ(dialog->parentWidget(), wrapper);
    dialog->show();
    EXPECT_FALSE(IsWindowEnabled(host_)) << "disabled while the modal dialog is shown";
    EXPECT_TRUE(static_cast<GQUIWinWidget*>(wrapper)->IsHostDisabled());
    if (c.removeInsteadOfHide)
      dialog->setParent(nullptr);
    else
      dialog->hide();
    EXPECT_TRUE(IsWindowEnabled(host_));
    delete dialog;
  }
  // A window that is not modal leaves the host enabled.
  GTestConnectorDialog tool(GString("Palette"), false);
  tool.show();
  EXPECT_TRUE(IsWindowEnabled(host_));
}

TEST_F(WinWidgetTest, ClosingAChildActivatesTheHost) {
  gProvidedHost = host_;
  SetNativeParentProvider(ProvideHost);
  GTestConnectorDialog dialog(GString("x"), true);
  uitest::WhenModalShown([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  HWND other = AddHostWindow("other");
  SetActiveWindow(other);
  dialog.exec();
  EXPECT_EQ(GetActiveWindow(), host_);
  EXPECT_TRUE(IsWindowEnabled(host_));
  RemoveHostWindow(other);
}

// A panel of three fields embedded in the host window.
struct Panel {
  explicit Panel(HWND host) : widget(host) {
    auto* layout = new QVBoxLayout(&widget);
    for (QLineEdit*& field : fields) {
      field = new QLineEdit;
      layout->addWidget(field);
    }
    widget.show();
  }
  GQUIWinWidget widget;
  QLineEdit* fields[3] = {};
};

TEST_F(WinWidgetTest, TabFromTheLastFieldGivesTheFocusBackToTheHost) {
  Panel panel(host_);
  // The host hands the keyboard to the panel first. (On Windows a field that
  // takes the focus while another window has the keyboard moves the native
  // focus into the panel, and the panel takes that WM_SETFOCUS as a Tab from
  // the host: the first field would get the focus.)
  SetFocus(static_cast<HWND>(panel.widget.NativeWindow()));
  panel.fields[1]->setFocus();
  QTest::keyClick(panel.fields[1], Qt::Key_Tab);
  EXPECT_EQ(panel.widget.focusWidget(), panel.fields[2]) << "inside the panel Tab moves on";
  SetFocus(nullptr);
  QTest::keyClick(panel.fields[2], Qt::Key_Tab);
  EXPECT_EQ(GetFocus(), host_) << "after the last field the host has the focus";

  panel.fields[0]->setFocus();
  SetFocus(nullptr);
  QTest::keyClick(panel.fields[0], Qt::Key_Backtab);
  EXPECT_EQ(GetFocus(), host_) << "Shift+Tab from the first field goes back to the host";
}

TEST_F(WinWidgetTest, FocusFromTheHostLandsOnTheFirstOrLastField) {
  Panel panel(host_);
  HWND own = static_cast<HWND>(panel.widget.NativeWindow());
  struct Case {
    const char* name;
    bool shift;
    int field;
  };
  for (const Case& c : {Case{"Tab", false, 0}, Case{"Shift+Tab", true, 2}}) {
    SCOPED_TRACE(c.name);
    // The panel's focus widget is the middle field when the host takes the
    // keyboard back (see above for why the panel has it first).
    SetFocus(own);
    panel.fields[1]->setFocus();
    SetFocus(host_);
    SetKeyDown(VK_SHIFT, c.shift);
    SetFocus(own);  // the host moves the focus into the panel: WM_SETFOCUS
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(panel.widget.focusWidget(), panel.fields[c.field]);
    EXPECT_TRUE(panel.widget.testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus moved by keyboard";
  }
}

#ifndef _WIN32
TEST_F(WinWidgetTest, HostWithAnX11WindowEmbedsForReal) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server";
  // The host's window of the display system: any X11 window will do.
  QWindow hostWindow;
  hostWindow.resize(400, 300);
  hostWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hostWindow));
  ASSERT_TRUE(PWinSetNativeWindow(host_, static_cast<uintptr_t>(hostWindow.winId())));

  Panel panel(host_);
  QApplication::processEvents();
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(panel.widget.winId())),
                           nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->parent, static_cast<xcb_window_t>(hostWindow.winId()))
      << "the X server has the panel's window inside the host's";
  free(tree);
  xcb_disconnect(connection);
}
#endif

}  // namespace
