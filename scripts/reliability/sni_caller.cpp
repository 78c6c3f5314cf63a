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
//     Prints "KIND COUNT: ANSWER in MS ms" (ANSWER: reply, or the error's name).
//   sni_caller call SERVICE KIND COUNT MEMBER
//     The same arguments to the menu's method MEMBER instead (one that does not exist times what
//     the bus and Qt's bus layer take for a message that large, without the item's own work).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <cstdio>

#include "platform/qt/qt_sni_wire.h"

namespace {

using tvl::platform::qt::sni::Event;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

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
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 300000);
  const qint64 ms = timer.elapsed();
  std::printf("%s %d: %s in %lld ms\n", qPrintable(kind), count,
              reply.type() == QDBusMessage::ReplyMessage ? "reply" : qPrintable(reply.errorName()),
              static_cast<long long>(ms));
  return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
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
  std::fprintf(stderr, "usage: sni_caller watcher | call SERVICE KIND COUNT [MEMBER]\n");
  return 2;
}
