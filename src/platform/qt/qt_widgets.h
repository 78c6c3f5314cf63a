// The Qt widgets the toolkit's forms are made of where Qt has none that behaves as a form's
// control does: the form's own window, the check box with a greyed state, the light.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "platform/toolkit.h"

namespace tvl::platform::qt {

class QtForm;

// The top-level window of a form. Reports closes and window-state changes to its form.
class FormWindow : public QWidget {
  Q_OBJECT
 public:
  FormWindow(QtForm& form, Qt::WindowFlags flags);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QtForm& form_;
};

// A check box with the greyed third state, which only the program can set: a click goes from
// unchecked to checked and back, and from greyed to unchecked. Greyed shows as a dimmed tick.
class GreyableCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;
};

// A picture box of a form's table: a label showing a picture, which may hold other controls.
class PictureFrame : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
};

// A command button that Enter presses as Space does, wherever it is.
class PushButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// An option button drawn as a coloured square.
class LightButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit LightButton(QWidget* parent);
  void SetColour(toolkit::Colour colour);
  toolkit::Colour Colour() const { return colour_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  toolkit::Colour colour_ = 0;
};

}  // namespace tvl::platform::qt
