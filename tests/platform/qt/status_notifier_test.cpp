// The status notifier item and its exported menu as a host sees them, on a private session bus of
// the test's own (a dbus-daemon started for it): the item's properties and picture, the requests
// that reach the program, the menu's layout with its separator, its events to the window's
// entries, the signals only for real changes, and the registration with a watcher.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/qt/event_wait.h"
#include "platform/qt/qt_status_notifier.h"

namespace tvl::platform::qt {
namespace {

using namespace std::chrono_literals;

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A watcher of the test's own: records the items registered with it.
class FakeWatcher : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != u"RegisterStatusNotifierItem") return false;
    registered.push_back(message.arguments().value(0).toString());
    connection.send(message.createReply());
    return true;
  }
  QString introspect(const QString& /*path*/) const override { return {}; }
  QStringList registered;
};

class StatusNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    daemon_ = new QProcess;
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon_->waitForStarted(10000)) << "dbus-daemon did not start";
    ASSERT_TRUE(daemon_->waitForReadyRead(10000)) << "dbus-daemon gave no address";
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
  }
  static void TearDownTestSuite() {
    daemon_->kill();
    daemon_->waitForFinished(5000);
    delete daemon_;
    daemon_ = nullptr;
  }

  StatusNotifierTest() {
    static int connections = 0;
    const QString name = QStringLiteral("tvl-sni-test-%1").arg(++connections);
    programBus = QDBusConnection::connectToBus(address_, name + QStringLiteral("-program"));
    hostBus = QDBusConnection::connectToBus(address_, name + QStringLiteral("-host"));
    separator = menu.addSeparator();
    restore = menu.addAction(QStringLiteral("&Restore Window"));
    exit = menu.addAction(QStringLiteral("&Exit"));
    QObject::connect(restore, &QAction::triggered, [this] { ++restoreClicks; });
    QObject::connect(exit, &QAction::triggered, [this] { ++exitClicks; });
  }
  ~StatusNotifierTest() override {
    item.reset();
    QDBusConnection::disconnectFromBus(programBus.name());
    QDBusConnection::disconnectFromBus(hostBus.name());
  }

  void MakeItem() {
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [this] { requests.push_back("Activate"); };
    handlers.secondaryActivate = [this] { requests.push_back("SecondaryActivate"); };
    handlers.contextMenu = [this](int x, int y) {
      requests.push_back("ContextMenu " + std::to_string(x) + " " + std::to_string(y));
    };
    handlers.menuShown = [this] { requests.push_back("menu shown"); };
    item = std::make_unique<StatusNotifierItem>(programBus, &menu, std::move(handlers));
    ASSERT_TRUE(item->Published());
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return hostBus.interface()->isServiceRegistered(item->ServiceName()).value(); }, 5s));
  }

  // A call from the host, answered while the test waits (the item lives on this thread).
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(item->ServiceName(), path, interface, method);
    call.setArguments(arguments);
    return hostBus.call(call, QDBus::BlockWithGui, 5000);
  }
  QDBusMessage Menu(const QString& method, const QVariantList& arguments = {}) {
    return Call(StatusNotifierItem::MenuPath(), kMenuInterface, method, arguments);
  }
  QVariant Property(const QString& path, const QString& interface, const QString& name) {
    const QDBusMessage reply = Call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QVariant ItemProperty(const QString& name) {
    return Property(StatusNotifierItem::ItemPath(), kItemInterface, name);
  }

  static QProcess* daemon_;
  static QString address_;

  QDBusConnection programBus{QString()};
  QDBusConnection hostBus{QString()};
  QMenu menu;
  QAction* separator = nullptr;
  QAction* restore = nullptr;
  QAction* exit = nullptr;
  int restoreClicks = 0;
  int exitClicks = 0;
  std::vector<std::string> requests;
  std::unique_ptr<StatusNotifierItem> item;
};

QProcess* StatusNotifierTest::daemon_ = nullptr;
QString StatusNotifierTest::address_;

// One entry of a layout as (id, properties, children).
struct Entry {
  int id = 0;
  QVariantMap properties;
  QList<Entry> children;
};

