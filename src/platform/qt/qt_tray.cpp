// The notification area over status notifier items and Qt's tray icon, for the Linux build.
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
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
#include "platform/qt/qt_notifier_watch.h"
#include "platform/qt/qt_picturebox.h"
#include "platform/qt/qt_status_notifier.h"
#include "platform/qt/qt_tray_log.h"
#include "platform/qt/qt_x11.h"
#include "platform/system_shell.h"

namespace tvl::platform::qt {

namespace {

constexpr std::uint32_t kMiddleButtonDown = 519;
constexpr std::uint32_t kMiddleButtonUp = 520;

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

// A new connection to the session bus, for a watch whose own connection was lost (the session
// bus's shared connection stays dead once lost).
QDBusConnection ConnectSessionBus() {
  static int connections = 0;
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                       QStringLiteral("tarvolink-session-%1").arg(++connections));
}

// Icons of the notification area, one per window and identifier, as the shell keeps them.
//
// Each icon is shown the way the desktop offers at the moment, and moves when that changes: while
// the desktop's register of status notifier items (the watcher) has an owner on the session bus
// and a host that shows them has registered with it, as an item of the program's own there
// (qt_status_notifier.h), followed by the watch (qt_notifier_watch.h); otherwise through Qt's tray
// icon, embedded into an X11 tray when there is one. A watcher with no host would take the icon
// out of sight.
//
// Qt chooses between items and embedding once for the whole process, the first time a tray icon
// is made or the tray's availability asked, by whether a host of items is registered then, and
// keeps that choice. Its check waits for the watcher's answers (up to Qt's own 25 s). So Qt is
// asked only while no host is there and the watcher is known not to keep it waiting (none, or one
// that has answered): it then settles on embedding for good, and its tray icons serve each time
// the watcher or its host goes away. Until then an icon waits unshown.
//
// At start the tray counts as there until the watch knows (the bus's and the watcher's answers,
// milliseconds on a desktop that answers) or kFirstAnswerMs have passed: a window that the
// program hides into the tray at start goes there straight, as it would with the answer in hand,
// and comes back minimized on the taskbar should there be no tray after all.
class QtShell : public platform::Shell {
 public:
  QtShell() : watch_(QDBusConnection::sessionBus(), &ConnectSessionBus, [this] { Follow(); }) {
    QTimer::singleShot(kFirstAnswerMs, &firstAnswer_, [this] {
      waitingForWatch_ = false;
      Follow();
    });
    // Qt says nothing when the panel that holds an X11 tray ends or starts: the X server tells.
    x11Tray_ = FollowX11Tray([this] {
      if (!statusNotifier_ && !waitingForWatch_) SetTrayAvailable(QtTrayAvailable());
    });
    Follow();
  }

  ~QtShell() override {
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
  static constexpr int kFirstAnswerMs = 2000;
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
    // The bus name the watch follows the item under.
    QString followed;
    QPointer<QSystemTrayIcon> tray;
  };

  // The watch says something changed: icons move between items and Qt's tray when a host of
  // items came or went (or the bus), icons that waited are shown, and the availability follows.
  void Follow() {
    const bool on = watch_.HostShows();
    if (on != statusNotifier_) {
      qCDebug(lcTray) << (on ? "icons become status notifier items"
                             : "icons go to Qt's tray icons (an X11 tray, if there is one)");
      statusNotifier_ = on;
      hostShowsMenu_ = false;
      for (auto& [key, icon] : icons_) Withdraw(icon);
    }
    for (auto& [key, icon] : icons_) {
      if (!icon.item && !icon.tray) Present(key, icon);
    }
    if (on || watch_.Settled()) waitingForWatch_ = false;
    SetTrayAvailable(waitingForWatch_ || (on ? watch_.ItemsShown() : QtTrayAvailable()));
  }

  // Whether Qt's tray icons show, asked of Qt only when its check cannot wait on the watcher.
  bool QtTrayAvailable() const {
    return watch_.Settled() && QSystemTrayIcon::isSystemTrayAvailable();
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
      // A name that another connection held first is passed over for the next: the watch then
      // follows the item under the name it ended up with.
      handlers.named = [this, key] {
        const auto found = icons_.find(key);
        if (found == icons_.end() || !found->second.item) return;
        Icon& named = found->second;
        const QString service = named.item->ServiceName();
        if (service == named.followed) return;
        watch_.Unfollow(named.followed);
        FollowItem(named);
      };
      icon.item = std::make_unique<StatusNotifierItem>(QString(), WindowPopupMenu(key.first),
                                                       std::move(handlers));
      icon.item->SetIcon(icon.image);
      icon.item->SetToolTip(icon.tip);
      FollowItem(icon);
      return;
    }
    // Qt's check may not be asked yet: the icon waits.
    if (!watch_.Settled()) return;
    icon.tray = new QSystemTrayIcon(qApp);
    icon.tray->setIcon(icon.trayIcon.isNull() ? QIcon(QPixmap::fromImage(icon.image))
                                              : icon.trayIcon);
    icon.tray->setToolTip(icon.tip);
    QObject::connect(
        icon.tray.data(), &QSystemTrayIcon::activated, icon.tray.data(),
        [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); });
    icon.tray->show();
  }

  void FollowItem(Icon& icon) {
    StatusNotifierItem* item = icon.item.get();
    icon.followed = item->ServiceName();
    watch_.Follow(
        icon.followed, StatusNotifierItem::ItemPath(), [item] { item->Register(); },
        [item] { return item->UniqueName(); });
  }

  void Withdraw(Icon& icon) {
    if (icon.item) watch_.Unfollow(icon.followed);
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

  std::map<Key, Icon> icons_;
  // Icons are status notifier items (else Qt's tray icons).
  bool statusNotifier_ = false;
  // Counts as there while the watch has not yet told, at start (see above).
  bool trayAvailable_ = true;
  bool waitingForWatch_ = true;
  QObject firstAnswer_;
  // The host has shown an item's exported menu since the watcher came.
  bool hostShowsMenu_ = false;
  std::unique_ptr<QObject> x11Tray_;
  std::uint32_t lastIconHandle_ = 0;
  std::weak_ptr<const platform::LoadedImage> lastIconImage_;
  QIcon lastIcon_;
  std::vector<std::function<void()>> availabilityHandlers_;
  // Declared last, made last: what it reports reaches the members above.
  NotifierWatch watch_;
};

}  // namespace

}  // namespace tvl::platform::qt

namespace tvl::platform {

std::unique_ptr<Shell> MakeSystemShell() { return std::make_unique<qt::QtShell>(); }

}  // namespace tvl::platform
