// The notification area over Qt's tray icon, and the icon functions over the program's own
// reader, for the Linux build.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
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
#include <utility>
#include <vector>

#include "platform/qt/qt_picturebox.h"
#include "platform/tray_platform.h"

namespace tvl::qt {

namespace {

constexpr std::uint32_t kMiddleButtonDown = 519;
constexpr std::uint32_t kMiddleButtonUp = 520;

// The desktop's register of status notifier items, a name on the session bus.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Whether a host of status notifier items is registered with the watcher: the same question Qt
// asks when it chooses how to show tray icons.
bool StatusNotifierHostRegistered(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  constexpr int kReplyTimeoutMs = 2000;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

// The popup menu of the window that receives an icon's clicks: the window's own menu (the
// program gives that window one), found through the hook box the icon reports to.
QMenu* WindowPopupMenu(std::uint32_t hWnd) {
  const QtPictureBox* box = QtPictureBox::FromWindow(hWnd);
  if (box == nullptr || box->Widget() == nullptr) return nullptr;
  const QList<QMenu*> menus =
      box->Widget()->window()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  return menus.isEmpty() ? nullptr : menus.front();
}

// A copy of a popup menu for the desktop to show itself. Its entries follow the originals'
// captions, visibility and enabled state; choosing one clicks the original, posted, so that the
// window's own handler runs once the desktop's request has been answered.
QMenu* MirrorMenu(QMenu& source) {
  auto* menu = new QMenu;
  menu->setSeparatorsCollapsible(false);
  for (QAction* original : source.actions()) {
    QAction* copy =
        original->isSeparator() ? menu->addSeparator() : menu->addAction(original->text());
    auto follow = [copy, original] {
      if (!original->isSeparator()) copy->setText(original->text());
      copy->setVisible(original->isVisible());
      copy->setEnabled(original->isEnabled());
    };
    follow();
    QObject::connect(original, &QAction::changed, copy, follow);
    QObject::connect(copy, &QAction::triggered, original, [original] {
      QMetaObject::invokeMethod(original, &QAction::trigger, Qt::QueuedConnection);
    });
  }
  return menu;
}

// Icons of the notification area, one per window and identifier, as the shell keeps them.
class QtShell : public platform::Shell {
 public:
  QtShell() {
    // Qt chooses, once for the whole process, between status notifier items over the session
    // bus and icons embedded into an X11 tray, by whether a host of items is registered when it
    // first looks, which is the availability check below.
    QDBusConnection bus = QDBusConnection::sessionBus();
    statusNotifier_ = StatusNotifierHostRegistered(bus);
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
    if (statusNotifier_) {
      // Items live as long as the watcher's name is owned. Qt registers its items again when
      // the name comes back (a restarted panel); the program learns of both from the bus.
      watcher_ = new QDBusServiceWatcher(
          kWatcherService, bus,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
          qApp);
      QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered,
                       [this] { SetTrayAvailable(true); });
      QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, [this] {
        hostShowsMenu_ = false;
        SetTrayAvailable(false);
      });
    } else {
      // Qt says nothing when the panel that holds an X11 tray ends or starts: look every so
      // often (a question to the X server, cheap).
      trayWatch_.setInterval(kTrayWatchMs);
      QObject::connect(&trayWatch_, &QTimer::timeout,
                       [this] { SetTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable()); });
      trayWatch_.start();
    }
  }

  ~QtShell() override {
    delete watcher_.data();
    for (auto& [key, icon] : icons_) {
      delete icon.tray.data();
      delete icon.menu.data();
    }
  }

