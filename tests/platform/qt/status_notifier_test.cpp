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
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QXmlStreamReader>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/qt/event_wait.h"
#include "platform/qt/qt_sni_wire.h"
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
    hostBus = QDBusConnection::connectToBus(address_, name + QStringLiteral("-host"));
    // The host's side reads and writes the item's wire forms.
    sni::RegisterTypes();
    separator = menu.addSeparator();
    restore = menu.addAction(QStringLiteral("&Restore Window"));
    exit = menu.addAction(QStringLiteral("&Exit"));
    QObject::connect(restore, &QAction::triggered, [this] { ++restoreClicks; });
    QObject::connect(exit, &QAction::triggered, [this] { ++exitClicks; });
  }
  ~StatusNotifierTest() override {
    item.reset();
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
    handlers.activationToken = [this](const QString& token) {
      requests.push_back("token " + token.toStdString());
    };
    item = std::make_unique<StatusNotifierItem>(address_, &menu, std::move(handlers));
    ASSERT_TRUE(item->Published());
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
          return item->Named() && hostBus.interface()->serviceOwner(item->ServiceName()).value() ==
                                      item->UniqueName();
        },
        5s));
  }

  // The answer to a call from the host, with what it asked of the program done: the item answers
  // on its own thread and hands that to this one (the window thread) before it answers.
  //
  // Not QDBus::BlockWithGui: Qt 6.4 checks for the answer and only then starts to listen for
  // it, so an answer that comes in between, from a thread or process of its own, is never
  // heard.
  QDBusMessage Await(const QDBusMessage& call, std::chrono::milliseconds timeout = 5s) {
    const QDBusPendingCall pending = hostBus.asyncCall(call, static_cast<int>(timeout.count()));
    // In slices: a window thread kept busy by its own events would hold one long pass.
    const QDeadlineTimer deadline(timeout + 5s);
    while (!pending.isFinished() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(1ms);
    }
    QCoreApplication::processEvents();
    return pending.reply();
  }
  QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(item->ServiceName(), path, interface, method);
    call.setArguments(arguments);
    return Await(call);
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

// The ids of the layout's entries, in order.
QList<int> LayoutIds(const QDBusMessage& reply) {
  QList<int> ids;
  for (const Entry& e : ReadLayout(reply.arguments().value(1).value<QDBusArgument>()).children) {
    ids.push_back(e.id);
  }
  return ids;
}

TEST_F(StatusNotifierTest, EntriesKeepTheirIdsAndARemovedEntrysIdIsRefused) {
  MakeItem();
  const auto layout = [&] {
    return LayoutIds(Menu(QStringLiteral("GetLayout"), {0, -1, QStringList()}));
  };
  const QList<int> before = layout();
  ASSERT_EQ(before.size(), 3);
  const int restoreId = before[1];
  const int exitId = before[2];
  const auto click = [&](int id) {
    return Menu(QStringLiteral("Event"),
                {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0U});
  };

  // "&Restore Window" goes: its id is refused, the others keep theirs.
  menu.removeAction(restore);
  EXPECT_EQ(layout(), (QList<int>{before[0], exitId}));
  EXPECT_EQ(click(restoreId).errorName(), u"org.freedesktop.DBus.Error.InvalidArgs");

  // A new entry, and the old one back, take ids never given before.
  QAction again(QStringLiteral("&Again"));
  menu.insertAction(exit, &again);
  menu.insertAction(&again, restore);
  const QList<int> after = layout();
  ASSERT_EQ(after.size(), 4);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[3], exitId);
  for (const int id : {after[1], after[2]}) EXPECT_FALSE(before.contains(id)) << id;
  EXPECT_NE(after[1], after[2]);

  // The ids click their own entries, never a neighbour.
  EXPECT_EQ(click(restoreId).errorName(), u"org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(click(exitId).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(click(after[1]).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(ProcessEventsUntil([&] { return exitClicks == 1 && restoreClicks == 1; }, 5s));
  ProcessEventsFor(50ms);
  EXPECT_EQ(exitClicks, 1);
  EXPECT_EQ(restoreClicks, 1);
  menu.removeAction(&again);
}

