#include "platform/qt/qt_form.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/common/cursor_file.h"
#include "platform/qt/qt_accessible.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_picturebox.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/qt_x11.h"

namespace tvl::platform::qt {

namespace {

// A window's icon from an icon file among the resources, every image of it, read by the program's
// own reader of icon files (as the tray's pictures are) rather than by an image plugin.
QIcon LoadIcon(std::string_view file) {
  QFile resource(QStringLiteral(":/") + ToQString(file));
  if (!resource.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = resource.readAll();
  const Result<platform::IconFile> parsed =
      platform::ParseIconFile({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size())});
  if (!parsed) return {};
  const auto png = [](std::span<const std::uint8_t> data) -> Result<platform::Bitmap> {
    const QImage image = QImage::fromData(data.data(), static_cast<int>(data.size()), "png");
    if (image.isNull()) return Failure{"PNG image cannot be decoded"};
    return FromQImage(image);
  };
  QIcon icon;
  for (const platform::IconImage& image : parsed.Value().images) {
    const Result<platform::Bitmap> bitmap = platform::DecodeIconImage(image, png);
    if (bitmap) icon.addPixmap(QPixmap::fromImage(ToQImage(bitmap.Value())));
  }
  return icon;
}

}  // namespace

QtForm::QtForm(QtToolkit& toolkit, const toolkit::FormSpec& spec)
    : toolkit_(toolkit), name_(spec.name), centre_(spec.centreOnScreen) {
  Qt::WindowFlags flags = spec.showInTaskbar ? Qt::Window : Qt::Tool;
  if (spec.border == toolkit::BorderStyle::FixedDialog && spec.showInTaskbar) flags = Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Motif decorations: border, title, window menu, minimize and maximize buttons.
  constexpr std::uint32_t kBorder = 1U << 1, kTitle = 1U << 3, kMenu = 1U << 4, kMinimize = 1U << 5,
                          kMaximize = 1U << 6;
  decorations_ = kBorder | kTitle;
  if (spec.controlBox) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    decorations_ |= kMenu;
    if (spec.minButton) {
      flags |= Qt::WindowMinimizeButtonHint;
      decorations_ |= kMinimize;
    }
    if (spec.maxButton) {
      flags |= Qt::WindowMaximizeButtonHint;
      decorations_ |= kMaximize;
    }
  }
  window_ = new FormWindow(*this, flags);
  window_->setObjectName(ToQString(spec.name));
  window_->setWindowTitle(ToQString(spec.caption));
  window_->setFixedSize(PixelsX(spec.clientWidth), PixelsY(spec.clientHeight));
  PaintBackground(window_, ToQColor(spec.backColour));
  if (!spec.icon.empty()) window_->setWindowIcon(LoadIcon(spec.icon));
  InstallFormAccessibility();
  SetAccessibleWindowRole(window_, spec.border == toolkit::BorderStyle::FixedDialog);
  Build(spec);
  toolkit_.FormCreated(this);
}

QtForm::~QtForm() {
  toolkit_.FormDestroyed(this);
  StopTimers();
  controls_.clear();
  if (window_ != nullptr) {
    // The form may be discarded from a handler of one of its own controls: the widgets go once
    // that handler has returned.
    window_->hide();
    window_->deleteLater();
  }
}

int QtForm::PixelsX(int twips) const {
  return static_cast<int>(std::lround(static_cast<double>(twips) / toolkit_.TwipsPerPixelX()));
}

int QtForm::PixelsY(int twips) const {
  return static_cast<int>(std::lround(static_cast<double>(twips) / toolkit_.TwipsPerPixelY()));
}

QWidget* QtForm::ContainerOf(const toolkit::ControlSpec& spec) {
  if (spec.container.empty()) return window_;
  if (auto* control = dynamic_cast<QtControl*>(Find(spec.container))) {
    if (control->Widget() != nullptr) return control->Widget();
  }
  return window_;
}

