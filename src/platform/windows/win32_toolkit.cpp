#include "platform/windows/win32_toolkit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/gui.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

namespace {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WPARAM;

// The program's title: the caption of its message boxes.
constexpr wchar_t kProgramTitle[] = L"Tarvolink";

constexpr wchar_t kFormClass[] = L"TarvolinkForm";
constexpr wchar_t kLabelClass[] = L"TarvolinkLabel";
constexpr wchar_t kPictureClass[] = L"TarvolinkPicture";
constexpr wchar_t kOwnerClass[] = L"TarvolinkOwner";

// Private messages of the owner window.
constexpr UINT kFormUnloadedMessage = 0x8001;  // WM_APP + 1
constexpr UINT kDestroyWindowMessage = 0x8002;
// Of a form: come to the front.
constexpr UINT kTakeFrontMessage = 0x8003;
constexpr UINT kActivateMessage = 0x0006;  // WM_ACTIVATE

Win32Toolkit* g_toolkit = nullptr;
UINT g_taskbarCreated = 0;

win32::HINSTANCE Instance() { return win32::GetModuleHandleW(nullptr); }

template <class T>
T* UserData(HWND window) {
  return reinterpret_cast<T*>(win32::GetWindowLongPtrW(window, win32::GWLP_USERDATA));
}

std::wstring WindowText(HWND window) {
  const int length = win32::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = win32::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// What the child windows of a form or of a container tell their parent: clicks, owner-drawn
// painting and background colours.
LRESULT ChildNotification(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  switch (message) {
    case win32::WM_COMMAND: {
      Win32Control* control = Win32Control::FromWindow(reinterpret_cast<HWND>(lParam));
      if (control == nullptr) return 0;
      handled = true;
      control->Command(static_cast<unsigned>(wParam >> 16 & 0xFFFF));
      return 0;
    }
    case win32::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const win32::DRAWITEMSTRUCT*>(lParam);
      Win32Control* control = Win32Control::FromWindow(item->hwndItem);
      if (control == nullptr) return 0;
      handled = control->DrawItem(item->hDC, static_cast<int>(item->itemState));
      return handled ? 1 : 0;
    }
    case win32::WM_CTLCOLORSTATIC:
    case win32::WM_CTLCOLORBTN: {
      Win32Control* control = Win32Control::FromWindow(reinterpret_cast<HWND>(lParam));
      if (control == nullptr || g_toolkit == nullptr) return 0;
      const std::optional<toolkit::Colour> colour = control->Background();
      if (!colour) return 0;
      handled = true;
      win32::SetBkColor(reinterpret_cast<win32::HDC>(wParam), *colour);
      win32::SetTextColor(reinterpret_cast<win32::HDC>(wParam),
                          win32::GetSysColor(win32::COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(g_toolkit->Brush(*colour));
    }
    default:
      return 0;
  }
}

// --- controls --------------------------------------------------------------------------------

// A label: text at the top-left corner, wrapping at the control's width between words, runs of
// blanks kept, cut off at the right and bottom edges; its own background or its container's.
class Win32Label final : public Win32Control, public toolkit::Label {
 public:
  Win32Label(const toolkit::ControlSpec& spec, HWND window, std::optional<toolkit::Colour> back)
      : Win32Control(spec, window), back_(back), border_(spec.singleBorder) {}
  std::string Caption() const override {
    return Window() != nullptr ? Utf8FromWide(WindowText(Window())) : std::string();
  }
  void SetCaption(std::string_view caption) override {
    if (Window() == nullptr) return;
    win32::SetWindowTextW(Window(), WideFromUtf8(caption).c_str());
    win32::InvalidateRect(Window(), nullptr, 1);
  }
  void Paint(win32::HDC dc) const {
    win32::RECT area{};
    win32::GetClientRect(Window(), &area);
    if (back_) {
      win32::FillRect(dc, &area, g_toolkit->Brush(*back_));
    } else {
      win32::FillRect(dc, &area, win32::GetSysColorBrush(win32::COLOR_BTNFACE));
    }
    if (border_) {
      // A single black line around the label; the text starts inside it.
      win32::FrameRect(dc, &area, g_toolkit->Brush(0));
      area = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    }
    win32::SetBkMode(dc, win32::TRANSPARENT);
    win32::SetTextColor(dc, win32::GetSysColor(win32::COLOR_BTNTEXT));
    win32::HGDIOBJ old = win32::SelectObject(dc, g_toolkit->Font());
    const std::wstring text = WindowText(Window());
    const auto measure = [dc](std::wstring_view part) {
      win32::SIZE size{};
      win32::GetTextExtentPoint32W(dc, part.data(), static_cast<int>(part.size()), &size);
      return static_cast<int>(size.cx);
    };
    win32::SIZE line{};
    win32::GetTextExtentPoint32W(dc, L"Ag", 2, &line);
    win32::RECT place = area;
    for (std::wstring_view part : WrapLines(text, area.right - area.left, measure)) {
      if (place.top >= area.bottom) break;
      win32::DrawTextW(dc, part.data(), static_cast<int>(part.size()), &place,
                       win32::DT_LEFT | win32::DT_SINGLELINE | win32::DT_NOPREFIX);
      place.top += line.cy;
    }
    win32::SelectObject(dc, old);
  }

 private:
  std::optional<toolkit::Colour> back_;
  bool border_;
};

// A check box whose greyed state only the program sets: a click ticks an unticked box and
// unticks a ticked or greyed one.
class Win32CheckBox final : public Win32Control, public toolkit::CheckBox {
 public:
  Win32CheckBox(const toolkit::ControlSpec& spec, HWND window)
      : Win32Control(spec, window), back_(spec.backColour) {}
  std::int16_t Value() const override {
    return static_cast<std::int16_t>(win32::SendMessageW(Window(), win32::BM_GETCHECK, 0, 0));
  }
  bool SetValue(std::int16_t value) override {
    if (value < 0 || value > 2) return false;
    win32::SendMessageW(Window(), win32::BM_SETCHECK, static_cast<WPARAM>(value), 0);
    return true;
  }
  void Command(unsigned code) override {
    if (code == win32::BN_CLICKED) SetValue(Value() == 0 ? 1 : 0);
  }
  std::optional<toolkit::Colour> Background() const override { return back_; }

 private:
  std::optional<toolkit::Colour> back_;
};

// An option button drawn as a coloured square with a raised edge, sunken while it is the chosen
// one of its container. A colour change repaints the square alone.
class Win32OptionButton final : public Win32Control, public toolkit::OptionButton {
 public:
  Win32OptionButton(const toolkit::ControlSpec& spec, HWND window)
      : Win32Control(spec, window), colour_(spec.backColour.value_or(0)) {}
  toolkit::Colour BackColour() const override { return colour_; }
  void SetBackColour(toolkit::Colour colour) override {
    if (colour == colour_) return;
    colour_ = colour;
    if (Window() != nullptr) win32::InvalidateRect(Window(), nullptr, 0);
  }
  bool Value() const override { return value_; }
  void SetChosen(bool chosen) {
    if (chosen == value_) return;
    value_ = chosen;
    if (Window() != nullptr) win32::InvalidateRect(Window(), nullptr, 0);
  }
  void Command(unsigned code) override {
    if (code != win32::BN_CLICKED || Window() == nullptr) return;
    // The others of the same container let go.
    HWND parent = win32::GetParent(Window());
    for (HWND sibling = win32::GetWindow(parent, 5 /*GW_CHILD*/); sibling != nullptr;
         sibling = win32::GetWindow(sibling, 2 /*GW_HWNDNEXT*/)) {
      if (auto* other = dynamic_cast<Win32OptionButton*>(FromWindow(sibling))) {
        other->SetChosen(other == this);
      }
    }
  }
  bool DrawItem(void* dc, int state) override {
    win32::RECT face{};
    win32::GetClientRect(Window(), &face);
    const auto hdc = static_cast<win32::HDC>(dc);
    win32::FillRect(hdc, &face, g_toolkit->Brush(colour_));
    const bool pressed = value_ || (state & win32::ODS_SELECTED) != 0;
    win32::DrawEdge(hdc, &face, pressed ? win32::EDGE_SUNKEN : win32::EDGE_RAISED, win32::BF_RECT);
    if ((state & win32::ODS_FOCUS) != 0) {
      win32::RECT focus{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
      win32::DrawFocusRect(hdc, &focus);
    }
    return true;
  }

 private:
  toolkit::Colour colour_;
  bool value_ = false;
};

class Win32TextBox final : public Win32Control, public toolkit::TextBox {
 public:
  using Win32Control::Win32Control;
  std::string Text() const override { return Utf8FromWide(WindowText(Window())); }
  void SetText(std::string_view text) override {
    win32::SetWindowTextW(Window(), WideFromUtf8(text).c_str());
  }
};

class Win32CommandButton final : public Win32Control, public toolkit::CommandButton {
 public:
  Win32CommandButton(const toolkit::ControlSpec& spec, HWND window, void* picture)
      : Win32Control(spec, window), picture_(picture) {}
  ~Win32CommandButton() override {
    if (picture_ != nullptr) win32::DeleteObject(picture_);
  }
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void Command(unsigned code) override {
    if (code != win32::BN_CLICKED || !click_) return;
    // A copy: the handler may discard the form, and this button with it.
    const auto handler = click_;
    handler();
  }

 private:
  void* picture_;
  std::function<void()> click_;
};

class Win32Timer final : public Win32Control, public toolkit::Timer {
 public:
  Win32Timer(const toolkit::ControlSpec& spec, HWND form, std::uintptr_t id)
      : Win32Control(spec, nullptr), form_(form), id_(id), interval_(spec.interval) {
    SetEnabled(spec.enabled);
  }
  ~Win32Timer() override { Stop(); }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    // The system coalesces ticks: a busy thread finds at most one waiting.
    if (enabled && interval_ > 0) {
      win32::SetTimer(form_, id_, static_cast<UINT>(interval_), nullptr);
    } else {
      win32::KillTimer(form_, id_);
    }
  }
  int Interval() const override { return interval_; }
  void OnTimer(std::function<void()> handler) override { tick_ = std::move(handler); }
  void Stop() { win32::KillTimer(form_, id_); }
  std::uintptr_t Id() const { return id_; }
  void Tick() {
    if (!enabled_ || !tick_) return;
    const auto handler = tick_;
    handler();
  }

 private:
  HWND form_;
  std::uintptr_t id_;
  int interval_;
  bool enabled_ = false;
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
  void Click() {
    if (!click_) return;
    const auto handler = click_;
    handler();
  }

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

// --- window procedures -----------------------------------------------------------------------

LRESULT __stdcall FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* form = UserData<Win32Form>(window)) {
    bool handled = false;
    const LRESULT result = form->Handle(message, wParam, lParam, handled);
    if (handled) return result;
  }
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT __stdcall LabelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == win32::WM_PAINT) {
    win32::PAINTSTRUCT paint{};
    win32::HDC dc = win32::BeginPaint(window, &paint);
    if (auto* label = dynamic_cast<Win32Label*>(Win32Control::FromWindow(window))) {
      label->Paint(dc);
    }
    win32::EndPaint(window, &paint);
    return 0;
  }
  if (message == win32::WM_ERASEBKGND) return 1;  // the painting covers every pixel
  if (message == win32::WM_NCHITTEST) return -1;  // HTTRANSPARENT: clicks go to what lies beneath
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT __stdcall PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* box = dynamic_cast<Win32PictureBox*>(Win32Control::FromWindow(window));
  switch (message) {
    case win32::WM_PAINT: {
      win32::PAINTSTRUCT paint{};
      win32::HDC dc = win32::BeginPaint(window, &paint);
      if (box != nullptr) box->Paint(dc);
      win32::EndPaint(window, &paint);
      return 0;
    }
    case win32::WM_ERASEBKGND:
      return 1;
    case win32::WM_MOUSEMOVE: {
      if (box == nullptr) return 0;
      int button = 0;
      if ((wParam & 0x01) != 0) button |= toolkit::vbLeftButton;
      if ((wParam & 0x02) != 0) button |= toolkit::vbRightButton;
      if ((wParam & 0x10) != 0) button |= toolkit::vbMiddleButton;
      int shift = 0;
      if ((wParam & 0x04) != 0) shift |= 1;
      if ((wParam & 0x08) != 0) shift |= 2;
      box->RaiseMouseMove(button, shift, static_cast<short>(lParam & 0xFFFF),
                          static_cast<short>(lParam >> 16 & 0xFFFF));
      return 0;
    }
    default: {
      bool handled = false;
      const LRESULT result = ChildNotification(message, wParam, lParam, handled);
      if (handled) return result;
      return win32::DefWindowProcW(window, message, wParam, lParam);
    }
  }
}

LRESULT __stdcall OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_toolkit != nullptr) {
    if (message == kFormUnloadedMessage) {
      g_toolkit->FormUnloaded();
      return 0;
    }
    if (message == kDestroyWindowMessage) {
      win32::DestroyWindow(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    if (message == g_taskbarCreated && g_taskbarCreated != 0) {
      g_toolkit->RaiseTaskbarCreated();
      return 0;
    }
  }
  if (message == win32::WM_QUERYENDSESSION) return 1;
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClass(const wchar_t* name, win32::WNDPROC procedure, win32::HBRUSH background) {
  win32::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = win32::LoadCursorW(nullptr, win32::IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  win32::RegisterClassExW(&wc);
}

// The toolkit's font: what the classic Windows toolkit uses, MS Sans Serif of 8 points, or the
// system's message font where that one is missing.
win32::HFONT MakeFont(int dpiY) {
  win32::LOGFONTW font{};
  font.lfHeight = -static_cast<win32::LONG>(std::lround(8.0 * dpiY / 72.0));
  font.lfWeight = win32::FW_NORMAL;
  font.lfCharSet = win32::DEFAULT_CHARSET;
  constexpr wchar_t kFace[] = L"MS Sans Serif";
  std::copy(std::begin(kFace), std::end(kFace), font.lfFaceName);
  win32::HFONT made = win32::CreateFontIndirectW(&font);
  if (made != nullptr) {
    win32::HDC screen = win32::GetDC(nullptr);
    win32::HGDIOBJ old = win32::SelectObject(screen, made);
    wchar_t face[32] = {};
    win32::GetTextFaceW(screen, 32, face);
    win32::SelectObject(screen, old);
    win32::ReleaseDC(nullptr, screen);
    if (std::wstring_view(face) == std::wstring_view(kFace)) return made;
    win32::DeleteObject(made);
  }
  win32::NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (win32::SystemParametersInfoW(win32::SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return win32::CreateFontIndirectW(&metrics.lfMessageFont);
  }
  return nullptr;
}

}  // namespace

Win32Toolkit* CurrentToolkit() { return g_toolkit; }

std::vector<std::wstring_view> WrapLines(std::wstring_view text, int width,
                                         const std::function<int(std::wstring_view)>& measure) {
  std::vector<std::wstring_view> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(L'\n', at);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view paragraph = text.substr(at, end - at);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    std::size_t start = 0;
    do {
      // Words with the blanks that follow them, as long as the words fit.
      std::size_t taken = start;
      while (taken < paragraph.size()) {
        std::size_t wordEnd = paragraph.find(L' ', taken);
        if (wordEnd == std::wstring_view::npos) wordEnd = paragraph.size();
        if (wordEnd == taken) wordEnd = taken;  // blanks at the start of a paragraph
        const bool first = taken == start;
        if (!first && measure(paragraph.substr(start, wordEnd - start)) > width) break;
        std::size_t blanksEnd = paragraph.find_first_not_of(L' ', wordEnd);
        if (blanksEnd == std::wstring_view::npos) blanksEnd = paragraph.size();
        taken = blanksEnd;
      }
      lines.push_back(paragraph.substr(start, taken - start));
      start = taken;
    } while (start < paragraph.size());
    if (end == text.size()) break;
    at = end + 1;
  }
  return lines;
}

// --- controls --------------------------------------------------------------------------------

Win32Control::Win32Control(const toolkit::ControlSpec& spec, void* window)
    : name_(spec.name),
      index_(spec.index),
      tabIndex_(spec.tabIndex),
      visible_(spec.visible),
      window_(nullptr) {
  SetWindow(window);
}

Win32Control::~Win32Control() {
  if (window_ != nullptr && FromWindow(window_) == this) {
    win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA, 0);
  }
}

void Win32Control::SetWindow(void* window) {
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
  if (window_ == nullptr) return visible_;
  return (win32::GetWindowLongPtrW(static_cast<HWND>(window_), win32::GWL_STYLE) &
          win32::WS_VISIBLE) != 0;
}

void Win32Control::SetVisible(bool visible) {
  visible_ = visible;
  if (window_ != nullptr) {
    win32::ShowWindow(static_cast<HWND>(window_), visible ? win32::SW_SHOWNA : win32::SW_HIDE);
  }
}

// --- forms -----------------------------------------------------------------------------------

namespace {

win32::DWORD FormStyle(const toolkit::FormSpec& spec) {
  win32::DWORD style = win32::WS_OVERLAPPED | win32::WS_CAPTION | win32::WS_CLIPCHILDREN;
  if (spec.controlBox) {
    style |= win32::WS_SYSMENU;
    if (spec.minButton) style |= win32::WS_MINIMIZEBOX;
    if (spec.maxButton) style |= win32::WS_MAXIMIZEBOX;
  }
  return style;
}

win32::DWORD FormExStyle(const toolkit::FormSpec& spec, bool inTaskbar) {
  win32::DWORD style = 0;
  if (spec.border == toolkit::BorderStyle::FixedDialog) style |= win32::WS_EX_DLGMODALFRAME;
  if (spec.showInTaskbar && inTaskbar) style |= win32::WS_EX_APPWINDOW;
  return style;
}

}  // namespace

Win32Form::Win32Form(Win32Toolkit& toolkit, const toolkit::FormSpec& spec)
    : toolkit_(toolkit),
      name_(spec.name),
      icon_(spec.icon),
      centre_(spec.centreOnScreen),
      showInTaskbar_(spec.showInTaskbar),
      background_(spec.backColour) {
  const win32::DWORD style = FormStyle(spec);
  const win32::DWORD exStyle = FormExStyle(spec, toolkit_.TaskVisible());
  win32::RECT frame{0, 0, PixelsX(spec.clientWidth), PixelsY(spec.clientHeight)};
  win32::AdjustWindowRectEx(&frame, style, 0, exStyle);
  constexpr int kDefaultPlace = static_cast<int>(0x80000000u);  // CW_USEDEFAULT
  // Every form is owned by the toolkit's hidden window: a form is on the taskbar only while it
  // asks to be (WS_EX_APPWINDOW), and the taskbar entry can come and go.
  window_ = win32::CreateWindowExW(exStyle, kFormClass, WideFromUtf8(spec.caption).c_str(), style,
                                   kDefaultPlace, kDefaultPlace, frame.right - frame.left,
                                   frame.bottom - frame.top, static_cast<HWND>(toolkit_.Owner()),
                                   nullptr, Instance(), nullptr);
  if (window_ == nullptr) {
    throw toolkit::ToolkitError("cannot make the window " + name_ + ": " + LastErrorText());
  }
  win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA,
                           reinterpret_cast<std::intptr_t>(this));
  if (!spec.icon.empty()) {
    const std::wstring name = WideFromUtf8(spec.icon);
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
  built_ = true;
  toolkit_.FormCreated(this);
}

Win32Form::~Win32Form() {
  toolkit_.FormDestroyed(this);
  StopTimers();
  controls_.clear();
  if (window_ != nullptr) {
    // The form may be discarded from a handler of one of its own controls: the window goes once
    // that handler has returned.
    win32::SetWindowLongPtrW(static_cast<HWND>(window_), win32::GWLP_USERDATA, 0);
    win32::ShowWindow(static_cast<HWND>(window_), win32::SW_HIDE);
    toolkit_.DestroyLater(window_);
  }
}

int Win32Form::PixelsX(int twips) const {
  return static_cast<int>(std::lround(static_cast<double>(twips) / toolkit_.TwipsPerPixelX()));
}

int Win32Form::PixelsY(int twips) const {
  return static_cast<int>(std::lround(static_cast<double>(twips) / toolkit_.TwipsPerPixelY()));
}

void* Win32Form::ContainerOf(const toolkit::ControlSpec& spec) {
  if (!spec.container.empty()) {
    if (auto* control = dynamic_cast<Win32Control*>(Find(spec.container))) {
      if (control->Window() != nullptr) return control->Window();
    }
  }
  return window_;
}

void Win32Form::Build(const toolkit::FormSpec& spec) {
  using toolkit::ControlKind;
  std::uintptr_t nextId = 100;
  const auto rectOf = [](const toolkit::ControlSpec& row) {
    return win32::RECT{row.left, row.top, row.left + row.width, row.top + row.height};
  };
  const auto inside = [](const win32::RECT& inner, const win32::RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };

  for (std::size_t rowIndex = 0; rowIndex < spec.controls.size(); ++rowIndex) {
    const toolkit::ControlSpec& row = spec.controls[rowIndex];
    const auto parent = static_cast<HWND>(ContainerOf(row));
    std::unique_ptr<Win32Control> control;
    const win32::DWORD child = win32::WS_CHILD | win32::WS_CLIPSIBLINGS |
                               (row.tabIndex >= 0 ? win32::WS_TABSTOP : 0) |
                               (row.visible ? win32::WS_VISIBLE : 0);
    const int x = PixelsX(row.left);
    const int y = PixelsY(row.top);
    const int w = PixelsX(row.width);
    const int h = PixelsY(row.height);
    const auto make = [&](win32::DWORD exStyle, const wchar_t* windowClass, win32::DWORD style) {
      HWND made = win32::CreateWindowExW(exStyle, windowClass, WideFromUtf8(row.text).c_str(),
                                         child | style, x, y, w, h, parent,
                                         reinterpret_cast<void*>(nextId++), Instance(), nullptr);
      if (made == nullptr) {
        throw toolkit::ToolkitError("cannot make the control " + std::string(row.name));
      }
      win32::SendMessageW(made, win32::WM_SETFONT, reinterpret_cast<WPARAM>(toolkit_.Font()), 0);
      // Earlier rows stand in front: each control goes behind those made before it.
      win32::SetWindowPos(made, win32::HWND_BOTTOM, 0, 0, 0, 0,
                          win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
      return made;
    };

    switch (row.kind) {
      case ControlKind::Label: {
        std::optional<toolkit::Colour> back = row.backColour;
        if (row.transparent) {
          // What shows through: the first control behind it (a later row) that holds it and has
          // a colour, else the form.
          back = spec.backColour;
          for (std::size_t behind = rowIndex + 1; behind < spec.controls.size(); ++behind) {
            const toolkit::ControlSpec& other = spec.controls[behind];
            if (other.container == row.container && other.kind != ControlKind::OptionButton &&
                other.kind != ControlKind::Timer && other.kind != ControlKind::ImageList &&
                other.kind != ControlKind::Menu && inside(rectOf(row), rectOf(other))) {
              back = other.backColour;  // none: the default face
              break;
            }
          }
        }
        HWND window = make(0, kLabelClass, 0);
        control = std::make_unique<Win32Label>(row, window, back);
        break;
      }
      case ControlKind::CheckBox: {
        HWND window = make(0, L"BUTTON", win32::BS_3STATE | win32::BS_MULTILINE);
        auto box = std::make_unique<Win32CheckBox>(row, window);
        box->SetValue(row.value);
        control = std::move(box);
        break;
      }
      case ControlKind::OptionButton:
        control = std::make_unique<Win32OptionButton>(row, make(0, L"BUTTON", win32::BS_OWNERDRAW));
        break;
      case ControlKind::TextBox:
        control = std::make_unique<Win32TextBox>(
            row, make(win32::WS_EX_CLIENTEDGE, L"EDIT", win32::ES_AUTOHSCROLL));
        break;
      case ControlKind::CommandButton: {
        std::optional<Bitmap> picture;
        if (!row.picture.empty()) picture = ResourcePicture(row.picture);
        HWND window = make(0, L"BUTTON", win32::BS_PUSHBUTTON | (picture ? win32::BS_BITMAP : 0));
        void* bitmap = nullptr;
        if (picture) {
          bitmap = BitmapHandle(*picture);
          win32::SendMessageW(window, win32::BM_SETIMAGE, win32::IMAGE_BITMAP,
                              reinterpret_cast<LPARAM>(bitmap));
        }
        control = std::make_unique<Win32CommandButton>(row, window, bitmap);
        break;
      }
      case ControlKind::PictureBox: {
        auto box = std::make_unique<Win32PictureBox>(row, toolkit_, parent, w, h);
        HWND window = static_cast<HWND>(box->Window());
        win32::MoveWindow(window, x, y, w, h, 0);
        win32::SetWindowPos(window, win32::HWND_BOTTOM, 0, 0, 0, 0,
                            win32::SWP_NOMOVE | win32::SWP_NOSIZE | win32::SWP_NOACTIVATE);
        if (!row.picture.empty()) {
          if (std::optional<Bitmap> picture = ResourcePicture(row.picture)) {
            box->SetPicture({0, std::make_shared<const Bitmap>(std::move(*picture))});
          }
        }
        if (row.visible) box->SetVisible(true);
        control = std::move(box);
        break;
      }
      case ControlKind::Timer:
        control = std::make_unique<Win32Timer>(row, static_cast<HWND>(window_), nextId++);
        break;
      case ControlKind::ImageList:
        control = std::make_unique<Win32ImageList>(row);
        break;
      case ControlKind::Menu:
        if (row.container.empty()) {
          control = std::make_unique<Win32PlainControl>(row);
        } else {
          control = std::make_unique<Win32MenuItem>(row, nextId++);
        }
        break;
    }
    controls_.push_back(std::move(control));
  }
}

std::string Win32Form::Caption() const {
  return window_ != nullptr ? Utf8FromWide(WindowText(static_cast<HWND>(window_))) : std::string();
}

void Win32Form::Show() {
  if (window_ == nullptr || Unloaded()) return;
  const auto window = static_cast<HWND>(window_);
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
  int command = win32::SW_SHOWNORMAL;
  if (pendingState_ == toolkit::vbMinimized) {
    command = win32::SW_SHOWMINNOACTIVE;
  } else if (pendingState_ == toolkit::vbNormal) {
    command = win32::IsIconic(window) ? win32::SW_RESTORE : win32::SW_SHOWNORMAL;
  } else if (win32::IsIconic(window)) {
    command = 5;  // SW_SHOW: as it was, minimized
  }
  pendingState_ = -1;
  shownAt_ = std::chrono::steady_clock::now();
  win32::ShowWindow(window, command);
  if (!win32::IsIconic(window)) {
    win32::SetWindowPos(window, win32::HWND_TOP, 0, 0, 0, 0, win32::SWP_NOMOVE | win32::SWP_NOSIZE);
    win32::SetForegroundWindow(window);
  }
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
    if (other != this && other->Visible() && now - other->shownAt_ < std::chrono::seconds(1)) {
      other->yieldTo_ = window_;
      other->yieldUntil_ = now + std::chrono::seconds(2);
    }
  }
}

void Win32Form::Hide() {
  if (window_ != nullptr) win32::ShowWindow(static_cast<HWND>(window_), win32::SW_HIDE);
}

bool Win32Form::Visible() const {
  return window_ != nullptr && win32::IsWindowVisible(static_cast<HWND>(window_));
}

int Win32Form::WindowState() const {
  if (window_ == nullptr) return toolkit::vbNormal;
  if (!Visible() && pendingState_ >= 0) return pendingState_;
  return win32::IsIconic(static_cast<HWND>(window_)) ? toolkit::vbMinimized : toolkit::vbNormal;
}

void Win32Form::SetWindowState(int state) {
  if (window_ == nullptr) return;
  const int wanted = state == toolkit::vbMinimized ? toolkit::vbMinimized : toolkit::vbNormal;
  if (!Visible()) {
    // A hidden window takes its state when it is shown.
    const int before = WindowState();
    pendingState_ = wanted;
    if (before != wanted) {
      lastState_ = wanted;
      if (resize_ && !toolkit_.Ending() && !Unloaded()) resize_();
    }
    return;
  }
  if (WindowState() == wanted) return;
  win32::ShowWindow(static_cast<HWND>(window_),
                    wanted == toolkit::vbMinimized ? win32::SW_MINIMIZE : win32::SW_RESTORE);
}

void Win32Form::Unload() {
  if (window_ != nullptr && !Unloaded()) {
    win32::SendMessageW(static_cast<HWND>(window_), win32::WM_CLOSE, 0, 0);
  }
}

void Win32Form::PopupMenu(std::string_view menuName) {
  if (Find(menuName) == nullptr) throw toolkit::ToolkitError("no menu " + std::string(menuName));
  win32::HMENU menu = win32::CreatePopupMenu();
  if (menu == nullptr) throw toolkit::ToolkitError("cannot make the menu");
  for (const auto& control : controls_) {
    const auto* item = dynamic_cast<const Win32MenuItem*>(control.get());
    if (item == nullptr || item->Container() != menuName || !item->Visible()) continue;
    if (item->Caption() == "-") {
      win32::AppendMenuW(menu, win32::MF_SEPARATOR, 0, nullptr);
    } else {
      win32::AppendMenuW(menu, win32::MF_STRING, item->Id(), WideFromUtf8(item->Caption()).c_str());
    }
  }
  win32::POINT at{};
  win32::GetCursorPos(&at);
  const auto window = static_cast<HWND>(window_);
  // The menu closes when the user clicks elsewhere only if its window is in the foreground; the
  // null message after it lets the menu's loop see that it is done.
  win32::SetForegroundWindow(window);
  const std::uintptr_t chosen = static_cast<std::uintptr_t>(win32::TrackPopupMenu(
      menu, win32::TPM_RETURNCMD | win32::TPM_RIGHTBUTTON | win32::TPM_NONOTIFY, at.x, at.y, 0,
      window, nullptr));
  win32::PostMessageW(window, win32::WM_NULL, 0, 0);
  win32::DestroyMenu(menu);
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
    if (control->Name() == name && control->Index() == index) return control.get();
  }
  return nullptr;
}

