// What the desktop's register of status notifier items (the watcher, a name on the session bus)
// says, followed as it changes: who owns the watcher's name, whether a host that shows items has
// registered with that owner, and whether the program's own items are among those it lists.
//
// Every question to the watcher or the bus goes out without waiting for its answer, so a watcher
// that never answers holds up nothing. Each new owner of the watcher's name hears of the items,
// also when the name passes straight from one owner to another (no moment without an owner). An
// item the watcher drops, or does not list a while after it was registered, while a host is there,
// is registered again a few times with growing pauses; after that it counts as shown by no host.
// When the connection to the bus is lost, the watch says so and opens a new connection to the
// session bus, with growing pauses, until the bus answers again.
//
// Everything runs on the thread that made the watch (the window thread).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

namespace tvl::platform::qt {

// Whether an entry of the watcher's list (or of its signals about items) stands for the item at
// path on the connection whose names are service (the name the item registered under) and unique
// (the connection's unique name). Watchers give an entry as the registered name, as the unique
// name of its owner, or as either followed by the item's path.
bool EntryDenotesItem(const QString& entry, const QString& service, const QString& unique,
                      const QString& path);

class NotifierWatch {
 public:
  // Opens a new connection to the session bus, for a watch that lost its own (a connection that is
  // not connected when the bus does not answer).
  using Connector = std::function<QDBusConnection()>;

  // The pauses of the watch, in milliseconds.
  struct Timing {
    // A watcher that has announced no host this long after it came is asked once more.
    int hostRetry = 2000;
    // A question the watcher has not answered in this time counts as never answered.
    int answer = 5000;
    // An item is looked for in the watcher's list this long after each registration.
    int itemCheck = 3000;
    // The pause before the second registration of an item; it doubles each time, up to the
    // second.
    int itemRetry = 1000;
    int itemRetryMax = 4000;
    // Registrations of an item with one watcher and host before it counts as shown by no host.
    // GNOME Shell's AppIndicator extension drops about two in five registrations at random while
    // it builds its view of the item; four dropped in a row have been seen.
    int itemAttempts = 8;
    // The first pause before a new connection is tried after the bus was lost; it doubles each
    // time, up to the second.
    int reconnect = 1000;
    int reconnectMax = 30000;
  };

  // Follows the watcher on bus; changed runs (on this thread, never inside a call of the watch's
  // own functions) whenever anything that the functions below report may have changed.
  NotifierWatch(QDBusConnection bus, Connector reconnect, std::function<void()> changed,
                Timing timing);
  NotifierWatch(QDBusConnection bus, Connector reconnect, std::function<void()> changed);
  ~NotifierWatch();
  NotifierWatch(const NotifierWatch&) = delete;
  NotifierWatch& operator=(const NotifierWatch&) = delete;

  // The connection the watch follows the watcher on (items have connections of their own).
  QDBusConnection Bus() const;
  bool Connected() const;
  // The watcher's name has an owner, and that owner has said that a host shows items.
  bool HostShows() const;
  // Known without waiting for anyone: there is no bus, the watcher's name has no owner, or its
  // owner has answered a question. Until then a question to the watcher may wait long.
  bool Settled() const;
  // No followed item has been given up: each is listed by the watcher or still has registrations
  // left.
  bool ItemsShown() const;

  // Follows the item published under service at path: registerItem registers it with the watcher
  // (not waited for). It runs now when the watcher has an owner, with every new owner, and again
  // when the watcher drops the item. Unfollow before the item goes.
  // unique gives the unique name of the item's connection (empty while it has none).
  void Follow(const QString& service, const QString& path, std::function<void()> registerItem,
              std::function<QString()> unique);
  void Unfollow(const QString& service);

 private:
  class Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace tvl::platform::qt
