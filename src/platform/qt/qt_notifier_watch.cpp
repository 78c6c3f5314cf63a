#include "platform/qt/qt_notifier_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/qt/qt_tray_log.h"

namespace tvl::platform::qt {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kLocalPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString kLocalInterface = QStringLiteral("org.freedesktop.DBus.Local");

QDBusMessage WatcherProperty(const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  call << kWatcherService << name;
  return call;
}

// An error that the bus made up in place of an answer: the watcher has not answered.
bool Unanswered(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
      return true;
    default:
      return false;
  }
}

// A pause that doubles with each attempt after the first, up to a bound.
int Doubled(int first, int attempt, int bound) {
  int pause = first;
  for (int i = 1; i < attempt && pause < bound; ++i) pause *= 2;
  return std::min(pause, bound);
}

}  // namespace

bool EntryDenotesItem(const QString& entry, const QString& service, const QString& unique,
                      const QString& path) {
  QString name = entry;
  const qsizetype slash = entry.indexOf(u'/');
  if (slash >= 0) {
    if (QStringView(entry).mid(slash) != path) return false;
    name = entry.left(slash);
  }
  return !name.isEmpty() && (name == service || name == unique);
}

// The watch itself: the receiver of the bus's signals and answers, on the window thread.
class NotifierWatch::Listener : public QObject {
  Q_OBJECT
 public:
  Listener(QDBusConnection bus, Connector reconnect, std::function<void()> changed, Timing timing)
      : bus_(std::move(bus)),
        reconnect_(std::move(reconnect)),
        changed_(std::move(changed)),
        timing_(timing) {
    reconnectTimer_.setSingleShot(true);
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, [this] { Reconnect(); });
    hostRetry_.setSingleShot(true);
    QObject::connect(&hostRetry_, &QTimer::timeout, this, [this] {
      if (!owner_.isEmpty() && !host_) AskForHost();
    });
    if (bus_.isConnected()) {
      Listen();
    } else {
      qCDebug(lcTray) << "no session bus: status notifier items cannot be shown";
    }
  }

  ~Listener() override {
    changed_ = nullptr;
    Forget();
  }

  // What the functions of the watch read.
  QDBusConnection bus_;
  bool connected_ = false;
  bool ownerKnown_ = false;
  QString owner_;
  bool answered_ = false;
  bool host_ = false;

  struct Item {
    QString path;
    std::function<void()> registerItem;
    std::function<QString()> unique;
    int attempts = 0;
    bool givenUp = false;
    // The timer below is for a look into the list (else for a registration).
    bool checking = false;
    // The next registration or look into the watcher's list.
    std::unique_ptr<QTimer> next;
  };
  std::map<QString, Item> items_;

  void Follow(const QString& service, const QString& path, std::function<void()> registerItem,
              std::function<QString()> unique) {
    Item& item = items_[service];
    item.path = path;
    item.registerItem = std::move(registerItem);
    item.unique = std::move(unique);
    item.attempts = 0;
    item.givenUp = false;
    item.next = std::make_unique<QTimer>();
    item.next->setSingleShot(true);
    if (!owner_.isEmpty()) Register(service, item);
  }

  void Unfollow(const QString& service) {
    const auto it = items_.find(service);
    if (it == items_.end()) return;
    const bool givenUp = it->second.givenUp;
    items_.erase(it);
    if (givenUp) Changed();
  }

 public slots:
  void OwnerChanged(const QString& /*name*/, const QString& oldOwner, const QString& newOwner) {
    qCDebug(lcTray) << "watcher's owner changes from" << oldOwner << "to" << newOwner;
    SetOwner(newOwner);
  }

  void HostRegistered() {
    if (owner_.isEmpty()) return;
    qCDebug(lcTray) << "watcher says a host registered";
    // A host announced by the watcher: the watcher answers, and shows items now.
    answered_ = true;
    if (!host_) {
      host_ = true;
      RegisterAll();
    }
    Changed();
  }

  void HostUnregistered() {
    qCDebug(lcTray) << "watcher says a host went; asking whether one is left";
    AskForHost();
  }

  void ItemRegistered(const QString& entry) {
    for (auto& [service, item] : items_) {
      if (!Denotes(entry, service, item)) continue;
      qCDebug(lcTray) << "watcher lists item" << entry;
      // The watcher said it: no need to look into its list (nothing more goes on the bus).
      if (item.checking) {
        item.checking = false;
        item.next->stop();
      }
      if (item.givenUp) {
        item.givenUp = false;
        item.attempts = 1;
        Changed();
      }
    }
  }

  void ItemUnregistered(const QString& entry) {
    for (auto& [service, item] : items_) {
      if (!Denotes(entry, service, item)) continue;
      qCDebug(lcTray) << "watcher dropped item" << entry;
      // An item that goes with its owner's name is not there to register; one that the watcher
      // dropped while the program runs and a host is there is registered again.
      if (host_ && !item.givenUp) RegisterLater(service, item);
    }
  }

  void Disconnected() {
    if (!connected_) return;
    qCDebug(lcTray) << "session bus lost";
    Forget();
    if (changed_) Changed();
    reconnectAttempts_ = 0;
    ScheduleReconnect();
  }

 private:
  // Listens on bus_ for the watcher's owner and signals, and asks who the owner is.
  void Listen() {
    connected_ = true;
    ownerKnown_ = false;
    owner_.clear();
    answered_ = false;
    host_ = false;
    // The owner is watched before it is asked for, so that no change falls in between.
    ownerWatch_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(ownerWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     &Listener::OwnerChanged);
    const struct {
      const char* member;
      const char* slot;
    } signalSlots[] = {
        {"StatusNotifierHostRegistered", SLOT(HostRegistered())},
        {"StatusNotifierHostUnregistered", SLOT(HostUnregistered())},
        {"StatusNotifierItemRegistered", SLOT(ItemRegistered(QString))},
        {"StatusNotifierItemUnregistered", SLOT(ItemUnregistered(QString))},
    };
    for (const auto& [member, slot] : signalSlots) {
      bus_.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(member),
                   this, slot);
    }
    bus_.connect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), this,
                 SLOT(Disconnected()));
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                      QStringLiteral("GetNameOwner"));
    ask << kWatcherService;
    Answer(ask, [this](const QDBusMessage& reply) {
      if (ownerKnown_) return;  // a change of owner came first, and is newer
      SetOwner(reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                          : QString());
    });
  }

  // Drops everything heard on the bus: the watcher, its host and the questions on their way.
  void Forget() {
    connected_ = false;
    ownerKnown_ = false;
    owner_.clear();
    answered_ = false;
    host_ = false;
    ++generation_;
    hostRetry_.stop();
    for (auto& [service, item] : items_) item.next->stop();
    delete ownerWatch_;
    ownerWatch_ = nullptr;
    if (bus_.isConnected()) {
      bus_.disconnect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), this,
                      SLOT(Disconnected()));
    }
    // Qt's signal hooks for this receiver go with a new receiver's connection below; the old ones
    // lie on a connection that is given up.
    if (!ownName_.isEmpty()) QDBusConnection::disconnectFromBus(ownName_);
    ownName_.clear();
  }

  void ScheduleReconnect() {
    ++reconnectAttempts_;
    const int pause = Doubled(timing_.reconnect, reconnectAttempts_, timing_.reconnectMax);
    qCDebug(lcTray) << "connecting to the session bus again in" << pause << "ms";
    reconnectTimer_.start(pause);
  }

  void Reconnect() {
    if (connected_ || !reconnect_) return;
    QDBusConnection bus = reconnect_();
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(bus.name());
      ScheduleReconnect();
      return;
    }
    qCDebug(lcTray) << "session bus back, as" << bus.baseService();
    bus_ = bus;
    ownName_ = bus.name();
    Listen();
    Changed();
  }

  void SetOwner(const QString& owner) {
    ownerKnown_ = true;
    if (owner == owner_) {
      Changed();
      return;
    }
    ++generation_;
    owner_ = owner;
    answered_ = false;
    hostRetry_.stop();
    for (auto& [service, item] : items_) item.next->stop();
    if (owner_.isEmpty()) {
      host_ = false;
      Changed();
      return;
    }
    // A new owner, straight after another one or after none: it hears of the items at once. What
    // the old one said about its host holds until the new one answers.
    RegisterAll();
    AskForHost();
    // A watcher that has announced no host by then is asked once more.
    hostRetry_.start(timing_.hostRetry);
    Changed();
  }

  void AskForHost() {
    if (owner_.isEmpty()) return;
    Answer(WatcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")),
           [this](const QDBusMessage& reply) {
             if (reply.type() == QDBusMessage::ErrorMessage && Unanswered(QDBusError(reply))) {
               qCDebug(lcTray) << "watcher" << owner_ << "did not answer:" << reply.errorName();
               return;
             }
             answered_ = true;
             const bool host = reply.type() == QDBusMessage::ReplyMessage &&
                               reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
             qCDebug(lcTray) << "watcher" << owner_ << (host ? "has a host" : "has no host");
             const bool came = host && !host_;
             host_ = host;
             if (came) RegisterAll();
             Changed();
           });
  }

  // Sends call without waiting; done runs with the answer, unless the watcher or the bus changed
  // meanwhile.
  void Answer(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done) {
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, timing_.answer), this);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, this,
                     [this, answer, generation = generation_, done = std::move(done)] {
                       answer->deleteLater();
                       if (generation != generation_) return;
                       done(answer->reply());
                     });
  }

  bool Denotes(const QString& entry, const QString& service, const Item& item) const {
    return EntryDenotesItem(entry, service, item.unique ? item.unique() : QString(), item.path);
  }

  void RegisterAll() {
    // A new watcher or host gives every item its registrations anew (the callers report the
    // change).
    for (auto& [service, item] : items_) {
      item.attempts = 0;
      item.givenUp = false;
      Register(service, item);
    }
  }

  void Register(const QString& service, Item& item) {
    ++item.attempts;
    qCDebug(lcTray) << "registering item" << service << "with watcher" << owner_ << "(attempt"
                    << item.attempts << ")";
    item.registerItem();
    // Registered or not, the watcher's list tells after a while.
    item.next->disconnect();
    QObject::connect(item.next.get(), &QTimer::timeout, this,
                     [this, service] { CheckListed(service); });
    item.checking = true;
    item.next->start(timing_.itemCheck);
  }

  void RegisterLater(const QString& service, Item& item) {
    if (item.attempts >= timing_.itemAttempts) {
      GiveUp(service, item);
      return;
    }
    const int pause = Doubled(timing_.itemRetry, item.attempts, timing_.itemRetryMax);
    qCDebug(lcTray) << "item" << service << "registers again in" << pause << "ms";
    item.next->disconnect();
    item.checking = false;
    QObject::connect(item.next.get(), &QTimer::timeout, this, [this, service] {
      const auto it = items_.find(service);
      if (it != items_.end() && !owner_.isEmpty()) Register(service, it->second);
    });
    item.next->start(pause);
  }

  void GiveUp(const QString& service, Item& item) {
    if (item.givenUp) return;
    qCDebug(lcTray) << "item" << service << "not shown after" << item.attempts
                    << "registrations: shown by no host";
    item.givenUp = true;
    Changed();
  }

  void CheckListed(const QString& service) {
    if (const auto it = items_.find(service); it != items_.end()) it->second.checking = false;
    Answer(WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")),
           [this, service](const QDBusMessage& reply) {
             const auto it = items_.find(service);
             if (it == items_.end()) return;
             Item& item = it->second;
             if (reply.type() != QDBusMessage::ReplyMessage) {
               qCDebug(lcTray) << "watcher gave no list of items:" << reply.errorName();
               return;
             }
             const QStringList entries = qdbus_cast<QStringList>(
                 reply.arguments().value(0).value<QDBusVariant>().variant());
             if (std::any_of(entries.begin(), entries.end(),
                             [&](const QString& entry) { return Denotes(entry, service, item); })) {
               qCDebug(lcTray) << "watcher lists item" << service;
               item.attempts = 1;
               if (item.givenUp) {
                 item.givenUp = false;
                 Changed();
               }
               return;
             }
             qCDebug(lcTray) << "watcher does not list item" << service;
             if (host_) RegisterLater(service, item);
           });
  }

  // Tells the owner of the watch, from the event loop, so that it never runs inside a call of its
  // own.
  void Changed() {
    if (changePosted_ || !changed_) return;
    changePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          changePosted_ = false;
          if (changed_) changed_();
        },
        Qt::QueuedConnection);
  }

  Connector reconnect_;
  std::function<void()> changed_;
  Timing timing_;
  // Answers to questions asked before the last change of watcher or bus are dropped.
  unsigned generation_ = 0;
  QDBusServiceWatcher* ownerWatch_ = nullptr;
  QTimer hostRetry_;
  QTimer reconnectTimer_;
  int reconnectAttempts_ = 0;
  // The name of a connection the watch opened itself.
  QString ownName_;
  bool changePosted_ = false;
};

