// A top-level window of the program and the X11 window manager, over xcb: the hints, states and
// requests that Qt leaves out or sets too early. Windows are given by their X11 id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace tvl::platform::x11 {

// Whether an X server answers at the display (such as ":0").
bool DisplayAnswers(const std::string& display);

// Readies a window that is not mapped for being mapped again, in the normal or the minimized
// state: waits (half a second at most) until the window manager has let go of it, sets the state
// hint, and drops a hidden state that the window manager left behind.
void PrepareMapping(xcb_connection_t* connection, std::uint32_t window, bool minimized);

// Whether the window manager holds the window iconic (minimized) now: WM_STATE iconic, or normal
// with the hidden state.
bool Iconic(xcb_connection_t* connection, std::uint32_t window);

// Motif hints: the frame's functions and decorations.
namespace motif {
constexpr std::uint32_t kFunctionResize = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionMinimize = 1U << 3;
constexpr std::uint32_t kFunctionMaximize = 1U << 4;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorationBorder = 1U << 1;
constexpr std::uint32_t kDecorationTitle = 1U << 3;
constexpr std::uint32_t kDecorationMenu = 1U << 4;
constexpr std::uint32_t kDecorationMinimize = 1U << 5;
constexpr std::uint32_t kDecorationMaximize = 1U << 6;
}  // namespace motif

// Asks the window manager for a frame with these functions (what the window manager may do to
// the window: move, minimize, close...) and decorations, through the Motif hints.
void AskForFrame(xcb_connection_t* connection, std::uint32_t window, std::uint32_t functions,
                 std::uint32_t decorations);

// The user time an activation token carries: a startup id of the X11 kind ends in "_TIME" and the
// X server time of the user's action; 0 for any other token (a Wayland compositor's, which is a
// name alone).
std::uint32_t UserTimeOfToken(std::string_view token);

// The X server's time now, asked over a connection of its own to the display (the program's own
// connection has its events read by the toolkit); 0 when none can be had.
std::uint32_t ServerTime(const std::string& display);

// Asks the window manager to make the window the active one, in front, as the user asked at
// userTime (the window's user time becomes that), with the startup id a host handed over for it
// (none when empty).
void Activate(xcb_connection_t* connection, std::uint32_t window, std::uint32_t userTime,
              std::string_view startupId);

// Puts the window on the taskbar or takes it off (the skip-taskbar state); a mapped window also
// asks the window manager for the change.
void ShowOnTaskbar(xcb_connection_t* connection, std::uint32_t window, bool visible, bool mapped);

}  // namespace tvl::platform::x11