void QtForm::Build(const toolkit::FormSpec& spec) {
  std::vector<std::pair<int, QWidget*>> tabOrder;
  std::vector<QWidget*> frontToBack;

  for (const toolkit::ControlSpec& row : spec.controls) {
    const ControlPlace place{
        window_, ContainerOf(row),
        QRect(PixelsX(row.left), PixelsY(row.top), PixelsX(row.width), PixelsY(row.height)), menus_,
        toolkit::HeadingOf(spec, row)};
    std::unique_ptr<QtControl> control = MakeControl(row, place);
    if (QWidget* widget = control->Widget()) {
      if (row.tabIndex >= 0) tabOrder.emplace_back(row.tabIndex, widget);
      frontToBack.push_back(widget);
    }
    controls_.push_back(std::move(control));
  }

  // Earlier rows are drawn in front: raise from the back row to the front one.
  for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) (*it)->raise();

  // A heading tells a screen reader which label it heads.
  for (const toolkit::ControlSpec& row : spec.controls) {
    if (row.labelledBy.empty()) continue;
    auto* heading = dynamic_cast<QtControl*>(Find(row.labelledBy));
    auto* labelled = dynamic_cast<QtControl*>(Find(row.name, row.index));
    if (heading == nullptr || labelled == nullptr) continue;
    if (auto* headingLabel = qobject_cast<QLabel*>(heading->Widget())) {
      headingLabel->setBuddy(labelled->Widget());
    }
  }

  std::stable_sort(tabOrder.begin(), tabOrder.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
  }
}

std::string QtForm::Caption() const {
  return window_ != nullptr ? ToStdString(window_->windowTitle()) : std::string();
}

void QtForm::Show() {
  if (window_ == nullptr || Unloaded()) return;
  if (centre_ && !shownOnce_) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect place(QPoint(), window_->size());
      place.moveCenter(screen->availableGeometry().center());
      window_->move(place.topLeft());
    }
  }
  shownOnce_ = true;
  PrepareMapping(window_, (window_->windowState() & Qt::WindowMinimized) != 0);
  // The window manager forgets a window's states when it is hidden: the window carries its state
  // into the showing, and asks again once shown, in case the window manager was still letting go
  // of it.
  const bool showing = !window_->isVisible();
  if (showing) {
    AskForDecorations(window_, decorations_);
    ShowOnTaskbar(window_, toolkit_.TaskVisible());
  }
  window_->show();
  if (showing && !toolkit_.TaskVisible()) ShowOnTaskbar(window_, false);
  if (!(window_->windowState() & Qt::WindowMinimized)) {
    window_->raise();
    window_->activateWindow();
  }
  if (visibleChange_) visibleChange_();
}

