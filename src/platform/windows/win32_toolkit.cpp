#include "platform/windows/win32_toolkit.h"

#include <algorithm>
#include <cmath>

#include "platform/windows/text_windows.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_keyboard.h"
#include "platform/windows/win32_picturebox.h"
#include "platform/windows/win32_widgets.h"
#include "platform/windows/win32_window.h"

namespace tvl::platform::windows {

namespace {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WPARAM;

// The program's title: the caption of its message boxes.
constexpr wchar_t kProgramTitle[] = L"Tarvolink";

// Private messages of the owner window.
constexpr UINT kFormUnloadedMessage = win32::WM_APP + 1;
constexpr UINT kDestroyWindowMessage = win32::WM_APP + 2;

Win32Toolkit* g_toolkit = nullptr;
UINT g_taskbarCreated = 0;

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
    if (message == win32::WM_CLOSE) {
      // A close from outside (taskkill closes every top-level window of the process, this hidden
      // one among them): the program's windows unload as when each is closed, and the program
      // ends with the last. This window stays: it takes the forms' news and owns them, and
      // destroying it would take the forms' windows along and leave a process without a window.
      g_toolkit->UnloadAll();
      g_toolkit->FormUnloaded();  // also when no form was left to unload
      return 0;
    }
  }
  if (message == win32::WM_QUERYENDSESSION) return 1;
  return win32::DefWindowProcW(window, message, wParam, lParam);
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

ScreenMetrics ScreenMetrics::OfScreen() {
  ScreenMetrics metrics;
  win32::HDC screen = win32::GetDC(nullptr);
  if (screen != nullptr) {
    metrics.dpiX = std::max(1, win32::GetDeviceCaps(screen, win32::LOGPIXELSX));
    metrics.dpiY = std::max(1, win32::GetDeviceCaps(screen, win32::LOGPIXELSY));
    win32::ReleaseDC(nullptr, screen);
  }
  metrics.iconSize = std::max(1, win32::GetSystemMetrics(win32::SM_CXICON));
  metrics.smallIconSize = std::max(1, win32::GetSystemMetrics(win32::SM_CXSMICON));
  return metrics;
}

ScreenMetrics ScreenMetrics::AtDpi(int dpi) {
  dpi = std::max(dpi, 1);
  return {dpi, dpi, std::max(1, 32 * dpi / 96), std::max(1, 16 * dpi / 96)};
}

Win32Toolkit::Win32Toolkit(const ScreenMetrics& screen) : screen_(screen) {
  g_toolkit = this;
  g_taskbarCreated = win32::RegisterWindowMessageW(L"TaskbarCreated");
  RegisterWindowClass(kFormClass, FormProcedure);
  RegisterWindowClass(kLabelClass, LabelProcedure);
  RegisterWindowClass(kPictureClass, PictureProcedure);
  RegisterWindowClass(kOwnerClass, OwnerProcedure);
  owner_ = win32::CreateWindowExW(0, kOwnerClass, kProgramTitle, win32::WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, Instance(), nullptr);
  twipsPerPixelX_ = std::max(1, static_cast<int>(std::lround(1440.0 / screen_.dpiX)));
  twipsPerPixelY_ = std::max(1, static_cast<int>(std::lround(1440.0 / screen_.dpiY)));
  font_ = MakeFont(screen_.dpiY);
}

void Win32Toolkit::ChangeDpi(int dpi) {
  if (dpi <= 0 || (dpi == screen_.dpiX && dpi == screen_.dpiY)) return;
  screen_ = ScreenMetrics::AtDpi(dpi);
  twipsPerPixelX_ = std::max(1, static_cast<int>(std::lround(1440.0 / screen_.dpiX)));
  twipsPerPixelY_ = std::max(1, static_cast<int>(std::lround(1440.0 / screen_.dpiY)));
  void* const oldFont = font_;
  font_ = MakeFont(screen_.dpiY);
  if (font_ == nullptr) font_ = oldFont;
  const std::vector<Win32Form*> forms = forms_;
  for (Win32Form* form : forms) form->LayOut();
  // No control uses the old font any more.
  if (oldFont != nullptr && oldFont != font_) win32::DeleteObject(oldFont);
  const std::vector<std::function<void()>> handlers = dpiChanged_;
  for (const auto& handler : handlers) handler();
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

Bitmap Win32Toolkit::ForScreen(const Bitmap& picture) const {
  if (screen_.dpiX == 96 && screen_.dpiY == 96) return picture;
  const auto scaled = [](int pixels, int dpi) {
    return std::clamp(static_cast<int>(std::lround(pixels * dpi / 96.0)), 1, kMaxBitmapSide);
  };
  return ScaleSmooth(picture, scaled(picture.width, screen_.dpiX),
                     scaled(picture.height, screen_.dpiY));
}

void* Win32Toolkit::Brush(toolkit::Colour colour) {
  for (const auto& [known, brush] : brushes_) {
    if (known == colour) return brush;
  }
  void* brush = win32::CreateSolidBrush(colour);
  brushes_.emplace_back(colour, brush);
  return brush;
}

Win32Form* Win32Toolkit::FormOf(void* window) const {
  const auto at = static_cast<HWND>(window);
  for (Win32Form* form : forms_) {
    const auto own = static_cast<HWND>(form->Window());
    if (at == own || win32::IsChild(own, at)) return form;
  }
  return nullptr;
}

void Win32Toolkit::Dispatch(const void* raw) {
  const auto& message = *static_cast<const win32::MSG*>(raw);
  Win32Form* form = message.hwnd != nullptr ? FormOf(message.hwnd) : nullptr;
  if (form != nullptr && message.message == win32::WM_KEYDOWN &&
      HandleFormKey(*form, {message.hwnd, message.wParam,
                            win32::GetKeyState(static_cast<int>(win32::VK_SHIFT)) < 0})) {
    return;
  }
  ActingFor(form != nullptr ? form : acting_, [&message] {
    win32::TranslateMessage(&message);
    win32::DispatchMessageW(&message);
  });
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
  // The box belongs to the form whose action it reports: owned by it, in front of it, and the
  // form takes no input until the box is closed. Without such a form on the screen (an action of
  // a window waiting in the tray), the first form on the screen owns it.
  HWND owner = nullptr;
  if (std::find(forms_.begin(), forms_.end(), acting_) != forms_.end() && acting_->Visible()) {
    owner = static_cast<HWND>(acting_->Window());
  }
  for (Win32Form* form : forms_) {
    if (owner == nullptr && form->Visible()) owner = static_cast<HWND>(form->Window());
  }
  // Without an owner every window of the program waits for the box.
  UINT type = win32::MB_OK | win32::MB_SETFOREGROUND | (owner == nullptr ? win32::MB_TASKMODAL : 0);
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

void Win32Toolkit::FormDestroyed(Win32Form* form) {
  std::erase(forms_, form);
  if (acting_ == form) acting_ = nullptr;
}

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

void Win32Toolkit::PostFormUnloaded() {
  win32::PostMessageW(static_cast<HWND>(owner_), kFormUnloadedMessage, 0, 0);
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