toolkit::PictureBox& Win32Form::AddPictureBox(std::string_view name) {
  if (window_ == nullptr) throw toolkit::ToolkitError("the form has no window");
  toolkit::ControlSpec spec;
  spec.name = name;
  spec.kind = toolkit::ControlKind::PictureBox;
  spec.visible = false;
  auto box = std::make_unique<Win32PictureBox>(spec, toolkit_, window_, 32, 32);
  auto& added = *box;
  controls_.push_back(std::move(box));
  return added;
}

toolkit::Picture Win32Form::Icon() const {
  std::optional<Bitmap> image = ResourceIcon(icon_, 32);
  if (!image) throw toolkit::ToolkitError("the form has no icon");
  void* icon = IconFromBitmap(*image);
  if (icon == nullptr) throw toolkit::ToolkitError("the form has no icon");
  return {win32::Handle32(icon), std::make_shared<const Bitmap>(std::move(*image))};
}

void Win32Form::StopTimers() {
  for (auto& control : controls_) {
    if (auto* timer = dynamic_cast<Win32Timer*>(control.get())) timer->Stop();
  }
}

void Win32Form::ApplyTaskbarEntry(bool visible) {
  if (window_ == nullptr || !showInTaskbar_) return;
  const auto window = static_cast<HWND>(window_);
  std::intptr_t style = win32::GetWindowLongPtrW(window, win32::GWL_EXSTYLE);
  const std::intptr_t wanted =
      visible ? (style | win32::WS_EX_APPWINDOW) : (style & ~std::intptr_t{win32::WS_EX_APPWINDOW});
  if (wanted == style) return;
  win32::SetWindowLongPtrW(window, win32::GWL_EXSTYLE, wanted);
  // The taskbar reads the style when the window is shown: a window on the screen is shown anew.
  if (win32::IsWindowVisible(window)) {
    const bool minimized = win32::IsIconic(window);
    win32::ShowWindow(window, win32::SW_HIDE);
    win32::ShowWindow(window, minimized ? win32::SW_SHOWMINNOACTIVE : win32::SW_SHOWNA);
  }
}

