// An icon of the notification area published as a status notifier item on the session bus
// (org.kde.StatusNotifierItem), with its menu exported for hosts that show menus themselves
// (com.canonical.dbusmenu). The host that shows it registers with the desktop's watcher
// (org.kde.StatusNotifierWatcher); the item registers there too, under a bus name of its own.
//
// Everything runs on the window thread: the bus hands calls to the objects there. Nothing goes
// on the bus while nothing changes: the item signals a new picture, tip or menu only when it
// differs from what the host read before.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tvl::platform::qt {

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
    // place of the screen.
    std::function<void(int x, int y)> contextMenu;
    // The host is about to show the exported menu.
    std::function<void()> menuShown;
  };

  // One item at a time per connection: hosts look for an item under the path ItemPath() of the
  // name it registers.
  //
  // Publishes the item on bus under a name of its own, with menu (may be null: no menu) as its
  // exported menu; the menu's entries are read as they are whenever the host asks. Call
  // Register once the picture and tip are set. A bus on which the objects cannot be had leaves
  // the item unpublished (Published() false). Nothing here waits for the bus.
  StatusNotifierItem(QDBusConnection bus, QMenu* menu, Handlers handlers);
  // Takes the item off the bus: its name goes, and with it the item from the watcher.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Registers the item with the watcher (again, after a restart of the watcher); not waited for.
  void Register();

  void SetIcon(const QImage& image);
  void SetToolTip(const QString& tip);

  bool Published() const;
  // The item's bus name and object paths.
  QString ServiceName() const;
  static QString ItemPath();
  static QString MenuPath();

 private:
  class Objects;
  std::unique_ptr<Objects> objects_;
};

}  // namespace tvl::platform::qt