TEST_F(StatusNotifierTest, GroupMethodsAnswerEachKnownIdOnceAndNameTheUnknown) {
  MakeItem();
  const QList<int> ids = LayoutIds(Menu(QStringLiteral("GetLayout"), {0, -1, QStringList()}));
  ASSERT_EQ(ids.size(), 3);
  const int restoreId = ids[1];
  const int exitId = ids[2];

  struct Case {
    QList<int> asked;
    QStringList names;
    QList<int> answered;
    QStringList keys;  // of the last entry answered
  };
  for (const Case& c : {
           Case{{exitId, exitId, 0, 99, restoreId, -1},
                {QStringLiteral("label"), QStringLiteral("label"), QStringLiteral("nonsense")},
                {exitId, 0, restoreId},
                {QStringLiteral("label")}},
           Case{{},
                {},
                ids,
                {QStringLiteral("enabled"), QStringLiteral("label"), QStringLiteral("visible")}},
           Case{{99, 100}, {}, {}, {}},
           Case{{0},
                {QStringLiteral("children-display")},
                {0},
                {QStringLiteral("children-display")}},
       }) {
    const QDBusMessage reply = Menu(QStringLiteral("GetGroupProperties"),
                                    {QVariant::fromValue(c.asked), QVariant::fromValue(c.names)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto entries = qdbus_cast<sni::EntryPropertiesList>(reply.arguments().value(0));
    QList<int> answered;
    for (const sni::EntryProperties& e : entries) answered.push_back(e.id);
    EXPECT_EQ(answered, c.answered);
    if (!entries.isEmpty()) {
      EXPECT_EQ(entries.back().properties.keys(), c.keys);
    }
  }

  // A group of events: each event once, the unknown ids named.
  const auto event = [](int id, const char* what) {
    return sni::Event{id, QString::fromLatin1(what), QDBusVariant(QString()), 0};
  };
  const QDBusMessage events =
      Menu(QStringLiteral("EventGroup"),
           {QVariant::fromValue(sni::EventList{event(exitId, "clicked"), event(exitId, "clicked"),
                                               event(99, "clicked"), event(0, "opened")})});
  ASSERT_EQ(events.type(), QDBusMessage::ReplyMessage) << events.errorMessage().toStdString();
  EXPECT_EQ(qdbus_cast<QList<int>>(events.arguments().value(0)), QList<int>{99});
  ASSERT_TRUE(ProcessEventsUntil([&] { return exitClicks > 0; }, 5s));
  ProcessEventsFor(50ms);
  EXPECT_EQ(exitClicks, 1);

  const QDBusMessage about =
      Menu(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0, 99, restoreId})});
  ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage) << about.errorMessage().toStdString();
  EXPECT_TRUE(qdbus_cast<QList<int>>(about.arguments().value(0)).isEmpty());
  EXPECT_EQ(qdbus_cast<QList<int>>(about.arguments().value(1)), QList<int>{99});
  EXPECT_EQ(requests, (std::vector<std::string>{"menu shown", "menu shown"}));
}

// The methods an object declares, with their input signatures, read from its introspection.
QList<std::pair<QString, QString>> DeclaredMethods(const QString& xml, const QString& interface) {
  QList<std::pair<QString, QString>> methods;
  QXmlStreamReader reader(xml);
  QString current;
  bool inInterface = false;
  while (!reader.atEnd()) {
    reader.readNext();
    const QString name = reader.attributes().value(QStringLiteral("name")).toString();
    if (reader.isStartElement() && reader.name() == u"interface") inInterface = name == interface;
    if (!inInterface) continue;
    if (reader.isStartElement() && reader.name() == u"method") methods.push_back({name, {}});
    if (reader.isStartElement() && reader.name() == u"arg" && !methods.isEmpty() &&
        reader.attributes().value(QStringLiteral("direction")) == u"in") {
      methods.back().second += reader.attributes().value(QStringLiteral("type")).toString();
    }
  }
  return methods;
}

