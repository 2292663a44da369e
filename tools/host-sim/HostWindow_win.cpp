// The host's main window on Windows: a plain top-level window of its own
// class, which counts the changes of its state that the system tells it of.
#include "tools/host-sim/HostWindow.h"
#include "tools/host-sim/WindowsText.h"

#include <windows.h>

namespace hostsim {
namespace {

constexpr wchar_t kClassName[] = L"HostSimMainWindow";
uint64_t gChanges = 0;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENABLE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_WINDOWPOSCHANGED:
      ++gChanges;
      break;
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
  return true;
}

void HostWindow::Close() {
  if (handle_ != nullptr)
    DestroyWindow(handle_);
  handle_ = nullptr;
}

// Windows shows the window itself; there is nothing to add.
std::string HostWindow::DisplayText() const { return std::string(); }

uint64_t HostWindow::ChangeCount() { return gChanges; }

// Qt's windows platform draws on the desktop, which every session has.
bool HostWindow::ChooseQtPlatform(bool, std::string&) { return true; }

}  // namespace hostsim
