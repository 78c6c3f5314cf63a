/*
 * Gives the window-manager requests of qt_x11.h their X11 path. Each call first asks X11Connection
 * for Qt's xcb connection, which is nullptr unless Qt runs on the xcb platform; without one it
 * does nothing, returns nullopt or an empty QObject, and with one it passes the widget's native
 * window id to platform::x11. FollowX11Tray instead returns an X11TrayFilter, which installs
 * itself as a native event filter when made and removes itself when destroyed, feeding every xcb
 * event to a TrayManager and queueing the changed callback whenever Handle returns true.
 */
#include "platform/qt/qt_x11.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/linux/x11_tray.h"
#include "platform/linux/x11_window.h"
#include "platform/toolkit.h"

namespace tvl::platform::qt {

namespace {

// The X connection when the program runs on an X11 display, else nullptr.
xcb_connection_t* X11Connection() {
  // Under Wayland or offscreen Qt has no X connection, so every caller skips its X11 request.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// winId makes the native window if the widget has none yet, so a hidden window has an id too.
std::uint32_t X11Window(QWidget* window) { return static_cast<std::uint32_t>(window->winId()); }

// Hands the X connection's events to the tray's manager selection as Qt receives them.
class X11TrayFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  X11TrayFilter(xcb_connection_t* connection, int screen, std::function<void()> changed)
      : tray_(connection, screen), changed_(std::move(changed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11TrayFilter() override {
    // At shutdown the application object may already be gone, and then there is no filter list to
    // leave.
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
  }
  X11TrayFilter(const X11TrayFilter&) = delete;
  X11TrayFilter& operator=(const X11TrayFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    // Only xcb events concern the tray manager; any other kind passes untouched.
    if (eventType != "xcb_generic_event_t") return false;
    if (tray_.Handle(static_cast<const xcb_generic_event_t*>(message))) {
      // Qt handles the event after the filters: the handler runs after that.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (changed_) changed_();
          },
          Qt::QueuedConnection);
    }
    // False lets Qt handle every event as well, the tray's included, so its own tray icons learn
    // of it.
    return false;
  }

 private:
  platform::x11::TrayManager tray_;
  std::function<void()> changed_;
};

}  // namespace

void PrepareMapping(QWidget* window, bool minimized) {
  xcb_connection_t* connection = X11Connection();
  // A shown window is already mapped, so there is nothing left to prepare for it.
  if (connection == nullptr || window->isVisible()) return;
  platform::x11::PrepareMapping(connection, X11Window(window), minimized);
}

std::optional<int> WindowManagerState(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return std::nullopt;
  return platform::x11::Iconic(connection, X11Window(window)) ? toolkit::vbMinimized
                                                              : toolkit::vbNormal;
}

void AskForDecorations(QWidget* window, std::uint32_t decorations) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::AskForDecorations(connection, X11Window(window), decorations);
}

void ShowOnTaskbar(QWidget* window, bool visible) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::ShowOnTaskbar(connection, X11Window(window), visible, window->isVisible());
}

std::unique_ptr<QObject> FollowX11Tray(std::function<void()> changed) {
  xcb_connection_t* connection = X11Connection();
  // An empty object keeps the returned lifetime rule, while changed is never called.
  if (connection == nullptr) return std::make_unique<QObject>();
  return std::make_unique<X11TrayFilter>(
      connection, platform::x11::ScreenOfDisplay(qEnvironmentVariable("DISPLAY").toStdString()),
      std::move(changed));
}

}  // namespace tvl::platform::qt
