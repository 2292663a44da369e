/*
 * Keeps a window table entry and, when DISPLAY is set, an X11 window tied to it by
 * PWinSetNativeWindow. Open makes the entry first and then the X11 window; Close undoes them in
 * reverse. A null connection_ means there is no X11 window, which DisplayText and Close both
 * check.
 */
#include "tools/host-sim/HostWindow.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "platform/PWinWindowTable.h"

namespace hostsim {

HostWindow::~HostWindow() { Close(); }

bool HostWindow::Open(const std::string& title, std::string& error) {
  // Comes before any display check, so the handle is set even when Open returns false; Close still
  // removes it.
  handle_ = PWinAddWindow(title);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return true;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    // xcb_connect returns an object even on failure, and it must be released here too.
    xcb_disconnect(connection);
    error = std::string("cannot open the display ") + display;
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Steps to the screen DISPLAY names: ":0.1" gives screenNumber 1, so one step.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;
  const xcb_window_t window = xcb_generate_id(connection);
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 800, 600, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(title.size()), title.data());
  xcb_map_window(connection, window);
  // The window must exist on the server before the plug-in embeds into it.
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  // Only the wait matters: asking for the reply sends the buffered requests and blocks until the
  // server has handled them.
  std::free(reply);
  connection_ = connection;
  native_ = window;
  PWinSetNativeWindow(handle_, window);
  return true;
}

std::string HostWindow::DisplayText() const {
  if (connection_ == nullptr)
    return std::string();
  auto* connection = static_cast<xcb_connection_t*>(connection_);
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, native_), nullptr);
  // A failed query shows as -1, distinct from 0 for no children.
  const int count = tree != nullptr ? tree->children_len : -1;
  std::free(tree);
  return "; X11 window with " + std::to_string(count) + " embedded window(s)";
}

uint64_t HostWindow::ChangeCount() { return PWinWindowChangeCount(); }

bool HostWindow::ChooseQtPlatform(bool interactive, std::string& error) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0')
    return true;
  if (interactive) {
    error = "--interactive needs a display (DISPLAY is not set)";
    return false;
  }
  // A platform the user chose stays.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}

void HostWindow::Close() {
  if (connection_ != nullptr) {
    // The table drops the X11 window before it is destroyed, so it never names a dead one.
    PWinSetNativeWindow(handle_, 0);
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    xcb_destroy_window(connection, native_);
    // Disconnecting does not send buffered requests.
    xcb_flush(connection);
    xcb_disconnect(connection);
    connection_ = nullptr;
    native_ = 0;
  }
  if (handle_ != nullptr)
    PWinRemoveWindow(handle_);
  handle_ = nullptr;
}

}  // namespace hostsim
