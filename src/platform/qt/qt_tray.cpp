// The notification area over status notifier items and Qt's tray icon, and the icon functions
// over the program's own reader, for the Linux build.
#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/qt/qt_form.h"
#include "platform/qt/qt_picturebox.h"
#include "platform/qt/qt_status_notifier.h"
#include "platform/system_shell.h"

namespace tvl::platform::qt {

namespace {

constexpr std::uint32_t kMiddleButtonDown = 519;
constexpr std::uint32_t kMiddleButtonUp = 520;

// The desktop's register of status notifier items, a name on the session bus.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The popup menu of the window that receives an icon's clicks: the window's own menu (the
// program gives that window one), found through the hook box the icon reports to.
QMenu* WindowPopupMenu(std::uint32_t hWnd) {
  const QtPictureBox* box = QtPictureBox::FromWindow(hWnd);
  if (box == nullptr || box->Widget() == nullptr) return nullptr;
  const QList<QMenu*> menus =
      box->Widget()->window()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  return menus.isEmpty() ? nullptr : menus.front();
}

QImage ImageOf(std::uint32_t handle) {
  const std::shared_ptr<const platform::LoadedImage> image = ProcessIcons().Find(handle);
  if (image && !image->frames.empty() && !image->frames.front().Empty()) {
    return ToQImage(image->frames.front());
  }
  // An icon without a picture still takes its place in the tray, empty.
  QImage blank(platform::kDefaultIconSize, platform::kDefaultIconSize,
               QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  return blank;
}

}  // namespace

// The watcher's signals about hosts, as the bus delivers them (to slots).
class HostSignals : public QObject {
  Q_OBJECT
 public:
  std::function<void()> registered;
  std::function<void()> unregistered;
 public slots:
  void Registered() {
    if (registered) registered();
  }
  void Unregistered() {
    if (unregistered) unregistered();
  }
};

namespace {

// Icons of the notification area, one per window and identifier, as the shell keeps them.
//
// Each icon is shown the way the desktop offers at the moment, and moves when that changes: while
// the desktop's register of status notifier items (the watcher) has an owner on the session bus
// and a host that shows them has registered with it, as an item of the program's own there
// (qt_status_notifier.h); otherwise through Qt's tray icon, embedded into an X11 tray when there
// is one. A watcher with no host would take the icon out of sight.
//
// Qt chooses between items and embedding once for the whole process, the first time a tray icon
// is made or the tray's availability asked, by whether a host of items is registered then, and
// keeps that choice. So Qt is asked only while no watcher is there: it then settles on embedding
// for good, and its tray icons serve each time the watcher goes away.
class QtShell : public platform::Shell {
 public:
  QtShell() : bus_(QDBusConnection::sessionBus()) {
    if (bus_.isConnected() && bus_.interface() != nullptr) {
      // Watched before it is looked at, so that no change falls in between.
      watcher_ = new QDBusServiceWatcher(
          kWatcherService, bus_,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
          &hostSignals_);
      QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, &hostSignals_, [this] {
        watcherOwned_ = true;
        hostRegistered_ = false;
        AskForHost();
        // A watcher that has announced no host by then is asked once more.
        QTimer::singleShot(kHostRetryMs, &hostSignals_, [this] {
          if (!hostRegistered_) AskForHost();
        });
      });
      QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, &hostSignals_, [this] {
        watcherOwned_ = false;
        hostRegistered_ = false;
        SetStatusNotifier(false);
      });
      hostSignals_.registered = [this] {
        hostRegistered_ = watcherOwned_;
        SetStatusNotifier(hostRegistered_);
      };
      hostSignals_.unregistered = [this] { AskForHost(); };
      bus_.connect(kWatcherService, kWatcherPath, kWatcherService,
                   QStringLiteral("StatusNotifierHostRegistered"), &hostSignals_,
                   SLOT(Registered()));
      bus_.connect(kWatcherService, kWatcherPath, kWatcherService,
                   QStringLiteral("StatusNotifierHostUnregistered"), &hostSignals_,
                   SLOT(Unregistered()));
      const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(kWatcherService);
      watcherOwned_ = owned.isValid() && owned.value();
      // Nothing calls the program yet: the one question that waits for its answer.
      hostRegistered_ = watcherOwned_ && HostRegisteredNow();
      statusNotifier_ = hostRegistered_;
    }
    // Qt says nothing when the panel that holds an X11 tray ends or starts: look every so often
    // (a question to the X server, cheap), while icons are embedded.
    trayWatch_.setInterval(kTrayWatchMs);
    QObject::connect(&trayWatch_, &QTimer::timeout,
                     [this] { SetTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable()); });
    if (statusNotifier_) {
      trayAvailable_ = true;
    } else {
      trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
      trayWatch_.start();
    }
  }

