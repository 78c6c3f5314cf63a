// The watch of the desktop's watcher and hosts, on a private session bus of the test's own (a
// dbus-daemon started for it) with watchers of the test's own on other connections: a host that
// registers late, a watcher that goes away or hands its name straight to another, one that never
// answers, an item the watcher drops, never lists or lists late, and a bus that goes and comes
// back.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "platform/qt/event_wait.h"
#include "platform/qt/qt_notifier_watch.h"

namespace tvl::platform::qt {
namespace {

using namespace std::chrono_literals;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// A dbus-daemon of the test's own at a socket in folder.
class PrivateBus {
 public:
  explicit PrivateBus(const QString& folder)
      : address_(QStringLiteral("unix:path=") + folder + QStringLiteral("/bus")) {
    QFile::remove(folder + QStringLiteral("/bus"));
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=") + address_, QStringLiteral("--print-address=1")});
    started_ = daemon_.waitForStarted(10000) && daemon_.waitForReadyRead(10000);
  }
  ~PrivateBus() { Stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  void Stop() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  bool Started() const { return started_; }
  const QString& Address() const { return address_; }

 private:
  QString address_;
  QProcess daemon_;
  bool started_ = false;
};

// A watcher of the test's own, as a connection's object: answers whether a host is registered,
// records the items registered with it and lists them as told; or answers nothing at all.
class FakeWatcher : public QDBusVirtualObject {
 public:
  enum class Listing { kRegistered, kNone };

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    ++calls;
    if (!answers) return true;  // the call waits for an answer that never comes
    if (message.member() == u"RegisterStatusNotifierItem") {
      const QString entry = message.arguments().value(0).toString();
      registered.push_back(entry);
      if (listing == Listing::kRegistered && !listed.contains(entry)) listed.push_back(entry);
      connection.send(message.createReply());
      if (announces) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemRegistered"));
        signal << entry;
        connection.send(signal);
      }
      return true;
    }
    if (message.member() == u"Get") {
      const QString property = message.arguments().value(1).toString();
      if (property == u"RegisteredStatusNotifierItems") ++listQuestions;
      QVariant value;
      if (property == u"IsStatusNotifierHostRegistered") value = host;
      if (property == u"RegisteredStatusNotifierItems") value = listed;
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    return false;
  }
  QString introspect(const QString& /*path*/) const override { return {}; }

  bool answers = true;
  bool host = true;
  // Says StatusNotifierItemRegistered for each item registered with it.
  bool announces = false;
  Listing listing = Listing::kRegistered;
  QStringList registered;
  QStringList listed;
  int calls = 0;
  int listQuestions = 0;
};

// One connection that plays the watcher, with its object.
struct WatcherConnection {
  WatcherConnection(const QString& address, const QString& name)
      : bus(QDBusConnection::connectToBus(address, name)) {
    bus.registerVirtualObject(kWatcherPath, &watcher);
  }
  ~WatcherConnection() {
    bus.unregisterObject(kWatcherPath);
    QDBusConnection::disconnectFromBus(bus.name());
  }
  WatcherConnection(const WatcherConnection&) = delete;
  WatcherConnection& operator=(const WatcherConnection&) = delete;

  // Takes the watcher's name, or waits in the bus's queue for it.
  bool Own() { return bus.registerService(kWatcherService); }
  void Queue() {
    bus.interface()->registerService(kWatcherService, QDBusConnectionInterface::QueueService,
                                     QDBusConnectionInterface::AllowReplacement);
  }
  void Release() { bus.unregisterService(kWatcherService); }
  void Signal(const QString& member, const QVariantList& arguments = {}) {
    QDBusMessage signal = QDBusMessage::createSignal(kWatcherPath, kWatcherService, member);
    signal.setArguments(arguments);
    bus.send(signal);
  }

  QDBusConnection bus;
  FakeWatcher watcher;
};

NotifierWatch::Timing FastTiming() {
  NotifierWatch::Timing timing;
  timing.hostRetry = 200;
  timing.answer = 500;
  timing.itemCheck = 300;
  timing.itemRetry = 100;
  timing.itemAttempts = 3;
  timing.reconnect = 100;
  timing.reconnectMax = 400;
  return timing;
}

class NotifierWatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    bus_ = new PrivateBus(folder_->path());
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not start"; }
  ~NotifierWatchTest() override {
    watch.reset();
    first.reset();
    second.reset();
    QDBusConnection::disconnectFromBus(programBus.name());
  }

  static QString Name(const char* role) {
    static int connections = 0;
    return QStringLiteral("tvl-watch-test-%1-%2").arg(++connections).arg(QLatin1String(role));
  }

  void MakeWatch(const QString& address) {
    programBus = QDBusConnection::connectToBus(address, Name("program"));
    watch = std::make_unique<NotifierWatch>(
        programBus, [address] { return QDBusConnection::connectToBus(address, Name("again")); },
        [this] { ++changes; }, FastTiming());
  }

