// The window toolkit made with Win32 itself: forms are top-level windows (win32_form.h), controls
// are child windows of the system's classes (buttons, edit boxes) or of the toolkit's own (labels,
// picture boxes; win32_controls.h, win32_widgets.h, win32_picturebox.h). This is the toolkit: its
// message loop, message boxes, font, brushes and the hidden window that owns every form.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/common/bitmap.h"
#include "platform/toolkit.h"

namespace tvl::platform::windows {

class Win32Form;

// What the toolkit takes from the screen: its dots per inch, and the sides in pixels of the
// system's icons (the size DrawIconEx draws at by default) and of the notification area's icons.
struct ScreenMetrics {
  int dpiX = 96;
  int dpiY = 96;
  int iconSize = 32;
  int smallIconSize = 16;

  static ScreenMetrics OfScreen();
  // A screen of that many dots per inch, its icons scaled as the system scales them.
  static ScreenMetrics AtDpi(int dpi);
};

class Win32Toolkit final : public toolkit::Toolkit {
 public:
  Win32Toolkit() : Win32Toolkit(ScreenMetrics::OfScreen()) {}
  // A toolkit laid out for the given screen (the tests try other screens than theirs).
  explicit Win32Toolkit(const ScreenMetrics& screen);
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  std::unique_ptr<toolkit::Form> CreateForm(const toolkit::FormSpec& spec) override;
  void DoEvents() override;
  int MsgBox(std::string_view prompt, int style) override;
  void SetTaskVisible(bool visible) override;
  bool TaskVisible() const override { return taskVisible_; }
  // Whole twips a pixel, as the program reads them (mouse places in twips are these times the
  // pixels); the layout itself converts with the exact ratio (Win32Form::PixelsX).
  int TwipsPerPixelX() const override { return twipsPerPixelX_; }
  int TwipsPerPixelY() const override { return twipsPerPixelY_; }
  void EndProcess() override;
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now();
  }

  // Runs the message loop until the program ends; returns its exit code.
  int Run();
  // Handles one message taken off the queue.
  void Dispatch(const void* message);

  const ScreenMetrics& Screen() const { return screen_; }
  // A picture made for a screen of 96 dots per inch, scaled smoothly to this one, as the twips of
  // its box are.
  Bitmap ForScreen(const Bitmap& picture) const;
  bool Ending() const { return ending_; }
  void* Font() const { return font_; }
  void* Owner() const { return owner_; }
  void* Brush(toolkit::Colour colour);
  void FormCreated(Win32Form* form) { forms_.push_back(form); }
  void FormDestroyed(Win32Form* form);
  // Runs what a form's window does with a message; a message box shown meanwhile belongs to that
  // form.
  template <class Handler>
  auto ActingFor(Win32Form* form, Handler handler) {
    Win32Form* const before = acting_;
    acting_ = form;
    struct Restore {
      Win32Form*& acting;
      Win32Form* before;
      ~Restore() { acting = before; }
    } restore{acting_, before};
    return handler();
  }
  const std::vector<Win32Form*>& Forms() const { return forms_; }
  // After a form was unloaded: the loop ends once no form is left.
  void FormUnloaded();
  // Unloads every form, as the session does when it ends.
  void UnloadAll();
  // Tells the loop, once the message being handled is done, that a form was unloaded.
  void PostFormUnloaded();
  // Destroys a window once the message being handled is done with it.
  void DestroyLater(void* window);
  // The handlers run whenever the shell's taskbar starts (again).
  void OnTaskbarCreated(std::function<void()> handler) {
    taskbarCreated_.push_back(std::move(handler));
  }
  void RaiseTaskbarCreated();
  // The program's windows came onto a screen of dpi dots per inch: the metrics, the font and every
  // form are made anew for it, then the handlers run (the tray makes its icon anew at the new
  // size of the notification area's icons).
  void ChangeDpi(int dpi);
  void OnDpiChanged(std::function<void()> handler) { dpiChanged_.push_back(std::move(handler)); }

 private:
  // The form of the window whose message is being handled, or nullptr.
  Win32Form* FormOf(void* window) const;

  ScreenMetrics screen_;
  std::vector<Win32Form*> forms_;
  Win32Form* acting_ = nullptr;
  std::vector<std::pair<toolkit::Colour, void*>> brushes_;
  std::vector<std::function<void()>> taskbarCreated_;
  std::vector<std::function<void()>> dpiChanged_;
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