  ~QtShell() override {
    hostSignals_.registered = nullptr;
    hostSignals_.unregistered = nullptr;
    for (auto& [key, icon] : icons_) Withdraw(icon);
  }

  int Shell_NotifyIconA(std::uint32_t message, std::uint8_t* record) override {
    if (record == nullptr) return 0;
    platform::NotifyIconBytes bytes;
    std::memcpy(bytes.data(), record, bytes.size());
    const platform::NotifyIconData data = platform::DecodeNotifyIconData(bytes);
    if (data.cbSize != platform::kNotifyIconDataSize) return 0;
    const Key key{data.hWnd, data.uID};
    const auto it = icons_.find(key);

    switch (message) {
      case platform::NIM_ADD: {
        // Never a second icon for the same window and identifier; never one with no window to
        // tell about its clicks.
        if (it != icons_.end() || QtPictureBox::FromWindow(data.hWnd) == nullptr) return 0;
        Icon& icon = icons_[key];
        icon.image = ImageOf(0);
        Apply(icon, data, bytes);
        Present(key, icon);
        return 1;
      }
      case platform::NIM_MODIFY:
        if (it == icons_.end()) return 0;
        Apply(it->second, data, bytes);
        return 1;
      case platform::NIM_DELETE:
        if (it == icons_.end()) return 0;
        Withdraw(it->second);
        icons_.erase(it);
        return 1;
      default:
        return 0;
    }
  }

  bool TrayAvailable() const override { return trayAvailable_; }

  void OnTrayAvailabilityChanged(std::function<void()> handler) override {
    availabilityHandlers_.push_back(std::move(handler));
  }

 private:
  static constexpr int kTrayWatchMs = 1000;
  static constexpr int kHostRetryMs = 2000;
  using Key = std::pair<std::uint32_t, std::uint32_t>;

  struct Icon {
    QImage image;
    // The same picture for Qt's tray icon, once one was given (see IconOf).
    QIcon trayIcon;
    QString tip;
    std::uint32_t callbackMessage = 0;
    bool sendsMessages = false;
    // Shown as one of the two, or not at all.
    std::unique_ptr<StatusNotifierItem> item;
    QPointer<QSystemTrayIcon> tray;
  };