  // An item on the watch's connection, registered under the connection's unique name as an item
  // does it.
  void FollowItem() {
    const QString service = watch->Bus().baseService();
    watch->Follow(
        service, kItemPath,
        [this, service] {
          QDBusMessage call =
              QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                             QStringLiteral("RegisterStatusNotifierItem"));
          call << service;
          watch->Bus().asyncCall(call);
          ++registrations;
        },
        [service] { return service; });
  }

  static QTemporaryDir* folder_;
  static PrivateBus* bus_;

  QDBusConnection programBus{QString()};
  std::unique_ptr<WatcherConnection> first;
  std::unique_ptr<WatcherConnection> second;
  std::unique_ptr<NotifierWatch> watch;
  int changes = 0;
  int registrations = 0;
};

QTemporaryDir* NotifierWatchTest::folder_ = nullptr;
PrivateBus* NotifierWatchTest::bus_ = nullptr;

TEST(EntryDenotesItemTest, EveryFormOfTheProgramsOwnItemAndNoOther) {
  const QString service = QStringLiteral("org.kde.StatusNotifierItem-41-1");
  const QString unique = QStringLiteral(":1.42");
  struct Case {
    const char* entry;
    bool ours;
  };
  for (const Case c :
       {Case{"org.kde.StatusNotifierItem-41-1", true},
        Case{"org.kde.StatusNotifierItem-41-1/StatusNotifierItem", true}, Case{":1.42", true},
        Case{":1.42/StatusNotifierItem", true}, Case{":1.4", false},
        Case{":1.420/StatusNotifierItem", false}, Case{":1.42/StatusNotifierItem/x", false},
        Case{":1.42/OtherItem", false}, Case{"org.kde.StatusNotifierItem-41-2", false},
        Case{"/StatusNotifierItem", false}, Case{"", false}}) {
    EXPECT_EQ(EntryDenotesItem(QString::fromLatin1(c.entry), service, unique, kItemPath), c.ours)
        << c.entry;
  }
}

TEST_F(NotifierWatchTest, HostThatRegistersLateAndWatcherThatGoesAway) {
  first = std::make_unique<WatcherConnection>(bus_->Address(), Name("watcher"));
  first->watcher.host = false;
  ASSERT_TRUE(first->Own());
  MakeWatch(bus_->Address());
  ASSERT_TRUE(ProcessEventsUntil([&] { return watch->Settled(); }, 5s));
  EXPECT_TRUE(watch->Connected());
  EXPECT_FALSE(watch->HostShows());

  // The host registers later than the second question (after hostRetry): its signal tells.
  ProcessEventsFor(400ms);
  EXPECT_FALSE(watch->HostShows());
  first->watcher.host = true;
  first->Signal(QStringLiteral("StatusNotifierHostRegistered"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return watch->HostShows(); }, 5s));

  // The host goes: the watcher is asked whether another is left.
  first->watcher.host = false;
  first->Signal(QStringLiteral("StatusNotifierHostUnregistered"));
  EXPECT_TRUE(ProcessEventsUntil([&] { return !watch->HostShows(); }, 5s));

  first->watcher.host = true;
  first->Signal(QStringLiteral("StatusNotifierHostRegistered"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return watch->HostShows(); }, 5s));
  const int before = changes;
  first->Release();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !watch->HostShows(); }, 5s));
  EXPECT_TRUE(watch->Settled());
  EXPECT_GT(changes, before);
}

TEST_F(NotifierWatchTest, EachNewOwnerOfTheNameHearsOfTheItemAlsoWhenTheNamePassesStraightOn) {
  first = std::make_unique<WatcherConnection>(bus_->Address(), Name("watcher"));
  second = std::make_unique<WatcherConnection>(bus_->Address(), Name("queued"));
  ASSERT_TRUE(first->Own());
  MakeWatch(bus_->Address());
  ASSERT_TRUE(ProcessEventsUntil([&] { return watch->HostShows(); }, 5s));
  FollowItem();
  ASSERT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 1; }, 5s));

  // The second watcher waits in the queue for the name and gets it the moment the first gives it
  // up: one change of owner, never without one.
  second->Queue();
  first->Release();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !second->watcher.registered.isEmpty(); }, 5s));
  EXPECT_EQ(second->watcher.registered, QStringList{programBus.baseService()});
  EXPECT_TRUE(ProcessEventsUntil([&] { return watch->HostShows() && watch->ItemsShown(); }, 5s));

  // And back to the first, the same way.
  first->Queue();
  second->Release();
  EXPECT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 2; }, 5s));
  EXPECT_TRUE(watch->HostShows());
}

TEST_F(NotifierWatchTest, WatcherThatNeverAnswersLeavesTheWatchUnsettledAndWaitsForNothing) {
  first = std::make_unique<WatcherConnection>(bus_->Address(), Name("watcher"));
  first->watcher.answers = false;
  ASSERT_TRUE(first->Own());
  MakeWatch(bus_->Address());
  // Made without waiting: the watcher has not been asked anything yet.
  EXPECT_EQ(first->watcher.calls, 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return first->watcher.calls >= 1; }, 5s));
  // The question is given up after its time, with no host and nothing known.
  ProcessEventsFor(700ms);
  EXPECT_FALSE(watch->Settled());
  EXPECT_FALSE(watch->HostShows());

  // Its name passing to a watcher that answers settles it.
  second = std::make_unique<WatcherConnection>(bus_->Address(), Name("queued"));
  second->Queue();
  first->Release();
  EXPECT_TRUE(ProcessEventsUntil([&] { return watch->Settled() && watch->HostShows(); }, 5s));
}

