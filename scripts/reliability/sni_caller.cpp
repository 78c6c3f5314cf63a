// The other side of the program's status notifier item, for scripts/reliability/sni_calls.sh:
// a stand-in watcher with a host, and a caller that sends the item's menu one call of a given
// size and tells how long the answer took.
//   sni_caller watcher
//     Owns org.kde.StatusNotifierWatcher with a host registered; prints each item registered with
//     it ("item NAME") and runs until ended.
//   sni_caller call SERVICE KIND COUNT
//     One call to the menu (/MenuBar) of the item SERVICE, COUNT elements large:
//       group-ids    GetGroupProperties with COUNT times id 0 and no property names
//       layout-names GetLayout of the whole menu with COUNT property names
//       about-group  AboutToShowGroup with COUNT times id 0
//       event-group  EventGroup with COUNT "hovered" events on the menu itself
//       group-bytes  (send only) GetGroupProperties COUNT bytes large: as many ids 0 as an array
//                    holds (64 MiB), then property names to fill the rest
//     Prints "KIND COUNT: ANSWER in MS ms" (ANSWER: reply, or the error's name).
//   sni_caller call SERVICE KIND COUNT MEMBER
//     The same arguments to the menu's method MEMBER instead (one that does not exist times what
//     the bus and Qt's bus layer take for a message that large, without the item's own work).
//   sni_caller send SERVICE KIND COUNT [MEMBER]
//     The same call built with libdbus before the clock starts: the time printed ("... in MS ms",
//     to a tenth of a millisecond) runs from handing the finished message to the bus to the
//     answer, without what building a message of COUNT elements costs the caller.
//   sni_caller floor
//     A receiver with nothing but libdbus: owns org.tarvolink.Floor (prints "floor" once it does)
//     and answers every call to any object at once with an empty reply, without reading its
//     arguments. A call sent to it times the bus alone (the floor under the program's answer).
#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/qt/qt_sni_wire.h"

namespace {

using tvl::platform::qt::sni::Event;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr const char* kFloorName = "org.tarvolink.Floor";
// The longest a call is waited for.
constexpr int kCallTimeoutMs = 300000;

class Watcher : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (member == u"RegisterStatusNotifierItem") {
      const QString name = message.arguments().value(0).toString();
      if (!items_.contains(name)) items_.push_back(name);
      std::printf("item %s\n", qPrintable(name));
      std::fflush(stdout);
      connection.send(message.createReply());
    } else if (member == u"Get") {
      const QString property = message.arguments().value(1).toString();
      const QVariant value = property == u"RegisteredStatusNotifierItems" ? QVariant(items_)
                             : property == u"ProtocolVersion"             ? QVariant(0)
                                                                          : QVariant(true);
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    } else if (member == u"RegisterStatusNotifierHost") {
      connection.send(message.createReply());
    } else {
      return false;
    }
    return true;
  }
  QString introspect(const QString& /*path*/) const override { return {}; }

 private:
  QStringList items_;
};

int Call(const QString& service, const QString& kind, int count, const QString& member) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                     QStringLiteral("com.canonical.dbusmenu"), {});
  if (kind == u"group-ids") {
    call = QDBusMessage::createMethodCall(service, call.path(), call.interface(),
                                          QStringLiteral("GetGroupProperties"));
    call << QVariant::fromValue(QList<int>(count, 0)) << QStringList();
  } else if (kind == u"layout-names") {
    call = QDBusMessage::createMethodCall(service, call.path(), call.interface(),
                                          QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList(count, QStringLiteral("label"));
  } else if (kind == u"about-group") {
    call = QDBusMessage::createMethodCall(service, call.path(), call.interface(),
                                          QStringLiteral("AboutToShowGroup"));
    call << QVariant::fromValue(QList<int>(count, 0));
  } else if (kind == u"event-group") {
    call = QDBusMessage::createMethodCall(service, call.path(), call.interface(),
                                          QStringLiteral("EventGroup"));
    const Event hovered{0, QStringLiteral("hovered"), QDBusVariant(QString()), 0};
    call << QVariant::fromValue(QList<Event>(count, hovered));
  } else {
    std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
    return 2;
  }
  if (!member.isEmpty()) {
    QDBusMessage other =
        QDBusMessage::createMethodCall(service, call.path(), call.interface(), member);
    other.setArguments(call.arguments());
    call = other;
  }
  QElapsedTimer timer;
  timer.start();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
  const qint64 ms = timer.elapsed();
  std::printf("%s %d: %s in %lld ms\n", qPrintable(kind), count,
              reply.type() == QDBusMessage::ReplyMessage ? "reply" : qPrintable(reply.errorName()),
              static_cast<long long>(ms));
  return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}

