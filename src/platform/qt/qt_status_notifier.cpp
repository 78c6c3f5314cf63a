#include "platform/qt/qt_status_notifier.h"

#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRunnable>
#include <QScreen>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/qt/qt_sni_interface.h"
#include "platform/qt/qt_sni_menu.h"
#include "platform/qt/qt_sni_wire.h"
#include "platform/qt/qt_tray_log.h"

namespace tvl::platform::qt {

namespace {

using namespace sni;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// RequestName's flag: fail rather than wait in line for a name someone else owns.
constexpr uint kDoNotQueue = 4;
// RequestName's answers that make the caller the owner.
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// libdbus stops reading a connection while the messages it has read and not yet freed take more
// than the connection's limit (63 MiB unless set), and reads on once enough of them are freed. A
// call is freed away from Qt's bus thread (on the window thread, or for the item's own calls on a
// thread of the pool), and Qt's bus layer (6.4) cannot turn reading back on from there: one call
// larger than the limit, well within the bus's largest message (128 MiB), would end every
// exchange of the program with the bus for good. With this limit, eight of the largest messages,
// reading stops only when the program falls that far behind.
constexpr long kMaxUnfreedBytes = 8L * DBUS_MAXIMUM_MESSAGE_LENGTH;

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens())
    areas.push_back(screen->availableGeometry());
  return areas;
}

// The distance from the place to the area, squared (0 inside); in floating point, as the square of
// a distance across the whole range of coordinates does not fit in 64 bits.
double DistanceSquared(QPoint place, const QRect& area) {
  const qint64 dx =
      std::max<qint64>({qint64{area.left()} - place.x(), 0, qint64{place.x()} - area.right()});
  const qint64 dy =
      std::max<qint64>({qint64{area.top()} - place.y(), 0, qint64{place.y()} - area.bottom()});
  return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
}

}  // namespace

QPoint KeepOnScreen(QPoint place, const QList<QRect>& areas) {
  const QRect* nearest = nullptr;
  for (const QRect& area : areas) {
    if (area.isEmpty()) continue;
    if (nearest == nullptr || DistanceSquared(place, area) < DistanceSquared(place, *nearest)) {
      nearest = &area;
    }
  }
  if (nearest == nullptr) return place;
  return {std::clamp(place.x(), nearest->left(), nearest->right()),
          std::clamp(place.y(), nearest->top(), nearest->bottom())};
}

class StatusNotifierItem::Objects {
 public:
  Objects(QDBusConnection bus, QMenu* menu, Handlers handlers)
      : bus_(std::move(bus)),
        hasMenu_(menu != nullptr),
        handlers_(std::move(handlers)),
        menu_(
            menu, [this] { MenuShown(); },
            [this](const QString& name, const QVariantList& arguments) {
              Signal(MenuPath(), QStringLiteral("com.canonical.dbusmenu"), name, arguments);
            }),
        itemObject_({ItemInterface()}),
        menuObject_({menu_.Interface()}) {
    RegisterTypes();
    if (!bus_.isConnected()) return;
    if (auto* connection = static_cast<DBusConnection*>(bus_.internalPointer())) {
      dbus_connection_set_max_received_size(connection, kMaxUnfreedBytes);
    }
    if (!bus_.registerVirtualObject(ItemPath(), &item_) ||
        !bus_.registerVirtualObject(MenuPath(), &menuBus_)) {
      bus_.unregisterObject(ItemPath());
      return;
    }
    objects_ = true;
    published_ = true;
    AskForName(1);
  }

  ~Objects() {
    if (!service_.isEmpty() && service_ != bus_.baseService()) {
      BusCall(QStringLiteral("ReleaseName"), {service_});
    }
    if (objects_) {
      bus_.unregisterObject(MenuPath());
      bus_.unregisterObject(ItemPath());
    }
  }

  void Register() {
    if (!published_) return;
    registered_ = true;
    if (!named_) return;  // done once the name is the item's
    qCDebug(lcTray) << "registering the item" << service_ << "with the watcher";
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    bus_.asyncCall(call);
  }

