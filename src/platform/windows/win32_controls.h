// The controls of a Win32-made form: each wraps the window its table row made (none for timers,
// image lists and menus), and the factory that makes a control from its row.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

class Win32Toolkit;

// Base of every control: its name, index, window and what the form's window passes on to it.
class Win32Control : public virtual toolkit::Control {
 public:
  Win32Control(const toolkit::ControlSpec& spec, void* window);
  ~Win32Control() override;
  Win32Control(const Win32Control&) = delete;
  Win32Control& operator=(const Win32Control&) = delete;

  std::string_view Name() const override { return name_; }
  int Index() const override { return index_; }
  bool Visible() const override;
  void SetVisible(bool visible) override;

  void* Window() const { return window_; }
  int TabIndex() const { return tabIndex_; }
  // A notification of the control's window (BN_CLICKED...).
  virtual void Command(unsigned code) { (void)code; }
  // Paints an owner-drawn control; false for the others.
  virtual bool DrawItem(void* dc, int selectedOrFocus) {
    (void)dc;
    (void)selectedOrFocus;
    return false;
  }
  // The background of the control, when it has a colour of its own.
  virtual std::optional<toolkit::Colour> Background() const { return std::nullopt; }

  // The control of a child window, or nullptr.
  static Win32Control* FromWindow(void* window);

 protected:
  void SetWindow(void* window);

 private:
  std::string name_;
  int index_;
  int tabIndex_;
  bool visible_;
  void* window_;
};

// A label: text at the top-left corner, wrapping at the control's width between words, runs of
// blanks kept, cut off at the right and bottom edges; its own background or its container's.
// Its window's text is what a screen reader reads of it: its caption after its heading's, or none
// for a label that shows nothing.
class Win32Label final : public Win32Control, public toolkit::Label {
 public:
  Win32Label(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit, win32::HWND window,
             std::optional<toolkit::Colour> back, std::string_view heading);
  std::string Caption() const override { return caption_; }
  void SetCaption(std::string_view caption) override;
  void Paint(win32::HDC dc) const;

 private:
  Win32Toolkit& toolkit_;
  std::optional<toolkit::Colour> back_;
  bool border_;
  bool accessible_;
  std::string accessibleName_;
  std::string heading_;
  std::string caption_;
};

// A check box whose greyed state only the program sets: a click ticks an unticked box and
// unticks a ticked or greyed one.
class Win32CheckBox final : public Win32Control, public toolkit::CheckBox {
 public:
  Win32CheckBox(const toolkit::ControlSpec& spec, win32::HWND window)
      : Win32Control(spec, window), back_(spec.backColour) {}
  std::int16_t Value() const override;
  bool SetValue(std::int16_t value) override;
  void OnChange(std::function<void()> handler) override { change_ = std::move(handler); }
  void Command(unsigned code) override;
  std::optional<toolkit::Colour> Background() const override { return back_; }

 private:
  std::optional<toolkit::Colour> back_;
  std::function<void()> change_;
};

// An option button drawn as a coloured square with a raised edge, sunken while it is the chosen
// one of its container. A colour change repaints the square alone.
class Win32OptionButton final : public Win32Control, public toolkit::OptionButton {
 public:
  Win32OptionButton(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit, win32::HWND window)
      : Win32Control(spec, window), toolkit_(toolkit), colour_(spec.backColour.value_or(0)) {}
  toolkit::Colour BackColour() const override { return colour_; }
  void SetBackColour(toolkit::Colour colour) override;
  bool Value() const override { return value_; }
  void SetChosen(bool chosen);
  void Command(unsigned code) override;
  bool DrawItem(void* dc, int state) override;

 private:
  Win32Toolkit& toolkit_;
  toolkit::Colour colour_;
  bool value_ = false;
};

class Win32TextBox final : public Win32Control, public toolkit::TextBox {
 public:
  using Win32Control::Win32Control;
  std::string Text() const override;
  void SetText(std::string_view text) override;
};

class Win32CommandButton final : public Win32Control, public toolkit::CommandButton {
 public:
  Win32CommandButton(const toolkit::ControlSpec& spec, win32::HWND window, void* picture)
      : Win32Control(spec, window), picture_(picture) {}
  ~Win32CommandButton() override;
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  // Shows another bitmap (the button owns it from now on) in place of its picture.
  void SetBitmap(void* bitmap);
  void Command(unsigned code) override;

 private:
  void* picture_;
  std::function<void()> click_;
};

class Win32Timer final : public Win32Control, public toolkit::Timer {
 public:
  Win32Timer(const toolkit::ControlSpec& spec, win32::HWND form, std::uintptr_t id);
  ~Win32Timer() override { Stop(); }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  int Interval() const override { return interval_; }
  void OnTimer(std::function<void()> handler) override { tick_ = std::move(handler); }
  void SetNextTick(std::optional<std::chrono::milliseconds> delay) override;
  void Stop() { win32::KillTimer(form_, id_); }
  std::uintptr_t Id() const { return id_; }
  void Tick();

 private:
  win32::HWND form_;
  std::uintptr_t id_;
  int interval_;
  bool enabled_ = false;
  bool rearmed_ = false;  // the next tick is the one re-armed for; the interval follows
  std::function<void()> tick_;
};

class Win32MenuItem final : public Win32Control, public toolkit::MenuItem {
 public:
  Win32MenuItem(const toolkit::ControlSpec& spec, std::uintptr_t id)
      : Win32Control(spec, nullptr), caption_(spec.text), container_(spec.container), id_(id) {}
  std::string Caption() const override { return caption_; }
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  const std::string& Container() const { return container_; }
  std::uintptr_t Id() const { return id_; }
  void Click();

 private:
  std::string caption_;
  std::string container_;
  std::uintptr_t id_;
  std::function<void()> click_;
};

// A control without a window: the menu's top-level entry.
class Win32PlainControl final : public Win32Control {
 public:
  explicit Win32PlainControl(const toolkit::ControlSpec& spec) : Win32Control(spec, nullptr) {}
};

// Where a row of a form's table goes and what its control needs of the form.
struct ControlPlace {
  Win32Toolkit& toolkit;
  win32::HWND form;    // the form's window: timers tick there
  win32::HWND parent;  // the form's window or the container's
  int x;               // the place and size in pixels
  int y;
  int width;
  int height;
  std::optional<toolkit::Colour> labelBack;  // what shows behind a label
  std::string_view heading;                  // labels: the text of the label heading this one
};

// Makes the control of a table row with its window, behind the windows made before it. nextId
// numbers the child windows, timers and menu items of the form; it moves past the ids taken.
std::unique_ptr<Win32Control> MakeControl(const toolkit::ControlSpec& row,
                                          const ControlPlace& place, std::uintptr_t& nextId);

}  // namespace tvl::platform::windows
