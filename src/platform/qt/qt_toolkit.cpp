#include "platform/qt/qt_toolkit.h"

#include <QtGui/qguiapplication_platform.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gui.h"
#include "platform/linux/termination_linux.h"
#include "platform/linux/x11_window.h"

namespace tvl::qt {

namespace {

// The program's title: the caption of its message boxes.
constexpr char kProgramTitle[] = "Tarvolink";

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

void PaintBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The X connection when the program runs on an X11 display, else nullptr.
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

std::uint32_t X11Window(QWidget* window) { return static_cast<std::uint32_t>(window->winId()); }

// See platform::x11::PrepareMapping; only a hidden window on an X11 display needs it.
void PrepareMapping(QWidget* window, bool minimized) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window->isVisible()) return;
  platform::x11::PrepareMapping(connection, X11Window(window), minimized);
}

// The window state of a shown window as the window manager holds it now, on an X11 display:
// minimized while its WM_STATE says iconic. Qt reports a state from what it read when an event
// about it was handled, which may be long outdated by then. Elsewhere: nothing to check against.
std::optional<int> WindowManagerState(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return std::nullopt;
  return platform::x11::Iconic(connection, X11Window(window)) ? toolkit::vbMinimized
                                                              : toolkit::vbNormal;
}

void AskForDecorations(QWidget* window, std::uint32_t decorations) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::AskForDecorations(connection, X11Window(window), decorations);
}

void ShowOnTaskbar(QWidget* window, bool visible) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  platform::x11::ShowOnTaskbar(connection, X11Window(window), visible, window->isVisible());
}

QPixmap LoadPicture(std::string_view resource) {
  if (resource.empty()) return {};
  return QPixmap(QStringLiteral(":/") + ToQString(resource));
}

}  // namespace

QColor ToQColor(toolkit::Colour colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                static_cast<int>(colour >> 16 & 0xFF));
}

// --- widgets ---------------------------------------------------------------------------------

FormWindow::FormWindow(QtForm& form, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), form_(form) {}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (form_.HandleClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A spontaneous change comes from the window system, any other from the program itself.
  if (event->type() == QEvent::WindowStateChange) form_.HandleStateChange(event->spontaneous());
}

void GreyableCheckBox::nextCheckState() {
  // The user only ever ticks or unticks; a greyed box becomes unticked.
  const bool wasUnchecked = checkState() == Qt::Unchecked;
  setTristate(false);
  setCheckState(wasUnchecked ? Qt::Checked : Qt::Unchecked);
}

void GreyableCheckBox::paintEvent(QPaintEvent* event) {
  if (checkState() != Qt::PartiallyChecked) {
    QCheckBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.state &= ~QStyle::State_NoChange;
  option.state |= QStyle::State_On;
  // The box as a tick in the colours of a disabled box, the caption as usual.
  QStyleOptionButton indicator = option;
  indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  indicator.state &= ~QStyle::State_Enabled;
  indicator.palette.setCurrentColorGroup(QPalette::Disabled);
  painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
  QStyleOptionButton caption = option;
  caption.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
  painter.drawControl(QStyle::CE_CheckBoxLabel, caption);
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

LightButton::LightButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setAutoExclusive(true);
}

bool LightButton::event(QEvent* event) {
  const bool handled = QAbstractButton::event(event);
  // The light paints every pixel of its square, so a colour change need repaint the square alone,
  // not the check box and the text beneath it (a light steps ten times a second). The style's
  // polish clears this, so it is set once the widget is polished.
  if (event->type() == QEvent::Polish) setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

void LightButton::SetColour(toolkit::Colour colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void LightButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect face = rect();
  painter.fillRect(face, ToQColor(colour_));
  // A raised edge of two lines, sunken while the light is selected or pressed.
  const bool down = isChecked() || isDown();
  const QColor white(255, 255, 255);
  const QColor light(192, 192, 192);
  const QColor shadow(128, 128, 128);
  const QColor black(0, 0, 0);
  const auto edge = [&painter](QRect r, const QColor& topLeft, const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  };
  edge(face, down ? black : white, down ? white : black);
  edge(face.adjusted(1, 1, -1, -1), down ? shadow : light, down ? light : shadow);
  if (hasFocus()) {
    painter.setPen(QPen(black, 1, Qt::DotLine));
    painter.drawRect(face.adjusted(3, 3, -4, -4));
  }
}

// --- controls --------------------------------------------------------------------------------

std::string QtLabel::Caption() const { return ToStdString(label_->text()); }

void QtLabel::SetCaption(std::string_view caption) { label_->setText(ToQString(caption)); }

std::int16_t QtCheckBox::Value() const {
  switch (box_->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    case Qt::Unchecked:
      break;
  }
  return 0;
}

bool QtCheckBox::SetValue(std::int16_t value) {
  switch (value) {
    case 0:
    case 1:
      box_->setTristate(false);
      box_->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
      return true;
    case 2:
      box_->setTristate(true);
      box_->setCheckState(Qt::PartiallyChecked);
      return true;
    default:
      return false;
  }
}

std::string QtTextBox::Text() const { return ToStdString(edit_->text()); }

void QtTextBox::SetText(std::string_view text) {
  // Most probe results repeat from one run to the next; an unchanged text needs no new layout.
  const QString next = ToQString(text);
  if (next != edit_->text()) edit_->setText(next);
}

QtCommandButton::QtCommandButton(const toolkit::ControlSpec& spec, QPushButton* button)
    : QtControl(spec, button) {
  QObject::connect(button, &QPushButton::clicked, button, [this] {
    if (click_) click_();
  });
}

QtTimer::QtTimer(const toolkit::ControlSpec& spec, QObject* owner)
    : QtControl(spec, nullptr), timer_(new QTimer(owner)) {
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(spec.interval);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    if (tick_) tick_();
  });
  if (spec.enabled) timer_->start();
}