bool Win32Form::Tab(void* from, bool backwards) {
  std::vector<Win32Control*> order;
  for (auto& control : controls_) {
    if (control->Window() == nullptr || control->TabIndex() < 0) continue;
    const auto window = static_cast<HWND>(control->Window());
    if (!win32::IsWindowVisible(window) || win32::IsWindowEnabled(window) == 0) continue;
    order.push_back(control.get());
  }
  if (order.empty()) return false;
  std::stable_sort(order.begin(), order.end(), [](const Win32Control* a, const Win32Control* b) {
    return a->TabIndex() < b->TabIndex();
  });
  std::size_t at = order.size();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto window = static_cast<HWND>(order[i]->Window());
    if (window == from || win32::IsChild(window, static_cast<HWND>(from))) at = i;
  }
  std::size_t next = 0;
  if (at == order.size()) {
    next = backwards ? order.size() - 1 : 0;
  } else {
    next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  win32::SetFocus(static_cast<HWND>(order[next]->Window()));
  return true;
}

bool Win32Form::HandleClose() {
  using Answer = platform::FormUnload::Answer;
  const Answer answer = unload_.Request(toolkit_.Ending());
  if (answer != Answer::Unloaded) return answer == Answer::Close;
  StopTimers();
  win32::PostMessageW(static_cast<HWND>(toolkit_.Owner()), kFormUnloadedMessage, 0, 0);
  return true;
}

