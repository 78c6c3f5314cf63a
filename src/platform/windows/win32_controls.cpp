/*
 * Wraps each Win32 child window of a form in a control object, and makes that object from a row of
 * the form's table. Each control stores a pointer to itself in its window's GWLP_USERDATA, so
 * FromWindow can map a window handle back to the control. The form forwards notifications to
 * Command and owner-draw requests to DrawItem. MakeControl creates each window with the shared
 * child styles and the toolkit's font, puts it at the bottom of the z-order, and hands it to the
 * matching class; timers, image lists and menu entries get no window. Handlers are copied before
 * they are called, because a handler may discard the form and its controls.
 */
#include "platform/windows/win32_controls.h"

#include <algorithm>

#include "platform/windows/text_windows.h"
#include "platform/windows/win32_picturebox.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_toolkit.h"
#include "platform/windows/win32_widgets.h"
#include "platform/windows/win32_window.h"

namespace tvl::platform::windows {

using win32::HWND;
using win32::WPARAM;

// --- the base --------------------------------------------------------------------------------

Win32Control::Win32Control(const toolkit::ControlSpec& spec, void* window)
    : name_(spec.name),
      index_(spec.index),
      tabIndex_(spec.tabIndex),
      visible_(spec.visible),
      window_(nullptr) {
  // Goes through SetWindow rather than a plain member set, so the window's user data points at
  // this control from construction on.
  SetWindow(window);
}

Win32Control::~Win32Control() {
  // The user data is cleared only while it still points here, so a window that another object has
  // since claimed keeps its link, and a window that outlives this control no longer points at it.
  if (window_ != nullptr && FromWindow(window_) == this) {
    win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA, 0);
  }
}

void Win32Control::SetWindow(void* window) {
  // A null window leaves any user data untouched; Visible and SetVisible then fall back to
  // visible_.
  window_ = window;
  if (window_ != nullptr) {
    win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA,
                             reinterpret_cast<std::intptr_t>(this));
  }
}

Win32Control* Win32Control::FromWindow(void* window) {
  if (window == nullptr) return nullptr;
  return UserData<Win32Control>(static_cast<HWND>(window));
}

bool Win32Control::Visible() const {
  // Without a window this is the remembered flag; with one it is the window's own WS_VISIBLE bit,
  // which stays set even while a parent is hidden.
  if (window_ == nullptr) return visible_;
  return (win32::GetWindowLongPtrW(static_cast<HWND>(window_), win32::GWL_STYLE) &
          win32::WS_VISIBLE) != 0;
}

void Win32Control::SetVisible(bool visible) {
  visible_ = visible;
  if (window_ != nullptr) {
    // SW_SHOWNA shows the control without activating it, so showing a control never takes the
    // activation from another window.
    win32::ShowWindow(static_cast<HWND>(window_), visible ? win32::SW_SHOWNA : win32::SW_HIDE);
  }
}

// --- the controls ----------------------------------------------------------------------------

Win32Label::Win32Label(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit, win32::HWND window,
                       std::optional<toolkit::Colour> back, std::string_view heading)
    : Win32Control(spec, window),
      toolkit_(toolkit),
      back_(back),
      border_(spec.singleBorder),
      accessible_(spec.accessible),
      accessibleName_(spec.accessibleName),
      heading_(heading),
      caption_(spec.text) {
  // The first caption goes through SetCaption, so the window text and the repaint follow the same
  // path as every later change.
  SetCaption(caption_);
}

void Win32Label::SetCaption(std::string_view caption) {
  caption_ = caption;
  if (Window() == nullptr) return;
  // A spec made for the call, holding only the label's two accessibility fields; the heading and
  // caption are passed to AccessibleName separately.
  toolkit::ControlSpec named;
  named.accessible = accessible_;
  named.accessibleName = accessibleName_;
  win32::SetWindowTextW(static_cast<HWND>(Window()),
                        WideFromUtf8(toolkit::AccessibleName(named, heading_, caption_)).c_str());
  // What is drawn is caption_, not the window text, so the label is invalidated with erase for
  // Paint to draw the new caption.
  win32::InvalidateRect(static_cast<HWND>(Window()), nullptr, 1);
}

void Win32Label::Paint(win32::HDC dc) const {
  PaintLabel(toolkit_, static_cast<HWND>(Window()), dc, back_, border_, WideFromUtf8(caption_));
}

std::int16_t Win32CheckBox::Value() const {
  // BM_GETCHECK answers 0, 1 or 2: unchecked, checked or indeterminate (greyed).
  return static_cast<std::int16_t>(
      win32::SendMessageW(static_cast<HWND>(Window()), win32::BM_GETCHECK, 0, 0));
}