// Arguments of the given signature (the ones the two interfaces use), which each method takes
// without an error: ids 0 (the menu itself), strings the name of one of its properties.
std::optional<QVariantList> ArgumentsOf(const QString& signature) {
  QVariantList arguments;
  for (qsizetype i = 0; i < signature.size();) {
    const QString rest = signature.mid(i);
    if (rest.startsWith(u"a(isvu)")) {
      arguments.push_back(QVariant::fromValue(sni::EventList{}));
      i += 7;
    } else if (rest.startsWith(u"ai")) {
      arguments.push_back(QVariant::fromValue(QList<int>{}));
      i += 2;
    } else if (rest.startsWith(u"as")) {
      arguments.push_back(QStringList());
      i += 2;
    } else if (rest[0] == u'i') {
      arguments.push_back(0);
      ++i;
    } else if (rest[0] == u'u') {
      arguments.push_back(0U);
      ++i;
    } else if (rest[0] == u's') {
      arguments.push_back(QStringLiteral("children-display"));
      ++i;
    } else if (rest[0] == u'v') {
      arguments.push_back(QVariant::fromValue(QDBusVariant(0)));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

TEST_F(StatusNotifierTest, EveryDeclaredMethodIsAnsweredAndAWrongSignatureIsRefused) {
  qDBusRegisterMetaType<QMap<int, QString>>();
  MakeItem();
  // Wrong arguments of many shapes: elements of other types, dictionaries, structures, too few
  // and too many.
  const QList<std::pair<QString, QVariantList>> shapes{
      {QString(), {}},
      {QStringLiteral("ai"), {QVariant::fromValue(QList<int>{1, 2})}},
      {QStringLiteral("a{sv}"), {QVariantMap{{QStringLiteral("a"), 1}}}},
      {QStringLiteral("a{is}"),
       {QVariant::fromValue(QMap<int, QString>{{1, QStringLiteral("clicked")}})}},
      {QStringLiteral("asas"),
       {QStringList{QStringLiteral("x")}, QStringList{QStringLiteral("label")}}},
      {QStringLiteral("ay"), {QByteArray("x")}},
      {QStringLiteral("a(isvu)"),
       {QVariant::fromValue(sni::EventList{{1, QStringLiteral("clicked"), QDBusVariant(0), 0}})}},
      {QStringLiteral("a(ia{sv})ai"),
       {QVariant::fromValue(sni::EntryPropertiesList{{1, {}}}), QVariant::fromValue(QList<int>{})}},
      {QStringLiteral("ssvu"),
       {QStringLiteral("1"), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U}},
      {QStringLiteral("iiiii"), {1, 2, 3, 4, 5}},
  };
  int declared = 0;
  for (const auto& [path, interface] :
       {std::pair{StatusNotifierItem::ItemPath(), kItemInterface},
        std::pair{StatusNotifierItem::MenuPath(), kMenuInterface}}) {
    const QDBusMessage introspection = Call(
        path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    struct Method {
      QString interface;
      QString member;
      QString signature;
    };
    QList<Method> methods;
    for (const auto& [member, signature] :
         DeclaredMethods(introspection.arguments().value(0).toString(), interface)) {
      methods.push_back({interface, member, signature});
      // Each declared method is answered when called right.
      const std::optional<QVariantList> right = ArgumentsOf(signature);
      ASSERT_TRUE(right) << member.toStdString() << " (" << signature.toStdString() << ")";
      const QDBusMessage answer = Call(path, interface, member, *right);
      for (const char* error :
           {"org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.InvalidArgs"}) {
        EXPECT_NE(answer.errorName().toStdString(), error) << member.toStdString();
      }
    }
    declared += static_cast<int>(methods.size());
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    methods.append({{properties, QStringLiteral("Get"), QStringLiteral("ss")},
                    {properties, QStringLiteral("GetAll"), QStringLiteral("s")},
                    {properties, QStringLiteral("Set"), QStringLiteral("ssv")}});
    for (const Method& method : methods) {
      for (const auto& [signature, shape] : shapes) {
        if (signature == method.signature) continue;  // the shape happens to be right
        QDBusMessage call = QDBusMessage::createMethodCall(item->ServiceName(), path,
                                                           method.interface, method.member);
        call.setArguments(shape);
        const QDBusMessage answer = Await(call);
        EXPECT_EQ(answer.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs")
            << method.member.toStdString() << " (" << signature.toStdString() << ")";
      }
    }
  }
  // ContextMenu, Activate, SecondaryActivate, Scroll, ProvideXdgActivationToken; GetLayout,
  // GetGroupProperties, GetProperty, Event, EventGroup, AboutToShow, AboutToShowGroup.
  EXPECT_EQ(declared, 12);
  EXPECT_EQ(Property(StatusNotifierItem::ItemPath(), kItemInterface, QStringLiteral("Status")),
            QVariant(QStringLiteral("Active")));
}

TEST_F(StatusNotifierTest, TheActivationTokenComesBeforeTheActivateThatFollowsIt) {
  MakeItem();
  const QString path = StatusNotifierItem::ItemPath();
  Call(path, kItemInterface, QStringLiteral("ProvideXdgActivationToken"),
       {QStringLiteral("token-1")});
  Call(path, kItemInterface, QStringLiteral("Activate"), {0, 0});
  EXPECT_EQ(requests, (std::vector<std::string>{"token token-1", "Activate"}));
}

// The window thread (this test's) handles no event while it waits for the answers: the item answers
// from its own thread, and what the calls ask of the program runs once the window thread is free,
// in the order the calls came.
TEST_F(StatusNotifierTest, CallsAreAnsweredWhileTheWindowThreadIsBusy) {
  MakeItem();
  const auto blocked = [&](const QString& path, const QString& interface, const QString& method,
                           const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(item->ServiceName(), path, interface, method);
    call.setArguments(arguments);
    return hostBus.call(call, QDBus::Block, 5000);
  };
  const QDBusMessage layout = blocked(StatusNotifierItem::MenuPath(), kMenuInterface,
                                      QStringLiteral("GetLayout"), {0, -1, QStringList()});
  ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
  EXPECT_EQ(ReadLayout(layout.arguments().value(1).value<QDBusArgument>()).children.size(), 3);
  const QDBusMessage activate =
      blocked(StatusNotifierItem::ItemPath(), kItemInterface, QStringLiteral("Activate"), {1, 2});
  EXPECT_EQ(activate.type(), QDBusMessage::ReplyMessage) << activate.errorMessage().toStdString();
  const QDBusMessage click =
      blocked(StatusNotifierItem::MenuPath(), kMenuInterface, QStringLiteral("Event"),
              {2, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
  EXPECT_EQ(click.type(), QDBusMessage::ReplyMessage) << click.errorMessage().toStdString();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(restoreClicks, 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return restoreClicks == 1; }, 5s));
  EXPECT_EQ(requests, std::vector<std::string>{"Activate"});
}

// A bus that cannot be reached, or goes away, leaves the item unpublished; the program goes on.
TEST(StatusNotifierBusTest, AnItemWithoutItsBusIsUnpublished) {
  QMenu menu;
  StatusNotifierItem unreachable(QStringLiteral("unix:path=/nonexistent/bus"), &menu, {});
  EXPECT_TRUE(ProcessEventsUntil([&] { return !unreachable.Published(); }, 5s));
  EXPECT_FALSE(unreachable.Named());

  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000));
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  StatusNotifierItem item(address, &menu, {});
  ASSERT_TRUE(ProcessEventsUntil([&] { return item.Named(); }, 5s));
  EXPECT_TRUE(item.Published());
  EXPECT_TRUE(item.UniqueName().startsWith(u':')) << item.UniqueName().toStdString();
  daemon.kill();
  daemon.waitForFinished(5000);
  EXPECT_TRUE(ProcessEventsUntil([&] { return !item.Published(); }, 5s));
}

TEST(KeepOnScreenTest, APlaceOffTheScreensComesOntoTheNearest) {
  const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  struct Case {
    QPoint place;
    QList<QRect> areas;
    QPoint kept;
  };
  for (const Case& c : {
           Case{{100, 100}, two, {100, 100}},
           Case{{2500, 1000}, two, {2500, 1000}},
           Case{{5000, 500}, two, {3199, 500}},
           Case{{-100, -100}, two, {0, 0}},
           Case{{2000, 1050}, two, {2000, 1023}},
           Case{{1000, 5000}, two, {1000, 1079}},
           Case{{INT_MIN, INT_MAX}, two, {0, 1079}},
           Case{{INT_MAX, INT_MIN}, two, {3199, 0}},
           Case{{7, -9}, {}, {7, -9}},
       }) {
    EXPECT_EQ(KeepOnScreen(c.place, c.areas), c.kept) << c.place.x() << "," << c.place.y();
  }
}

TEST_F(StatusNotifierTest, ContextMenuAtAnAbsurdPlaceOpensOnTheScreen) {
  MakeItem();
  Call(StatusNotifierItem::ItemPath(), kItemInterface, QStringLiteral("ContextMenu"),
       {2000000000, -2000000000});
  ASSERT_EQ(requests.size(), 1U);
  int x = 0;
  int y = 0;
  ASSERT_EQ(std::sscanf(requests[0].c_str(), "ContextMenu %d %d", &x, &y), 2) << requests[0];
  bool onScreen = false;
  for (const QScreen* screen : QGuiApplication::screens()) {
    onScreen = onScreen || screen->availableGeometry().contains(x, y);
  }
  EXPECT_TRUE(onScreen) << requests[0];
}

// A call larger than what libdbus lets a connection hold unfreed by default (63 MiB), well within
// the bus's largest message, to an item whose window thread is busy when it comes (as when it
// paints): it is answered, and the item goes on answering after it (once, reading stopped for
// good after such a call).
TEST_F(StatusNotifierTest, ACallOfTensOfMegabytesLeavesTheItemOnTheBus) {
  MakeItem();
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [] {
    const QDeadlineTimer slice(20);
    while (!slice.hasExpired()) {
    }
  });
  busy.start(0);
  QDBusMessage huge =
      QDBusMessage::createMethodCall(item->ServiceName(), StatusNotifierItem::MenuPath(),
                                     kMenuInterface, QStringLiteral("AboutToShowGroup"));
  // Two arrays: one holds at most 64 MiB.
  const QByteArray half(40 * 1024 * 1024, '\0');
  huge << half << half;
  const QDBusMessage refused = Await(huge, 120s);
  EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
  busy.stop();
  const QDBusMessage after = Menu(QStringLiteral("AboutToShow"), {0});
  EXPECT_EQ(after.type(), QDBusMessage::ReplyMessage) << after.errorMessage().toStdString();
}

TEST_F(StatusNotifierTest, ASquarePictureComesAtEveryPanelSize) {
  MakeItem();
  // Left half red, right half blue.
  QImage globe(32, 32, QImage::Format_ARGB32);
  globe.fill(Qt::blue);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) globe.setPixel(x, y, qRgb(255, 0, 0));
  }
  item->SetIcon(globe);
  QList<int> sides;
  for (const sni::Pixmap& p :
       qdbus_cast<sni::Pixmaps>(ItemProperty(QStringLiteral("IconPixmap")))) {
    sides.push_back(p.width);
    EXPECT_EQ(p.height, p.width);
    ASSERT_EQ(p.argb.size(), p.width * p.height * 4) << p.width;
    // Scaled, the picture keeps its halves: red at the left edge, blue at the right.
    EXPECT_EQ(p.argb.mid(0, 4).toHex().toStdString(), "ffff0000") << p.width;
    EXPECT_EQ(p.argb.mid((p.width - 1) * 4, 4).toHex().toStdString(), "ff0000ff") << p.width;
  }
  EXPECT_EQ(sides, (QList<int>{16, 22, 24, 32, 48, 64}));
}