  void SetIcon(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb == icon_) return;
    icon_ = argb;
    pixmaps_ = PixmapsOf(icon_);
    Signal(ItemPath(), kItemInterface, QStringLiteral("NewIcon"), {});
  }

  void SetToolTip(const QString& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    Signal(ItemPath(), kItemInterface, QStringLiteral("NewToolTip"), {});
  }

  bool published_ = false;
  bool named_ = false;
  QString service_;

 private:
  // The objects on the bus hand each call to their table.
  class Object : public QDBusVirtualObject {
   public:
    explicit Object(const BusObject* table) : table_(table) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      FreeElsewhere(message);
      qCDebug(lcTray).nospace() << "call " << message.interface() << "." << message.member() << " ("
                                << message.signature() << ") from " << message.service() << " to "
                                << message.path();
      QElapsedTimer timer;
      timer.start();
      const std::optional<QDBusMessage> answer = table_->Answer(message);
      if (!answer) return false;
      connection.send(*answer);
      qCDebug(lcTray).nospace() << "answered " << message.member() << " in "
                                << timer.nsecsElapsed() / 1000 << " us";
      return true;
    }
    QString introspect(const QString& /*path*/) const override { return table_->Introspection(); }

   private:
    // Qt's bus layer decodes every argument of a call before handing it over (a list of names
    // tens of MB large becomes millions of strings), and they go with the last copy of the call.
    // That copy is taken here and freed on a thread of the pool: queued until Qt has dropped its
    // own copy on the window thread, then handed over whole.
    void FreeElsewhere(const QDBusMessage& message) {
      QMetaObject::invokeMethod(
          this,
          [call = message]() mutable { QThreadPool::globalInstance()->start(new Free(call)); },
          Qt::QueuedConnection);
    }
    class Free : public QRunnable {
     public:
      // Takes the call from its holder, which is left empty.
      explicit Free(QDBusMessage& call) { call_.swap(call); }
      void run() override { QDBusMessage().swap(call_); }

     private:
      QDBusMessage call_;
    };

    const BusObject* table_;
  };

  // Asks for the try'th well-known name; the answer decides (NameAnswered).
  void AskForName(int attempt) {
    static std::atomic<int> counter{0};
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++counter);
    qCDebug(lcTray) << "asking for the bus name" << service_;
    QDBusMessage call = BusMessage(QStringLiteral("RequestName"), {service_, kDoNotQueue});
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call), &context_);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, &context_,
                     [this, answer, attempt, name = service_] {
                       answer->deleteLater();
                       const QDBusPendingReply<uint> reply = *answer;
                       const bool owned = !reply.isError() && (reply.value() == kPrimaryOwner ||
                                                               reply.value() == kAlreadyOwner);
                       NameAnswered(name, owned, attempt);
                     });
  }

  void NameAnswered(const QString& name, bool owned, int attempt) {
    if (owned) {
      qCDebug(lcTray) << "the bus name" << name << "is the item's";
    } else {
      qCDebug(lcTray) << "the bus name" << name << "is someone else's";
      if (attempt < kNameTries) return AskForName(attempt + 1);
      service_ = bus_.baseService();
      qCDebug(lcTray) << "the item goes by the connection's unique name" << service_;
    }
    named_ = true;
    if (handlers_.named) handlers_.named();
    if (registered_) Register();
  }

  static QDBusMessage BusMessage(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return call;
  }

  void BusCall(const QString& method, const QVariantList& arguments) {
    bus_.asyncCall(BusMessage(method, arguments));
  }

  void Signal(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments) {
    // Until the item is registered no host has read it.
    if (!published_ || !registered_ || !named_) return;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
  }

  void MenuShown() {
    if (handlers_.menuShown) handlers_.menuShown();
  }

  // --- the item's table ----------------------------------------------------------------------

  QDBusMessage Request(const QDBusMessage& call, const std::function<void()>& handler) const {
    if (handler) handler();
    return call.createReply();
  }

  QDBusMessage ContextMenu(const QDBusMessage& call) const {
    const QVariantList args = call.arguments();
    const QPoint place = KeepOnScreen({args[0].toInt(), args[1].toInt()}, AvailableAreas());
    if (handlers_.contextMenu) handlers_.contextMenu(place.x(), place.y());
    return call.createReply();
  }

  QDBusMessage ActivationToken(const QDBusMessage& call) const {
    if (handlers_.activationToken) handlers_.activationToken(call.arguments()[0].toString());
    return call.createReply();
  }

  BusInterface ItemInterface() {
    const QList<BusArgument> place{{QStringLiteral("x"), QStringLiteral("i")},
                                   {QStringLiteral("y"), QStringLiteral("i")}};
    const auto text = [](QString value) { return [value] { return QVariant(value); }; };
    const auto pixmaps = [] { return QVariant::fromValue(Pixmaps{}); };
    BusInterface item;
    item.name = kItemInterface;
    item.methods = {
        {QStringLiteral("ContextMenu"),
         place,
         {},
         [this](const QDBusMessage& call) { return ContextMenu(call); }},
        {QStringLiteral("Activate"),
         place,
         {},
         [this](const QDBusMessage& call) { return Request(call, handlers_.activate); }},
        {QStringLiteral("SecondaryActivate"),
         place,
         {},
         [this](const QDBusMessage& call) { return Request(call, handlers_.secondaryActivate); }},
        {QStringLiteral("Scroll"),
         {{QStringLiteral("delta"), QStringLiteral("i")},
          {QStringLiteral("orientation"), QStringLiteral("s")}},
         {},
         [](const QDBusMessage& call) { return call.createReply(); }},
        {QStringLiteral("ProvideXdgActivationToken"),
         {{QStringLiteral("token"), QStringLiteral("s")}},
         {},
         [this](const QDBusMessage& call) { return ActivationToken(call); }},
    };
    item.properties = {
        {QStringLiteral("Category"), QStringLiteral("s"),
         text(QStringLiteral("ApplicationStatus"))},
        {QStringLiteral("Id"), QStringLiteral("s"),
         [] { return QVariant(QCoreApplication::applicationName()); }},
        {QStringLiteral("Title"), QStringLiteral("s"),
         [] { return QVariant(QCoreApplication::applicationName()); }},
        {QStringLiteral("Status"), QStringLiteral("s"), text(QStringLiteral("Active"))},
        {QStringLiteral("WindowId"), QStringLiteral("i"), [] { return QVariant(0); }},
        {QStringLiteral("IconName"), QStringLiteral("s"), text({})},
        {QStringLiteral("IconPixmap"), QStringLiteral("a(iiay)"),
         [this] { return QVariant::fromValue(pixmaps_); }},
        {QStringLiteral("OverlayIconName"), QStringLiteral("s"), text({})},
        {QStringLiteral("OverlayIconPixmap"), QStringLiteral("a(iiay)"), pixmaps},
        {QStringLiteral("AttentionIconName"), QStringLiteral("s"), text({})},
        {QStringLiteral("AttentionIconPixmap"), QStringLiteral("a(iiay)"), pixmaps},
        {QStringLiteral("AttentionMovieName"), QStringLiteral("s"), text({})},
        {QStringLiteral("ToolTip"), QStringLiteral("(sa(iiay)ss)"),
         [this] {
           return QVariant::fromValue(ToolTip{{}, {}, tip_, {}});
         }},
        {QStringLiteral("ItemIsMenu"), QStringLiteral("b"), [] { return QVariant(false); }},
        {QStringLiteral("Menu"), QStringLiteral("o"),
         [this] {
           return QVariant::fromValue(
               QDBusObjectPath(hasMenu_ ? MenuPath() : QStringLiteral("/NO_DBUSMENU")));
         }},
        {QStringLiteral("IconThemePath"), QStringLiteral("s"), text({})},
    };
    item.signalList = {
        {QStringLiteral("NewTitle"), {}},
        {QStringLiteral("NewIcon"), {}},
        {QStringLiteral("NewAttentionIcon"), {}},
        {QStringLiteral("NewOverlayIcon"), {}},
        {QStringLiteral("NewToolTip"), {}},
        {QStringLiteral("NewStatus"), {{QStringLiteral("status"), QStringLiteral("s")}}},
    };
    return item;
  }

  QDBusConnection bus_;
  bool hasMenu_;
  Handlers handlers_;
  QImage icon_;
  Pixmaps pixmaps_;
  QString tip_;
  bool objects_ = false;
  bool registered_ = false;
  // What hears the bus's answers; gone before anything they use.
  QObject context_;
  MenuExporter menu_;
  BusObject itemObject_;
  BusObject menuObject_;
  Object item_{&itemObject_};
  Object menuBus_{&menuObject_};
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QMenu* menu, Handlers handlers)
    : objects_(std::make_unique<Objects>(std::move(bus), menu, std::move(handlers))) {}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::Register() { objects_->Register(); }
void StatusNotifierItem::SetIcon(const QImage& image) { objects_->SetIcon(image); }
void StatusNotifierItem::SetToolTip(const QString& tip) { objects_->SetToolTip(tip); }
bool StatusNotifierItem::Published() const { return objects_->published_; }
bool StatusNotifierItem::Named() const { return objects_->named_; }
QString StatusNotifierItem::ServiceName() const { return objects_->service_; }
QString StatusNotifierItem::ItemPath() { return QStringLiteral("/StatusNotifierItem"); }
QString StatusNotifierItem::MenuPath() { return QStringLiteral("/MenuBar"); }

}  // namespace tvl::platform::qt
