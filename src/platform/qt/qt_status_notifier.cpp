/*
 * Publishes a status notifier item and its menu on a bus connection of its own. StatusNotifierItem
 * forwards to Objects, which owns the connection, the item's table of methods and properties, and
 * a MenuExporter served at a second path. Once connected, the connection's thread records the
 * unique name and asks for a well-known name. The answer reaches Named on the window thread, which
 * sends RegisterStatusNotifierItem to the watcher if Register was called. ToWindow queues tasks on
 * context_ and Post hands them to the connection; pixmaps_ and tipText_ are shared under mutex_,
 * and signals are dropped until the item is published, registered and named.
 */
#include "platform/qt/qt_status_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/qt/qt_sni_interface.h"
#include "platform/qt/qt_sni_menu.h"
#include "platform/qt/qt_sni_wire.h"
#include "platform/qt/qt_tray_log.h"

namespace tvl::platform::qt {

namespace {

using namespace sni;

constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens())
    areas.push_back(screen->availableGeometry());
  return areas;
}

// The distance from the place to the area, squared (0 inside); in floating point, as the square of
// a distance across the whole range of coordinates does not fit in 64 bits.
double DistanceSquared(QPoint place, const QRect& area) {
  // qint64 keeps the differences of coordinates near the ends of int's range from overflowing.
  // Traced: place (-5, 10) and an area from (0, 0) to (99, 99) give dx 5 and dy 0, so the result
  // is 25.
  const qint64 dx =
      std::max<qint64>({qint64{area.left()} - place.x(), 0, qint64{place.x()} - area.right()});
  const qint64 dy =
      std::max<qint64>({qint64{area.top()} - place.y(), 0, qint64{place.y()} - area.bottom()});
  return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
}

}  // namespace