bool Win32CheckBox::SetValue(std::int16_t value) {
  // Only 0, 1 and 2 are accepted; 3 or -1, for example, returns false and changes nothing, and no
  // handler is called.
  if (value < 0 || value > 2) return false;
  // Compared before BM_SETCHECK, so setting the current value again still sends the message but
  // does not fire the change handler.
  const bool changed = value != Value();
  win32::SendMessageW(static_cast<HWND>(Window()), win32::BM_SETCHECK, static_cast<WPARAM>(value),
                      0);
  if (changed && change_) {
    // A copy: the handler may replace itself or discard the form.
    const auto handler = change_;
    handler();
  }
  return true;
}

void Win32CheckBox::Command(unsigned code) {
  // A BS_3STATE box does not toggle itself; the click maps 0 to 1 and 1 or 2 to 0, and the change
  // handler fires through SetValue.
  if (code == win32::BN_CLICKED) SetValue(Value() == 0 ? 1 : 0);
}

void Win32OptionButton::SetBackColour(toolkit::Colour colour) {
  // An unchanged colour repaints nothing; the repaint does not erase, since DrawItem paints the
  // whole square.
  if (colour == colour_) return;
  colour_ = colour;
  if (Window() != nullptr) win32::InvalidateRect(static_cast<HWND>(Window()), nullptr, 0);
}

void Win32OptionButton::SetChosen(bool chosen) {
  // Repaints only on a real change, so the sibling loop in Command redraws just the buttons whose
  // state flips.
  if (chosen == value_) return;
  value_ = chosen;
  if (Window() != nullptr) win32::InvalidateRect(static_cast<HWND>(Window()), nullptr, 0);
}

void Win32OptionButton::Command(unsigned code) {
  if (code != win32::BN_CLICKED || Window() == nullptr) return;
  // The others of the same container let go.
  HWND parent = win32::GetParent(static_cast<HWND>(Window()));
  // Every child of the parent is visited; windows that are not option buttons fail the
  // dynamic_cast and are skipped, this button is chosen and each other one is unchosen.
  for (HWND sibling = win32::GetWindow(parent, win32::GW_CHILD); sibling != nullptr;
       sibling = win32::GetWindow(sibling, win32::GW_HWNDNEXT)) {
    if (auto* other = dynamic_cast<Win32OptionButton*>(FromWindow(sibling))) {
      other->SetChosen(other == this);
    }
  }
}

bool Win32OptionButton::DrawItem(void* dc, int state) {
  // Drawn sunken while chosen or while the mouse holds it down (ODS_SELECTED); the focus flag is
  // passed on separately, and true tells the caller it painted.
  const bool pressed = value_ || (state & win32::ODS_SELECTED) != 0;
  PaintLight(toolkit_, static_cast<HWND>(Window()), static_cast<win32::HDC>(dc), colour_, pressed,
             (state & win32::ODS_FOCUS) != 0);
  return true;
}

std::string Win32TextBox::Text() const {
  // Read from the window on each call, so edits made by the user are always seen.
  return Utf8FromWide(WindowText(static_cast<HWND>(Window())));
}

void Win32TextBox::SetText(std::string_view text) {
  win32::SetWindowTextW(static_cast<HWND>(Window()), WideFromUtf8(text).c_str());
}

Win32CommandButton::~Win32CommandButton() {
  // The button owns the bitmap handle it was given at construction or by SetBitmap, and deletes it
  // with itself.
  if (picture_ != nullptr) win32::DeleteObject(picture_);
}

void Win32CommandButton::SetBitmap(void* bitmap) {
  // A null bitmap is ignored and the current picture stays.
  if (bitmap == nullptr) return;
  win32::SendMessageW(static_cast<win32::HWND>(Window()), win32::BM_SETIMAGE, win32::IMAGE_BITMAP,
                      reinterpret_cast<win32::LPARAM>(bitmap));
  // The old bitmap is deleted only after the button shows the new one, so the button is never left
  // showing a deleted bitmap.
  if (picture_ != nullptr) win32::DeleteObject(picture_);
  picture_ = bitmap;
}

void Win32CommandButton::Command(unsigned code) {
  if (code != win32::BN_CLICKED || !click_) return;
  // A copy: the handler may discard the form, and this button with it.
  const auto handler = click_;
  handler();
}