std::intptr_t Win32Form::Handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                bool& handled) {
  handled = true;
  switch (message) {
    case win32::WM_CLOSE:
      if (HandleClose()) Hide();
      return 0;
    case win32::WM_QUERYENDSESSION:
      return 1;
    case kActivateMessage:
      if ((wParam & 0xFFFF) != 0 && yieldTo_ != nullptr) {
        const auto front = static_cast<HWND>(yieldTo_);
        yieldTo_ = nullptr;
        if (std::chrono::steady_clock::now() < yieldUntil_ && win32::IsWindowVisible(front)) {
          win32::PostMessageW(front, kTakeFrontMessage, 0, 0);
        }
      }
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
      if (!built_ || toolkit_.Ending() || Unloaded()) return 0;
      const int state = wParam == win32::SIZE_MINIMIZED ? toolkit::vbMinimized : toolkit::vbNormal;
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
      win32::FillRect(reinterpret_cast<win32::HDC>(wParam), &area, toolkit_.Brush(background_));
      return 1;
    }
    default: {
      const LRESULT result = ChildNotification(message, wParam, lParam, handled);
      return result;
    }
  }
}

// --- toolkit ---------------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit() {
  g_toolkit = this;
  g_taskbarCreated = win32::RegisterWindowMessageW(L"TaskbarCreated");
  RegisterClass(kFormClass, FormProcedure, nullptr);
  RegisterClass(kLabelClass, LabelProcedure, nullptr);
  RegisterClass(kPictureClass, PictureProcedure, nullptr);
  RegisterClass(kOwnerClass, OwnerProcedure, nullptr);
  owner_ = win32::CreateWindowExW(0, kOwnerClass, kProgramTitle, win32::WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, Instance(), nullptr);
  win32::HDC screen = win32::GetDC(nullptr);
  const int dpiX = screen != nullptr ? win32::GetDeviceCaps(screen, win32::LOGPIXELSX) : 96;
  const int dpiY = screen != nullptr ? win32::GetDeviceCaps(screen, win32::LOGPIXELSY) : 96;
  if (screen != nullptr) win32::ReleaseDC(nullptr, screen);
  twipsPerPixelX_ = std::max(1, static_cast<int>(std::lround(1440.0 / std::max(dpiX, 1))));
  twipsPerPixelY_ = std::max(1, static_cast<int>(std::lround(1440.0 / std::max(dpiY, 1))));
  font_ = MakeFont(dpiY);
}