namespace {

// In a Wayland session a client cannot raise its windows, neither as a Wayland client nor through
// XWayland (the compositor stacks them, and gives the focus to a window as it maps it): there a
// window is brought to the front by mapping it anew.
bool OnWayland() {
  const QString platform = QGuiApplication::platformName();
  return platform.startsWith(QStringLiteral("wayland")) ||
         (platform == QStringLiteral("xcb") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

// Raises a window and gives it the focus, now and once more when another window, shown just
// before and not yet up, comes up: the window manager puts a window in front as it takes it on.
// On Wayland the window is mapped anew once the others are up, since it cannot be raised.
class FrontKeeper : public QObject {
 public:
  explicit FrontKeeper(QWidget* window) : window_(window) {
    if (!OnWayland()) Raise();
  }

  void Watch(QWindow* other) {
    other->installEventFilter(this);
    ++pending_;
  }
  bool Done() const { return pending_ == 0; }

  // Done already: on Wayland the window is mapped anew now.
  void Finish() {
    if (OnWayland()) Raise();
    deleteLater();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      if (--pending_ == 0) {
        Raise();
        deleteLater();
      } else if (!OnWayland()) {
        Raise();
      }
    }
    return false;
  }

 private:
  void Raise() {
    if (window_ == nullptr || !window_->isVisible()) return;
    if (OnWayland()) {
      window_->hide();
      window_->show();
      return;
    }
    window_->raise();
    window_->activateWindow();
  }

  QPointer<QWidget> window_;
  int pending_ = 0;
};

}  // namespace

void QtForm::BringToFront() {
  if (window_ == nullptr || !window_->isVisible()) return;
  auto* keeper = new FrontKeeper(window_);
  keeper->setParent(window_);
  for (QtForm* other : toolkit_.Forms()) {
    QWidget* otherWindow = other->Window();
    if (other == this || otherWindow == nullptr || !otherWindow->isVisible()) continue;
    QWindow* handle = otherWindow->windowHandle();
    if (handle != nullptr && !handle->isExposed()) keeper->Watch(handle);
  }
  if (keeper->Done()) keeper->Finish();
}

void QtForm::Hide() {
  if (window_ != nullptr) window_->hide();
  if (visibleChange_) visibleChange_();
}

bool QtForm::Visible() const { return window_ != nullptr && window_->isVisible(); }

int QtForm::WindowState() const {
  if (window_ == nullptr) return toolkit::vbNormal;
  return (window_->windowState() & Qt::WindowMinimized) ? toolkit::vbMinimized : toolkit::vbNormal;
}

void QtForm::SetWindowState(int state) {
  if (window_ == nullptr) return;
  const Qt::WindowStates now = window_->windowState();
  const Qt::WindowStates next =
      state == toolkit::vbMinimized ? (now | Qt::WindowMinimized) : (now & ~Qt::WindowMinimized);
  if (next == now) return;
  if (!(next & Qt::WindowMinimized)) PrepareMapping(window_, false);
  window_->setWindowState(next);
}

void QtForm::Unload() {
  if (window_ != nullptr && !Unloaded()) window_->close();
}

namespace {
std::optional<QPoint>& NextPopupPlace() {
  static std::optional<QPoint> place;
  return place;
}
}  // namespace

void PlaceNextPopupMenu(std::optional<QPoint> place) { NextPopupPlace() = place; }

void QtForm::PopupMenu(std::string_view menuName) {
  auto it = menus_.find(menuName);
  if (it == menus_.end()) throw toolkit::ToolkitError("no menu " + std::string(menuName));
  const QPoint place = NextPopupPlace().value_or(QCursor::pos());
  NextPopupPlace().reset();
  // A Wayland client can open a popup only beside a window of its own that is shown. With the
  // window waiting in the tray there is none (the icon is the panel's surface, not the program's),
  // and the menu would come up as a window of its own that the compositor tiles like any other:
  // there the request opens nothing.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) &&
      (window_ == nullptr || !window_->isVisible())) {
    return;
  }
  it->second->exec(place);
}

toolkit::Control* QtForm::Find(std::string_view name, int index) {
  for (auto& control : controls_) {
    if (control->Name() == name && control->Index() == index) return control.get();
  }
  return nullptr;
}

toolkit::Control& QtForm::Add(std::unique_ptr<QtControl> control) {
  controls_.push_back(std::move(control));
  return *controls_.back();
}

void QtForm::StopTimers() {
  for (auto& control : controls_) {
    if (auto* timer = dynamic_cast<QtTimer*>(control.get())) timer->Stop();
  }
}

bool QtForm::HandleClose() {
  using Answer = platform::FormUnload::Answer;
  const Answer answer = unload_.Request(toolkit_.Ending());
  if (answer != Answer::Unloaded) return answer == Answer::Close;
  StopTimers();
  QTimer::singleShot(0, qApp, [toolkit = &toolkit_] { toolkit->FormUnloaded(); });
  return true;
}

void QtForm::HandleStateChange(bool fromWindowSystem) {
  if (window_ == nullptr) return;
  if (fromWindowSystem) {
    // A hidden window is out of the window manager's hands, and what the window system says of
    // it then (it forgets the state of a window it no longer manages) is not the window's state:
    // the window keeps the one it had. Left as the window system says, a window hidden while
    // minimized would seem normal, "normal" asked for later would change nothing, and showing it
    // would bring it up minimized. A shown window's state is what the window manager holds now:
    // a report that no longer matches it (a "minimized" from before the window was hidden and
    // shown again) is dropped.
    const std::optional<int> actual =
        window_->isVisible() ? WindowManagerState(window_) : std::optional<int>(reportedState_);
    if (actual && *actual != WindowState()) {
      SetWindowState(reportedState_);
      return;
    }
  }
  // The Resize handler hears of real changes alone, once each.
  const int state = WindowState();
  if (state == reportedState_) return;
  reportedState_ = state;
  if (!toolkit_.Ending() && !Unloaded() && resize_) resize_();
}

}  // namespace tvl::platform::qt