TEST_F(NotifierWatchTest, ItemTheWatcherDropsOrDoesNotListIsRegisteredAgainWithinBounds) {
  enum class Fault { kNone, kDropped, kNeverListed, kListedLate };
  struct Case {
    Fault fault;
    const char* name;
  };
  for (const Case c :
       {Case{Fault::kNone, "announced"}, Case{Fault::kDropped, "dropped"},
        Case{Fault::kNeverListed, "never listed"}, Case{Fault::kListedLate, "listed late"}}) {
    SCOPED_TRACE(c.name);
    watch.reset();
    first = std::make_unique<WatcherConnection>(bus_->Address(), Name("watcher"));
    registrations = 0;
    if (c.fault == Fault::kNeverListed || c.fault == Fault::kListedLate) {
      first->watcher.listing = FakeWatcher::Listing::kNone;
    }
    first->watcher.announces = c.fault == Fault::kNone;
    ASSERT_TRUE(first->Own());
    MakeWatch(bus_->Address());
    ASSERT_TRUE(ProcessEventsUntil([&] { return watch->HostShows(); }, 5s));
    FollowItem();
    ASSERT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 1; }, 5s));
    const QString entry = programBus.baseService() + kItemPath;

    switch (c.fault) {
      case Fault::kNone:
        // The watcher announced the item: nothing more is asked or registered.
        ProcessEventsFor(800ms);
        EXPECT_EQ(first->watcher.registered.size(), 1);
        EXPECT_EQ(first->watcher.listQuestions, 0);
        EXPECT_TRUE(watch->ItemsShown());
        break;
      case Fault::kDropped:
        // Listed, then dropped while the program runs: registered again.
        first->watcher.listed.clear();
        first->Signal(QStringLiteral("StatusNotifierItemUnregistered"), {entry});
        EXPECT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 2; }, 5s));
        EXPECT_TRUE(ProcessEventsUntil([&] { return !first->watcher.listed.isEmpty(); }, 5s));
        // Found in the list after that: no more registrations.
        ProcessEventsFor(800ms);
        EXPECT_EQ(first->watcher.registered.size(), 2);
        EXPECT_TRUE(watch->ItemsShown());
        break;
      case Fault::kNeverListed:
        // Three registrations, then the item counts as shown by no host.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !watch->ItemsShown(); }, 10s));
        EXPECT_EQ(registrations, 3);
        ProcessEventsFor(800ms);
        EXPECT_EQ(first->watcher.registered.size(), 3);
        // Listed at last (the watcher says so): shown again.
        first->Signal(QStringLiteral("StatusNotifierItemRegistered"), {entry});
        EXPECT_TRUE(ProcessEventsUntil([&] { return watch->ItemsShown(); }, 5s));
        break;
      case Fault::kListedLate:
        // Missing at the first look: registered again, and listed from then on.
        ASSERT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 2; }, 5s));
        first->watcher.listed = {entry};
        ProcessEventsFor(1000ms);
        EXPECT_EQ(first->watcher.registered.size(), 2);
        EXPECT_TRUE(watch->ItemsShown());
        break;
    }
    watch->Unfollow(programBus.baseService());
    EXPECT_TRUE(watch->ItemsShown());
    watch.reset();
    QDBusConnection::disconnectFromBus(programBus.name());
    first.reset();
  }
}

TEST_F(NotifierWatchTest, BusLostAndBackAgain) {
  QTemporaryDir folder;
  auto own = std::make_unique<PrivateBus>(folder.path());
  ASSERT_TRUE(own->Started());
  first = std::make_unique<WatcherConnection>(own->Address(), Name("watcher"));
  ASSERT_TRUE(first->Own());
  MakeWatch(own->Address());
  ASSERT_TRUE(ProcessEventsUntil([&] { return watch->HostShows(); }, 5s));

  own->Stop();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !watch->Connected(); }, 5s));
  EXPECT_FALSE(watch->HostShows());
  EXPECT_TRUE(watch->Settled());
  first.reset();

  // A bus at the same address again, with a watcher and host: the watch connects anew.
  own = std::make_unique<PrivateBus>(folder.path());
  ASSERT_TRUE(own->Started());
  first = std::make_unique<WatcherConnection>(own->Address(), Name("watcher"));
  ASSERT_TRUE(first->Own());
  EXPECT_TRUE(ProcessEventsUntil([&] { return watch->Connected() && watch->HostShows(); }, 5s));
  EXPECT_NE(watch->Bus().name(), programBus.name());
  FollowItem();
  EXPECT_TRUE(ProcessEventsUntil([&] { return first->watcher.registered.size() == 1; }, 5s));
  watch.reset();
  first.reset();
}

}  // namespace
}  // namespace tvl::platform::qt