Win32Toolkit::~Win32Toolkit() {
  if (owner_ != nullptr) win32::DestroyWindow(static_cast<HWND>(owner_));
  for (auto& [colour, brush] : brushes_) win32::DeleteObject(brush);
  if (font_ != nullptr) win32::DeleteObject(font_);
  if (g_toolkit == this) g_toolkit = nullptr;
}

std::unique_ptr<toolkit::Form> Win32Toolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<Win32Form>(*this, spec);
}

void* Win32Toolkit::Brush(toolkit::Colour colour) {
  for (const auto& [known, brush] : brushes_) {
    if (known == colour) return brush;
  }
  void* brush = win32::CreateSolidBrush(colour);
  brushes_.emplace_back(colour, brush);
  return brush;
}

void Win32Toolkit::Dispatch(const void* raw) {
  const auto& message = *static_cast<const win32::MSG*>(raw);
  if (message.message == win32::WM_KEYDOWN && message.wParam == win32::VK_TAB) {
    for (Win32Form* form : forms_) {
      const auto window = static_cast<HWND>(form->Window());
      if (message.hwnd == window || win32::IsChild(window, message.hwnd)) {
        if (form->Tab(message.hwnd, win32::GetKeyState(static_cast<int>(win32::VK_SHIFT)) < 0))
          return;
        break;
      }
    }
  }
  win32::TranslateMessage(&message);
  win32::DispatchMessageW(&message);
}

