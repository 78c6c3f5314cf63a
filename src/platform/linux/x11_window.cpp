// The program's top-level windows and the X11 window manager, over xcb.
#include "platform/linux/x11_window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace tvl::platform::x11 {
namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The WM_STATE of a window as the window manager set it: 1 normal, 3 iconic; 0 (withdrawn) when
// no window manager holds the window.
std::uint32_t WmState(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t wmState = InternAtom(connection, "WM_STATE");
  if (wmState == XCB_ATOM_NONE) return 0;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 1), nullptr);
  std::uint32_t state = 0;
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  return state;
}

// The atoms of a window's _NET_WM_STATE.
std::vector<xcb_atom_t> NetWmStates(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property) {
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
      nullptr);
  if (reply != nullptr && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return atoms;
}

}  // namespace

bool DisplayAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

// Readies a hidden window for being mapped again, in the normal or the minimized state. Qt maps
// a hidden window the moment it leaves the minimized state, before it changes the state the
// window asks for (WM_HINTS), and it keeps the hidden state that the window manager left in
// _NET_WM_STATE; a window manager that takes the window on then brings it up minimized. And the
// window may be mapped again only once the window manager has let go of it (it then removes
// WM_STATE or sets it withdrawn): mapped earlier, the window manager may take the new mapping
// for the old one, with the old one's state. That wait lasts half a second at most, so that a
// window manager that never lets go holds nothing up for long.
void PrepareMapping(xcb_connection_t* connection, std::uint32_t id, bool minimized) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (WmState(connection, id) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  const xcb_atom_t hintsAtom = XCB_ATOM_WM_HINTS;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, hintsAtom, hintsAtom, 0, 9), nullptr);
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
    // flags, input, initial_state, ...: the state hint asks for normal (1) or iconic (3).
    constexpr std::uint32_t kStateHint = 1U << 1;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::vector<std::uint32_t> hints(data, data + xcb_get_property_value_length(reply) / 4);
    hints[0] |= kStateHint;
    hints[2] = minimized ? 3 : 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
  }
  std::free(reply);

  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t hidden = InternAtom(connection, "_NET_WM_STATE_HIDDEN");
  if (!minimized && state != XCB_ATOM_NONE && hidden != XCB_ATOM_NONE) {
    std::vector<xcb_atom_t> atoms = NetWmStates(connection, id, state);
    if (std::erase(atoms, hidden) > 0) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }
  }
  xcb_flush(connection);
}

// A compositing window manager may keep a minimized window mapped (GNOME Shell does, for its
// overview's previews): its WM_STATE stays normal, and the hidden state of _NET_WM_STATE alone says
// that it is minimized. A window that the window manager does not hold (withdrawn) is not iconic,
// whatever hidden state it was left with.
bool Iconic(xcb_connection_t* connection, std::uint32_t window) {
  constexpr std::uint32_t kNormalState = 1, kIconicState = 3;
  const std::uint32_t state = WmState(connection, window);
  if (state == kIconicState) return true;
  if (state != kNormalState) return false;
  const xcb_atom_t netState = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t hidden = InternAtom(connection, "_NET_WM_STATE_HIDDEN");
  if (netState == XCB_ATOM_NONE || hidden == XCB_ATOM_NONE) return false;
  const std::vector<xcb_atom_t> atoms = NetWmStates(connection, window, netState);
  return std::find(atoms.begin(), atoms.end(), hidden) != atoms.end();
}

// Asks the window manager for the window's frame through the Motif hints. Qt fills them from the
// window's flags alone: a title bar without the window menu, or the minimize, maximize and close
// buttons, takes the decorations too, and a frame without those buttons has no minimize or close
// function, which some window managers then refuse from every other source as well (their window
// list, Alt+F4).
void AskForFrame(xcb_connection_t* connection, std::uint32_t id, std::uint32_t functions,
                 std::uint32_t decorations) {
  const xcb_atom_t hintsAtom = InternAtom(connection, "_MOTIF_WM_HINTS");
  if (hintsAtom == XCB_ATOM_NONE) return;
  // flags, functions, decorations, input mode, status
  std::array<std::uint32_t, 5> hints{};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, hintsAtom, hintsAtom, 0, 5), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::copy_n(data, std::min(length, hints.size()), hints.begin());
  }
  std::free(reply);
  constexpr std::uint32_t kFunctionsGiven = 1U << 0, kDecorationsGiven = 1U << 1;
  hints[0] |= kFunctionsGiven | kDecorationsGiven;
  hints[1] = functions;
  hints[2] = decorations;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