// Moves the place onto the nearest nonempty area by clamping each coordinate into that area's
// inclusive bounds. With no usable area the place is returned unchanged, and on a tie the first
// area wins. Traced: (150, 50) against (0, 0)–(99, 99) becomes (99, 50).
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
  // Members are built in declaration order, so context_ exists before menu_ can post through
  // ToWindow, and menu_ exists before menuObject_ takes its interface.
  Objects(const QString& address, QMenu* menu, Handlers handlers)
      : hasMenu_(menu != nullptr),
        handlers_(std::move(handlers)),
        appName_(QCoreApplication::applicationName().toStdString()),
        menu_(
            menu, [this] { MenuShown(); },
            [this](const char* name, std::function<void(bus::Writer&)> arguments) {
              Signal(kMenuPath, kMenuInterface, name, std::move(arguments));
            },
            [this](std::function<void()> task) { ToWindow(std::move(task)); }),
        itemObject_({ItemInterface()}),
        menuObject_({menu_.Interface()}) {
    // The first name is chosen before the connection exists because the connection's connected
    // callback carries it.
    service_ = NextName();
    connection_ = std::make_unique<bus::Connection>(
        address.toStdString(),
        [this](bus::Link& c, DBusMessage* message) { return Handle(c, message); },
        [this, first = service_.toStdString()](bus::Link& c) {
          // The unique name is stored on the window thread, like every other member the window
          // thread reads.
          ToWindow([this, unique = QString::fromStdString(c.UniqueName())] { unique_ = unique; });
          // The first try for a well-known name; AskForName tries again with a new name on
          // refusal.
          AskForName(c, first, 1);
        },
        [this] {
          ToWindow([this] {
            qCDebug(lcTray) << "the item's bus connection ended";
            // An ended connection stops signals and registration.
            published_ = false;
          });
        });
    // Set after the connection is built. The end callback only queues its task, so an early end
    // still clears this flag afterwards.
    published_ = true;
  }

  ~Objects() {
    // First the connection lets go of this object: nothing of it runs on the connection's thread
    // after this (which does not wait for the bus).
    connection_.reset();
  }

  void Register() {
    // Without a connection, the request is not remembered either.
    if (!published_) return;
    registered_ = true;
    // registered_ stays set, so Named calls Register again once the name arrives.
    if (!named_) return;  // done once the name is the item's
    qCDebug(lcTray) << "registering the item" << service_ << "with the watcher";
    // The name is copied into the task because service_ belongs to the window thread. The
    // watcher's reply is not awaited.
    connection_->Post([service = service_.toStdString()](bus::Link& c) {
      bus::Message call(dbus_message_new_method_call(kWatcherService, "/StatusNotifierWatcher",
                                                     kWatcherService,
                                                     "RegisterStatusNotifierItem"));
      if (!call) return;
      bus::Writer(call.get()).String(service);
      c.Send(std::move(call));
    });
  }

  void SetIcon(const QImage& image) {
    // Converted first so that equal pictures in other formats compare equal and send no NewIcon.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb == icon_) return;
    icon_ = argb;
    {
      std::lock_guard lock(mutex_);
      // The pixmaps are rebuilt under the lock that the IconPixmap reader takes.
      pixmaps_ = PixmapsOf(icon_);
    }
    Signal(kItemPath, kItemInterface, "NewIcon", {});
  }

  void SetToolTip(const QString& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    {
      std::lock_guard lock(mutex_);
      // Kept as UTF-8 for the connection's thread, which reads it under the lock.
      tipText_ = tip.toStdString();
    }
    Signal(kItemPath, kItemInterface, "NewToolTip", {});
  }

  bool published_ = false;
  bool named_ = false;
  QString service_;
  QString unique_;

 private:
  // The name the next try asks for.
  static QString NextName() {
    // The counter is shared by every item in the process, so each try of each item asks for a
    // fresh name. Traced: the second try in process 4242 asks for
    // org.kde.StatusNotifierItem-4242-2.
    static std::atomic<int> counter{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
  }

  void ToWindow(std::function<void()> task) {
    // Always queued, so the task runs later on context_'s thread even when called from that
    // thread.
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
  }

  // --- on the connection's thread --------------------------------------------------------------

  // Every message that comes in: a call to one of the item's objects is answered from its table.
  bool Handle(bus::Link& c, DBusMessage* message) {
    // Anything other than a method call is not answered here, and false reports that to the
    // connection.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
    const char* sender = dbus_message_get_sender(message);
    qCDebug(lcTray).nospace() << "call " << bus::Interface(message).data() << "."
                              << bus::Member(message).data() << " ("
                              << bus::Signature(message).data() << ") from "
                              << (sender != nullptr ? sender : "") << " to "
                              << bus::Path(message).data();
    QElapsedTimer timer;
    timer.start();
    std::optional<bus::Message> answer = Answer(message);
    if (!answer) return false;
    // A call marked as wanting no reply still runs its handler; only the reply is dropped.
    if (!dbus_message_get_no_reply(message)) c.Send(std::move(*answer));
    qCDebug(lcTray).nospace() << "answered " << bus::Member(message).data() << " in "
                              << timer.nsecsElapsed() / 1000 << " us";
    return true;
  }

 public:
  // Dispatches by object path. A path or member that nothing here answers gives nullopt.
  std::optional<bus::Message> Answer(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return std::nullopt;
    const std::string_view path = bus::Path(message);
    if (path == kItemPath) return itemObject_.Answer(message);
    if (path == kMenuPath) return menuObject_.Answer(message);
    // The root answers only an Introspect with no arguments, on the introspection interface or on
    // none, and lists the two objects as its children.
    if (path == "/" && bus::Member(message) == "Introspect" && bus::Signature(message).empty() &&
        (bus::Interface(message).empty() ||
         bus::Interface(message) == DBUS_INTERFACE_INTROSPECTABLE)) {
      bus::Message reply = bus::Reply(message);
      if (reply) {
        // The +1 drops each path's leading slash, giving the child node names StatusNotifierItem
        // and MenuBar.
        bus::Writer(reply.get())
            .String(NodeIntrospection({std::string(kItemPath + 1), std::string(kMenuPath + 1)}));
      }
      return reply;
    }
    return std::nullopt;
  }

 private:
  // Asks for a well-known name, the try'th; the answer decides.
  void AskForName(bus::Link& c, const std::string& name, int attempt) {
    qCDebug(lcTray) << "asking for the bus name" << name.c_str();
    bus::Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "RequestName"));
    if (!call) return;
    // Fail rather than wait in line for a name someone else owns.
    bus::Writer(call.get()).String(name).Uint32(DBUS_NAME_FLAG_DO_NOT_QUEUE);
    // The reply callback keeps the link by reference and keeps the name and try count by value.
    c.Call(std::move(call), [this, &c, name, attempt](DBusMessage* reply) {
      if (reply == nullptr) return;  // the connection ended
      dbus_uint32_t answer = 0;
      // The name counts as the item's only for a method return carrying primary owner or already
      // owner; an error reply or any other answer is a refusal.
      const bool owned =
          dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
          dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &answer, DBUS_TYPE_INVALID) &&
          (answer == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ||
           answer == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER);
      std::string taken = name;
      if (owned) {
        qCDebug(lcTray) << "the bus name" << name.c_str() << "is the item's";
      } else {
        qCDebug(lcTray) << "the bus name" << name.c_str() << "is someone else's";
        // A refused name is followed by a fresh one until kNameTries tries are used. After that
        // the item goes by its unique name, so Named runs in either case.
        if (attempt < kNameTries) return AskForName(c, NextName().toStdString(), attempt + 1);
        taken = c.UniqueName();
        qCDebug(lcTray) << "the item goes by the connection's unique name" << taken.c_str();
      }
      // The outcome is handed to the window thread, where service_ lives.
      ToWindow([this, taken = QString::fromStdString(taken)] { Named(taken); });
    });
  }

  // --- on the window thread --------------------------------------------------------------------

  void Named(const QString& name) {
    service_ = name;
    named_ = true;
    if (handlers_.named) handlers_.named();
    // A Register that came before the name is carried out now.
    if (registered_) Register();
  }

  void Signal(const char* path, const char* interface, const char* name,
              std::function<void(bus::Writer&)> arguments) {
    // Until the item is registered no host has read it.
    if (!published_ || !registered_ || !named_) return;
    // The path, interface and name are kept as pointers, so they must outlive the task; every
    // caller shown passes constants or string literals.
    connection_->Post([path, interface, name, arguments = std::move(arguments)](bus::Link& c) {
      bus::Message signal(dbus_message_new_signal(path, interface, name));
      if (!signal) return;
      // An empty argument writer gives a signal without arguments, which is how NewIcon and
      // NewToolTip are sent.
      if (arguments) {
        bus::Writer out(signal.get());
        arguments(out);
      }
      c.Send(std::move(signal));
    });
  }

  void MenuShown() {
    if (handlers_.menuShown) handlers_.menuShown();
  }

  // --- the item's table (answered on the connection's thread) ----------------------------------

  bus::Message Request(DBusMessage* call, std::function<void()> Handlers::*handler) {
    // The handler is a member pointer into Handlers and is queued to the window thread. The reply
    // goes out at once without waiting for it.
    ToWindow([this, handler] {
      if (handlers_.*handler) (handlers_.*handler)();
    });
    return bus::Reply(call);
  }

  bus::Message ContextMenu(DBusMessage* call) {
    bus::Reader args(call);
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Coordinates that are missing stay at 0.
    args.Int32(x);
    args.Int32(y);
    ToWindow([this, x, y] {
      // The host's point is clamped to the screens' available areas on the window thread, where
      // the screens are read.
      const QPoint place = KeepOnScreen({x, y}, AvailableAreas());
      if (handlers_.contextMenu) handlers_.contextMenu(place.x(), place.y());
    });
    return bus::Reply(call);
  }

  bus::Message ActivationToken(DBusMessage* call) {
    bus::Reader args(call);
    std::string token;
    args.String(token);
    ToWindow([this, token = QString::fromStdString(token)] {
      if (handlers_.activationToken) handlers_.activationToken(token);
    });
    return bus::Reply(call);
  }

  static void WritePixmaps(bus::Writer& out, const Pixmaps& pixmaps) {
    // Each pixmap goes as its width, its height and its bytes, the "(iiay)" of the item's
    // properties.
    out.Container(DBUS_TYPE_ARRAY, "(iiay)", [&](bus::Writer& list) {
      for (const Pixmap& p : pixmaps) {
        list.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& one) {
          one.Int32(p.width).Int32(p.height).Bytes(p.argb.constData(),
                                                   static_cast<int>(p.argb.size()));
        });
      }
    });
  }

  BusInterface ItemInterface() {
    const std::vector<BusArgument> place{{"x", "i"}, {"y", "i"}};
    const auto text = [](std::string value) {
      return [value](bus::Writer& out) { out.String(value); };
    };
    // An empty pixmap list, for the pictures the item does not have.
    const auto none = [](bus::Writer& out) { WritePixmaps(out, {}); };
    BusInterface item;
    item.name = kItemInterface;
    // Scroll is answered with an empty reply and does nothing else.
    item.methods = {
        {"ContextMenu", place, {}, [this](DBusMessage* call) { return ContextMenu(call); }},
        {"Activate",
         place,
         {},
         [this](DBusMessage* call) { return Request(call, &Handlers::activate); }},
        {"SecondaryActivate",
         place,
         {},
         [this](DBusMessage* call) { return Request(call, &Handlers::secondaryActivate); }},
        {"Scroll",
         {{"delta", "i"}, {"orientation", "s"}},
         {},
         [](DBusMessage* call) { return bus::Reply(call); }},
        {"ProvideXdgActivationToken",
         {{"token", "s"}},
         {},
         [this](DBusMessage* call) { return ActivationToken(call); }},
    };
    // Property readers run on the connection's thread, so IconPixmap and ToolTip take the lock the
    // window thread writes under. Menu points at the menu's path only when a menu was given to the
    // constructor.
    item.properties = {
        {"Category", "s", text("ApplicationStatus")},
        {"Id", "s", text(appName_)},
        {"Title", "s", text(appName_)},
        {"Status", "s", text("Active")},
        {"WindowId", "i", [](bus::Writer& out) { out.Int32(0); }},
        {"IconName", "s", text({})},
        {"IconPixmap", "a(iiay)",
         [this](bus::Writer& out) {
           std::lock_guard lock(mutex_);
           WritePixmaps(out, pixmaps_);
         }},
        {"OverlayIconName", "s", text({})},
        {"OverlayIconPixmap", "a(iiay)", none},
        {"AttentionIconName", "s", text({})},
        {"AttentionIconPixmap", "a(iiay)", none},
        {"AttentionMovieName", "s", text({})},
        {"ToolTip", "(sa(iiay)ss)",
         [this](bus::Writer& out) {
           std::lock_guard lock(mutex_);
           // The tip text goes as the title, with an empty icon name, no pixmaps and an empty
           // text, in the order of "(sa(iiay)ss)".
           out.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& tip) {
             tip.String({});
             WritePixmaps(tip, {});
             tip.String(tipText_).String({});
           });
         }},
        {"ItemIsMenu", "b", [](bus::Writer& out) { out.Bool(false); }},
        {"Menu", "o",
         [this](bus::Writer& out) { out.ObjectPath(hasMenu_ ? kMenuPath : "/NO_DBUSMENU"); }},
        {"IconThemePath", "s", text({})},
    };
    item.signalList = {
        {"NewTitle", {}},       {"NewIcon", {}},    {"NewAttentionIcon", {}},
        {"NewOverlayIcon", {}}, {"NewToolTip", {}}, {"NewStatus", {{"status", "s"}}},
    };
    return item;
  }

  const bool hasMenu_;
  Handlers handlers_;
  const std::string appName_;
  QImage icon_;
  QString tip_;
  // Set by Register and kept, so a name granted later still leads to registration.
  bool registered_ = false;
  // What the connection's thread reads of the window thread's.
  std::mutex mutex_;
  Pixmaps pixmaps_;
  std::string tipText_;
  // What runs the window thread's side of the calls; its queue goes with it.
  QObject context_;
  MenuExporter menu_;
  BusObject itemObject_;
  BusObject menuObject_;
  std::unique_ptr<bus::Connection> connection_;
};

StatusNotifierItem::StatusNotifierItem(const QString& address, QMenu* menu, Handlers handlers)
    : objects_(std::make_unique<Objects>(address, menu, std::move(handlers))) {}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::Register() { objects_->Register(); }
void StatusNotifierItem::SetIcon(const QImage& image) { objects_->SetIcon(image); }
void StatusNotifierItem::SetToolTip(const QString& tip) { objects_->SetToolTip(tip); }
// These accessors read members that queued tasks write on the window thread.
bool StatusNotifierItem::Published() const { return objects_->published_; }
bool StatusNotifierItem::Named() const { return objects_->named_; }
QString StatusNotifierItem::ServiceName() const { return objects_->service_; }
QString StatusNotifierItem::UniqueName() const { return objects_->unique_; }
std::optional<bus::Message> StatusNotifierItem::Answer(DBusMessage* call) {
  return objects_->Answer(call);
}
QString StatusNotifierItem::ItemPath() { return QString::fromLatin1(kItemPath); }
QString StatusNotifierItem::MenuPath() { return QString::fromLatin1(kMenuPath); }

}  // namespace tvl::platform::qt