void QtTimer::SetEnabled(bool enabled) {
  if (enabled == timer_->isActive()) return;
  if (enabled) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

QtMenuItem::QtMenuItem(const toolkit::ControlSpec& spec, QAction* action)
    : QtControl(spec, nullptr), caption_(spec.text), action_(action), visible_(spec.visible) {
  QObject::connect(action, &QAction::triggered, action, [this] {
    if (click_) click_();
  });
}

void QtMenuItem::SetVisible(bool visible) {
  visible_ = visible;
  if (action_ != nullptr) action_->setVisible(visible);
}

// --- forms -----------------------------------------------------------------------------------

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
  if (!spec.icon.empty())
    window_->setWindowIcon(QIcon(QStringLiteral(":/") + ToQString(spec.icon)));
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
  using toolkit::ControlKind;
  std::vector<std::pair<int, QWidget*>> tabOrder;
  std::vector<QWidget*> frontToBack;

  for (const toolkit::ControlSpec& row : spec.controls) {
    QWidget* parent = ContainerOf(row);
    QWidget* widget = nullptr;
    std::unique_ptr<QtControl> control;

    switch (row.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(ToQString(row.text), parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // The text starts at the top-left corner, right inside the border if there is one.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMargin(0);
        label->setIndent(0);
        if (row.singleBorder) {
          label->setFrameShape(QFrame::Box);
          label->setFrameShadow(QFrame::Plain);
          label->setLineWidth(1);
        }
        // An opaque label of no colour of its own takes the system's button face, not the
        // colour of the window beneath it.
        if (!row.transparent) {
          PaintBackground(label, row.backColour ? ToQColor(*row.backColour)
                                                : QApplication::palette().color(QPalette::Button));
        }
        widget = label;
        control = std::make_unique<QtLabel>(row, label);
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new GreyableCheckBox(ToQString(row.text), parent);
        if (row.backColour) PaintBackground(box, ToQColor(*row.backColour));
        widget = box;
        control = std::make_unique<QtCheckBox>(row, box);
        static_cast<QtCheckBox*>(control.get())->SetValue(row.value);
        break;
      }
      case ControlKind::OptionButton: {
        auto* light = new LightButton(parent);
        light->SetColour(row.backColour.value_or(0));
        widget = light;
        control = std::make_unique<QtOptionButton>(row, light);
        break;
      }
      case ControlKind::TextBox: {
        auto* edit = new QLineEdit(ToQString(row.text), parent);
        widget = edit;
        control = std::make_unique<QtTextBox>(row, edit);
        break;
      }
      case ControlKind::CommandButton: {
        auto* button = new QPushButton(ToQString(row.text), parent);
        const QPixmap picture = LoadPicture(row.picture);
        if (!picture.isNull()) {
          button->setIcon(QIcon(picture));
          button->setIconSize(picture.size());
        }
        widget = button;
        control = std::make_unique<QtCommandButton>(row, button);
        break;
      }
      case ControlKind::PictureBox: {
        auto* box = new QLabel(parent);
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->setPixmap(LoadPicture(row.picture));
        box->setFocusPolicy(Qt::StrongFocus);
        if (row.singleBorder) box->setFrameShape(QFrame::Box);
        widget = box;
        control = std::make_unique<QtControl>(row, box);
        break;
      }
      case ControlKind::Timer:
        control = std::make_unique<QtTimer>(row, window_);
        break;
      case ControlKind::ImageList:
        control = MakeImageList(row);
        break;
      case ControlKind::Menu: {
        if (row.container.empty()) {
          auto* menu = new QMenu(window_);
          menu->setObjectName(ToQString(row.name));
          menu->setSeparatorsCollapsible(false);
          // Room above the first entry, so that a leading separator shows below the menu's
          // frame instead of being drawn over it.
          menu->setContentsMargins(0, 3, 0, 3);
          menus_.emplace(std::string(row.name), menu);
          control = std::make_unique<QtPlainControl>(row);
        } else {
          QMenu* menu = menus_.at(std::string(row.container));
          QAction* action = nullptr;
          if (row.text == "-") {
            action = menu->addSeparator();
          } else {
            action = menu->addAction(ToQString(row.text));
          }
          action->setObjectName(ToQString(row.name));
          control = std::make_unique<QtMenuItem>(row, action);
        }
        break;
      }
    }

    if (widget != nullptr) {
      widget->setObjectName(ToQString(row.name) +
                            (row.index >= 0 ? QStringLiteral("(%1)").arg(row.index) : QString()));
      widget->setGeometry(PixelsX(row.left), PixelsY(row.top), PixelsX(row.width),
                          PixelsY(row.height));
      widget->setVisible(row.visible);
      if (row.tabIndex >= 0) {
        if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::StrongFocus);
        tabOrder.emplace_back(row.tabIndex, widget);
      } else {
        widget->setFocusPolicy(Qt::NoFocus);
      }
      frontToBack.push_back(widget);
    }
    controls_.push_back(std::move(control));
  }

  // Earlier rows are drawn in front: raise from the back row to the front one.
  for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) (*it)->raise();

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
  if (window_ == nullptr || unloaded_) return;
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
}

