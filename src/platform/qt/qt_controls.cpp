#include "platform/qt/qt_controls.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <algorithm>
#include <climits>

#include "platform/qt/qt_accessible.h"
#include "platform/qt/qt_convert.h"

namespace tvl::platform::qt {

// --- the controls ----------------------------------------------------------------------------

std::string QtLabel::Caption() const { return ToStdString(label_->text()); }

void QtLabel::SetCaption(std::string_view caption) {
  label_->setText(ToQString(caption));
  if (!heading_.empty())
    label_->setAccessibleName(ToQString(toolkit::HeadedText(heading_, caption)));
}

QtCheckBox::QtCheckBox(const toolkit::ControlSpec& spec, QCheckBox* box)
    : QtControl(spec, box), box_(box) {
  QObject::connect(box, &QCheckBox::stateChanged, box, [this] {
    if (change_) change_();
  });
}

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
    : QtControl(spec, nullptr), timer_(new QTimer(owner)), interval_(spec.interval) {
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(spec.interval);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    // The tick re-armed for has come: the interval again from here.
    if (rearmed_) {
      rearmed_ = false;
      timer_->start(interval_);
    }
    if (tick_) tick_();
  });
  SetEnabled(spec.enabled);
}

void QtTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  rearmed_ = false;
  if (enabled) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}

void QtTimer::SetNextTick(std::optional<std::chrono::milliseconds> delay) {
  if (!enabled_) return;
  rearmed_ = delay.has_value();
  if (delay) {
    timer_->start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(delay->count(), 0), INT_MAX)));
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

// --- the factory -----------------------------------------------------------------------------

void PaintBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

namespace {

// A picture of a form, by the name of its file ("banner.jpg"). The program keeps its pictures as
// PNG, the very pixels of those files (the Windows build carries the JPEG files themselves): Qt
// reads PNG by itself, where a JPEG file would load an image plugin and the JPEG library into
// memory for two small pictures.
QPixmap LoadPicture(std::string_view file) {
  if (file.empty()) return {};
  const std::string_view stem = file.substr(0, file.rfind('.'));
  QImageReader reader(QStringLiteral(":/") + ToQString(stem) + QStringLiteral(".png"), "png");
  return QPixmap::fromImage(reader.read());
}

// The control of a row with a widget of its own, and that widget.
struct Made {
  std::unique_ptr<QtControl> control;
  QWidget* widget = nullptr;
};

Made MakeWidgetControl(const toolkit::ControlSpec& row, const ControlPlace& place) {
  QWidget* parent = place.parent;
  using toolkit::ControlKind;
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
      return {std::make_unique<QtLabel>(row, label, place.heading), label};
    }
    case ControlKind::CheckBox: {
      auto* box = new GreyableCheckBox(ToQString(row.text), parent);
      if (row.backColour) PaintBackground(box, ToQColor(*row.backColour));
      auto control = std::make_unique<QtCheckBox>(row, box);
      control->SetValue(row.value);
      return {std::move(control), box};
    }
    case ControlKind::OptionButton: {
      auto* light = new LightButton(parent);
      light->SetColour(row.backColour.value_or(0));
      return {std::make_unique<QtOptionButton>(row, light), light};
    }
    case ControlKind::TextBox: {
      auto* edit = new QLineEdit(ToQString(row.text), parent);
      return {std::make_unique<QtTextBox>(row, edit), edit};
    }
    case ControlKind::CommandButton: {
      auto* button = new PushButton(ToQString(row.text), parent);
      const QPixmap picture = LoadPicture(row.picture);
      if (!picture.isNull()) {
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
      }
      return {std::make_unique<QtCommandButton>(row, button), button};
    }
    case ControlKind::PictureBox: {
      auto* box = new PictureFrame(parent);
      box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      box->setPixmap(LoadPicture(row.picture));
      box->setFocusPolicy(Qt::StrongFocus);
      if (row.singleBorder) box->setFrameShape(QFrame::Box);
      return {std::make_unique<QtControl>(row, box), box};
    }
    case ControlKind::Timer:
    case ControlKind::ImageList:
    case ControlKind::Menu:
      break;
  }
  throw toolkit::ToolkitError("no widget for the control " + std::string(row.name));
}

std::unique_ptr<QtControl> MakeMenu(const toolkit::ControlSpec& row, const ControlPlace& place) {
  if (row.container.empty()) {
    auto* menu = new QMenu(place.form);
    menu->setObjectName(ToQString(row.name));
    menu->setSeparatorsCollapsible(false);
    // Room above the first entry, so that a leading separator shows below the menu's frame
    // instead of being drawn over it.
    menu->setContentsMargins(0, 3, 0, 3);
    place.menus.emplace(std::string(row.name), menu);
    return std::make_unique<QtPlainControl>(row);
  }
  QMenu* menu = place.menus.at(std::string(row.container));
  QAction* action = row.text == "-" ? menu->addSeparator() : menu->addAction(ToQString(row.text));
  action->setObjectName(ToQString(row.name));
  return std::make_unique<QtMenuItem>(row, action);
}

}  // namespace

std::unique_ptr<QtControl> MakeControl(const toolkit::ControlSpec& row, const ControlPlace& place) {
  using toolkit::ControlKind;
  switch (row.kind) {
    case ControlKind::Timer:
      return std::make_unique<QtTimer>(row, place.form);
    case ControlKind::ImageList:
      return MakeImageList(row);
    case ControlKind::Menu:
      return MakeMenu(row, place);
    default:
      break;
  }
  Made made = MakeWidgetControl(row, place);
  QWidget* widget = made.widget;
  widget->setObjectName(ToQString(row.name) +
                        (row.index >= 0 ? QStringLiteral("(%1)").arg(row.index) : QString()));
  widget->setGeometry(place.geometry);
  widget->setVisible(row.visible);
  if (row.tabIndex >= 0) {
    if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::StrongFocus);
  } else {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  DescribeForScreenReader(widget, row, place.heading);
  return std::move(made.control);
}

}  // namespace tvl::platform::qt