  QDBusMessage HostQuestion() const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return call;
  }

  bool HostRegisteredNow() {
    constexpr int kReplyTimeoutMs = 2000;
    const QDBusMessage reply = bus_.call(HostQuestion(), QDBus::Block, kReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().value<QDBusVariant>().variant().toBool();
  }

  // Asks the watcher whether a host shows its items, without waiting for the answer (a host may
  // be calling the program meanwhile).
  void AskForHost() {
    if (!watcherOwned_) return;
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(HostQuestion()), &hostSignals_);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, &hostSignals_, [this, answer] {
      answer->deleteLater();
      const QDBusPendingReply<QDBusVariant> reply = *answer;
      if (!watcherOwned_ || reply.isError()) return;
      hostRegistered_ = reply.value().variant().toBool();
      SetStatusNotifier(hostRegistered_);
    });
  }

  // A host of items came or went (the watcher with it): every icon moves.
  void SetStatusNotifier(bool on) {
    if (on == statusNotifier_) return;
    statusNotifier_ = on;
    hostShowsMenu_ = false;
    for (auto& [key, icon] : icons_) {
      Withdraw(icon);
      Present(key, icon);
    }
    if (on) {
      trayWatch_.stop();
      SetTrayAvailable(true);
    } else {
      SetTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
      trayWatch_.start();
    }
  }

  void SetTrayAvailable(bool available) {
    if (available == trayAvailable_) return;
    trayAvailable_ = available;
    // A handler may add a handler of its own: go over the ones there are now.
    const std::vector<std::function<void()>> handlers = availabilityHandlers_;
    for (const auto& handler : handlers) handler();
  }

  void Present(const Key& key, Icon& icon) {
    if (statusNotifier_) {
      StatusNotifierItem::Handlers handlers;
      handlers.activate = [this, key] { Post(key, platform::WM_LBUTTONDBLCLK); };
      handlers.secondaryActivate = [this, key] {
        Post(key, kMiddleButtonDown);
        Post(key, kMiddleButtonUp);
      };
      handlers.contextMenu = [this, key](int x, int y) {
        if (hostShowsMenu_) return;
        Post(key, platform::WM_RBUTTONDOWN);
        Post(key, platform::WM_RBUTTONUP, QPoint(x, y));
      };
      handlers.menuShown = [this] { hostShowsMenu_ = true; };
      handlers.activationToken = [](const QString& t) {
        qputenv("XDG_ACTIVATION_TOKEN", t.toUtf8());
      };
      icon.item = std::make_unique<StatusNotifierItem>(bus_, WindowPopupMenu(key.first),
                                                       std::move(handlers));
      icon.item->SetIcon(icon.image);
      icon.item->SetToolTip(icon.tip);
      icon.item->Register();
      return;
    }
    icon.tray = new QSystemTrayIcon(qApp);
    icon.tray->setIcon(icon.trayIcon.isNull() ? QIcon(QPixmap::fromImage(icon.image))
                                              : icon.trayIcon);
    icon.tray->setToolTip(icon.tip);
    QObject::connect(
        icon.tray.data(), &QSystemTrayIcon::activated, icon.tray.data(),
        [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); });
    icon.tray->show();
  }

  static void Withdraw(Icon& icon) {
    icon.item.reset();
    if (icon.tray) {
      icon.tray->hide();
      // A click on the icon may still be on its way through Qt's tray code.
      icon.tray->deleteLater();
      icon.tray = nullptr;
    }
  }

  // The picture of an icon handle. The same picture is handed out as the same QIcon: Qt keeps the
  // pixmaps that it scales from a QIcon for the tray in its pixmap cache, under the key of the
  // pixmap they came from, so a new QIcon for every icon added (each "close") would leave another
  // scaled copy behind each time.
  QIcon IconOf(std::uint32_t handle) {
    const std::shared_ptr<const platform::LoadedImage> image = ProcessIcons().Find(handle);
    if (!lastIcon_.isNull() && handle == lastIconHandle_ && lastIconImage_.lock() == image) {
      return lastIcon_;
    }
    lastIconHandle_ = handle;
    lastIconImage_ = image;
    lastIcon_ = QIcon(QPixmap::fromImage(ImageOf(handle)));
    return lastIcon_;
  }

  void Apply(Icon& icon, const platform::NotifyIconData& data,
             const platform::NotifyIconBytes& bytes) {
    if ((data.uFlags & platform::NIF_MESSAGE) != 0) {
      icon.callbackMessage = data.uCallbackMessage;
      icon.sendsMessages = true;
    }
    if ((data.uFlags & platform::NIF_ICON) != 0) {
      icon.image = ImageOf(data.hIcon);
      if (icon.item) icon.item->SetIcon(icon.image);
      icon.trayIcon = IconOf(data.hIcon);
      if (icon.tray) icon.tray->setIcon(icon.trayIcon);
    }
    if ((data.uFlags & platform::NIF_TIP) != 0) {
      icon.tip = QString::fromStdString(platform::TipText(bytes));
      if (icon.item) icon.item->SetToolTip(icon.tip);
      if (icon.tray) icon.tray->setToolTip(icon.tip);
    }
  }

  // How the clicks on an icon become the mouse messages of its callback.
  //
  // In an X11 tray Qt reports presses only: a press stands for the press and its release (a
  // right press 516 and 517, a left press 513 and 514, the second press of a double click 515,
  // a middle press 519 and 520, which do nothing).
  //
  // A host of status notifier items reports no buttons, only requests (the item's handlers in
  // Present): Activate, the host's main action (a left click, and each click of a double click),
  // is the request to bring the program up, which is what the double click means in an X11 tray:
  // 515, and nothing else, so that the window comes back and the icon goes. The menu is the
  // exported popup menu, shown by the host itself, whose entries click the window's own entries;
  // the host sends no mouse message for it. ContextMenu, the request to show a menu of the
  // program's own, comes from hosts that cannot show an exported one: 516 and 517, so the window
  // opens its popup menu at the place the host gives, unless the host has already shown the
  // exported menu, so that no host shows two. SecondaryActivate (a middle click) is the middle
  // button, 519 and 520.
  //
  // Each message is posted, so it is handled after the tray code or the bus has had its answer.
  void Activated(const Key& key, QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Context:
        Post(key, platform::WM_RBUTTONDOWN);
        Post(key, platform::WM_RBUTTONUP);
        break;
      case QSystemTrayIcon::Trigger:
        Post(key, platform::WM_LBUTTONDOWN);
        Post(key, platform::WM_LBUTTONUP);
        break;
      case QSystemTrayIcon::DoubleClick:
        Post(key, platform::WM_LBUTTONDBLCLK);
        break;
      case QSystemTrayIcon::MiddleClick:
        Post(key, kMiddleButtonDown);
        Post(key, kMiddleButtonUp);
        break;
      default:
        break;
    }
  }

  // Posts a mouse message; with a place, a popup menu that the window opens while handling it
  // opens there.
  void Post(const Key& key, std::uint32_t mouseMessage,
            std::optional<QPoint> place = std::nullopt) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || !it->second.sendsMessages) return;
    const std::uint32_t hWnd = key.first;
    const std::uint32_t callback = it->second.callbackMessage;
    QMetaObject::invokeMethod(
        qApp,
        [hWnd, callback, mouseMessage, place] {
          QtPictureBox* box = QtPictureBox::FromWindow(hWnd);
          if (box == nullptr) return;
          PlaceNextPopupMenu(place);
          box->Deliver(callback, mouseMessage);
          PlaceNextPopupMenu(std::nullopt);
        },
        Qt::QueuedConnection);
  }

  QDBusConnection bus_;
  std::map<Key, Icon> icons_;
  // Icons are status notifier items (else Qt's tray icons).
  bool statusNotifier_ = false;
  // The watcher's name has an owner; a host has registered with it.
  bool watcherOwned_ = false;
  bool hostRegistered_ = false;
  bool trayAvailable_ = false;
  // The host has shown an item's exported menu since the watcher came.
  bool hostShowsMenu_ = false;
  // Owns what hears the bus (the watcher's name and signals, answers on their way); gone first.
  HostSignals hostSignals_;
  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer trayWatch_;
  std::uint32_t lastIconHandle_ = 0;
  std::weak_ptr<const platform::LoadedImage> lastIconImage_;
  QIcon lastIcon_;
  std::vector<std::function<void()>> availabilityHandlers_;
};

Result<platform::Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  // Only the sizes an icon can have: the header is checked before anything is decoded.
  if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
      size.width() > platform::kMaxIconSide || size.height() > platform::kMaxIconSide) {
    return Failure{"bad PNG image size"};
  }
  const QImage image = reader.read();
  if (image.isNull()) return Failure{"PNG image cannot be decoded"};
  return FromQImage(image);
}

}  // namespace

}  // namespace tvl::platform::qt

namespace tvl::platform {

std::unique_ptr<Shell> MakeSystemShell() { return std::make_unique<qt::QtShell>(); }

std::unique_ptr<Images> MakeSystemImages() {
  return std::make_unique<ImageStore>(
      qt::ProcessIcons(),
      [](std::uint32_t hdc) -> Bitmap* {
        qt::QtPictureBox* box = qt::QtPictureBox::FromDeviceContext(hdc);
        return box != nullptr ? box->DrawingTarget() : nullptr;
      },
      qt::DecodePng);
}

}  // namespace tvl::platform

#include "qt_tray.moc"
