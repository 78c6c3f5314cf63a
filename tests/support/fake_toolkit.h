// An in-memory toolkit: forms and controls made from the same tables as the real ones, whose
// properties tests read and whose events tests raise.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace tvl::test {

// The colour of a fake form's icon.
constexpr std::uint32_t kFakeIconColour = 0xFF2060A0;

class FakeControl : public virtual toolkit::Control {
 public:
  explicit FakeControl(const toolkit::ControlSpec& spec) : spec_(spec), visible_(spec.visible) {}
  std::string_view Name() const override { return spec_.name; }
  int Index() const override { return spec_.index; }
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  const toolkit::ControlSpec& Spec() const { return spec_; }

 private:
  toolkit::ControlSpec spec_;
  bool visible_;
};

class FakeLabel : public FakeControl, public toolkit::Label {
 public:
  explicit FakeLabel(const toolkit::ControlSpec& spec) : FakeControl(spec), caption_(spec.text) {}
  std::string Caption() const override { return caption_; }
  void SetCaption(std::string_view caption) override { caption_ = caption; }

 private:
  std::string caption_;
};

class FakeCheckBox : public FakeControl, public toolkit::CheckBox {
 public:
  explicit FakeCheckBox(const toolkit::ControlSpec& spec) : FakeControl(spec), value_(spec.value) {}
  std::int16_t Value() const override { return value_; }
  bool SetValue(std::int16_t value) override {
    if (value < 0 || value > 2) return false;
    const bool changed = value != value_;
    value_ = value;
    if (changed && change_) change_();
    return true;
  }
  void OnChange(std::function<void()> handler) override { change_ = std::move(handler); }

 private:
  std::int16_t value_;
  std::function<void()> change_;
};

class FakeOptionButton : public FakeControl, public toolkit::OptionButton {
 public:
  explicit FakeOptionButton(const toolkit::ControlSpec& spec)
      : FakeControl(spec), colour_(spec.backColour.value_or(0)) {}
  toolkit::Colour BackColour() const override { return colour_; }
  void SetBackColour(toolkit::Colour colour) override { colour_ = colour; }
  bool Value() const override { return false; }

 private:
  toolkit::Colour colour_;
};

class FakeTextBox : public FakeControl, public toolkit::TextBox {
 public:
  explicit FakeTextBox(const toolkit::ControlSpec& spec) : FakeControl(spec), text_(spec.text) {}
  std::string Text() const override { return text_; }
  void SetText(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

class FakeCommandButton : public FakeControl, public toolkit::CommandButton {
 public:
  using FakeControl::FakeControl;
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void Click() {
    if (click_) click_();
  }

 private:
  std::function<void()> click_;
};

class FakeMenuItem : public FakeControl, public toolkit::MenuItem {
 public:
  using FakeControl::FakeControl;
  std::string Caption() const override { return std::string(Spec().text); }
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void Click() {
    if (click_) click_();
  }

 private:
  std::function<void()> click_;
};

// A timer on the toolkit's clock (FakeToolkit::now): it falls due an interval after it was
// enabled, and again an interval after each tick, or when it was re-armed for. Tests raise its
// ticks one by one (Tick), or let its clock run (RunUntil).
class FakeTimer : public FakeControl, public toolkit::Timer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  FakeTimer(const toolkit::ControlSpec& spec, const toolkit::Toolkit& clock);
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override;
  int Interval() const override { return Spec().interval; }
  void OnTimer(std::function<void()> handler) override { tick_ = std::move(handler); }
  void SetNextTick(std::optional<std::chrono::milliseconds> delay) override;
  // Raises one tick if the timer is enabled, whenever it falls due.
  void Tick() {
    if (enabled_ && tick_) tick_();
  }
  // When the next tick falls due; none while disabled or armed for none.
  std::optional<TimePoint> Due() const { return enabled_ ? due_ : std::nullopt; }
  // Lets the clock run to end, raising every tick that falls due on the way, each when the clock
  // reaches it or, when a tick handler moved the clock past it, at once: as a timer whose ticks do
  // not pile up, due times that passed meanwhile count from the moment the tick was handed out.
  // Ends with the clock at end (or later, if a handler moved it on). Counts the ticks raised.
  int RunUntil(std::chrono::steady_clock::time_point& now, TimePoint end);

 private:
  const toolkit::Toolkit& clock_;
  bool enabled_;
  std::optional<TimePoint> due_;
  std::function<void()> tick_;
};

class FakeToolkit;

// A fresh nonzero number for a window handle, device context or picture handle.
std::uint32_t NextFakeHandle();

class FakePictureBox : public FakeControl, public toolkit::PictureBox {
 public:
  // A box from a form's table, or (spec name empty) one added at run time under name.
  explicit FakePictureBox(const toolkit::ControlSpec& spec, std::string name = {});
  std::string_view Name() const override { return name_; }
  toolkit::Picture GetPicture() const override { return picture_; }
  void SetPicture(const toolkit::Picture& picture) override;
  toolkit::Picture Image() const override;
  bool AutoRedraw() const override { return autoRedraw_; }
  void SetAutoRedraw(bool on) override { autoRedraw_ = on; }
  bool AutoSize() const override { return autoSize_; }
  void SetAutoSize(bool on) override;
  std::uint32_t HWnd() const override { return hWnd_; }
  std::uint32_t HDC() const override { return hdc_; }
  void OnMouseMove(std::function<void(int, int, float, float)> handler) override {
    mouseMove_ = std::move(handler);
  }

