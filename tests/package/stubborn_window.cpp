// A program that will not end when asked: the hidden window that owns Tarvolink's windows, and a
// window of the class and caption of its main window, both refusing WM_CLOSE, as a copy that
// hangs would. It runs until it is killed. For the installer test.
#include <string>

#include "app/frmmain_layout.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_widgets.h"

namespace {

namespace win32 = tvl::platform::win32;

win32::LRESULT __stdcall Procedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam) {
  if (message == win32::WM_CLOSE) return 0;
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  using tvl::platform::windows::kFormClass;
  using tvl::platform::windows::kOwnerClass;
  win32::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = win32::GetModuleHandleW(nullptr);
  wc.lpszClassName = kFormClass;
  if (win32::RegisterClassExW(&wc) == 0) return 1;
  wc.lpszClassName = kOwnerClass;
  if (win32::RegisterClassExW(&wc) == 0) return 1;
  const std::wstring caption(tvl::app::kMainCaption.begin(), tvl::app::kMainCaption.end());
  if (win32::CreateWindowExW(0, kOwnerClass, L"Tarvolink", win32::WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, wc.hInstance, nullptr) == nullptr ||
      win32::CreateWindowExW(0, kFormClass, caption.c_str(),
                             win32::WS_OVERLAPPED | win32::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, wc.hInstance, nullptr) == nullptr) {
    return 1;
  }
  win32::MSG message{};
  while (win32::GetMessageW(&message, nullptr, 0, 0) > 0) win32::DispatchMessageW(&message);
  return 0;
}