Win32Timer::Win32Timer(const toolkit::ControlSpec& spec, HWND form, std::uintptr_t id)
    : Win32Control(spec, nullptr), form_(form), id_(id), interval_(spec.interval) {
  // enabled_ starts false, so an enabled row arms the timer with SetTimer here and a disabled one
  // goes through KillTimer.
  SetEnabled(spec.enabled);
}

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled && enabled_) return;  // a timer that runs goes on as it is armed
  enabled_ = enabled;
  // A pending one-off delay is dropped: after any enable or disable the regular interval applies.
  rearmed_ = false;
  // The system coalesces ticks: a busy thread finds at most one waiting.
  if (enabled && interval_ > 0) {
    // An interval of 0 or less kills the timer even when enabled, so Enabled can be true while no
    // tick comes.
    win32::SetTimer(form_, id_, static_cast<win32::UINT>(interval_), nullptr);
  } else {
    win32::KillTimer(form_, id_);
  }
}

void Win32Timer::SetNextTick(std::optional<std::chrono::milliseconds> delay) {
  // A stopped timer ignores the request; SetNextTick only moves the next tick of a running one.
  if (!enabled_) return;
  rearmed_ = delay.has_value();
  if (delay) {
    // Clamped to fit SetTimer's unsigned argument: -5 ms becomes 0, and 3,000,000,000 ms becomes
    // 2,147,483,647.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay->count(), 0, 0x7FFFFFFF);
    win32::SetTimer(form_, id_, static_cast<win32::UINT>(ms), nullptr);
  } else {
    // No delay kills the system timer while enabled_ stays true.
    win32::KillTimer(form_, id_);
  }
}

void Win32Timer::Tick() {
  // A tick still queued after the timer was disabled is dropped.
  if (!enabled_) return;
  // The tick re-armed for has come: the interval again from here.
  if (rearmed_) {
    rearmed_ = false;
    // SetTimer with the same window and id replaces the one-off delay with the regular interval.
    win32::SetTimer(form_, id_, static_cast<win32::UINT>(interval_), nullptr);
  }
  if (!tick_) return;
  // A copy: the handler may discard the form.
  const auto handler = tick_;
  handler();
}

void Win32MenuItem::Click() {
  if (!click_) return;
  // A copy: the handler may discard the form.
  const auto handler = click_;
  handler();
}

// --- the factory -----------------------------------------------------------------------------

