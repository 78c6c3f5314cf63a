/*
 * Creates a top-level form window from a FormSpec, builds one control per table row, and handles
 * the messages of the form's window. Sizes are kept in twips and turned into pixels at the
 * toolkit's current dots per inch, so LayOut can place the window and each child again from the
 * placements Build recorded. The form stores itself in its window's user data and registers with
 * the toolkit when made. On destruction it unregisters, stops its timers and detaches from the
 * window, which the toolkit destroys later. Handle routes ticks, closing, resizing, activation and
 * background painting, while Tab and Arrow move the keyboard focus between controls and
 * option-button groups.
 */
#include "platform/windows/win32_form.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/windows/text_windows.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_picturebox.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_toolkit.h"
#include "platform/windows/win32_widgets.h"
#include "platform/windows/win32_window.h"

namespace tvl::platform::windows {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;

namespace {

// Of a form: come to the front.
constexpr win32::UINT kTakeFrontMessage = win32::WM_APP + 3;

win32::DWORD FormStyle(const toolkit::FormSpec& spec) {
  // The caption and WS_CLIPCHILDREN are always present.
  win32::DWORD style = win32::WS_OVERLAPPED | win32::WS_CAPTION | win32::WS_CLIPCHILDREN;
  if (spec.controlBox) {
    // The minimize and maximize boxes are added only together with the system menu: without
    // controlBox both flags are ignored.
    style |= win32::WS_SYSMENU;
    if (spec.minButton) style |= win32::WS_MINIMIZEBOX;
    if (spec.maxButton) style |= win32::WS_MAXIMIZEBOX;
  }
  return style;
}

win32::DWORD FormExStyle(const toolkit::FormSpec& spec, bool inTaskbar) {
  win32::DWORD style = 0;
  if (spec.border == toolkit::BorderStyle::FixedDialog) style |= win32::WS_EX_DLGMODALFRAME;
  // WS_EX_APPWINDOW only when the form asks for a taskbar entry and the toolkit currently shows
  // one.
  if (spec.showInTaskbar && inTaskbar) style |= win32::WS_EX_APPWINDOW;
  return style;
}

// What shows through a transparent label: the first control behind it (a later row) that holds it
// and has a colour, else the form.
std::optional<toolkit::Colour> BehindLabel(const toolkit::FormSpec& spec, std::size_t rowIndex) {
  using toolkit::ControlKind;
  const auto rectOf = [](const toolkit::ControlSpec& row) {
    // The row's rectangle in twips, from its left, top, width and height.
    return win32::RECT{row.left, row.top, row.left + row.width, row.top + row.height};
  };
  const auto inside = [](const win32::RECT& inner, const win32::RECT& outer) {
    // Inclusive: a label whose edges meet the other control's edges counts as inside it.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  const toolkit::ControlSpec& row = spec.controls[rowIndex];
  // Only later rows are checked: each control is made behind those before it. The first match
  // wins; for example, with a label at row 2, a covering option button at row 3 is skipped and a
  // covering frame at row 4 gives its colour.
  for (std::size_t behind = rowIndex + 1; behind < spec.controls.size(); ++behind) {
    const toolkit::ControlSpec& other = spec.controls[behind];
    if (other.container == row.container && other.kind != ControlKind::OptionButton &&
        other.kind != ControlKind::Timer && other.kind != ControlKind::ImageList &&
        other.kind != ControlKind::Menu && inside(rectOf(row), rectOf(other))) {
      return other.backColour;  // none: the default face
    }
  }
  // Nothing covers the label: the form's colour, which may itself be empty.
  return spec.backColour;
}

}  // namespace

Win32Form::Win32Form(Win32Toolkit& toolkit, const toolkit::FormSpec& spec)
    : toolkit_(toolkit),
      name_(spec.name),
      icon_(spec.icon),
      clientWidth_(spec.clientWidth),
      clientHeight_(spec.clientHeight),
      centre_(spec.centreOnScreen),
      showInTaskbar_(spec.showInTaskbar),
      background_(spec.backColour) {
  const win32::DWORD style = FormStyle(spec);
  const win32::DWORD exStyle = FormExStyle(spec, toolkit_.TaskVisible());
  win32::RECT frame{0, 0, PixelsX(spec.clientWidth), PixelsY(spec.clientHeight)};
  // Grows the client size by the borders and caption of these styles, so the client area comes out
  // at the spec's twips.
  win32::AdjustWindowRectEx(&frame, style, 0, exStyle);
  // Every form is owned by the toolkit's hidden window: a form is on the taskbar only while it
  // asks to be (WS_EX_APPWINDOW), and the taskbar entry can come and go.
  window_ = win32::CreateWindowExW(
      exStyle, kFormClass, WideFromUtf8(spec.caption).c_str(), style, win32::CW_USEDEFAULT,
      win32::CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
      static_cast<HWND>(toolkit_.Owner()), nullptr, Instance(), nullptr);
  if (window_ == nullptr) {
    // The message names the form and carries the system's last error.
    throw toolkit::ToolkitError("cannot make the window " + name_ + ": " + LastErrorText());
  }
  // The window points at the form before the icons and controls are made.
  win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA,
                           reinterpret_cast<std::intptr_t>(this));
  if (!spec.icon.empty()) {
    const std::wstring name = WideFromUtf8(spec.icon);
    // A big and a small icon, each at its system size; an icon that fails to load is skipped.
    for (const auto& [kind, metric] : {std::pair{win32::ICON_BIG, win32::SM_CXICON},
                                       std::pair{win32::ICON_SMALL, win32::SM_CXSMICON}}) {
      const int side = win32::GetSystemMetrics(metric);
      win32::HANDLE icon =
          win32::LoadImageW(Instance(), name.c_str(), win32::IMAGE_ICON, side, side, 0);
      if (icon != nullptr) {
        win32::SendMessageW(static_cast<HWND>(window_), win32::WM_SETICON, kind,
                            reinterpret_cast<LPARAM>(icon));
      }
    }
  }
  Build(spec);
  // Set only after Build, so WM_SIZE messages during building report no resize.
  built_ = true;
  // Registered last: a constructor that throws never registers the form.
  toolkit_.FormCreated(this);
}

Win32Form::~Win32Form() {
  // Unregistered first, then the timers are stopped before the controls go; the controls clear
  // their windows' user data while the windows still exist.
  toolkit_.FormDestroyed(this);
  StopTimers();
  controls_.clear();
  if (window_ != nullptr) {
    // The form may be discarded from a handler of one of its own controls: the window goes once
    // that handler has returned.
    win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA, 0);
    // Hidden now, so the form disappears at once although its window is destroyed later.
    win32::ShowWindow(static_cast<HWND>(window_), win32::SW_HIDE);
    toolkit_.DestroyLater(window_);
  }
}