NotifierWatch::NotifierWatch(QDBusConnection bus, Connector reconnect,
                             std::function<void()> changed, Timing timing)
    : listener_(std::make_unique<Listener>(std::move(bus), std::move(reconnect), std::move(changed),
                                           timing)) {}

NotifierWatch::NotifierWatch(QDBusConnection bus, Connector reconnect,
                             std::function<void()> changed)
    : NotifierWatch(std::move(bus), std::move(reconnect), std::move(changed), Timing{}) {}

NotifierWatch::~NotifierWatch() = default;

QDBusConnection NotifierWatch::Bus() const { return listener_->bus_; }

bool NotifierWatch::Connected() const { return listener_->connected_; }

bool NotifierWatch::HostShows() const {
  return listener_->connected_ && !listener_->owner_.isEmpty() && listener_->host_;
}

bool NotifierWatch::Settled() const {
  const Listener& l = *listener_;
  return !l.connected_ || (l.ownerKnown_ && (l.owner_.isEmpty() || l.answered_));
}

bool NotifierWatch::ItemsShown() const {
  return std::none_of(listener_->items_.begin(), listener_->items_.end(),
                      [](const auto& entry) { return entry.second.givenUp; });
}

void NotifierWatch::Follow(const QString& service, const QString& path,
                           std::function<void()> registerItem, std::function<QString()> unique) {
  listener_->Follow(service, path, std::move(registerItem), std::move(unique));
}

void NotifierWatch::Unfollow(const QString& service) { listener_->Unfollow(service); }

}  // namespace tvl::platform::qt

#include "qt_notifier_watch.moc"