std::unique_ptr<Win32Control> MakeControl(const toolkit::ControlSpec& row,
                                          const ControlPlace& place, std::uintptr_t& nextId) {
  using toolkit::ControlKind;
  // The styles every windowed control shares: a tab stop only for rows with a tab index of 0 or
  // more, and WS_VISIBLE only for visible rows, so hidden rows are made hidden.
  const win32::DWORD child = win32::WS_CHILD | win32::WS_CLIPSIBLINGS |
                             (row.tabIndex >= 0 ? win32::WS_TABSTOP : 0) |
                             (row.visible ? win32::WS_VISIBLE : 0);
  // A window's text is its caption, or its contents, and what a screen reader reads of it; a
  // button that shows a picture or paints itself shows none.
  const auto make = [&](win32::DWORD exStyle, const wchar_t* windowClass, win32::DWORD style,
                        std::string_view text) {
    // Each window takes the next id as its child id, and nextId moves on even when creation fails.
    HWND made =
        win32::CreateWindowExW(exStyle, windowClass, WideFromUtf8(text).c_str(), child | style,
                               place.x, place.y, place.width, place.height, place.parent,
                               reinterpret_cast<void*>(nextId++), Instance(), nullptr);
    if (made == nullptr) {
      throw toolkit::ToolkitError("cannot make the control " + std::string(row.name));
    }
    // An lParam of 0 sets the font without redrawing.
    win32::SendMessageW(made, win32::WM_SETFONT, reinterpret_cast<WPARAM>(place.toolkit.Font()), 0);
    // Earlier rows stand in front: each control goes behind those made before it.
    win32::SetWindowPos(made, win32::HWND_BOTTOM, 0, 0, 0, 0,
                        win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
    return made;
  };

  // Worked out once and used as the window text of check boxes, option buttons, command buttons
  // and picture boxes.
  const std::string accessibleName = toolkit::AccessibleName(row, {}, row.text);
  switch (row.kind) {
    case ControlKind::Label:
      // The label's window starts with no text; the Win32Label constructor sets it through
      // SetCaption.
      return std::make_unique<Win32Label>(row, place.toolkit, make(0, kLabelClass, 0, ""),
                                          place.labelBack, place.heading);
    case ControlKind::CheckBox: {
      auto box = std::make_unique<Win32CheckBox>(
          row, make(0, L"BUTTON", win32::BS_3STATE | win32::BS_MULTILINE, accessibleName));
      // change_ is still empty here, so applying the row's value calls no handler; a value outside
      // 0 to 2 leaves the box unchecked.
      box->SetValue(row.value);
      return box;
    }
    case ControlKind::OptionButton:
      // BS_OWNERDRAW: DrawItem paints the button, so its window text is only the accessible name
      // and is never drawn.
      return std::make_unique<Win32OptionButton>(
          row, place.toolkit, make(0, L"BUTTON", win32::BS_OWNERDRAW, accessibleName));
    case ControlKind::TextBox: {
      // A screen reader reads a field's name from the static text just before it in the stacking
      // order: a hidden one gives the name of a field that has no visible label.
      if (!row.accessibleName.empty()) {
        // Zero-sized and without WS_VISIBLE, and pushed to the bottom before the edit is made, so
        // it sits just before the edit in the stacking order; no control object keeps it, and it
        // goes with its parent window.
        HWND name = win32::CreateWindowExW(0, L"STATIC", WideFromUtf8(row.accessibleName).c_str(),
                                           win32::WS_CHILD, place.x, place.y, 0, 0, place.parent,
                                           nullptr, Instance(), nullptr);
        // If the name window cannot be made, the field is still made, only without that name.
        if (name != nullptr) {
          win32::SetWindowPos(name, win32::HWND_BOTTOM, 0, 0, 0, 0,
                              win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
        }
      }
      return std::make_unique<Win32TextBox>(
          row, make(win32::WS_EX_CLIENTEDGE, L"EDIT", win32::ES_AUTOHSCROLL, row.text));
    }
    case ControlKind::CommandButton: {
      std::optional<Bitmap> picture;
      // A picture that fails to load leaves picture empty, and the button is a plain text button
      // without BS_BITMAP.
      if (!row.picture.empty()) picture = ResourcePicture(row.picture);
      HWND window = make(0, L"BUTTON", win32::BS_PUSHBUTTON | (picture ? win32::BS_BITMAP : 0),
                         accessibleName);
      void* bitmap = nullptr;
      if (picture) {
        // The screen-scaled bitmap's handle goes to the button object, which deletes it.
        bitmap = BitmapHandle(place.toolkit.ForScreen(*picture));
        win32::SendMessageW(window, win32::BM_SETIMAGE, win32::IMAGE_BITMAP,
                            reinterpret_cast<win32::LPARAM>(bitmap));
      }
      return std::make_unique<Win32CommandButton>(row, window, bitmap);
    }
    case ControlKind::PictureBox: {
      const toolkit::Colour back =
          row.backColour.value_or(win32::GetSysColor(win32::COLOR_BTNFACE));
      // The picture box makes its own window; its text, position and stacking are then set here as
      // make does for the other kinds.
      auto box = std::make_unique<Win32PictureBox>(row, place.toolkit, place.parent, place.width,
                                                   place.height, back);
      HWND window = static_cast<HWND>(box->Window());
      win32::SetWindowTextW(window, WideFromUtf8(accessibleName).c_str());
      win32::MoveWindow(window, place.x, place.y, place.width, place.height, 0);
      win32::SetWindowPos(window, win32::HWND_BOTTOM, 0, 0, 0, 0,
                          win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
      if (!row.picture.empty()) {
        if (std::optional<Bitmap> picture = ResourcePicture(row.picture)) {
          box->SetPicture({0, std::make_shared<const Bitmap>(place.toolkit.ForScreen(*picture))});
        }
      }
      // Shown only once its picture is set, and only for a visible row.
      if (row.visible) box->SetVisible(true);
      return box;
    }
    case ControlKind::Timer:
      // Timers take an id from the same counter but have no window: they tick on the form's window
      // under that id.
      return std::make_unique<Win32Timer>(row, place.form, nextId++);
    case ControlKind::ImageList:
      return std::make_unique<Win32ImageList>(row, place.toolkit);
    case ControlKind::Menu:
      // A menu row with no container is the top-level entry and takes no id; each item takes one,
      // which PopupMenu uses as its command id.
      if (row.container.empty()) return std::make_unique<Win32PlainControl>(row);
      return std::make_unique<Win32MenuItem>(row, nextId++);
  }
  // Reached only for a kind that no case above handles.
  throw toolkit::ToolkitError("unknown kind of control " + std::string(row.name));
}

}  // namespace tvl::platform::windows
