// A top-level window of the program and the X11 window manager, over xcb: the hints, states and
// requests that Qt leaves out or sets too early. Windows are given by their X11 id.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace tvl::platform::x11 {

// Whether an X server answers at the display (such as ":0").
bool DisplayAnswers(const std::string& display);

// Readies a window that is not mapped for being mapped again, in the normal or the minimized
// state: waits (half a second at most) until the window manager has let go of it, sets the state
// hint, and drops a hidden state that the window manager left behind.
void PrepareMapping(xcb_connection_t* connection, std::uint32_t window, bool minimized);

// Whether the window manager holds the window iconic (minimized) now.
bool Iconic(xcb_connection_t* connection, std::uint32_t window);

// Asks the window manager for these frame decorations through the Motif hints.
void AskForDecorations(xcb_connection_t* connection, std::uint32_t window,
                       std::uint32_t decorations);

// Puts the window on the taskbar or takes it off (the skip-taskbar state); a mapped window also
// asks the window manager for the change.
void ShowOnTaskbar(xcb_connection_t* connection, std::uint32_t window, bool visible, bool mapped);

}  // namespace tvl::platform::x11