  // Raises the mouse-move event.
  void MouseMove(int button, int shift, float x, float y) {
    if (mouseMove_) mouseMove_(button, shift, x, y);
  }
  // Where drawing through the device context lands: the image with AutoRedraw on, else the
  // screen, which keeps nothing.
  platform::Bitmap* DrawingTarget() { return autoRedraw_ ? &image_ : &screen_; }
  const platform::Bitmap& PersistentImage() const { return image_; }
  int PixelWidth() const { return width_; }
  int PixelHeight() const { return height_; }

 private:
  void Restart();

  std::string name_;
  toolkit::Picture picture_;
  platform::Bitmap image_;
  platform::Bitmap screen_;
  bool autoRedraw_ = false;
  bool autoSize_ = false;
  int width_;
  int height_;
  std::uint32_t hWnd_;
  std::uint32_t hdc_;
  std::function<void(int, int, float, float)> mouseMove_;
};

class FakeImageList : public FakeControl, public toolkit::ImageList {
 public:
  explicit FakeImageList(const toolkit::ControlSpec& spec) : FakeControl(spec) {}
  void Add(int index, std::string_view key, const toolkit::Picture& picture) override;
  toolkit::Picture ExtractIcon(std::string_view key) override;
  void Clear() override { images_.clear(); }
  int Count() const override { return static_cast<int>(images_.size()); }
  int ImageSize() const { return Spec().imageSize > 0 ? Spec().imageSize : 32; }
  int adds = 0;  // images ever added

 private:
  std::vector<std::pair<std::string, platform::Bitmap>> images_;
};

class FakeForm : public toolkit::Form {
 public:
  FakeForm(FakeToolkit& toolkit, const toolkit::FormSpec& spec);
  ~FakeForm() override;

  std::string_view Name() const override { return spec_.name; }
  std::string Caption() const override { return std::string(spec_.caption); }
  void Show() override;
  void BringToFront() override;
  void Hide() override;
  bool Visible() const override { return visible_; }
  int WindowState() const override { return state_; }
  void SetWindowState(int state) override;
  void Unload() override;
  void PopupMenu(std::string_view menuName) override;
  void OnResize(std::function<void()> handler) override { resize_ = std::move(handler); }
  void OnVisibleChange(std::function<void()> handler) override {
    visibleChange_ = std::move(handler);
  }
  void OnUnload(std::function<void(std::int16_t&)> handler) override {
    unload_ = std::move(handler);
  }
  toolkit::Control* Find(std::string_view name, int index = -1) override;

  // Adds a control at run time (as the tray's hook picture box is added).
  toolkit::Control& Add(std::unique_ptr<FakeControl> control);
  toolkit::PictureBox& AddPictureBox(std::string_view name) override;
  toolkit::Picture Icon() const override;
  // The picture box whose window handle or device context is the given one, or nullptr.
  FakePictureBox* FindPictureBox(std::uint32_t hWnd, std::uint32_t hdc = 0);
  // The window's icon; none makes Icon() fail. At first a 32 x 32 square of kFakeIconColour.
  std::optional<toolkit::Picture> icon;
  bool refuseAddPictureBox = false;  // AddPictureBox fails

  const toolkit::FormSpec& Spec() const { return spec_; }
  bool Unloaded() const { return unloaded_; }
  int ShowCount() const { return shows_; }
  std::vector<std::string> popups;                // menus opened with PopupMenu
  std::function<void(std::string_view)> onPopup;  // runs while the popup is "open"

 private:
  FakeToolkit& toolkit_;
  toolkit::FormSpec spec_;
  std::vector<std::unique_ptr<FakeControl>> controls_;
  bool visible_ = false;
  bool unloaded_ = false;
  int state_ = toolkit::vbNormal;
  int shows_ = 0;
  std::function<void()> resize_;
  std::function<void()> visibleChange_;
  std::function<void(std::int16_t&)> unload_;
};

class FakeToolkit : public toolkit::Toolkit {
 public:
  std::unique_ptr<toolkit::Form> CreateForm(const toolkit::FormSpec& spec) override;
  void DoEvents() override {
    ++yields;
    if (onDoEvents) onDoEvents();
  }
  int MsgBox(std::string_view prompt, int style) override {
    boxes.push_back({std::string(prompt), style});
    if (onMsgBox) onMsgBox();
    return toolkit::vbOK;
  }
  void SetTaskVisible(bool visible) override { taskVisible = visible; }
  bool TaskVisible() const override { return taskVisible; }
  int TwipsPerPixelX() const override { return 15; }
  int TwipsPerPixelY() const override { return 15; }
  void EndProcess() override { ++ended; }
  std::chrono::steady_clock::time_point Now() const override { return now; }

  struct Box {
    std::string prompt;
    int style;
  };
  std::vector<Box> boxes;
  std::function<void()> onMsgBox;  // runs while a message box is "open"
  std::function<void()> onDoEvents;
  int yields = 0;
  int ended = 0;
  bool taskVisible = true;
  // The clock of the toolkit's timers: it moves only when a test moves it.
  std::chrono::steady_clock::time_point now{};
  std::vector<FakeForm*> forms;  // forms alive now
  // Forms shown ("show NAME") and brought to the front ("front NAME"), in order.
  std::vector<std::string> appearances;

  // The picture boxes of all forms, by window handle or device context; nullptr if none.
  FakePictureBox* FindPictureBox(std::uint32_t hWnd);
  platform::Bitmap* DeviceContextImage(std::uint32_t hdc);
};

}  // namespace tvl::test
