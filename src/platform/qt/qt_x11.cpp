#include "platform/qt/qt_x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>

#include "platform/linux/x11_window.h"
#include "platform/toolkit.h"

namespace tvl::platform::qt {

namespace {

// The X connection when the program runs on an X11 display, else nullptr.
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

std::uint32_t X11Window(QWidget* window) { return static_cast<std::uint32_t>(window->winId()); }

}  // namespace

void PrepareMapping(QWidget* window, bool minimized) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window->isVisible()) return;
  platform::x11::PrepareMapping(connection, X11Window(window), minimized);
}

std::optional<int> WindowManagerState(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return std::nullopt;
  return platform::x11::Iconic(connection, X11Window(window)) ? toolkit::vbMinimized
                                                              : toolkit::vbNormal;
}

void AskForFrame(QWidget* window, std::uint32_t functions, std::uint32_t decorations) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::AskForFrame(connection, X11Window(window), functions, decorations);
}

void ShowOnTaskbar(QWidget* window, bool visible) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::ShowOnTaskbar(connection, X11Window(window), visible, window->isVisible());
}

void Activate(QWidget* window) {
  // A token is handed over for one activation: it is used up here, and no program started later
  // finds it.
  const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
  qunsetenv("XDG_ACTIVATION_TOKEN");
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) {
    window->raise();
    window->activateWindow();
    return;
  }
  const std::string_view startupId(token.constData(), static_cast<std::size_t>(token.size()));
  std::uint32_t userTime = platform::x11::UserTimeOfToken(startupId);
  if (userTime == 0)
    userTime = platform::x11::ServerTime(qEnvironmentVariable("DISPLAY").toStdString());
  platform::x11::Activate(connection, X11Window(window), userTime, startupId);
}

}  // namespace tvl::platform::qt
