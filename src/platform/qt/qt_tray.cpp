// The notification area over Qt's tray icon, and the icon functions over the program's own
// reader, for the Linux build.
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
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

QIcon IconOf(std::uint32_t handle) {
  const std::shared_ptr<const platform::LoadedImage> image = ProcessIcons().Find(handle);
  if (image && !image->frames.empty() && !image->frames.front().Empty()) {
    return QIcon(QPixmap::fromImage(ToQImage(image->frames.front())));
  }
  // An icon without a picture still takes its place in the tray, empty.
  QPixmap blank(platform::kDefaultIconSize, platform::kDefaultIconSize);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

// Icons of the notification area, one per window and identifier, as the shell keeps them.
class QtShell : public platform::Shell {
 public:
  QtShell() : trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
    // Qt says nothing when the panel that holds the tray ends or starts: look every so often.
    trayWatch_.setInterval(kTrayWatchMs);
    QObject::connect(&trayWatch_, &QTimer::timeout, [this] { WatchTray(); });
    trayWatch_.start();
  }

  ~QtShell() override {
    for (auto& [key, icon] : icons_) delete icon.tray.data();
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
        icons_.erase(it);
        return 1;
      default:
        return 0;
    }
  }

  bool TrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void OnTrayAvailabilityChanged(std::function<void()> handler) override {
    availabilityHandlers_.push_back(std::move(handler));
  }

 private:
  static constexpr int kTrayWatchMs = 1000;

  void WatchTray() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == trayAvailable_) return;
    trayAvailable_ = available;
    // A handler may add a handler of its own: go over the ones there are now.
    const std::vector<std::function<void()>> handlers = availabilityHandlers_;
    for (const auto& handler : handlers) handler();
  }

  struct Icon {
    QPointer<QSystemTrayIcon> tray;
    std::uint32_t callbackMessage = 0;
    bool sendsMessages = false;
  };

  static void Apply(Icon& icon, const platform::NotifyIconData& data,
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

  // Qt reports presses only: a press stands for the press and its release. Each message is
  // posted, so it is handled after Qt's own tray code has returned.
  void Activated(std::pair<std::uint32_t, std::uint32_t> key,
                 QSystemTrayIcon::ActivationReason reason) {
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
  bool trayAvailable_;
  QTimer trayWatch_;
  std::vector<std::function<void()>> availabilityHandlers_;
};

std::optional<platform::Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  // Only the sizes an icon can have: the header is checked before anything is decoded.
  if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
      size.width() > platform::kMaxIconSide || size.height() > platform::kMaxIconSide) {
    return std::nullopt;
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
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