namespace {

// Raises a window and gives it the focus, now and once more when another window, shown just
// before and not yet up, comes up: the window manager puts a window in front as it takes it on.
class FrontKeeper : public QObject {
 public:
  explicit FrontKeeper(QWidget* window) : window_(window) { Raise(); }

  void Watch(QWindow* other) {
    other->installEventFilter(this);
    ++pending_;
  }
  bool Done() const { return pending_ == 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      Raise();
      if (--pending_ == 0) deleteLater();
    }
    return false;
  }

 private:
  void Raise() {
    if (window_ == nullptr || !window_->isVisible()) return;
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
  if (keeper->Done()) keeper->deleteLater();
}

void QtForm::Hide() {
  if (window_ != nullptr) window_->hide();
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
  if (window_ != nullptr && !unloaded_) window_->close();
}

void QtForm::PopupMenu(std::string_view menuName) {
  auto it = menus_.find(menuName);
  if (it == menus_.end()) throw toolkit::ToolkitError("no menu " + std::string(menuName));
  it->second->exec(QCursor::pos());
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
  if (toolkit_.Ending() || unloaded_) return true;
  if (inUnload_) return false;
  std::int16_t cancel = 0;
  inUnload_ = true;
  if (unload_) unload_(cancel);
  inUnload_ = false;
  if (cancel != 0) return false;
  unloaded_ = true;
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
  if (!toolkit_.Ending() && !unloaded_ && resize_) resize_();
}

// --- toolkit ---------------------------------------------------------------------------------

QtToolkit::QtToolkit() {
  // The toolkit's default font, used by every text that sets none: a plain sans serif of 7.5
  // points (10 pixels at 96 dpi), so that texts take about the room the windows' layouts in twips
  // give them.
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(7.5);
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

QtToolkit::~QtToolkit() = default;

std::unique_ptr<toolkit::Form> QtToolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<QtForm>(*this, spec);
}

void QtToolkit::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int QtToolkit::MsgBox(std::string_view prompt, int style) {
  const QMessageBox::Icon icon =
      (style & toolkit::vbExclamation) != 0 ? QMessageBox::Warning : QMessageBox::NoIcon;
  QMessageBox box(icon, QString::fromLatin1(kProgramTitle), ToQString(prompt), QMessageBox::Ok);
  box.exec();
  return toolkit::vbOK;
}

void QtToolkit::SetTaskVisible(bool visible) {
  taskVisible_ = visible;
  for (QtForm* form : forms_) {
    if (form->Window() != nullptr) ShowOnTaskbar(form->Window(), visible);
  }
}

int QtToolkit::TwipsPerPixelX() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
  return std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
}