Entry ReadLayout(const QDBusArgument& in) {
  Entry entry;
  in.beginStructure();
  in >> entry.id >> entry.properties;
  in.beginArray();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    entry.children.push_back(ReadLayout(child.variant().value<QDBusArgument>()));
  }
  in.endArray();
  in.endStructure();
  return entry;
}

TEST_F(StatusNotifierTest, LayoutIsTheWindowMenuWithItsSeparatorAndEventsClickItsEntries) {
  MakeItem();
  const QDBusMessage reply =
      Menu(QStringLiteral("GetLayout"), {0, -1, QVariant::fromValue(QStringList())});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_EQ(reply.arguments().size(), 2);
  const Entry root = ReadLayout(reply.arguments()[1].value<QDBusArgument>());
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(), u"submenu");
  ASSERT_EQ(root.children.size(), 3);
  EXPECT_EQ(root.children[0].properties.value(QStringLiteral("type")).toString(), u"separator");
  EXPECT_EQ(root.children[1].properties.value(QStringLiteral("label")).toString(),
            u"_Restore Window");
  EXPECT_EQ(root.children[2].properties.value(QStringLiteral("label")).toString(), u"_Exit");

  // Each entry's id clicks its own action, once the host has its answer; the separator and
  // unknown ids click nothing, and unknown ids are refused.
  struct Case {
    int id;
    int restores;
    int exits;
    bool refused;
  };
  for (const Case c :
       {Case{root.children[1].id, 1, 0, false}, Case{root.children[2].id, 0, 1, false},
        Case{root.children[0].id, 0, 0, false}, Case{99, 0, 0, true}}) {
    restoreClicks = exitClicks = 0;
    const QDBusMessage event =
        Menu(QStringLiteral("Event"),
             {c.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0U});
    EXPECT_EQ(event.type() == QDBusMessage::ErrorMessage, c.refused) << "id " << c.id;
    // A click that must come is waited for on a deadline; then a short quiet time for what must
    // not come (a click where none is due, or a second one).
    if (c.restores + c.exits > 0) {
      ProcessEventsUntil([&] { return restoreClicks + exitClicks > 0; }, 5s);
    }
    ProcessEventsFor(50ms);
    EXPECT_EQ(restoreClicks, c.restores) << "id " << c.id;
    EXPECT_EQ(exitClicks, c.exits) << "id " << c.id;
  }

  // A disabled entry says so and is not clicked.
  exit->setEnabled(false);
  restoreClicks = exitClicks = 0;
  const QDBusMessage one =
      Menu(QStringLiteral("GetProperty"), {root.children[2].id, QStringLiteral("enabled")});
  EXPECT_FALSE(one.arguments().value(0).value<QDBusVariant>().variant().toBool());
  Menu(QStringLiteral("Event"), {root.children[2].id, QStringLiteral("clicked"),
                                 QVariant::fromValue(QDBusVariant(QString())), 0U});
  ProcessEventsFor(50ms);
  EXPECT_EQ(exitClicks, 0);
}

TEST_F(StatusNotifierTest, PropertiesGiveThePictureTipAndMenu) {
  MakeItem();
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xFF));
  image.setPixel(1, 0, 0x80FF0000);  // half transparent red, unpremultiplied
  item->SetIcon(image);
  item->SetToolTip(QStringLiteral("Tarvolink (including cellphones)"));

  const QDBusArgument pixmaps = ItemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
  pixmaps.beginArray();
  ASSERT_FALSE(pixmaps.atEnd());
  int width = 0;
  int height = 0;
  QByteArray argb;
  pixmaps.beginStructure();
  pixmaps >> width >> height >> argb;
  pixmaps.endStructure();
  EXPECT_TRUE(pixmaps.atEnd());
  pixmaps.endArray();
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  // ARGB32 in network byte order.
  EXPECT_EQ(argb.toHex().toStdString(), "ff11223380ff0000");

  const QDBusArgument tip = ItemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
  QString iconName;
  QString title;
  QString text;
  tip.beginStructure();
  tip >> iconName;
  tip.beginArray();
  while (!tip.atEnd()) {
    tip.beginStructure();
    int w = 0;
    int h = 0;
    QByteArray bytes;
    tip >> w >> h >> bytes;
    tip.endStructure();
  }
  tip.endArray();
  tip >> title >> text;
  tip.endStructure();
  EXPECT_EQ(title, u"Tarvolink (including cellphones)");

  EXPECT_EQ(ItemProperty(QStringLiteral("Title")).toString(), QCoreApplication::applicationName());
  EXPECT_EQ(ItemProperty(QStringLiteral("Status")).toString(), u"Active");
  EXPECT_EQ(ItemProperty(QStringLiteral("Category")).toString(), u"ApplicationStatus");
  EXPECT_FALSE(ItemProperty(QStringLiteral("ItemIsMenu")).toBool());
  EXPECT_EQ(ItemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
            StatusNotifierItem::MenuPath());
  EXPECT_EQ(
      Property(StatusNotifierItem::MenuPath(), kMenuInterface, QStringLiteral("Version")).toUInt(),
      3U);

  const QDBusMessage all =
      Call(StatusNotifierItem::ItemPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
           QStringLiteral("GetAll"), {kItemInterface});
  const QVariantMap map = qdbus_cast<QVariantMap>(all.arguments().value(0));
  for (const char* name :
       {"Category", "Id", "Title", "Status", "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"}) {
    EXPECT_TRUE(map.contains(QString::fromLatin1(name))) << name;
  }
}