  int Shell_NotifyIconA(std::uint32_t message, std::uint8_t* record) override {
    if (record == nullptr) return 0;
    platform::NotifyIconBytes bytes;
    std::memcpy(bytes.data(), record, bytes.size());
    const platform::NotifyIconData data = platform::DecodeNotifyIconData(bytes);
    if (data.cbSize != platform::kNotifyIconDataSize) return 0;
    const std::pair key{data.hWnd, data.uID};
    const auto it = icons_.find(key);

    switch (message) {
      case platform::NIM_ADD: {
        // Never a second icon for the same window and identifier; never one with no window to
        // tell about its clicks.
        if (it != icons_.end() || QtPictureBox::FromWindow(data.hWnd) == nullptr) return 0;
        Icon& icon = icons_[key];
        icon.tray = new QSystemTrayIcon(qApp);
        if (statusNotifier_) ExportMenu(icon, data.hWnd);
        Apply(icon, data, bytes);
        QObject::connect(
            icon.tray.data(), &QSystemTrayIcon::activated, icon.tray.data(),
            [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); });
        icon.tray->show();
        return 1;
      }
      case platform::NIM_MODIFY:
        if (it == icons_.end()) return 0;
        Apply(it->second, data, bytes);
        return 1;
      case platform::NIM_DELETE:
        if (it == icons_.end()) return 0;
        if (it->second.tray) {
          it->second.tray->hide();
          // A click on the icon may still be on its way through Qt's tray code.
          it->second.tray->deleteLater();
        }
        if (it->second.menu) it->second.menu->deleteLater();
        icons_.erase(it);
        return 1;
      default:
        return 0;
    }
  }

  bool TrayAvailable() const override {
    // Asking Qt under status notifier items would open a new bus connection each time.
    return statusNotifier_ ? trayAvailable_ : QSystemTrayIcon::isSystemTrayAvailable();
  }

  void OnTrayAvailabilityChanged(std::function<void()> handler) override {
    availabilityHandlers_.push_back(std::move(handler));
  }

 private:
  static constexpr int kTrayWatchMs = 1000;

  void SetTrayAvailable(bool available) {
    if (available == trayAvailable_) return;
    trayAvailable_ = available;
    // A handler may add a handler of its own: go over the ones there are now.
    const std::vector<std::function<void()>> handlers = availabilityHandlers_;
    for (const auto& handler : handlers) handler();
  }

  struct Icon {
    QPointer<QSystemTrayIcon> tray;
    // The menu the desktop shows for a status notifier item.
    QPointer<QMenu> menu;
    std::uint32_t callbackMessage = 0;
    bool sendsMessages = false;
  };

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
    if (image && !image->frames.empty() && !image->frames.front().Empty()) {
      lastIcon_ = QIcon(QPixmap::fromImage(ToQImage(image->frames.front())));
    } else {
      // An icon without a picture still takes its place in the tray, empty.
      QPixmap blank(platform::kDefaultIconSize, platform::kDefaultIconSize);
      blank.fill(Qt::transparent);
      lastIcon_ = QIcon(blank);
    }
    return lastIcon_;
  }

  void Apply(Icon& icon, const platform::NotifyIconData& data,
             const platform::NotifyIconBytes& bytes) {
    if ((data.uFlags & platform::NIF_MESSAGE) != 0) {
      icon.callbackMessage = data.uCallbackMessage;
      icon.sendsMessages = true;
    }
    if (!icon.tray) return;
    if ((data.uFlags & platform::NIF_ICON) != 0) icon.tray->setIcon(IconOf(data.hIcon));
    if ((data.uFlags & platform::NIF_TIP) != 0) {
      icon.tray->setToolTip(QString::fromStdString(platform::TipText(bytes)));
    }
  }

  // A status notifier item has its menu shown by the desktop: the window's popup menu, copied.
  void ExportMenu(Icon& icon, std::uint32_t hWnd) {
    QMenu* source = WindowPopupMenu(hWnd);
    if (source == nullptr) return;
    icon.menu = MirrorMenu(*source);
    QObject::connect(icon.menu.data(), &QMenu::aboutToShow, [this] { hostShowsMenu_ = true; });
    icon.tray->setContextMenu(icon.menu.data());
  }

  // How the clicks on an icon become the mouse messages of its callback.
  //
  // In an X11 tray Qt reports presses only: a press stands for the press and its release (a
  // right press 516 and 517, a left press 513 and 514, the second press of a double click 515).
  //
  // A host of status notifier items reports no buttons, only requests: Activate, the host's
  // main action (a left click, and each click of a double click), is the request to bring the
  // program up, which is what the double click means in an X11 tray: 515, and nothing else, so
  // that the window comes back and the icon goes. The menu is the exported copy of the popup
  // menu, shown by the host itself, whose entries click the window's own entries; the host
  // sends no mouse message for it. ContextMenu, the request to show a menu of the program's
  // own, comes from hosts that cannot show an exported one: 516 and 517, so the window opens its
  // popup menu, unless the host has already shown the exported menu, so that no host shows two.
  // SecondaryActivate (a middle click) is the middle button, 519 and 520, which does nothing.
  //
  // Each message is posted, so it is handled after Qt's own tray code has returned.
  void Activated(std::pair<std::uint32_t, std::uint32_t> key,
                 QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Context:
        if (statusNotifier_ && hostShowsMenu_) break;
        Post(key, platform::WM_RBUTTONDOWN);
        Post(key, platform::WM_RBUTTONUP);
        break;
      case QSystemTrayIcon::Trigger:
        if (statusNotifier_) {
          Post(key, platform::WM_LBUTTONDBLCLK);
          break;
        }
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

  void Post(std::pair<std::uint32_t, std::uint32_t> key, std::uint32_t mouseMessage) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || !it->second.sendsMessages) return;
    const std::uint32_t hWnd = key.first;
    const std::uint32_t callback = it->second.callbackMessage;
    QMetaObject::invokeMethod(
        qApp,
        [hWnd, callback, mouseMessage] {
          if (QtPictureBox* box = QtPictureBox::FromWindow(hWnd))
            box->Deliver(callback, mouseMessage);
        },
        Qt::QueuedConnection);
  }

  std::map<std::pair<std::uint32_t, std::uint32_t>, Icon> icons_;
  // Icons are status notifier items (else icons in an X11 tray).
  bool statusNotifier_ = false;
  bool trayAvailable_ = false;
  // The host has shown an item's exported menu since it registered.
  bool hostShowsMenu_ = false;
  QPointer<QDBusServiceWatcher> watcher_;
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

}  // namespace tvl::qt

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
