// The host's main window on Windows: a plain top-level window of its own
// class. It counts the changes of the windows' state as the platform layer's
// window table does elsewhere: the host window's enabled state, which window
// is active, which has the focus and which of this process's windows is on
// top. The system's messages only say when to look (a focus change is two
// messages, a move is a WM_WINDOWPOSCHANGED too); the state seen last
// decides whether anything changed.
#include "tools/host-sim/HostWindow.h"

#include <windows.h>

#include "tools/host-sim/WindowsText.h"

namespace hostsim {
namespace {

constexpr wchar_t kClassName[] = L"HostSimMainWindow";

struct WindowsState {
  bool enabled = false;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND top = nullptr;
};

HWND gHost = nullptr;
WindowsState gLast;
uint64_t gChanges = 0;

// The first of this process's top-level windows in the z-order (the
// desktop's other windows are no business of the host's).
HWND TopWindowOfProcess() {
  const DWORD process = GetCurrentProcessId();
  HWND window = GetTopWindow(nullptr);
  for (int i = 0; window != nullptr && i < 100000; ++i) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process && IsWindowVisible(window))
      return window;
    window = GetWindow(window, GW_HWNDNEXT);
  }
  return nullptr;
}

WindowsState CurrentState() {
  WindowsState state;
  state.enabled = gHost != nullptr && IsWindowEnabled(gHost);
  state.active = GetActiveWindow();
  state.focus = GetFocus();
  state.top = TopWindowOfProcess();
  return state;
}

// Counts each part of the state that differs from what was seen last.
void LookAtState() {
  const WindowsState now = CurrentState();
  gChanges += (now.enabled != gLast.enabled) + (now.active != gLast.active) + (now.focus != gLast.focus) +
              (now.top != gLast.top);
  gLast = now;
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENABLE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_WINDOWPOSCHANGED: {
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      if (window == gHost)
        LookAtState();
      return result;
    }
    case WM_CLOSE:
      // The script ends the session, not the window's close box.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterHostClass(std::string& error) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
    return true;
  error = "cannot register the host window's class: " + ErrorText(GetLastError());
  return false;
}

}  // namespace

HostWindow::~HostWindow() { Close(); }

bool HostWindow::Open(const std::string& title, std::string& error) {
  if (!RegisterHostClass(error))
    return false;
  handle_ = CreateWindowExW(0, kClassName, Wide(title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800,
                            600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (handle_ == nullptr) {
    error = "cannot make the host window: " + ErrorText(GetLastError());
    return false;
  }
  ShowWindow(handle_, SW_SHOWNORMAL);
  UpdateWindow(handle_);
  // A new window is not counted: the state showing it made is where the
  // count starts.
  gHost = handle_;
  gLast = CurrentState();
  return true;
}

void HostWindow::Close() {
  if (handle_ == nullptr)
    return;
  if (gHost == handle_)
    gHost = nullptr;
  DestroyWindow(handle_);
  handle_ = nullptr;
}

// Windows shows the window itself; there is nothing to add.
std::string HostWindow::DisplayText() const { return std::string(); }

// Also what changed since the host window was last told of anything (the
// focus moving between two of the plug-in's windows, say).
uint64_t HostWindow::ChangeCount() {
  if (gHost != nullptr)
    LookAtState();
  return gChanges;
}

// Qt's windows platform draws on the desktop, which every session has.
bool HostWindow::ChooseQtPlatform(bool, std::string&) { return true; }

}  // namespace hostsim
