#include "platform/qt/qt_controls.h"

#include <algorithm>
#include <climits>

#include "platform/qt/qt_convert.h"

namespace tvl::platform::qt {

std::string QtLabel::Caption() const { return ToStdString(label_->text()); }

void QtLabel::SetCaption(std::string_view caption) { label_->setText(ToQString(caption)); }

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

}  // namespace tvl::platform::qt