void Win32Toolkit::DoEvents() {
  win32::MSG message{};
  while (win32::PeekMessageW(&message, nullptr, 0, 0, win32::PM_REMOVE)) {
    if (message.message == win32::WM_QUIT) {
      // The loop that runs the program ends on it: it goes back on the queue.
      win32::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(&message);
  }
}

int Win32Toolkit::Run() {
  win32::MSG message{};
  while (win32::GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(&message);
  return message.message == win32::WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

int Win32Toolkit::MsgBox(std::string_view prompt, int style) {
  HWND owner = nullptr;
  for (Win32Form* form : forms_) {
    if (form->Visible()) {
      owner = static_cast<HWND>(form->Window());
      break;
    }
  }
  UINT type = win32::MB_OK | win32::MB_TASKMODAL;
  if ((style & toolkit::vbExclamation) != 0) type |= win32::MB_ICONEXCLAMATION;
  win32::MessageBoxW(owner, WideFromUtf8(prompt).c_str(), kProgramTitle, type);
  return toolkit::vbOK;
}

void Win32Toolkit::SetTaskVisible(bool visible) {
  taskVisible_ = visible;
  for (Win32Form* form : forms_) form->ApplyTaskbarEntry(visible);
}

void Win32Toolkit::EndProcess() {
  ending_ = true;
  for (Win32Form* form : forms_) {
    form->StopTimers();
    form->Hide();
  }
  win32::PostQuitMessage(0);
}

void Win32Toolkit::FormDestroyed(Win32Form* form) { std::erase(forms_, form); }

void Win32Toolkit::FormUnloaded() {
  const bool anyLeft = std::any_of(forms_.begin(), forms_.end(),
                                   [](const Win32Form* form) { return !form->Unloaded(); });
  if (!anyLeft && !ending_) {
    ending_ = true;
    win32::PostQuitMessage(0);
  }
}

void Win32Toolkit::UnloadAll() {
  const std::vector<Win32Form*> forms = forms_;
  for (Win32Form* form : forms) {
    if (std::find(forms_.begin(), forms_.end(), form) != forms_.end()) form->Unload();
  }
}

void Win32Toolkit::DestroyLater(void* window) {
  if (owner_ == nullptr || !win32::PostMessageW(static_cast<HWND>(owner_), kDestroyWindowMessage, 0,
                                                reinterpret_cast<LPARAM>(window))) {
    win32::DestroyWindow(static_cast<HWND>(window));
  }
}

void Win32Toolkit::RaiseTaskbarCreated() {
  const std::vector<std::function<void()>> handlers = taskbarCreated_;
  for (const auto& handler : handlers) handler();
}

}  // namespace tvl::platform::windows

namespace tvl::platform {

int RunWindowThread(const char* /*programPath*/,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  // OLE's picture loader, which decodes the program's pictures, needs COM on this thread.
  const win32::HRESULT com = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED);
  int code = 0;
  {
    windows::Win32Toolkit toolkit;
    std::shared_ptr<void> program = start(toolkit);
    code = toolkit.Run();
    program.reset();
  }
  if (com >= 0) win32::CoUninitialize();
  return code;
}

}  // namespace tvl::platform
