// The window toolkit made with Win32 itself: forms are top-level windows, controls are child
// windows of the system's classes (buttons, edit boxes) or of the toolkit's own (labels, picture
// boxes). For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/common/bitmap.h"
#include "platform/common/form_unload.h"
#include "platform/toolkit.h"

namespace tvl::platform::windows {

class Win32Toolkit;
class Win32Form;

// A label's text broken into lines for a width: a line ends before the word that would pass the
// width, the blanks after a word stay at the end of its line (they may pass the width), a word
// wider than the width stands alone on its line, and line ends in the text are kept.
std::vector<std::wstring_view> WrapLines(std::wstring_view text, int width,
                                         const std::function<int(std::wstring_view)>& measure);

// Pictures built into the program (its resources), decoded: JPEG pictures through OLE's picture
// loader, icons through the program's own reader. Nothing when the resource is missing or damaged.
std::optional<Bitmap> DecodePicture(std::span<const std::uint8_t> bytes);
std::optional<Bitmap> ResourcePicture(std::string_view name);
std::optional<Bitmap> ResourceIcon(std::string_view name, int size);
// An icon made from an image: its colours, and a mask that is see-through where the image is.
// Returns the icon's handle (0 on failure); the caller destroys it.
void* IconFromBitmap(const Bitmap& image);
// A device-independent bitmap of the system holding the image; the caller deletes it.
void* BitmapHandle(const Bitmap& image);

// Base of every control: its name, index, window (none for timers, image lists and menus) and
// what the form's window passes on to it.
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

class Win32PictureBox final : public Win32Control, public toolkit::PictureBox {
 public:
  Win32PictureBox(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit, void* parent, int width,
                  int height);
  ~Win32PictureBox() override;

  toolkit::Picture GetPicture() const override { return picture_; }
  void SetPicture(const toolkit::Picture& picture) override;
  toolkit::Picture Image() const override;
  bool AutoRedraw() const override { return autoRedraw_; }
  void SetAutoRedraw(bool on) override { autoRedraw_ = on; }
  bool AutoSize() const override { return autoSize_; }
  void SetAutoSize(bool on) override;
  std::uint32_t HWnd() const override;
  std::uint32_t HDC() const override;
  void OnMouseMove(std::function<void(int, int, float, float)> handler) override {
    mouseMove_ = std::move(handler);
  }

  // From the box's window: a mouse move at a place in pixels (for the shell's notifications,
  // the place's X is the mouse message), and painting.
  void RaiseMouseMove(int button, int shift, int xPixels, int yPixels);
  void Paint(void* dc) const;

 private:
  void Restart();

  Win32Toolkit& toolkit_;
  toolkit::Picture picture_;
  bool autoRedraw_ = false;
  bool autoSize_ = false;
  int width_;
  int height_;
  void* dc_ = nullptr;
  void* bitmap_ = nullptr;
  void* previous_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  std::function<void(int, int, float, float)> mouseMove_;
};

class Win32ImageList final : public Win32Control, public toolkit::ImageList {
 public:
  explicit Win32ImageList(const toolkit::ControlSpec& spec);
  ~Win32ImageList() override;
  void Add(int index, std::string_view key, const toolkit::Picture& picture) override;
  toolkit::Picture ExtractIcon(std::string_view key) override;
  void Clear() override { images_.clear(); }
  int Count() const override { return static_cast<int>(images_.size()); }

 private:
  int size_;
  std::vector<std::pair<std::string, Bitmap>> images_;
};

class Win32Form final : public toolkit::Form {
 public:
  Win32Form(Win32Toolkit& toolkit, const toolkit::FormSpec& spec);
  ~Win32Form() override;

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
    unload_.OnUnload(std::move(handler));
  }
  toolkit::Control* Find(std::string_view name, int index = -1) override;
  toolkit::PictureBox& AddPictureBox(std::string_view name) override;
  toolkit::Picture Icon() const override;

  void* Window() const { return window_; }
  bool Unloaded() const { return unload_.Unloaded(); }
  bool InTaskbar() const { return showInTaskbar_; }
  bool ShownOnce() const { return shownOnce_; }
  void StopTimers();
  // Puts the form's entry on the taskbar or takes it off.
  void ApplyTaskbarEntry(bool visible);
  // Moves the focus along the table's tab order from the control with the focus; true if the
  // key was the form's.
  bool Tab(void* from, bool backwards);

  // The form's window procedure.
  std::intptr_t Handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                       bool& handled);

  int PixelsX(int twips) const;
  int PixelsY(int twips) const;

 private:
  void Build(const toolkit::FormSpec& spec);
  void* ContainerOf(const toolkit::ControlSpec& spec);
  bool HandleClose();

  Win32Toolkit& toolkit_;
  std::string name_;
  std::string icon_;
  void* window_ = nullptr;
  std::vector<std::unique_ptr<Win32Control>> controls_;
  bool centre_;
  bool showInTaskbar_;
  bool shownOnce_ = false;
  bool built_ = false;
  toolkit::Colour background_;
  std::chrono::steady_clock::time_point shownAt_{};
  void* yieldTo_ = nullptr;
  std::chrono::steady_clock::time_point yieldUntil_{};
  int pendingState_ = -1;
  int lastState_ = toolkit::vbNormal;
  std::function<void()> resize_;
  platform::FormUnload unload_;
};

class Win32Toolkit final : public toolkit::Toolkit {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  std::unique_ptr<toolkit::Form> CreateForm(const toolkit::FormSpec& spec) override;
  void DoEvents() override;
  int MsgBox(std::string_view prompt, int style) override;
  void SetTaskVisible(bool visible) override;
  bool TaskVisible() const override { return taskVisible_; }
  int TwipsPerPixelX() const override { return twipsPerPixelX_; }
  int TwipsPerPixelY() const override { return twipsPerPixelY_; }
  void EndProcess() override;

  // Runs the message loop until the program ends; returns its exit code.
  int Run();
  // Handles one message taken off the queue.
  void Dispatch(const void* message);

  bool Ending() const { return ending_; }
  void* Font() const { return font_; }
  void* Owner() const { return owner_; }
  void* Brush(toolkit::Colour colour);
  void FormCreated(Win32Form* form) { forms_.push_back(form); }
  void FormDestroyed(Win32Form* form);
  const std::vector<Win32Form*>& Forms() const { return forms_; }
  // After a form was unloaded: the loop ends once no form is left.
  void FormUnloaded();
  // Unloads every form, as the session does when it ends.
  void UnloadAll();
  // Destroys a window once the message being handled is done with it.
  void DestroyLater(void* window);
  // The handlers run whenever the shell's taskbar starts (again).
  void OnTaskbarCreated(std::function<void()> handler) {
    taskbarCreated_.push_back(std::move(handler));
  }
  void RaiseTaskbarCreated();

 private:
  std::vector<Win32Form*> forms_;
  std::vector<std::pair<toolkit::Colour, void*>> brushes_;
  std::vector<std::function<void()>> taskbarCreated_;
  void* owner_ = nullptr;
  void* font_ = nullptr;
  int twipsPerPixelX_ = 15;
  int twipsPerPixelY_ = 15;
  bool taskVisible_ = true;
  bool ending_ = false;
};

// The toolkit of the running program (for the shell's restart notice), or nullptr.
Win32Toolkit* CurrentToolkit();

}  // namespace tvl::platform::windows
