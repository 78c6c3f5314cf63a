// Hostile calls against the status notifier item and its exported menu: messages built from the
// input (object, interface, member and arguments of any of many shapes, nested in variants,
// dictionaries and structures) go over a real peer connection of Qt's bus layer, marshalled and
// read back as a host's would be, to the item's and the menu's dispatch in this process. Every call
// must be answered, with a reply or an error; nothing may crash.
//
// Input: byte 0 picks the object, byte 1 the interface, byte 2 the member; then each argument
// starts with a byte that picks its shape, followed by what that shape reads.
#include <fuzzer/FuzzedDataProvider.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMenu>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/qt/qt_sni_wire.h"
#include "platform/qt/qt_status_notifier.h"

namespace {

using namespace tvl::platform::qt;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The item, its menu and the two ends of a peer connection, made once.
struct World {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QDBusServer> server;
  QDBusConnection program{QString()};
  QDBusConnection host{QString()};
  std::unique_ptr<QMenu> menu;
  std::unique_ptr<StatusNotifierItem> item;
};

World& TheWorld() {
  static World* world = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sni_bus_fuzz";
    static char* argv[] = {name, nullptr};
    auto* w = new World;
    w->app = std::make_unique<QApplication>(argc, argv);
    sni::RegisterTypes();
    qDBusRegisterMetaType<QMap<int, QString>>();
    w->server = std::make_unique<QDBusServer>(QStringLiteral("unix:tmpdir=/tmp"));
    Check(w->server->isConnected());
    QObject::connect(w->server.get(), &QDBusServer::newConnection,
                     [w](const QDBusConnection& c) { w->program = c; });
    w->host = QDBusConnection::connectToPeer(w->server->address(), QStringLiteral("host"));
    const QDeadlineTimer deadline(10000);
    while (!w->program.isConnected() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Check(w->host.isConnected() && w->program.isConnected());
    w->menu = std::make_unique<QMenu>();
    w->menu->addSeparator();
    w->menu->addAction(QStringLiteral("&Restore Window"));
    w->menu->addAction(QStringLiteral("&Exit"));
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [] {};
    handlers.secondaryActivate = [] {};
    handlers.contextMenu = [](int, int) {};
    handlers.menuShown = [] {};
    handlers.activationToken = [](const QString&) {};
    w->item = std::make_unique<StatusNotifierItem>(w->program, w->menu.get(), std::move(handlers));
    Check(w->item->Published());
    return w;
  }();
  return *world;
}

QString Text(FuzzedDataProvider& in) {
  static const char* const kWords[] = {"clicked", "opened",  "closed", "hovered",          "label",
                                       "enabled", "visible", "type",   "children-display", ""};
  if (in.ConsumeBool()) return QString::fromLatin1(in.PickValueInArray(kWords));
  return QString::fromUtf8(in.ConsumeRandomLengthString(64).c_str());
}

int Id(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 5) : in.ConsumeIntegral<int>();
}

QVariant Argument(FuzzedDataProvider& in, int depth);

QVariant Nested(FuzzedDataProvider& in, int depth) {
  return depth > 0 ? Argument(in, depth - 1) : QVariant(Id(in));
}

// One argument of a shape the input picks.
QVariant Argument(FuzzedDataProvider& in, int depth) {
  const auto count = [&in] { return in.ConsumeIntegralInRange(0, 8); };
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return Id(in);
    case 1:
      return in.ConsumeIntegral<uint>();
    case 2:
      return in.ConsumeBool();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4:
      return Text(in);
    case 5: {
      QStringList list;
      for (int i = count(); i > 0; --i) list.push_back(Text(in));
      return list;
    }
    case 6:
      return QByteArray::fromStdString(in.ConsumeRandomLengthString(64));
    case 7: {
      QList<int> ids;
      for (int i = count(); i > 0; --i) ids.push_back(Id(in));
      return QVariant::fromValue(ids);
    }
    case 8: {
      QVariantMap map;
      for (int i = count(); i > 0; --i) map.insert(Text(in), Nested(in, depth));
      return map;
    }
    case 9:
      return QVariant::fromValue(QDBusVariant(Nested(in, depth)));
    case 10: {
      sni::EventList events;
      for (int i = count(); i > 0; --i) {
        events.push_back(
            {Id(in), Text(in), QDBusVariant(Nested(in, depth)), in.ConsumeIntegral<uint>()});
      }
      return QVariant::fromValue(events);
    }
    case 11: {
      sni::EntryPropertiesList entries;
      for (int i = count(); i > 0; --i)
        entries.push_back({Id(in), {{Text(in), Nested(in, depth)}}});
      return QVariant::fromValue(entries);
    }
    case 12: {
      QMap<int, QString> map;
      for (int i = count(); i > 0; --i) map.insert(Id(in), Text(in));
      return QVariant::fromValue(map);
    }
    case 13: {
      QVariantList list;
      for (int i = count(); i > 0; --i)
        list.push_back(QVariant::fromValue(QDBusVariant(Nested(in, depth))));
      return list;
    }
    case 14:
      return in.ConsumeIntegral<qlonglong>();
    default:
      return QVariant::fromValue(sni::Layout{Id(in), {{Text(in), Nested(in, depth)}}, {}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  FuzzedDataProvider in(data, size);
  static const char* const kInterfaces[] = {"org.kde.StatusNotifierItem", "com.canonical.dbusmenu",
                                            "org.freedesktop.DBus.Properties",
                                            "org.freedesktop.DBus.Introspectable", "org.x.Other"};
  static const char* const kMembers[] = {"ContextMenu",
                                         "Activate",
                                         "SecondaryActivate",
                                         "Scroll",
                                         "ProvideXdgActivationToken",
                                         "GetLayout",
                                         "GetGroupProperties",
                                         "GetProperty",
                                         "Event",
                                         "EventGroup",
                                         "AboutToShow",
                                         "AboutToShowGroup",
                                         "Get",
                                         "GetAll",
                                         "Set",
                                         "Introspect",
                                         "Nothing"};
  const QString path =
      in.ConsumeBool() ? StatusNotifierItem::ItemPath() : StatusNotifierItem::MenuPath();
  const QString interface = in.ConsumeIntegralInRange(0, 5) == 5
                                ? QString()
                                : QString::fromLatin1(in.PickValueInArray(kInterfaces));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString(), path, interface, QString::fromLatin1(in.PickValueInArray(kMembers)));
  QVariantList arguments;
  for (int i = in.ConsumeIntegralInRange(0, 5); i > 0 && in.remaining_bytes() > 0; --i) {
    arguments.push_back(Argument(in, 3));
  }
  call.setArguments(arguments);

  const QDBusPendingCall pending = world.host.asyncCall(call, 5000);
  const QDeadlineTimer deadline(10000);
  while (!pending.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Answered, with a reply or an error; the item still there.
  Check(pending.isFinished());
  Check(world.item->Published());
  return 0;
}
