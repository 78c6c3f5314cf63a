// The toolkit's tests on an X11 display with a window manager: atoms, a window's properties, and
// waiting for the window manager. The window manager answers requests in its own time; a window's
// _NET_WM_STATE read right after a request may still show what came before it, or a state between
// two requests. So a test waits until the window manager has taken the window on, and, before it
// reads a state, until the window manager has handled every request sent so far (CaughtUp).
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/event_wait.h"

namespace tvl::platform::qt::x11_test {

inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The 32-bit values of a window's property, of any type; empty when it has none.
inline std::vector<std::uint32_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property) {
  std::vector<std::uint32_t> values;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 1 << 16),
      nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// Whether the window's _NET_WM_STATE holds the state.
inline bool HasState(xcb_connection_t* connection, xcb_window_t window, const char* state) {
  const std::vector<std::uint32_t> states =
      Property(connection, window, Atom(connection, "_NET_WM_STATE"));
  const xcb_atom_t wanted = Atom(connection, state);
  for (std::uint32_t s : states) {
    if (s == wanted) return true;
  }
  return false;
}

// Waits up to five seconds for the window manager to take the shown window on (it gives the
// window its WM_STATE then).
inline bool Managed(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t wmState = Atom(connection, "WM_STATE");
  return ProcessEventsUntil(
      [&] {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), nullptr);
        const bool present = reply != nullptr && reply->type == wmState;
        std::free(reply);
        return present;
      },
      std::chrono::seconds(5));
}

// Asks the window manager to keep the managed window above others or not, and waits up to two
// seconds for the window's states to show it.
inline bool KeepAbove(xcb_connection_t* connection, xcb_window_t window, bool on) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom(connection, "_NET_WM_STATE");
  message.data.data32[0] = on ? 1 : 0;
  message.data.data32[1] = Atom(connection, "_NET_WM_STATE_ABOVE");
  message.data.data32[3] = 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  return ProcessEventsUntil(
      [&] { return HasState(connection, window, "_NET_WM_STATE_ABOVE") == on; },
      std::chrono::seconds(2));
}

// Waits until the window manager has handled every request sent so far about the managed window:
// it handles them in the order they came, so once it shows a change of state asked for after them,
// it has handled them all and written the states it holds. The window's above state is turned
// around twice and so stays as it was. False when the window manager did not answer in time.
inline bool CaughtUp(xcb_connection_t* connection, xcb_window_t window) {
  const bool above = HasState(connection, window, "_NET_WM_STATE_ABOVE");
  return KeepAbove(connection, window, !above) && KeepAbove(connection, window, above);
}

}  // namespace tvl::platform::qt::x11_test
