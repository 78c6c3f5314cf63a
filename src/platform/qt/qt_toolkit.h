// The window toolkit made with Qt 6 Widgets.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/toolkit.h"

namespace tvl::qt {

QColor ToQColor(toolkit::Colour colour);

// Whether the toolkit can show a window here: a success when a desktop is reachable, or the
// toolkit is to use a platform of its own (offscreen...). It fails when no X display answers and no
// Wayland compositor is at hand, for the platform the toolkit would use; the reason names the
// displays tried.
Status DesktopReachable();

class QtToolkit;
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
  QtLabel(const toolkit::ControlSpec& spec, QLabel* label)
      : QtControl(spec, label), label_(label) {}
  std::string Caption() const override;
  void SetCaption(std::string_view caption) override;

 private:
  QLabel* label_;
};

class QtCheckBox : public QtControl, public toolkit::CheckBox {
 public:
  QtCheckBox(const toolkit::ControlSpec& spec, QCheckBox* box) : QtControl(spec, box), box_(box) {}
  std::int16_t Value() const override;
  bool SetValue(std::int16_t value) override;

 private:
  QCheckBox* box_;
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
  bool Enabled() const override { return timer_->isActive(); }
  void SetEnabled(bool enabled) override;
  int Interval() const override { return timer_->interval(); }
  void OnTimer(std::function<void()> handler) override { tick_ = std::move(handler); }
  void Stop() { timer_->stop(); }

 private:
  QTimer* timer_;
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

class QtForm : public toolkit::Form {
 public:
  QtForm(QtToolkit& toolkit, const toolkit::FormSpec& spec);
  ~QtForm() override;

  std::string_view Name() const override { return name_; }
  std::string Caption() const override;
  void Show() override;
  void BringToFront() override;
  void Hide() override;
  bool Visible() const override;
  int WindowState() const override;
  void SetWindowState(int state) override;
  void Unload() override;
  void PopupMenu(std::string_view menuName) override;
  void OnResize(std::function<void()> handler) override { resize_ = std::move(handler); }
  void OnUnload(std::function<void(std::int16_t&)> handler) override {
    unload_ = std::move(handler);
  }
  toolkit::Control* Find(std::string_view name, int index = -1) override;
  // Made in qt_picturebox.cpp.
  toolkit::PictureBox& AddPictureBox(std::string_view name) override;
  toolkit::Picture Icon() const override;

  FormWindow* Window() const { return window_; }
  QtToolkit& Toolkit() { return toolkit_; }
  bool Unloaded() const { return unloaded_; }
  void StopTimers();
  // Adds a control made at run time.
  toolkit::Control& Add(std::unique_ptr<QtControl> control);

  // From the window.
  bool HandleClose();
  void HandleStateChange(bool fromWindowSystem);

  // Pixels of a length in twips.
  int PixelsX(int twips) const;
  int PixelsY(int twips) const;

 private:
  void Build(const toolkit::FormSpec& spec);
  QWidget* ContainerOf(const toolkit::ControlSpec& spec);

  QtToolkit& toolkit_;
  std::string name_;
  QPointer<FormWindow> window_;
  std::vector<std::unique_ptr<QtControl>> controls_;
  std::map<std::string, QMenu*, std::less<>> menus_;
  bool centre_ = false;
  std::uint32_t decorations_ = 0;  // of the frame, as the Motif hints give them
  bool shownOnce_ = false;
  bool unloaded_ = false;
  bool inUnload_ = false;
  // The window state the Resize handler last heard of: vbNormal or vbMinimized.
  int reportedState_ = toolkit::vbNormal;
  std::function<void()> resize_;
  std::function<void(std::int16_t&)> unload_;
};

class QtToolkit : public toolkit::Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  std::unique_ptr<toolkit::Form> CreateForm(const toolkit::FormSpec& spec) override;
  void DoEvents() override;
  int MsgBox(std::string_view prompt, int style) override;
  void SetTaskVisible(bool visible) override;
  bool TaskVisible() const override { return taskVisible_; }
  int TwipsPerPixelX() const override;
  int TwipsPerPixelY() const override;
  void EndProcess() override;

  bool Ending() const { return ending_; }
  const std::vector<QtForm*>& Forms() const { return forms_; }
  void FormCreated(QtForm* form) { forms_.push_back(form); }
  void FormDestroyed(QtForm* form);
  // After a form was unloaded: the process ends once no form is left.
  void FormUnloaded();
  // Unloads every form, as the session does when it ends the program.
  void UnloadAll();

 private:
  std::vector<QtForm*> forms_;
  bool taskVisible_ = true;
  bool ending_ = false;
};

}  // namespace tvl::qt