std::uint32_t UserTimeOfToken(std::string_view token) {
  constexpr std::string_view kMark = "_TIME";
  const std::size_t mark = token.rfind(kMark);
  if (mark == std::string_view::npos) return 0;
  const std::string_view digits = token.substr(mark + kMark.size());
  if (digits.empty() || digits.size() > 10) return 0;
  std::uint64_t time = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    time = time * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  return time <= 0xFFFFFFFFU ? static_cast<std::uint32_t>(time) : 0;
}

// The server's time comes with the event that a change of a property brings: a window of this
// connection's own, which nobody sees, has an empty property appended to.
std::uint32_t ServerTime(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  std::uint32_t time = 0;
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    // Nothing else is asked of this connection, so the next event is that change's (or the
    // connection fails, and there is none).
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
      const bool change = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
      if (change) time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
      std::free(event);
      if (change) break;
    }
    xcb_destroy_window(connection, window);
  }
  xcb_disconnect(connection);
  return time;
}

// The window's user time is kept where the window says (a window of its own, for toolkits that
// keep it apart so that its changes do not wake the window manager's handling of the window
// itself), else on the window. A startup id names the request the user made to the window manager
// too; then the activation request carries the same user time, from an application (1).
void Activate(xcb_connection_t* connection, std::uint32_t id, std::uint32_t userTime,
              std::string_view startupId) {
  xcb_window_t timeWindow = id;
  const xcb_atom_t timeWindowAtom = InternAtom(connection, "_NET_WM_USER_TIME_WINDOW");
  if (timeWindowAtom != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, timeWindowAtom, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
      timeWindow = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
  }
  const xcb_atom_t userTimeAtom = InternAtom(connection, "_NET_WM_USER_TIME");
  if (userTimeAtom != XCB_ATOM_NONE && userTime != 0) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, timeWindow, userTimeAtom,
                        XCB_ATOM_CARDINAL, 32, 1, &userTime);
  }
  const xcb_atom_t startupAtom = InternAtom(connection, "_NET_STARTUP_ID");
  const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
  if (!startupId.empty() && startupAtom != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, startupAtom, utf8, 8,
                        static_cast<std::uint32_t>(startupId.size()), startupId.data());
  }

  const xcb_atom_t active = InternAtom(connection, "_NET_ACTIVE_WINDOW");
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
  if (tree != nullptr && active != XCB_ATOM_NONE) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = active;
    message.data.data32[0] = 1;  // from an application
    message.data.data32[1] = userTime;
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  }
  std::free(tree);
  xcb_flush(connection);
}

// Puts a window on the taskbar or takes it off, through the window manager's skip-taskbar state.
// The window carries the state in its own property, which a window manager reads when it takes
// the window on; a window already shown also asks the window manager for the change.
void ShowOnTaskbar(xcb_connection_t* connection, std::uint32_t id, bool visible, bool mapped) {
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;

  std::vector<xcb_atom_t> atoms = NetWmStates(connection, id, state);
  std::erase(atoms, skip);
  if (!visible) atoms.push_back(skip);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());

  if (mapped) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
    if (tree != nullptr) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = id;
      message.type = state;
      message.data.data32[0] = visible ? 0 : 1;  // remove, add
      message.data.data32[1] = skip;
      message.data.data32[3] = 1;  // from an application
      xcb_send_event(connection, 0, tree->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
      std::free(tree);
    }
  }
  xcb_flush(connection);
}

}  // namespace tvl::platform::x11
