// The controls of a Qt-made form: each wraps the widget its table row made (none for timers,
// image lists and menus), and the factory that makes a control from its row.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/qt/qt_widgets.h"
#include "platform/toolkit.h"

namespace tvl::platform::qt {

// Base of every Qt-made control: its name, index and main widget.
class QtControl : public virtual toolkit::Control {
 public:
  QtControl(const toolkit::ControlSpec& spec, QWidget* widget)
      : name_(spec.name), index_(spec.index), widget_(widget) {}
  std::string_view Name() const override { return name_; }
  int Index() const override { return index_; }
  bool Visible() const override { return widget_ != nullptr && !widget_->isHidden(); }
  void SetVisible(bool visible) override {
    if (widget_ != nullptr) widget_->setVisible(visible);
  }
  QWidget* Widget() const { return widget_; }

 private:
  std::string name_;
  int index_;
  QPointer<QWidget> widget_;
};

class QtLabel : public QtControl, public toolkit::Label {
 public:
  QtLabel(const toolkit::ControlSpec& spec, QLabel* label, std::string_view heading)
      : QtControl(spec, label), label_(label), heading_(heading) {}
  std::string Caption() const override;
  void SetCaption(std::string_view caption) override;

 private:
  QLabel* label_;
  std::string heading_;  // the text of the label that heads it, read before its own
};

class QtCheckBox : public QtControl, public toolkit::CheckBox {
 public:
  QtCheckBox(const toolkit::ControlSpec& spec, QCheckBox* box);
  std::int16_t Value() const override;
  bool SetValue(std::int16_t value) override;
  void OnChange(std::function<void()> handler) override { change_ = std::move(handler); }

 private:
  QCheckBox* box_;
  std::function<void()> change_;
};

class QtOptionButton : public QtControl, public toolkit::OptionButton {
 public:
  QtOptionButton(const toolkit::ControlSpec& spec, LightButton* light)
      : QtControl(spec, light), light_(light) {}
  toolkit::Colour BackColour() const override { return light_->Colour(); }
  void SetBackColour(toolkit::Colour colour) override { light_->SetColour(colour); }
  bool Value() const override { return light_->isChecked(); }

 private:
  LightButton* light_;
};

class QtTextBox : public QtControl, public toolkit::TextBox {
 public:
  QtTextBox(const toolkit::ControlSpec& spec, QLineEdit* edit)
      : QtControl(spec, edit), edit_(edit) {}
  std::string Text() const override;
  void SetText(std::string_view text) override;

 private:
  QLineEdit* edit_;
};

class QtCommandButton : public QtControl, public toolkit::CommandButton {
 public:
  QtCommandButton(const toolkit::ControlSpec& spec, QPushButton* button);
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }

 private:
  std::function<void()> click_;
};

class QtTimer : public QtControl, public toolkit::Timer {
 public:
  QtTimer(const toolkit::ControlSpec& spec, QObject* owner);
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  int Interval() const override { return interval_; }
  void OnTimer(std::function<void()> handler) override { tick_ = std::move(handler); }
  void SetNextTick(std::optional<std::chrono::milliseconds> delay) override;
  void Stop() { SetEnabled(false); }

 private:
  QTimer* timer_;
  int interval_;
  bool enabled_ = false;
  bool rearmed_ = false;  // the next tick is the one re-armed for; the interval follows
  std::function<void()> tick_;
};

class QtMenuItem : public QtControl, public toolkit::MenuItem {
 public:
  QtMenuItem(const toolkit::ControlSpec& spec, QAction* action);
  std::string Caption() const override { return caption_; }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override;
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  QAction* Action() const { return action_; }

 private:
  std::string caption_;
  QAction* action_;
  bool visible_;
  std::function<void()> click_;
};

// A control with no widget of its own (the top-level menu entry, image lists).
class QtPlainControl : public QtControl {
 public:
  explicit QtPlainControl(const toolkit::ControlSpec& spec) : QtControl(spec, nullptr) {}
};

// An image list of the form's table (qt_picturebox.cpp).
std::unique_ptr<QtControl> MakeImageList(const toolkit::ControlSpec& spec);

// Fills a widget's background with a colour of its own.
void PaintBackground(QWidget* widget, const QColor& colour);

// Where a row of a form's table goes and what its control needs of the form.
struct ControlPlace {
  QWidget* form;    // the form's window: timers and menus belong to it
  QWidget* parent;  // the form's window or the container's widget
  QRect geometry;   // the place and size in pixels
  std::map<std::string, QMenu*, std::less<>>& menus;  // the form's menus, by name
  std::string_view heading;  // labels: the text of the label that heads this one, if any
};

// Makes the control of a table row with its widget, named, placed and shown as the row says, and
// taking the focus only if the row has a place in the tab order. A top-level menu entry goes
// into menus; a menu item into its container's menu, which an earlier row made.
std::unique_ptr<QtControl> MakeControl(const toolkit::ControlSpec& row, const ControlPlace& place);

}  // namespace tvl::platform::qt