// --- libdbus: a call built before the clock starts, and the floor receiver ----------------------

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct ConnectionClose {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

Connection SessionBus() {
  DBusError error;
  dbus_error_init(&error);
  Connection bus(dbus_bus_get_private(DBUS_BUS_SESSION, &error));
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error.message);
    dbus_error_free(&error);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  return bus;
}

// The arguments of KIND, COUNT elements large, appended to the message; false for an unknown
// kind or when memory runs out.
bool AppendArguments(DBusMessage* message, const QString& kind, int count) {
  DBusMessageIter args;
  dbus_message_iter_init_append(message, &args);
  DBusMessageIter array;
  const auto ids = [&](int n) -> bool {
    const std::vector<dbus_int32_t> zeros(static_cast<size_t>(n), 0);
    const dbus_int32_t* data = zeros.data();
    return dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "i", &array) &&
           dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_INT32, &data, n) &&
           dbus_message_iter_close_container(&args, &array);
  };
  const auto names = [&](int n) -> bool {
    const char* label = "label";
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array)) return false;
    for (int i = 0; i < n; ++i) {
      if (!dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &label)) return false;
    }
    return dbus_message_iter_close_container(&args, &array);
  };
  if (kind == u"group-ids") return ids(count) && names(0);
  if (kind == u"about-group") return ids(count);
  if (kind == u"group-bytes") {
    // As many ids as an array holds, then names ("label": 12 bytes each with its length and
    // padding) up to COUNT bytes, less what the header takes once the bus has added the sender.
    constexpr int kHeader = 256;
    const int most = DBUS_MAXIMUM_ARRAY_LENGTH / 4;
    const int n = std::min(most, std::max(0, (count - kHeader - 8) / 4));
    const int rest = count - kHeader - 8 - n * 4;
    return ids(n) && names(std::max(0, rest / 12));
  }
  if (kind == u"layout-names") {
    const dbus_int32_t parent = 0;
    const dbus_int32_t depth = -1;
    return dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &parent) &&
           dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &depth) && names(count);
  }
  if (kind == u"event-group") {
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "(isvu)", &array)) return false;
    const dbus_int32_t id = 0;
    const char* hovered = "hovered";
    const char* empty = "";
    const dbus_uint32_t timestamp = 0;
    for (int i = 0; i < count; ++i) {
      DBusMessageIter event;
      DBusMessageIter data;
      if (!dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &event) ||
          !dbus_message_iter_append_basic(&event, DBUS_TYPE_INT32, &id) ||
          !dbus_message_iter_append_basic(&event, DBUS_TYPE_STRING, &hovered) ||
          !dbus_message_iter_open_container(&event, DBUS_TYPE_VARIANT, "s", &data) ||
          !dbus_message_iter_append_basic(&data, DBUS_TYPE_STRING, &empty) ||
          !dbus_message_iter_close_container(&event, &data) ||
          !dbus_message_iter_append_basic(&event, DBUS_TYPE_UINT32, &timestamp) ||
          !dbus_message_iter_close_container(&array, &event)) {
        return false;
      }
    }
    return dbus_message_iter_close_container(&args, &array);
  }
  return false;
}