// The exact ratio: at 192 dots per inch a pixel is 7.5 twips, not the 8 of a rounded step.
int Win32Form::PixelsX(int twips) const {
  // Twips times dots per inch over 1440, rounded: 1440 twips at 96 dpi give 96 pixels, and 100
  // twips at 192 dpi give 13.33, so 13.
  return static_cast<int>(
      std::lround(static_cast<double>(twips) * toolkit_.Screen().dpiX / 1440.0));
}

int Win32Form::PixelsY(int twips) const {
  // The same for the vertical axis, at the vertical dots per inch.
  return static_cast<int>(
      std::lround(static_cast<double>(twips) * toolkit_.Screen().dpiY / 1440.0));
}

// suggested is the RECT of WM_DPICHANGED, or null to keep the window where it is; the size is
// always worked out again from the client twips.
void Win32Form::LayOut(const void* suggested) {
  if (window_ == nullptr) return;
  const auto window = static_cast<HWND>(window_);
  // The styles are read back from the window, so a taskbar change made by ApplyTaskbarEntry is
  // counted in the frame.
  const auto style = static_cast<win32::DWORD>(win32::GetWindowLongPtrW(window, win32::GWL_STYLE));
  const auto exStyle =
      static_cast<win32::DWORD>(win32::GetWindowLongPtrW(window, win32::GWL_EXSTYLE));
  win32::RECT frame{0, 0, PixelsX(clientWidth_), PixelsY(clientHeight_)};
  win32::AdjustWindowRectEx(&frame, style, 0, exStyle);
  win32::RECT now{};
  win32::GetWindowRect(window, &now);
  // Only the top-left corner of the rectangle is used; the width and height come from frame.
  const win32::RECT& at = suggested != nullptr ? *static_cast<const win32::RECT*>(suggested) : now;
  win32::SetWindowPos(window, nullptr, at.left, at.top, frame.right - frame.left,
                      frame.bottom - frame.top, win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  const auto font = reinterpret_cast<win32::WPARAM>(toolkit_.Font());
  // placements_ and controls_ share their indexes row by row; picture boxes added by AddPictureBox
  // have no placement and so are left as they are.
  for (std::size_t i = 0; i < placements_.size() && i < controls_.size(); ++i) {
    Win32Control& control = *controls_[i];
    const auto child = static_cast<HWND>(control.Window());
    // Timers, image lists and menu entries have no window to move.
    if (child == nullptr) continue;
    const Placement& place = placements_[i];
    const int width = PixelsX(place.width);
    const int height = PixelsY(place.height);
    // No repaint per child: the whole form is invalidated once at the end.
    win32::MoveWindow(child, PixelsX(place.left), PixelsY(place.top), width, height, 0);
    win32::SendMessageW(child, win32::WM_SETFONT, font, 0);
    std::optional<Bitmap> picture;
    // Pictures are loaded again and scaled for the new screen on each layout.
    if (!place.picture.empty()) picture = ResourcePicture(place.picture);
    if (auto* box = dynamic_cast<Win32PictureBox*>(&control)) {
      box->SetSize(width, height);
      if (picture)
        box->SetPicture({0, std::make_shared<const Bitmap>(toolkit_.ForScreen(*picture))});
    } else if (auto* button = dynamic_cast<Win32CommandButton*>(&control); button && picture) {
      // SetBitmap takes the new handle and deletes the one it had.
      button->SetBitmap(BitmapHandle(toolkit_.ForScreen(*picture)));
    }
  }
  win32::InvalidateRect(window, nullptr, 1);
}

void* Win32Form::ContainerOf(const toolkit::ControlSpec& spec) {
  // Rows are made in table order, so a container must be an earlier row; one not found or without
  // a window leaves the control on the form.
  if (!spec.container.empty()) {
    if (auto* control = dynamic_cast<Win32Control*>(Find(spec.container))) {
      if (control->Window() != nullptr) return control->Window();
    }
  }
  return window_;
}

void Win32Form::Build(const toolkit::FormSpec& spec) {
  // Child windows, timers and menu items of the form are numbered from 100.
  std::uintptr_t nextId = 100;
  for (std::size_t rowIndex = 0; rowIndex < spec.controls.size(); ++rowIndex) {
    const toolkit::ControlSpec& row = spec.controls[rowIndex];
    std::optional<toolkit::Colour> labelBack = row.backColour;
    // A label takes its own colour unless it is transparent, when it takes the colour of what is
    // behind it.
    if (row.kind == toolkit::ControlKind::Label && row.transparent) {
      labelBack = BehindLabel(spec, rowIndex);
    }
    // Kept in twips, so LayOut can place the control again at other dots per inch.
    placements_.push_back({row.left, row.top, row.width, row.height, std::string(row.picture)});
    const ControlPlace place{toolkit_,
                             static_cast<HWND>(window_),
                             static_cast<HWND>(ContainerOf(row)),
                             PixelsX(row.left),
                             PixelsY(row.top),
                             PixelsX(row.width),
                             PixelsY(row.height),
                             labelBack,
                             toolkit::HeadingOf(spec, row)};
    controls_.push_back(MakeControl(row, place, nextId));
  }
}

std::string Win32Form::Caption() const {
  // Empty when the form has no window.
  return window_ != nullptr ? Utf8FromWide(WindowText(static_cast<HWND>(window_))) : std::string();
}

void Win32Form::Show() {
  // A form that has been unloaded is never shown again.
  if (window_ == nullptr || Unloaded()) return;
  const auto window = static_cast<HWND>(window_);
  // Centred in the work area only the first time it is shown; later shows keep any place it was
  // moved to. For example, a work area 1920 wide and a frame 800 wide put the left edge at 560.
  if (centre_ && !shownOnce_) {
    win32::RECT work{};
    win32::RECT frame{};
    win32::SystemParametersInfoW(win32::SPI_GETWORKAREA, 0, &work, 0);
    win32::GetWindowRect(window, &frame);
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    win32::SetWindowPos(window, nullptr, work.left + (work.right - work.left - w) / 2,
                        work.top + (work.bottom - work.top - h) / 2, 0, 0,
                        win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  }
  shownOnce_ = true;
  // pendingState_ is the state SetWindowState chose while the form was hidden, or -1 for none.
  int command = win32::SW_SHOWNORMAL;
  if (pendingState_ == toolkit::vbMinimized) {
    command = win32::SW_SHOWMINNOACTIVE;
  } else if (pendingState_ == toolkit::vbNormal) {
    // A minimized window is restored; otherwise it is shown normally.
    command = win32::IsIconic(window) ? win32::SW_RESTORE : win32::SW_SHOWNORMAL;
  } else if (win32::IsIconic(window)) {
    command = win32::SW_SHOW;  // as it was, minimized
  }
  // The pending state is used up by this show.
  pendingState_ = -1;
  // BringToFront uses this time to find forms that were shown just now.
  shownAt_ = std::chrono::steady_clock::now();
  win32::ShowWindow(window, command);
  // A minimized form is neither raised nor made the foreground window.
  if (!win32::IsIconic(window)) {
    win32::SetWindowPos(window, win32::HWND_TOP, 0, 0, 0, 0, win32::SWP_NOMOVE | win32::SWP_NOSIZE);
    win32::SetForegroundWindow(window);
  }
  NotifyVisibleChange();
}

void Win32Form::BringToFront() {
  if (window_ == nullptr || !Visible()) return;
  const auto window = static_cast<HWND>(window_);
  win32::SetWindowPos(window, win32::HWND_TOP, 0, 0, 0, 0, win32::SWP_NOMOVE | win32::SWP_NOSIZE);
  win32::SetForegroundWindow(window);
  // A window manager that activates each window it maps may still be taking on a window shown a
  // moment ago: the first activation of such a window that comes soon is handed back to this one.
  const auto now = std::chrono::steady_clock::now();
  for (Win32Form* other : toolkit_.Forms()) {
    // Each other visible form shown less than a second ago hands its next activation, if it comes
    // within two seconds, back to this form through WM_ACTIVATE.
    if (other != this && other->Visible() && now - other->shownAt_ < std::chrono::seconds(1)) {
      other->yieldTo_ = window_;
      other->yieldUntil_ = now + std::chrono::seconds(2);
    }
  }
}

void Win32Form::Hide() {
  if (window_ != nullptr) win32::ShowWindow(static_cast<HWND>(window_), win32::SW_HIDE);
  // The handler is told even when the form has no window.
  NotifyVisibleChange();
}

void Win32Form::NotifyVisibleChange() {
  if (!visibleChange_) return;
  // A copy: the handler may discard the form.
  const auto handler = visibleChange_;
  handler();
}

bool Win32Form::Visible() const {
  return window_ != nullptr && win32::IsWindowVisible(static_cast<HWND>(window_));
}

int Win32Form::WindowState() const {
  // A form without a window reports the normal state.
  if (window_ == nullptr) return toolkit::vbNormal;
  // While hidden with a pending state, that state; otherwise minimized or normal from the window
  // itself.
  if (!Visible() && pendingState_ >= 0) return pendingState_;
  return win32::IsIconic(static_cast<HWND>(window_)) ? toolkit::vbMinimized : toolkit::vbNormal;
}

void Win32Form::SetWindowState(int state) {
  if (window_ == nullptr) return;
  // Any value other than minimized counts as normal, so a maximized request gives the normal
  // state.
  const int wanted = state == toolkit::vbMinimized ? toolkit::vbMinimized : toolkit::vbNormal;
  if (!Visible()) {
    // A hidden window takes its state when it is shown.
    const int before = WindowState();
    pendingState_ = wanted;
    if (before != wanted) {
      // lastState_ follows, so the WM_SIZE of the later show does not report a normal state a
      // second time.
      lastState_ = wanted;
      // Even a hidden form reports the change, unless the program is ending or the form is
      // unloaded.
      if (resize_ && !toolkit_.Ending() && !Unloaded()) resize_();
    }
    return;
  }
  // Nothing to do when the state already matches; otherwise ShowWindow leads to a WM_SIZE, which
  // reports the change.
  if (WindowState() == wanted) return;
  win32::ShowWindow(static_cast<HWND>(window_),
                    wanted == toolkit::vbMinimized ? win32::SW_MINIMIZE : win32::SW_RESTORE);
}

void Win32Form::Unload() {
  if (window_ != nullptr && !Unloaded()) {
    // Goes through WM_CLOSE, so the unload request and its answer apply as when the user closes
    // the form.
    win32::SendMessageW(static_cast<HWND>(window_), win32::WM_CLOSE, 0, 0);
  }
}

void Win32Form::PopupMenu(std::string_view menuName) {
  // The menu must be a control of the form.
  if (Find(menuName) == nullptr) throw toolkit::ToolkitError("no menu " + std::string(menuName));
  win32::HMENU menu = win32::CreatePopupMenu();
  if (menu == nullptr) throw toolkit::ToolkitError("cannot make the menu");
  for (const auto& control : controls_) {
    const auto* item = dynamic_cast<const Win32MenuItem*>(control.get());
    // Only visible items of this menu, in table order.
    if (item == nullptr || item->Container() != menuName || !item->Visible()) continue;
    // An item whose caption is a single dash is a separator.
    if (item->Caption() == "-") {
      win32::AppendMenuW(menu, win32::MF_SEPARATOR, 0, nullptr);
    } else {
      // The item's id is the command id, which TrackPopupMenu returns when the item is chosen.
      win32::AppendMenuW(menu, win32::MF_STRING, item->Id(), WideFromUtf8(item->Caption()).c_str());
    }
  }
  win32::POINT at{};
  win32::GetCursorPos(&at);
  const auto window = static_cast<HWND>(window_);
  // The menu closes when the user clicks elsewhere only if its window is in the foreground; the
  // null message after it lets the menu's loop see that it is done.
  win32::SetForegroundWindow(window);
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY sends no
  // notifications; a dismissed menu gives 0.
  const std::uintptr_t chosen = static_cast<std::uintptr_t>(win32::TrackPopupMenu(
      menu, win32::TPM_RETURNCMD | win32::TPM_RIGHTBUTTON | win32::TPM_NONOTIFY, at.x, at.y, 0,
      window, nullptr));
  win32::PostMessageW(window, win32::WM_NULL, 0, 0);
  // The menu is destroyed before the item's handler runs.
  win32::DestroyMenu(menu);
  // No item has id 0, since ids start at 100.
  if (chosen == 0) return;
  for (const auto& control : controls_) {
    if (auto* item = dynamic_cast<Win32MenuItem*>(control.get()); item && item->Id() == chosen) {
      item->Click();  // may discard the form: nothing of it is touched after
      return;
    }
  }
}

toolkit::Control* Win32Form::Find(std::string_view name, int index) {
  for (auto& control : controls_) {
    // The first control with this exact name and index.
    if (control->Name() == name && control->Index() == index) return control.get();
  }
  return nullptr;
}

toolkit::PictureBox& Win32Form::AddPictureBox(std::string_view name) {
  if (window_ == nullptr) throw toolkit::ToolkitError("the form has no window");
  toolkit::ControlSpec spec;
  spec.name = name;
  spec.kind = toolkit::ControlKind::PictureBox;
  // Made hidden and without a placement, so LayOut never moves it.
  spec.visible = false;
  // Of the size of the system's icons, which DrawIconEx draws at by default.
  const int side = toolkit_.Screen().iconSize;
  // No background colour of its own.
  auto box = std::make_unique<Win32PictureBox>(spec, toolkit_, window_, side, side, std::nullopt);
  // The reference stays valid after the move, as the object stays where it is when the pointer
  // moves.
  auto& added = *box;
  controls_.push_back(std::move(box));
  return added;
}

toolkit::Picture Win32Form::Icon() const {
  // Of the size of the system's icons: the size the tray's frames are drawn at.
  const int side = toolkit_.Screen().iconSize;
  // Loaded at the system icon size and scaled smoothly when the resource has another size.
  std::optional<Bitmap> image = ResourceIcon(icon_, side);
  if (!image) throw toolkit::ToolkitError("the form has no icon");
  if (image->width != side || image->height != side) image = ScaleSmooth(*image, side, side);
  void* icon = IconFromBitmap(*image);
  if (icon == nullptr) throw toolkit::ToolkitError("the form has no icon");
  // The icon handle goes in 32-bit form, with the bitmap it was made from.
  return {win32::Handle32(icon), std::make_shared<const Bitmap>(std::move(*image))};
}

void Win32Form::StopTimers() {
  for (auto& control : controls_) {
    if (auto* timer = dynamic_cast<Win32Timer*>(control.get())) timer->Stop();
  }
}

void Win32Form::ApplyTaskbarEntry(bool visible) {
  // A form that never asked for a taskbar entry is left as it is.
  if (window_ == nullptr || !showInTaskbar_) return;
  const auto window = static_cast<HWND>(window_);
  std::intptr_t style = win32::GetWindowLongPtrW(window, win32::GWL_EXSTYLE);
  const std::intptr_t wanted =
      visible ? (style | win32::WS_EX_APPWINDOW) : (style & ~std::intptr_t{win32::WS_EX_APPWINDOW});
  // Nothing to do when the bit already matches, so the window is not hidden and shown for nothing.
  if (wanted == style) return;
  win32::SetWindowLongPtrW(window, win32::GWL_EXSTYLE, wanted);
  // The taskbar reads the style when the window is shown: a window on the screen is shown anew.
  // The window in the foreground stays there: hidden, it would hand the activation to another
  // program's window (the taskbar's), and that one would take the keyboard, the keys of the
  // tray menu opened next included.
  if (win32::IsWindowVisible(window)) {
    const bool minimized = win32::IsIconic(window);
    const bool foreground = win32::GetForegroundWindow() == window;
    win32::ShowWindow(window, win32::SW_HIDE);
    // A minimized window stays minimized without activation, the foreground window is shown with
    // activation, and any other is shown without it.
    win32::ShowWindow(window, minimized    ? win32::SW_SHOWMINNOACTIVE
                              : foreground ? win32::SW_SHOW
                                           : win32::SW_SHOWNA);
  }
}

namespace {

// The container of an option button (its group), or nullptr for any other control.
HWND GroupOf(const Win32Control* control) {
  // Other controls belong to no group, so Tab treats each as a stop of its own.
  if (dynamic_cast<const Win32OptionButton*>(control) == nullptr) return nullptr;
  return win32::GetParent(static_cast<HWND>(control->Window()));
}

// Focuses a control; an option button that takes the focus from the keyboard is chosen.
void FocusFromKeyboard(Win32Control* control) {
  win32::SetFocus(static_cast<HWND>(control->Window()));
  // BN_CLICKED goes through Command, so the other buttons of the group let go as for a mouse
  // click.
  if (GroupOf(control) != nullptr) control->Command(win32::BN_CLICKED);
}

}  // namespace

std::vector<Win32Control*> Win32Form::TabOrder() const {
  std::vector<Win32Control*> order;
  for (const auto& control : controls_) {
    // Windowless controls and those with a negative tab index are never stops.
    if (control->Window() == nullptr || control->TabIndex() < 0) continue;
    const auto window = static_cast<HWND>(control->Window());
    // Hidden and disabled windows are left out as well.
    if (!win32::IsWindowVisible(window) || win32::IsWindowEnabled(window) == 0) continue;
    order.push_back(control.get());
  }
  // A stable sort: controls with the same tab index keep their table order.
  std::stable_sort(order.begin(), order.end(), [](const Win32Control* a, const Win32Control* b) {
    return a->TabIndex() < b->TabIndex();
  });
  return order;
}

bool Win32Form::Tab(void* from, bool backwards) {
  // The stops: each control, and one for each group of option buttons.
  std::vector<Win32Control*> stops;
  // The first member of a group takes the group's stop, and a chosen member takes it over, so
  // tabbing into a group lands on its chosen button; with buttons 1, 2 and 3 and button 2 chosen,
  // the stop is button 2.
  for (Win32Control* control : TabOrder()) {
    const HWND group = GroupOf(control);
    const auto member = std::find_if(stops.begin(), stops.end(), [group](Win32Control* stop) {
      return group != nullptr && GroupOf(stop) == group;
    });
    if (member == stops.end()) {
      stops.push_back(control);
    } else if (dynamic_cast<Win32OptionButton*>(control)->Value()) {
      *member = control;
    }
  }
  if (stops.empty()) return false;
  const auto fromWindow = static_cast<HWND>(from);
  // from may be the stop itself, a window inside it, or a button of a group.
  const Win32Control* fromControl = Win32Control::FromWindow(fromWindow);
  const HWND fromGroup = fromControl != nullptr ? GroupOf(fromControl) : nullptr;
  // stops.size() means from matches no stop; when several match, the last one counts.
  std::size_t at = stops.size();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto window = static_cast<HWND>(stops[i]->Window());
    if (window == fromWindow || win32::IsChild(window, fromWindow) ||
        (fromGroup != nullptr && GroupOf(stops[i]) == fromGroup)) {
      at = i;
    }
  }
  std::size_t next = 0;
  if (at == stops.size()) {
    // Coming from outside every stop: the first, or the last when going backwards.
    next = backwards ? stops.size() - 1 : 0;
  } else {
    // Wraps around: with 4 stops, going backwards from stop 0 goes to stop 3.
    next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  FocusFromKeyboard(stops[next]);
  return true;
}

bool Win32Form::Arrow(void* from, bool forwards) {
  const Win32Control* fromControl = Win32Control::FromWindow(from);
  const HWND group = fromControl != nullptr ? GroupOf(fromControl) : nullptr;
  // Only option buttons of this form move with the arrows; for anything else the caller gets
  // false.
  if (group == nullptr || win32::GetAncestor(group, win32::GA_ROOT) != window_) return false;
  std::vector<Win32Control*> members;
  for (Win32Control* control : TabOrder()) {
    if (GroupOf(control) == group) members.push_back(control);
  }
  const auto at = std::find(members.begin(), members.end(), fromControl);
  // A focused button that is not in the tab order, such as a disabled one, moves nowhere.
  if (at == members.end()) return false;
  const std::size_t i = static_cast<std::size_t>(at - members.begin());
  const std::size_t count = members.size();
  // Wraps within the group, and FocusFromKeyboard chooses the button it lands on.
  FocusFromKeyboard(members[forwards ? (i + 1) % count : (i + count - 1) % count]);
  return true;
}

bool Win32Form::HandleClose() {
  using Answer = platform::FormUnload::Answer;
  // The answer depends on whether the toolkit is ending.
  const Answer answer = unload_.Request(toolkit_.Ending());
  // Without an unload, the window hides only when the answer is Close.
  if (answer != Answer::Unloaded) return answer == Answer::Close;
  StopTimers();
  // On an unload the timers stop and the toolkit is told; true hides the window.
  toolkit_.PostFormUnloaded();
  return true;
}

std::intptr_t Win32Form::Handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                bool& handled) {
  // Handled unless a case below sets it false to let the default processing run as well.
  handled = true;
  switch (message) {
    case win32::WM_CLOSE:
      // The window is hidden, not destroyed.
      if (HandleClose()) Hide();
      return 0;
    case win32::WM_QUERYENDSESSION:
      // Always agrees that the session may end.
      return 1;
    case win32::WM_DPICHANGED:
      // Onto a screen of other dots per inch: every form at the new ones, this one in the place
      // the system suggests.
      toolkit_.ChangeDpi(static_cast<int>(wParam & 0xFFFF));
      LayOut(reinterpret_cast<const void*>(lParam));
      return 0;
    case win32::WM_ACTIVATE:
      // A low word that is not zero means the form is being activated; yieldTo_ is cleared on the
      // first activation whether or not it hands over.
      if ((wParam & 0xFFFF) != 0 && yieldTo_ != nullptr) {
        const auto front = static_cast<HWND>(yieldTo_);
        yieldTo_ = nullptr;
        // Handed over only before the deadline and only to a window that is still visible.
        if (std::chrono::steady_clock::now() < yieldUntil_ && win32::IsWindowVisible(front)) {
          // Posted, so the other form comes to the front after this activation has finished.
          win32::PostMessageW(front, kTakeFrontMessage, 0, 0);
        }
      }
      // The default processing still runs for the activation.
      handled = false;
      return 0;
    case kTakeFrontMessage:
      win32::SetWindowPos(static_cast<HWND>(window_), win32::HWND_TOP, 0, 0, 0, 0,
                          win32::SWP_NOMOVE | win32::SWP_NOSIZE);
      win32::SetForegroundWindow(static_cast<HWND>(window_));
      return 0;
    case win32::WM_ENDSESSION:
      // The session ends: the windows unload as when they are closed, before the process goes.
      if (wParam != 0) toolkit_.UnloadAll();
      return 0;
    case win32::WM_TIMER:
      for (auto& control : controls_) {
        if (auto* timer = dynamic_cast<Win32Timer*>(control.get());
            timer && timer->Id() == wParam) {
          timer->Tick();  // may discard the form
          return 0;
        }
      }
      return 0;
    case win32::WM_SIZE: {
      handled = false;
      // No reports while building, while the program ends, or after an unload.
      if (!built_ || toolkit_.Ending() || Unloaded()) return 0;
      const int state = wParam == win32::SIZE_MINIMIZED ? toolkit::vbMinimized : toolkit::vbNormal;
      // Reported when the state changes, and on every minimize; sizing a normal window again and
      // again reports nothing.
      if (state != lastState_ || wParam == win32::SIZE_MINIMIZED) {
        lastState_ = state;
        if (resize_) {
          const auto handler = resize_;
          handler();
        }
      }
      return 0;
    }
    case win32::WM_ERASEBKGND: {
      win32::RECT area{};
      win32::GetClientRect(static_cast<HWND>(window_), &area);
      // Filled with the form's own colour; returning 1 tells the system the background is erased.
      win32::FillRect(reinterpret_cast<win32::HDC>(wParam), &area, toolkit_.Brush(background_));
      return 1;
    }
    default: {
      // Any other message goes to ChildNotification, which sets handled itself.
      const LRESULT result = ChildNotification(message, wParam, lParam, handled);
      return result;
    }
  }
}

}  // namespace tvl::platform::windows
