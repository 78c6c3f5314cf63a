#include "platform/qt/qt_controls.h"

#include "platform/qt/qt_convert.h"

namespace tvl::platform::qt {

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

}  // namespace tvl::platform::qt
