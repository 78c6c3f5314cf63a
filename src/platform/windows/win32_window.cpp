/*
 * Helpers shared by the toolkit's window code: the module handle, reading a window's text, class
 * registration, a system accessible object for self-drawn windows, and the routing of child
 * notifications to the Win32Control found for the child window. A parent that calls
 * ChildNotification learns from handled whether the message was taken.
 */
#include "platform/windows/win32_window.h"

#include <algorithm>

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform::windows {

// Passing nullptr gives the module of the running executable.
win32::HINSTANCE Instance() { return win32::GetModuleHandleW(nullptr); }

std::wstring WindowText(win32::HWND window) {
  const int length = win32::GetWindowTextLengthW(window);
  // The buffer holds one character more than the length, for the terminator that GetWindowTextW
  // writes.
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = win32::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  // The text is cut to the count actually copied, which drops the terminator and any slack left
  // when the text got shorter.
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

void RegisterWindowClass(const wchar_t* name, win32::WNDPROC procedure) {
  // The fields left zero include the background brush, so erasing is left to the window procedure.
  win32::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = win32::LoadCursorW(nullptr, win32::IDC_ARROW);
  wc.lpszClassName = name;
  win32::RegisterClassExW(&wc);
}

bool AnswerAccessibleObject(win32::HWND window, const wchar_t* standardClass, win32::WPARAM wParam,
                            win32::LPARAM lParam, win32::LRESULT& answer) {
  // Object ids are 32-bit numbers, however the system widens them.
  if (static_cast<std::uint32_t>(lParam) != static_cast<std::uint32_t>(win32::OBJID_CLIENT)) {
    return false;
  }
  void* proxy = nullptr;
  // A failing HRESULT or a null proxy leaves answer untouched.
  if (win32::CreateStdAccessibleProxyW(window, standardClass, win32::OBJID_CLIENT,
                                       &win32::IID_IAccessible, &proxy) < 0 ||
      proxy == nullptr) {
    return false;
  }
  // LresultFromObject returns a negative error on failure, which the answer > 0 test below turns
  // into false.
  answer = win32::LresultFromObject(&win32::IID_IAccessible, wParam, proxy);
  // The answer holds a reference of its own.
  static_cast<win32::ComObject*>(proxy)->table->Release(proxy);
  return answer > 0;
}

win32::LRESULT ChildNotification(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam,
                                 bool& handled) {
  handled = false;
  switch (message) {
    case win32::WM_COMMAND: {
      // lParam is the child's window, and the high word of wParam is the notification code: wParam
      // 0x00010005 gives code 1.
      Win32Control* control = Win32Control::FromWindow(reinterpret_cast<win32::HWND>(lParam));
      if (control == nullptr) return 0;
      handled = true;
      control->Command(static_cast<unsigned>(wParam >> 16 & 0xFFFF));
      return 0;
    }
    case win32::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const win32::DRAWITEMSTRUCT*>(lParam);
      Win32Control* control = Win32Control::FromWindow(item->hwndItem);
      if (control == nullptr) return 0;
      // The control says whether it drew the item, and only then does TRUE go back to the system.
      handled = control->DrawItem(item->hDC, static_cast<int>(item->itemState));
      return handled ? 1 : 0;
    }
    case win32::WM_CTLCOLORSTATIC:
    case win32::WM_CTLCOLORBTN: {
      Win32Control* control = Win32Control::FromWindow(reinterpret_cast<win32::HWND>(lParam));
      Win32Toolkit* toolkit = CurrentToolkit();
      if (control == nullptr || toolkit == nullptr) return 0;
      const std::optional<toolkit::Colour> colour = control->Background();
      if (!colour) return 0;
      handled = true;
      // The colour fills the cell behind the text, and the returned brush paints the rest of the
      // control. Controls with no Background keep the system's colours.
      win32::SetBkColor(reinterpret_cast<win32::HDC>(wParam), *colour);
      win32::SetTextColor(reinterpret_cast<win32::HDC>(wParam),
                          win32::GetSysColor(win32::COLOR_BTNTEXT));
      return reinterpret_cast<win32::LRESULT>(toolkit->Brush(*colour));
    }
    default:
      return 0;
  }
}

}  // namespace tvl::platform::windows
