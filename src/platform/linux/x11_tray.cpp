// The X11 tray's manager selection and its owner, over xcb.
#include "platform/linux/x11_tray.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace tvl::platform::x11 {
namespace {

// Interns name, creating the atom when the server lacks it (only_if_exists is 0); gives
// XCB_ATOM_NONE when the reply fails.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// XCB_WINDOW_NONE when nobody owns the selection or the reply fails.
xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return owner;
}

}  // namespace

// Reads the digits after the first dot that follows the last colon: "host:0.1" gives 1, while
// ":0", ":0." and ":0.x" give 0. The check at 9999 comes before each multiplication, so up to five
// digits pass and a sixth gives 0 rather than overflowing.
int ScreenOfDisplay(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return 0;
  const std::size_t dot = display.find('.', colon);
  if (dot == std::string::npos || dot + 1 >= display.size()) return 0;
  int screen = 0;
  for (std::size_t i = dot + 1; i < display.size(); ++i) {
    const char c = display[i];
    if (c < '0' || c > '9' || screen > 9999) return 0;
    screen = screen * 10 + (c - '0');
  }
  return screen;
}

TrayManager::TrayManager(xcb_connection_t* connection, int screen) : connection_(connection) {
  selection_ = Atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
  manager_ = Atom(connection_, "MANAGER");
  // Without the selection atom nothing is followed: Handle turns down every event and Owner stays
  // 0.
  if (selection_ != XCB_ATOM_NONE) Follow();
}

void TrayManager::Follow() {
  // A tray that goes between the question and the request for its destruction would never be
  // heard of: the owner is asked again until it stays the same (a few times at most).
  xcb_window_t owner = SelectionOwner(connection_, selection_);
  for (int round = 0; round < 3 && owner != XCB_WINDOW_NONE; ++round) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, owner), nullptr);
    if (attributes != nullptr) {
      // The events this connection already asks for on that window stay asked for.
      const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      std::free(attributes);
      xcb_change_window_attributes(connection_, owner, XCB_CW_EVENT_MASK, &mask);
    }
    const xcb_window_t again = SelectionOwner(connection_, selection_);
    if (again == owner) break;
    owner = again;
  }
  owner_ = owner;
}

bool TrayManager::Handle(const xcb_generic_event_t* event) {
  if (event == nullptr || selection_ == XCB_ATOM_NONE) return false;
  // The top bit marks an event that a client sent (as the MANAGER message is), so masking it lets
  // such events match too.
  switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      // A MANAGER message names the selection taken in its second word; one for another screen's
      // tray is passed over.
      if (message->type != manager_ || message->format != 32 ||
          message->data.data32[1] != selection_) {
        return false;
      }
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      // Only the followed owner's destruction counts; any other window's is left to the caller.
      if (owner_ == XCB_WINDOW_NONE || destroyed->window != owner_) return false;
      break;
    }
    default:
      return false;
  }
  Follow();
  return true;
}

}  // namespace tvl::platform::x11