TEST_F(StatusNotifierTest, ASquattedNameIsNeverTheItemsAndTheItemKeepsItsPlace) {
  FakeWatcher watcher;
  ASSERT_TRUE(hostBus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
  ASSERT_TRUE(hostBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
  QDBusConnection squatter =
      QDBusConnection::connectToBus(address_, QStringLiteral("tvl-sni-test-squatter"));
  ASSERT_TRUE(squatter.isConnected());

  // The names that the next items ask for first: after the one this item was given.
  MakeItem();
  const QString given = item->ServiceName();
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^(org\\.kde\\.StatusNotifierItem-\\d+-)(\\d+)$"))
          .match(given);
  ASSERT_TRUE(match.hasMatch()) << given.toStdString();
  item.reset();
  const auto nameAfter = [&](int steps) {
    return match.captured(1) + QString::number(match.captured(2).toInt() + steps);
  };

  // The squatter holds the next two names first: the item takes neither and registers the one
  // it was given.
  for (int step : {1, 2}) ASSERT_TRUE(squatter.registerService(nameAfter(step)));
  MakeItem();
  item->Register();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.registered.isEmpty(); }, 5s));
  EXPECT_EQ(item->ServiceName(), nameAfter(3));
  EXPECT_EQ(watcher.registered, QStringList{nameAfter(3)});

  // The squatter leaves: the item is still there under its own name.
  const QString squatterName = squatter.name();
  squatter = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(squatterName);
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return !hostBus.interface()->isServiceRegistered(nameAfter(1)).value(); }, 5s));
  EXPECT_EQ(hostBus.interface()->serviceOwner(item->ServiceName()).value(), item->UniqueName());
  EXPECT_EQ(ItemProperty(QStringLiteral("Status")).toString(), u"Active");

  // Every name it may ask for squatted: it goes by the connection's unique name.
  item.reset();
  watcher.registered.clear();
  squatter = QDBusConnection::connectToBus(address_, QStringLiteral("tvl-sni-test-squatter-2"));
  for (int step = 4; step < 4 + StatusNotifierItem::kNameTries; ++step) {
    ASSERT_TRUE(squatter.registerService(nameAfter(step)));
  }
  MakeItem();
  item->Register();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.registered.isEmpty(); }, 5s));
  EXPECT_EQ(watcher.registered, QStringList{item->UniqueName()});
  const QString secondName = squatter.name();
  squatter = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(secondName);
  hostBus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  hostBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

}  // namespace
}  // namespace tvl::platform::qt

#include "status_notifier_test.moc"