int QtToolkit::TwipsPerPixelY() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
}

void QtToolkit::EndProcess() {
  ending_ = true;
  for (QtForm* form : forms_) form->StopTimers();
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
  QCoreApplication::exit(0);
}

void QtToolkit::FormDestroyed(QtForm* form) { std::erase(forms_, form); }

void QtToolkit::UnloadAll() {
  const std::vector<QtForm*> forms = forms_;
  for (QtForm* form : forms) {
    if (std::find(forms_.begin(), forms_.end(), form) != forms_.end()) form->Unload();
  }
}

void QtToolkit::FormUnloaded() {
  const bool anyLeft =
      std::any_of(forms_.begin(), forms_.end(), [](QtForm* form) { return !form->Unloaded(); });
  if (!anyLeft) {
    ending_ = true;
    QCoreApplication::exit(0);
  }
}

}  // namespace tvl::qt

namespace tvl::qt {

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A Wayland compositor's socket that the toolkit could use, with the platform plugin for it.
bool WaylandReachable(const std::string& display) {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms"));
  if (platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return false;
  std::string socket = display.empty() ? std::string("wayland-0") : display;
  if (socket.front() != '/') {
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    socket = runtime + "/" + socket;
  }
  struct stat facts {};
  return ::stat(socket.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode);
}

}  // namespace

Status DesktopReachable() {
  const std::string chosen = EnvironmentValue("QT_QPA_PLATFORM");
  const bool x11 = chosen.empty() || chosen.find("xcb") != std::string::npos;
  const bool wayland = chosen.find("wayland") != std::string::npos ||
                       (chosen.empty() && EnvironmentValue("XDG_SESSION_TYPE") == "wayland");
  // A platform of its own (offscreen, vnc...) needs no desktop.
  if (!x11 && !wayland) return {};

  const std::string display = EnvironmentValue("DISPLAY");
  const std::string waylandDisplay = EnvironmentValue("WAYLAND_DISPLAY");
  if (x11 && !display.empty() && platform::x11::DisplayAnswers(display)) return {};
  if (wayland && WaylandReachable(waylandDisplay)) return {};

  const auto tried = [](const char* name, const std::string& value) {
    return std::string(name) + (value.empty() ? std::string(" none set") : "=" + value);
  };
  return Failure{
      "Tarvolink needs a graphical desktop to show its windows and could not reach one (" +
      tried("DISPLAY", display) + ", " + tried("WAYLAND_DISPLAY", waylandDisplay) + ")."};
}

}  // namespace tvl::qt

// The pictures and icons built into the program (resources/resources.qrc). The library that holds
// them is linked statically, so they are registered by name.
static void RegisterResources() { Q_INIT_RESOURCE(resources); }

namespace tvl::platform {

int RunWindowThread(const char* programPath,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  // Without a desktop the toolkit would abort with a message of its own that helps nobody.
  if (const Status desktop = qt::DesktopReachable(); !desktop) {
    std::fprintf(stderr, "%s\n", desktop.Error().c_str());
    return 1;
  }
  // The program reads no command line: Qt sees the program's path alone.
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(programPath), nullptr};
  // The window repaints two small squares ten times a second. On X11, shared-memory image
  // transfers cost a completion event and two thread wake-ups each, more than sending so few
  // pixels; they are left off unless the user chose otherwise.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication application(argc, argv);
  RegisterResources();
  // No display name: Qt would add it to every window's title, and a title shows its caption alone.
  QApplication::setApplicationName(QStringLiteral("tarvolink"));
  QApplication::setQuitOnLastWindowClosed(false);
  qt::QtToolkit toolkit;

  // The session ending the program unloads its windows, as closing them would.
  const int termination = WatchTerminationRequests();
  std::unique_ptr<QSocketNotifier> terminationWatch;
  if (termination >= 0) {
    terminationWatch = std::make_unique<QSocketNotifier>(termination, QSocketNotifier::Read);
    QObject::connect(terminationWatch.get(), &QSocketNotifier::activated, [&toolkit, termination] {
      AcknowledgeTerminationRequest(termination);
      toolkit.UnloadAll();
    });
  }

  std::shared_ptr<void> program = start(toolkit);
  const int code = QApplication::exec();
  program.reset();
  return code;
}

}  // namespace tvl::platform
