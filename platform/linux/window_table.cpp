// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The table of host windows: one per process (see window_table.h for why it
// is a shared library).
#include "platform/linux/window_table.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PWinWindowTable.h"

namespace {

struct WindowState {
  std::string title;
  bool enabled = true;
  HWND parent = nullptr;
  LONG style = 0;
  uintptr_t native = 0;
  PWinWindowProcedure procedure = nullptr;
  void* context = nullptr;
};

struct Table {
  std::mutex lock;
  std::map<uintptr_t, WindowState> windows;
  uintptr_t nextHandle = 0x10010;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND top = nullptr;
  uint64_t changes = 0;
  std::bitset<256> keysDown;
};

Table& TheTable() {
  // Never destroyed: windows may be queried from static destructors of the
  // libraries that use the table.
  static Table& table = *new Table;
  return table;
}

uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

WindowState* Find(Table& table, HWND window) {
  auto it = table.windows.find(Key(window));
  return it != table.windows.end() ? &it->second : nullptr;
}

// Runs f on the window's state under the table's lock; false when the
// window is not in the table.
template <class F>
bool WithWindow(HWND window, F f) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  WindowState* state = Find(table, window);
  if (state == nullptr)
    return false;
  f(*state);
  return true;
}

// Messages gathered under the lock and delivered after it is released, so
// that a procedure may call back into the table.
struct Delivery {
  PWinWindowProcedure procedure;
  void* context;
  HWND window;
  UINT message;
  WPARAM wParam;
};
using Deliveries = std::vector<Delivery>;

void Queue(Table& table, Deliveries& out, HWND window, UINT message, HWND other) {
  const WindowState* state = Find(table, window);
  if (state != nullptr && state->procedure != nullptr)
    out.push_back({state->procedure, state->context, window, message, reinterpret_cast<WPARAM>(other)});
}

void Deliver(const Deliveries& deliveries) {
  for (const Delivery& d : deliveries) d.procedure(d.context, d.window, d.message, d.wParam, 0);
}

// The top-level window that holds a window (itself when it has no parent).
HWND TopLevel(Table& table, HWND window) {
  for (int depth = 0; window != nullptr && depth < 1000; ++depth) {
    const WindowState* state = Find(table, window);
    if (state == nullptr || state->parent == nullptr)
      return window;
    window = state->parent;
  }
  return window;
}

void SetFocusLocked(Table& table, HWND window, Deliveries& out) {
  const HWND previous = table.focus;
  if (previous != window) {
    table.focus = window;
    ++table.changes;
    if (previous != nullptr)
      Queue(table, out, previous, WM_KILLFOCUS, window);
    if (window != nullptr)
      Queue(table, out, window, WM_SETFOCUS, previous);
  }
  const HWND top = TopLevel(table, window);
  if (top != nullptr && table.active != top) {
    table.active = top;
    ++table.changes;
  }
}

}  // namespace

HWND PWinAddWindow(const std::string& title) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  const uintptr_t handle = table.nextHandle;
  // Spaced like real window handles; never 0 and never reused.
  table.nextHandle += 0x10;
  table.windows[handle].title = title;
  return reinterpret_cast<HWND>(handle);
}

bool PWinRemoveWindow(HWND window) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  if (table.windows.erase(Key(window)) == 0)
    return false;
  for (auto& entry : table.windows)
    if (entry.second.parent == window)
      entry.second.parent = nullptr;
  if (table.active == window) {
    table.active = nullptr;
    ++table.changes;
  }
  if (table.focus == window) {
    table.focus = nullptr;
    ++table.changes;
  }
  if (table.top == window)
    table.top = nullptr;
  return true;
}

std::string PWinWindowTitle(HWND window) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  const WindowState* state = Find(table, window);
  return state != nullptr ? state->title : std::string();
}

uint64_t PWinWindowChangeCount() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.changes;
}

HWND PWinTopWindow() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.top;
}

bool PWinSetNativeWindow(HWND window, uintptr_t native) {
  return WithWindow(window, [&](WindowState& state) { state.native = native; });
}

