// The window toolkit as the program sees it: forms made from a table of controls, the controls'
// properties and events, the timer, modal message boxes and the yield. The behaviour code works
// through these interfaces only. The Linux build makes them with Qt (src/platform/qt), the Windows
// build with Win32 itself (src/platform/windows), tests with an in-memory toolkit (tests/support).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/bitmap.h"

namespace tvl::platform::toolkit {

// A 24-bit colour written &H00BBGGRR: blue, green and red bytes.
using Colour = std::uint32_t;

constexpr Colour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}

// Message box styles and answers.
constexpr int vbOKOnly = 0;
constexpr int vbExclamation = 48;
constexpr int vbOK = 1;

// Window states.
constexpr int vbNormal = 0;
constexpr int vbMinimized = 1;

// A toolkit operation that cannot be carried out (a missing control, a refused value...).
class ToolkitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs one statement of a sequence whose statements are each attempted on their own (the load
// sequence, attaching the tray's hook picture box): a statement that fails is abandoned without a
// message and the caller goes on with the next.
template <class Statement>
void Attempt(Statement&& statement) noexcept {
  try {
    statement();
  } catch (const std::exception&) {
  }
}

enum class ControlKind : std::uint8_t {
  Label,
  CheckBox,
  OptionButton,
  TextBox,
  CommandButton,
  PictureBox,
  Timer,
  ImageList,
  Menu,
};

// One row of a form's table of controls. Positions and sizes are in twips (1440 to the inch),
// from the top-left corner of the container's client area. Rows are listed front to back: where
// two controls overlap, the earlier row is drawn in front.
struct ControlSpec {
  std::string_view name{};
  int index = -1;  // element of a control array, -1 for a plain control
  ControlKind kind = ControlKind::Label;
  std::string_view text{};  // caption or text
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::optional<Colour> backColour{};  // none: the toolkit's default background
  bool transparent = false;            // labels: no background of their own
  bool singleBorder = false;           // labels, picture boxes: a single-line border
  bool visible = true;
  bool graphical = false;        // option and command buttons drawn as a face or picture
  std::string_view picture{};    // resource name of the control's picture
  std::string_view container{};  // empty: the form; else the containing control or menu
  int tabIndex = -1;             // place in the tab order; -1: takes no focus
  int interval = 0;              // timers: milliseconds
  bool enabled = true;           // timers: running from the form's creation
  std::int16_t value = 0;        // check boxes: the initial value
  int imageSize = 0;             // image lists: width and height of the images in pixels
  // What a screen reader reads for the control where its text says nothing of it (a picture, a
  // light, a field whose text is its content); empty: the text. The text shown stays the text.
  std::string_view accessibleName{};
  std::string_view accessibleDescription{};
  std::string_view labelledBy{};  // labels: the label that heads this one, read before its text
  bool accessible = true;         // false: shows nothing, and a screen reader is not told of it
};

// A label's text as a screen reader reads it after its heading; the text alone without one.
inline std::string HeadedText(std::string_view heading, std::string_view text) {
  if (heading.empty()) return std::string(text);
  return std::string(heading) + " " + std::string(text);
}

// What a screen reader reads for a control of this row while it shows text: nothing for a control
// that shows nothing, else its accessible name, else the heading's text before its own text
// ("Computer system running: laptop"), else its text.
inline std::string AccessibleName(const ControlSpec& row, std::string_view heading,
                                  std::string_view text) {
  if (!row.accessible) return {};
  if (!row.accessibleName.empty()) return std::string(row.accessibleName);
  return HeadedText(heading, text);
}

enum class BorderStyle : std::uint8_t {
  FixedSingle,  // a main window that cannot be resized
  FixedDialog,  // a dialog frame
};

struct FormSpec {
  std::string_view name{};
  std::string_view caption{};
  int clientWidth = 0;   // twips
  int clientHeight = 0;  // twips
  Colour backColour = 0;
  BorderStyle border = BorderStyle::FixedSingle;
  bool controlBox = true;  // window menu and close box in the title bar
  bool minButton = true;
  bool maxButton = true;
  bool showInTaskbar = true;
  bool centreOnScreen = false;
  std::string_view icon{};  // resource name of the window's icon
  std::span<const ControlSpec> controls{};
};

// The text of the label that heads a row's label on the form, if it has one.
inline std::string_view HeadingOf(const FormSpec& form, const ControlSpec& row) {
  if (row.labelledBy.empty()) return {};
  for (const ControlSpec& other : form.controls) {
    if (other.name == row.labelledBy) return other.text;
  }
  return {};
}

class Control {
 public:
  virtual ~Control() = default;
  virtual std::string_view Name() const = 0;
  virtual int Index() const = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
};

class Label : public virtual Control {
 public:
  virtual std::string Caption() const = 0;
  virtual void SetCaption(std::string_view caption) = 0;
};

// Values: 0 unchecked, 1 checked, 2 greyed. Any other value is refused and changes nothing.
class CheckBox : public virtual Control {
 public:
  virtual std::int16_t Value() const = 0;
  virtual bool SetValue(std::int16_t value) = 0;
  // Runs after the value has changed, whether the user or SetValue changed it.
  virtual void OnChange(std::function<void()> handler) = 0;
};

class OptionButton : public virtual Control {
 public:
  virtual Colour BackColour() const = 0;
  virtual void SetBackColour(Colour colour) = 0;
  virtual bool Value() const = 0;
};

class TextBox : public virtual Control {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
};

class CommandButton : public virtual Control {
 public:
  virtual void OnClick(std::function<void()> handler) = 0;
};

class MenuItem : public virtual Control {
 public:
  virtual std::string Caption() const = 0;
  virtual void OnClick(std::function<void()> handler) = 0;
};

// Ticks do not pile up: while the thread is busy, at most one due tick is handled late.
class Timer : public virtual Control {
 public:
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual int Interval() const = 0;
  virtual void OnTimer(std::function<void()> handler) = 0;
  // Re-arms an enabled timer: its next tick falls due after delay, counted from now, instead of
  // one interval after the last; the ticks after it come at the interval again. With no delay
  // (std::nullopt) no tick comes until it is re-armed; the timer stays enabled all the same.
  // Enabling a timer that runs leaves its arming as it is; a disabled timer ignores this.
  virtual void SetNextTick(std::optional<std::chrono::milliseconds> delay) = 0;
};

// A picture: an image and the handle under which the system knows it (an icon's handle for an
// icon; 0 when it has none). Copies share the image, which never changes once made.
struct Picture {
  std::uint32_t handle = 0;
  std::shared_ptr<const platform::Bitmap> image;
  bool Empty() const { return !image || image->Empty(); }
};

// Mouse buttons and shift keys of a mouse event.
constexpr int vbLeftButton = 1;
constexpr int vbRightButton = 2;
constexpr int vbMiddleButton = 4;

// A box that shows a picture. With persistent drawing (AutoRedraw) on, what is drawn through its
// device context goes into its image, which holds the picture as background; setting the picture
// starts the image anew from it. With AutoSize on the box takes the size of its picture.
class PictureBox : public virtual Control {
 public:
  virtual Picture GetPicture() const = 0;
  virtual void SetPicture(const Picture& picture) = 0;
  // The box's persistent image as a picture of its own (a copy: later drawing does not change it).
  virtual Picture Image() const = 0;
  virtual bool AutoRedraw() const = 0;
  virtual void SetAutoRedraw(bool on) = 0;
  virtual bool AutoSize() const = 0;
  virtual void SetAutoSize(bool on) = 0;
  // The box's window handle and device context: nonzero numbers for as long as the box lives.
  virtual std::uint32_t HWnd() const = 0;
  virtual std::uint32_t HDC() const = 0;
  // Mouse moves over the box; X and Y in twips from its top-left corner.
  virtual void OnMouseMove(
      std::function<void(int button, int shift, float x, float y)> handler) = 0;
};

// A list of images of one size (the table's imageSize, square), under 1-based positions and keys.
class ImageList : public virtual Control {
 public:
  // Puts the picture, scaled to the list's size, at position index (1 to Count() + 1) under key.
  // Throws ToolkitError for a position out of range or a key already in use.
  virtual void Add(int index, std::string_view key, const Picture& picture) = 0;
  // The icon made from the image under key: the list's size, see-through where the image is.
  // Throws ToolkitError for an unknown key.
  virtual Picture ExtractIcon(std::string_view key) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
};

class Form {
 public:
  virtual ~Form() = default;
  virtual std::string_view Name() const = 0;
  virtual std::string Caption() const = 0;

  // Shows the form modeless, without waiting.
  virtual void Show() = 0;
  // Puts the shown form in front of the program's other windows, also of those being shown at
  // this moment. Once: it is not kept there.
  virtual void BringToFront() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual int WindowState() const = 0;  // vbNormal or vbMinimized
  virtual void SetWindowState(int state) = 0;
  // Closes and discards the form; runs its Unload handler.
  virtual void Unload() = 0;

  // Opens a menu of the form as a popup at the mouse pointer; returns when the menu closes.
  virtual void PopupMenu(std::string_view menuName) = 0;

  // Runs after Show or Hide, whether the form was shown or hidden before or not.
  virtual void OnVisibleChange(std::function<void()> handler) = 0;
  // Runs whenever the form's size or window state changes.
  virtual void OnResize(std::function<void()> handler) = 0;
  // Runs when the form is closed other than by ending the process; the handler may set cancel.
  virtual void OnUnload(std::function<void(std::int16_t& cancel)> handler) = 0;

  // The control called name (element index of a control array), or nullptr.
  virtual Control* Find(std::string_view name, int index = -1) = 0;

  // Adds a picture box to the form's controls at run time, under name; it is a child window of
  // the form, hidden until made visible. The form owns it.
  virtual PictureBox& AddPictureBox(std::string_view name) {
    throw ToolkitError("cannot add " + std::string(name) + " to " + std::string(Name()));
  }
  // The form's icon as a picture.
  virtual Picture Icon() const { throw ToolkitError("no icon on " + std::string(Name())); }

  template <class T>
  T& Get(std::string_view name, int index = -1) {
    T* control = dynamic_cast<T*>(Find(name, index));
    if (control == nullptr) {
      throw ToolkitError("no control " + std::string(name) + " of that kind on " +
                         std::string(Name()));
    }
    return *control;
  }
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Makes a form and its controls from its table. Nothing is shown yet; timers that are enabled in
  // the table run from this moment.
  virtual std::unique_ptr<Form> CreateForm(const FormSpec& spec) = 0;

  // Handles every window event that is pending at this moment, then returns.
  virtual void DoEvents() = 0;

  // A modal message box with an OK button; the caption is the program's default one.
  virtual int MsgBox(std::string_view prompt, int style) = 0;

  // Shows or hides the program's entry on the taskbar.
  virtual void SetTaskVisible(bool visible) = 0;
  virtual bool TaskVisible() const = 0;

  virtual int TwipsPerPixelX() const = 0;
  virtual int TwipsPerPixelY() const = 0;

  // Ends the process at once: no Unload handler runs and every window goes with the process.
  virtual void EndProcess() = 0;

  // The monotonic clock the timers count on.
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

}  // namespace tvl::platform::toolkit

namespace tvl {

// The behaviour code's short name for the toolkit: toolkit::Form, toolkit::TextBox.
namespace toolkit = platform::toolkit;

}  // namespace tvl
