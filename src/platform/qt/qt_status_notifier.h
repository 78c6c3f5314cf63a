// An icon of the notification area published as a status notifier item on the session bus
// (org.kde.StatusNotifierItem), with its menu exported for hosts that show menus themselves
// (com.canonical.dbusmenu, qt_sni_menu.h). The host that shows it registers with the desktop's
// watcher (org.kde.StatusNotifierWatcher); the item registers there too, under a bus name that is
// its own.
//
// Everything runs on the window thread: the bus hands calls to the objects there; a handled call is
// freed on a thread of the pool (Qt's bus layer hands it over decoded in full: a list of names tens
// of MB large is millions of strings), and the connection goes on reading after calls up to the
// bus's largest message (128 MiB), several of them unfreed at once. Nothing goes on the bus while
// nothing changes: the item signals a new picture, tip or menu only when it differs from what the
// host read before. Every call is checked against its interface's table (qt_sni_interface.h) before
// it is handled, so nothing a caller sends reaches a handler in a shape it does not expect. Every
// call that comes in and every registration is logged to lcTray (qt_tray_log.h).
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace tvl::platform::qt {

// The place kept on the screen: inside the area (of areas, the screens' available areas) that
// holds it, else moved onto the nearest one. No areas: the place as it is.
QPoint KeepOnScreen(QPoint place, const QList<QRect>& areas);

class StatusNotifierItem {
 public:
  // What the host asks for. Each runs on the window thread while the host waits for its answer:
  // a handler that does more than note the request posts the work.
  struct Handlers {
    // Activate: the host's main action (a left click on the item).
    std::function<void()> activate;
    // SecondaryActivate: a middle click.
    std::function<void()> secondaryActivate;
    // ContextMenu: the host shows no menu itself and asks the program to show one at this
    // place of the screen, kept on the screens (KeepOnScreen) whatever the host sends.
    std::function<void(int x, int y)> contextMenu;
    // The host is about to show the exported menu.
    std::function<void()> menuShown;
    // ProvideXdgActivationToken: the token that lets the window that an Activate following it
    // brings up take the focus on Wayland.
    std::function<void(const QString& token)> activationToken;
    // The bus has answered the item's name request: ServiceName() is the name the item keeps.
    std::function<void()> named;
  };

  // One item at a time per connection: hosts look for an item under the path ItemPath() of the
  // name it registers.
  //
  // Publishes the item on bus with menu (may be null: no menu) as its exported menu; the menu's
  // entries are read as they are whenever the host asks. Call Register once the picture and tip
  // are set. A bus on which the objects cannot be had leaves the item unpublished (Published()
  // false). Nothing here waits for the bus.
  //
  // The item's bus name: it asks for org.kde.StatusNotifierItem-PID-N (N counting up in the
  // process from 1) and takes it only when the bus gives it to the item as its owner; a name that
  // another connection holds is never used, the next N is asked for instead, and after
  // kNameTries refusals the item goes by the connection's unique name (":1.42"), which no one else
  // can hold. The well-known name goes with the item, and with it the item from the watcher.
  StatusNotifierItem(QDBusConnection bus, QMenu* menu, Handlers handlers);
  // Takes the item off the bus: its name goes, and with it the item from the watcher.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  static constexpr int kNameTries = 8;

  // Registers the item with the watcher (again, after a restart of the watcher): at once when the
  // item has its name, else as soon as it has it. Not waited for. What is registered is
  // ServiceName() alone, a bus name: the watcher lists the item as ServiceName() + ItemPath()
  // (most watchers) or as ServiceName() (some).
  void Register();

  void SetIcon(const QImage& image);
  void SetToolTip(const QString& tip);

  bool Published() const;
  // The item's bus name: the name it owns, or while the bus has not answered yet the one it asks
  // for; the connection's unique name when no well-known name could be had.
  QString ServiceName() const;
  // The item has its bus name (the bus has answered).
  bool Named() const;
  static QString ItemPath();
  static QString MenuPath();

 private:
  class Objects;
  std::unique_ptr<Objects> objects_;
};

}  // namespace tvl::platform::qt