int Send(const QString& service, const QString& kind, int count, const QString& member) {
  const Connection bus = SessionBus();
  if (!bus) return 2;
  // The largest message this connection takes in or sends out: the protocol's own limit.
  dbus_connection_set_max_message_size(bus.get(), DBUS_MAXIMUM_MESSAGE_LENGTH);
  static const QHash<QString, QByteArray> kMembers{
      {QStringLiteral("group-ids"), "GetGroupProperties"},
      {QStringLiteral("group-bytes"), "GetGroupProperties"},
      {QStringLiteral("layout-names"), "GetLayout"},
      {QStringLiteral("about-group"), "AboutToShowGroup"},
      {QStringLiteral("event-group"), "EventGroup"}};
  if (!kMembers.contains(kind)) {
    std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
    return 2;
  }
  const QByteArray name = member.isEmpty() ? kMembers.value(kind) : member.toUtf8();
  const QByteArray destination = service.toUtf8();
  const Message call(dbus_message_new_method_call(destination.constData(), "/MenuBar",
                                                  "com.canonical.dbusmenu", name.constData()));
  if (!call || !AppendArguments(call.get(), kind, count)) {
    std::fprintf(stderr, "cannot build the call\n");
    return 2;
  }
  // The message as it goes on the wire: its size.
  char* bytes = nullptr;
  int size = 0;
  if (dbus_message_marshal(call.get(), &bytes, &size)) dbus_free(bytes);
  DBusError error;
  dbus_error_init(&error);
  QElapsedTimer timer;
  timer.start();
  const Message reply(
      dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kCallTimeoutMs, &error));
  const qint64 ns = timer.nsecsElapsed();
  const char* answer = reply ? "reply" : error.name;
  std::printf("%s %d (%d bytes): %s in %.1f ms\n", qPrintable(kind), count, size, answer,
              static_cast<double>(ns) / 1e6);
  const int status = reply ? 0 : 1;
  dbus_error_free(&error);
  return status;
}

int Floor() {
  const Connection bus = SessionBus();
  if (!bus) return 2;
  dbus_connection_set_max_message_size(bus.get(), DBUS_MAXIMUM_MESSAGE_LENGTH);
  DBusError error;
  dbus_error_init(&error);
  if (dbus_bus_request_name(bus.get(), kFloorName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "cannot own %s\n", kFloorName);
    dbus_error_free(&error);
    return 1;
  }
  std::printf("floor\n");
  std::fflush(stdout);
  while (dbus_connection_read_write(bus.get(), -1)) {
    while (DBusMessage* popped = dbus_connection_pop_message(bus.get())) {
      const Message message(popped);
      if (dbus_message_get_type(popped) != DBUS_MESSAGE_TYPE_METHOD_CALL) continue;
      const Message reply(dbus_message_new_method_return(popped));
      if (reply) dbus_connection_send(bus.get(), reply.get(), nullptr);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tvl::platform::qt::sni::RegisterTypes();
  const QStringList args = app.arguments();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "no session bus\n");
    return 2;
  }
  if (args.value(1) == u"watcher") {
    Watcher watcher;
    if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
        !bus.registerService(kWatcher)) {
      std::fprintf(stderr, "cannot own the watcher's name\n");
      return 1;
    }
    std::printf("watcher\n");
    std::fflush(stdout);
    return app.exec();
  }
  if (args.value(1) == u"call" && (args.size() == 5 || args.size() == 6)) {
    return Call(args[2], args[3], args[4].toInt(), args.value(5));
  }
  if (args.value(1) == u"send" && (args.size() == 5 || args.size() == 6)) {
    return Send(args[2], args[3], args[4].toInt(), args.value(5));
  }
  if (args.value(1) == u"floor" && args.size() == 2) return Floor();
  std::fprintf(stderr,
               "usage: sni_caller watcher | call SERVICE KIND COUNT [MEMBER] | "
               "send SERVICE KIND COUNT [MEMBER] | floor\n");
  return 2;
}
