#include "platform/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_form.h"

namespace tvl::platform::qt {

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

void PushButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog Qt's button leaves Enter to its window.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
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

}  // namespace tvl::platform::qt
