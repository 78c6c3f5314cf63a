// Requests to the window manager that Qt makes no call for. On an X11 display they go through
// platform/linux/x11_window; on any other platform Qt's own handling is all there is, and they do
// nothing.
#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tvl::platform::qt {

// See platform::x11::PrepareMapping; only a hidden window needs it.
void PrepareMapping(QWidget* window, bool minimized);

// The window state of a shown window as the window manager holds it now: minimized while its
// WM_STATE says iconic. Qt reports a state from what it read when an event about it was handled,
// which may be long outdated by then. Elsewhere: nothing to check against.
std::optional<int> WindowManagerState(QWidget* window);

// The frame's decorations, as the Motif hints give them.
void AskForDecorations(QWidget* window, std::uint32_t decorations);

void ShowOnTaskbar(QWidget* window, bool visible);

// Runs changed on this (the window) thread whenever an X11 tray comes to the program's screen or
// goes, after Qt has handled the same event (so Qt's own tray icons know of it by then), for as
// long as the object returned lives. Elsewhere than on an X11 display: never.
std::unique_ptr<QObject> FollowX11Tray(std::function<void()> changed);

}  // namespace tvl::platform::qt