TEST_F(StatusNotifierTest, RequestsReachTheProgramWithThePlaceOfTheMenu) {
  MakeItem();
  const QString path = StatusNotifierItem::ItemPath();
  Call(path, kItemInterface, QStringLiteral("Activate"), {5, 6});
  Call(path, kItemInterface, QStringLiteral("SecondaryActivate"), {5, 6});
  Call(path, kItemInterface, QStringLiteral("ContextMenu"), {120, 14});
  Call(path, kItemInterface, QStringLiteral("Scroll"), {1, QStringLiteral("vertical")});
  Menu(QStringLiteral("AboutToShow"), {0});
  EXPECT_EQ(requests, (std::vector<std::string>{"Activate", "SecondaryActivate",
                                                "ContextMenu 120 14", "menu shown"}));
}

// Records the signals the item sends.
class SignalLog : public QObject {
  Q_OBJECT
 public:
  QStringList seen;
 public slots:
  void Seen(const QDBusMessage& message) { seen.push_back(message.member()); }
};

TEST_F(StatusNotifierTest, SignalsOnlyForRealChangesAndRegistersWithTheWatcher) {
  FakeWatcher watcher;
  ASSERT_TRUE(hostBus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
  ASSERT_TRUE(hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
  MakeItem();
  SignalLog log;
  for (const QString& interface : {kItemInterface, kMenuInterface}) {
    ASSERT_TRUE(hostBus.connect(item->ServiceName(), QString(), interface, QString(), &log,
                                SLOT(Seen(QDBusMessage))));
  }
  QImage globe(32, 32, QImage::Format_ARGB32);
  globe.fill(Qt::blue);
  item->SetToolTip(QStringLiteral("caption"));
  item->SetIcon(globe);
  item->Register();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.registered.isEmpty(); }, 5s));
  EXPECT_EQ(watcher.registered, QStringList{item->ServiceName()});

  // What the host reads when it takes the item is not signalled, nor the same picture and tip
  // again.
  item->SetIcon(globe.copy());
  item->SetToolTip(QStringLiteral("caption"));
  ProcessEventsFor(200ms);
  EXPECT_TRUE(log.seen.isEmpty()) << log.seen.join(u' ').toStdString();

  // A new picture, a renamed entry: one signal each.
  globe.setPixel(3, 3, qRgb(255, 0, 0));
  item->SetIcon(globe);
  restore->setText(QStringLiteral("&Restore"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return log.seen.size() >= 2; }, 5s));
  ProcessEventsFor(100ms);
  EXPECT_EQ(log.seen,
            (QStringList{QStringLiteral("NewIcon"), QStringLiteral("ItemsPropertiesUpdated")}));

  // The item taken away releases its name, which tells the watcher.
  const QString name = item->ServiceName();
  EXPECT_TRUE(hostBus.interface()->isServiceRegistered(name).value());
  item.reset();
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return !hostBus.interface()->isServiceRegistered(name).value(); }, 5s));
  hostBus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  hostBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

}  // namespace
}  // namespace tvl::platform::qt

#include "status_notifier_test.moc"
