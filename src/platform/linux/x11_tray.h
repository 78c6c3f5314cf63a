// The X11 tray of a screen (the system tray protocol), over xcb: the owner of the screen's manager
// selection (_NET_SYSTEM_TRAY_S<screen>), followed through the events the X server sends when a
// tray takes the selection (the MANAGER message on the root window) and when its window goes (its
// DestroyNotify), so that nothing has to ask the server every so often.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace tvl::platform::x11 {

// The screen number a display name gives (":0.1" gives 1; none gives 0).
int ScreenOfDisplay(const std::string& display);

class TrayManager {
 public:
  // Follows the tray of screen on connection, whose events the caller hands to Handle. The root
  // window's structure events must reach the connection (toolkits ask for them).
  TrayManager(xcb_connection_t* connection, int screen);

  // The tray's window now; 0 when there is no tray.
  std::uint32_t Owner() const { return owner_; }

  // Takes an event of the connection: true when the tray came, went or passed to another window
  // with it (Owner() tells which).
  bool Handle(const xcb_generic_event_t* event);

 private:
  // Reads the owner and asks for its window's destruction.
  void Follow();

  xcb_connection_t* connection_;
  std::uint32_t selection_ = 0;
  std::uint32_t manager_ = 0;
  std::uint32_t owner_ = 0;
};

}  // namespace tvl::platform::x11