uintptr_t PWinNativeWindow(HWND window) {
  uintptr_t native = 0;
  WithWindow(window, [&](WindowState& state) { native = state.native; });
  return native;
}

bool PWinSetWindowProcedure(HWND window, PWinWindowProcedure procedure, void* context) {
  return WithWindow(window, [&](WindowState& state) {
    state.procedure = procedure;
    state.context = procedure != nullptr ? context : nullptr;
  });
}

void PWinSetKeyState(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255)
    return;
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  table.keysDown[static_cast<size_t>(virtualKey)] = down;
}

bool PWinTableSetEnabled(HWND window, bool enabled, bool* wasEnabled) {
  Table& table = TheTable();
  Deliveries deliveries;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    WindowState* state = Find(table, window);
    if (state == nullptr)
      return false;
    *wasEnabled = state->enabled;
    if (state->enabled != enabled) {
      state->enabled = enabled;
      ++table.changes;
    }
    // A disabled window takes no keyboard input, so it loses the focus.
    if (!enabled && table.focus == window) {
      table.focus = nullptr;
      ++table.changes;
      Queue(table, deliveries, window, WM_KILLFOCUS, nullptr);
    }
  }
  Deliver(deliveries);
  return true;
}

bool PWinTableIsEnabled(HWND window, bool* enabled) {
  return WithWindow(window, [&](WindowState& state) { *enabled = state.enabled; });
}

bool PWinTableContains(HWND window) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return Find(table, window) != nullptr;
}

bool PWinTableActivate(HWND window, HWND* previouslyActive) {
  Table& table = TheTable();
  Deliveries deliveries;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    if (Find(table, window) == nullptr)
      return false;
    *previouslyActive = table.active;
    SetFocusLocked(table, window, deliveries);
  }
  Deliver(deliveries);
  return true;
}

HWND PWinTableActiveWindow() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.active;
}

bool PWinTableSetFocus(HWND window, HWND* previousFocus) {
  Table& table = TheTable();
  Deliveries deliveries;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    if (window != nullptr && Find(table, window) == nullptr)
      return false;
    *previousFocus = table.focus;
    SetFocusLocked(table, window, deliveries);
  }
  Deliver(deliveries);
  return true;
}

HWND PWinTableFocusWindow() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.focus;
}

bool PWinTableBringToTop(HWND window) {
  Table& table = TheTable();
  Deliveries deliveries;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    const WindowState* state = Find(table, window);
    if (state == nullptr)
      return false;
    if (table.top != window) {
      table.top = window;
      ++table.changes;
    }
    if (state->parent == nullptr && table.active != window)
      SetFocusLocked(table, window, deliveries);
  }
  Deliver(deliveries);
  return true;
}

bool PWinTableSetParent(HWND window, HWND parent, HWND* previousParent, bool* invalidParameter) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  *invalidParameter = false;
  WindowState* state = Find(table, window);
  if (state == nullptr || (parent != nullptr && Find(table, parent) == nullptr))
    return false;
  for (HWND up = parent; up != nullptr;) {
    if (up == window) {
      *invalidParameter = true;
      return false;
    }
    const WindowState* above = Find(table, up);
    up = above != nullptr ? above->parent : nullptr;
  }
  *previousParent = state->parent;
  // Structure, not state: a program embedding its windows changes nothing
  // the user sees of the host's windows.
  state->parent = parent;
  return true;
}

bool PWinTableGetParent(HWND window, HWND* parent) {
  return WithWindow(window, [&](WindowState& state) { *parent = state.parent; });
}

bool PWinTableSetStyle(HWND window, LONG style, LONG* previousStyle) {
  return WithWindow(window, [&](WindowState& state) {
    *previousStyle = state.style;
    state.style = style;
  });
}

bool PWinTableGetStyle(HWND window, LONG* style) {
  return WithWindow(window, [&](WindowState& state) { *style = state.style; });
}

bool PWinTableKeyDown(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255)
    return false;
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.keysDown[static_cast<size_t>(virtualKey)];
}
