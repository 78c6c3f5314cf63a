// An icon of the notification area published as a status notifier item on the session bus
// (org.kde.StatusNotifierItem), with its menu exported for hosts that show menus themselves
// (com.canonical.dbusmenu, qt_sni_menu.h). The host that shows it registers with the desktop's
// watcher (org.kde.StatusNotifierWatcher); the item registers there too, under a bus name that is
// its own.
//
// Each item has a bus connection of its own, served on a thread of its own
// (platform/linux/bus_connection.h): calls are answered there, from what the window thread last
// set (picture, tip, menu entries), so a call is answered whatever the window thread is doing,
// and the window thread never waits on the bus. A call reads only the arguments it needs, and of
// a list only as much as the item answers for (qt_sni_menu.h): a list of names tens of MB large
// costs the item no more than a short one. What a call asks of the program runs on the window
// thread after the call is answered, in the order the calls came. Nothing goes on the bus while
// nothing changes: the item signals a new picture, tip or menu only when it differs from what the
// host read before. Every call is checked against its interface's table (qt_sni_interface.h)
// before it is handled, so nothing a caller sends reaches a handler in a shape it does not expect.
// Every call that comes in and every registration is logged to lcTray (qt_tray_log.h).
#pragma once

#include <QImage>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/linux/bus_connection.h"

namespace tvl::platform::qt {

// The place kept on the screen: inside the area (of areas, the screens' available areas) that
// holds it, else moved onto the nearest one. No areas: the place as it is.
QPoint KeepOnScreen(QPoint place, const QList<QRect>& areas);

class StatusNotifierItem {
 public:
  // What the host asks for. Each runs on the window thread, after the host has had its answer.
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
  // Publishes the item on the bus at address (empty: the session bus) with menu (may be null: no
  // menu) as its exported menu; the menu's entries are followed as they change. Call Register once
  // the picture and tip are set. A bus that cannot be reached, or is lost, leaves the item
  // unpublished (Published() false, soon after). Nothing here waits for the bus.
  //
  // The item's bus name: it asks for org.kde.StatusNotifierItem-PID-N (N counting up in the
  // process from 1) and takes it only when the bus gives it to the item as its owner; a name that
  // another connection holds is never used, the next N is asked for instead, and after
  // kNameTries refusals the item goes by the connection's unique name (":1.42"), which no one else
  // can hold. The well-known name goes with the item, and with it the item from the watcher.
  StatusNotifierItem(const QString& address, QMenu* menu, Handlers handlers);
  // Takes the item off the bus: its connection ends (after the call it may be answering), its
  // name goes, and with it the item from the watcher.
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
  // The unique name of the item's connection; empty until the bus has greeted it.
  QString UniqueName() const;
  // The answer the item gives a call to one of its objects, as its connection would send it; null
  // for a message it does not answer (the connection answers a call of no method of the item's
  // with UnknownMethod). What the call asks of the program goes to the window thread as for a
  // call from the bus. Any thread.
  std::optional<bus::Message> Answer(DBusMessage* call);

  static QString ItemPath();
  static QString MenuPath();

 private:
  class Objects;
  std::unique_ptr<Objects> objects_;
};

}  // namespace tvl::platform::qt
