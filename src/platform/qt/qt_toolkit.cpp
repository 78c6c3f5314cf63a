#include "platform/qt/qt_toolkit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

#include "platform/gui.h"
#include "platform/termination.h"

namespace tvl::qt {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

void PaintBackground(QWidget* widget, toolkit::Colour colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(colour));
  palette.setColor(QPalette::Button, ToQColor(colour));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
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

FormWindow::FormWindow(QtForm& form, Qt::WindowFlags flags) : QWidget(nullptr, flags), form_(form) {}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (form_.HandleClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) form_.HandleStateChange();
}

void GreyableCheckBox::nextCheckState() {
  // The user only ever ticks or unticks; a greyed box becomes unticked.
  const bool wasChecked = checkState() == Qt::Checked;
  setTristate(false);
  setCheckState(wasChecked || checkState() == Qt::PartiallyChecked ? Qt::Unchecked : Qt::Checked);
}

LightButton::LightButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setAutoExclusive(true);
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
  // A raised bevel, sunken while the light is selected.
  const bool down = isChecked() || isDown();
  const QColor light = down ? QColor(64, 64, 64) : QColor(255, 255, 255);
  const QColor dark = down ? QColor(255, 255, 255) : QColor(64, 64, 64);
  painter.setPen(light);
  painter.drawLine(face.topLeft(), face.topRight());
  painter.drawLine(face.topLeft(), face.bottomLeft());
  painter.setPen(dark);
  painter.drawLine(face.bottomLeft(), face.bottomRight());
  painter.drawLine(face.topRight(), face.bottomRight());
  if (hasFocus()) {
    painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    painter.drawRect(face.adjusted(2, 2, -3, -3));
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

void QtTextBox::SetText(std::string_view text) { edit_->setText(ToQString(text)); }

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
  if (spec.controlBox) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (spec.minButton) flags |= Qt::WindowMinimizeButtonHint;
    if (spec.maxButton) flags |= Qt::WindowMaximizeButtonHint;
  }
  window_ = new FormWindow(*this, flags);
  window_->setObjectName(ToQString(spec.name));
  window_->setWindowTitle(ToQString(spec.caption));
  window_->setFixedSize(PixelsX(spec.clientWidth), PixelsY(spec.clientHeight));
  PaintBackground(window_, spec.backColour);
  if (!spec.icon.empty()) window_->setWindowIcon(QIcon(QStringLiteral(":/") + ToQString(spec.icon)));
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
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (row.singleBorder) {
          label->setFrameShape(QFrame::Box);
          label->setFrameShadow(QFrame::Plain);
          label->setLineWidth(1);
        }
        if (!row.transparent && row.backColour) PaintBackground(label, *row.backColour);
        if (!row.transparent && !row.backColour) label->setAutoFillBackground(true);
        widget = label;
        control = std::make_unique<QtLabel>(row, label);
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new GreyableCheckBox(ToQString(row.text), parent);
        if (row.backColour) PaintBackground(box, *row.backColour);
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
        control = std::make_unique<QtPlainControl>(row);
        break;
      case ControlKind::Menu: {
        if (row.container.empty()) {
          auto* menu = new QMenu(window_);
          menu->setObjectName(ToQString(row.name));
          menu->setSeparatorsCollapsible(false);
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
  window_->show();
  if (!(window_->windowState() & Qt::WindowMinimized)) {
    window_->raise();
    window_->activateWindow();
  }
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
  if (next != now) window_->setWindowState(next);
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

void QtForm::HandleStateChange() {
  if (!toolkit_.Ending() && resize_) resize_();
}

// --- toolkit ---------------------------------------------------------------------------------

QtToolkit::QtToolkit() = default;

QtToolkit::~QtToolkit() = default;

std::unique_ptr<toolkit::Form> QtToolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<QtForm>(*this, spec);
}

void QtToolkit::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int QtToolkit::MsgBox(std::string_view prompt, int style) {
  const QMessageBox::Icon icon =
      (style & toolkit::vbExclamation) != 0 ? QMessageBox::Warning : QMessageBox::NoIcon;
  QMessageBox box(icon, QGuiApplication::applicationDisplayName(), ToQString(prompt),
                  QMessageBox::Ok);
  box.exec();
  return toolkit::vbOK;
}

void QtToolkit::SetTaskVisible(bool visible) { taskVisible_ = visible; }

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

// The pictures and icons built into the program (resources/resources.qrc). The library that holds
// them is linked statically, so they are registered by name.
static void RegisterResources() { Q_INIT_RESOURCE(resources); }

namespace tvl::platform {

int RunWindowThread(const char* programPath,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  // The program reads no command line: Qt sees the program's path alone.
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(programPath), nullptr};
  QApplication application(argc, argv);
  RegisterResources();
  QApplication::setApplicationName(QStringLiteral("tarvolink"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tarvolink"));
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
