// Win32 semantics on POSIX; callers see Windows behaviour and error numbers.
// The table of host windows: one per process (see window_table.h for why it
// is a shared library).
#include "platform/linux/window_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/PWinWindowTable.h"

namespace {

struct WindowState {
  std::string title;
  bool enabled = true;
};

struct Table {
  std::mutex lock;
  std::map<uintptr_t, WindowState> windows;
  uintptr_t nextHandle = 0x10010;
  HWND active = nullptr;
  HWND focus = nullptr;
  uint64_t changes = 0;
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

void SetFocusLocked(Table& table, HWND window) {
  if (table.focus != window) {
    table.focus = window;
    ++table.changes;
  }
  if (window != nullptr && table.active != window) {
    table.active = window;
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
  if (table.active == window) {
    table.active = nullptr;
    ++table.changes;
  }
  if (table.focus == window) {
    table.focus = nullptr;
    ++table.changes;
  }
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

bool PWinTableSetEnabled(HWND window, bool enabled, bool* wasEnabled) {
  Table& table = TheTable();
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
  }
  return true;
}

bool PWinTableIsEnabled(HWND window, bool* enabled) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  const WindowState* state = Find(table, window);
  if (state == nullptr)
    return false;
  *enabled = state->enabled;
  return true;
}

bool PWinTableContains(HWND window) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return Find(table, window) != nullptr;
}

bool PWinTableActivate(HWND window, HWND* previouslyActive) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  if (Find(table, window) == nullptr)
    return false;
  *previouslyActive = table.active;
  SetFocusLocked(table, window);
  return true;
}

HWND PWinTableActiveWindow() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.active;
}

bool PWinTableSetFocus(HWND window, HWND* previousFocus) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  if (window != nullptr && Find(table, window) == nullptr)
    return false;
  *previousFocus = table.focus;
  SetFocusLocked(table, window);
  return true;
}

HWND PWinTableFocusWindow() {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.focus;
}
