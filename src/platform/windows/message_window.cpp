#include "platform/windows/message_window.h"

#include "platform/windows/win32.h"

namespace tvl::platform::windows {

// A window of the system's plain "STATIC" class needs no class of its own.
MessageWindow::MessageWindow()
    : window_(win32::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, win32::HWND_MESSAGE, nullptr,
                                     nullptr, nullptr)) {}

MessageWindow::~MessageWindow() {
  if (window_ != nullptr) win32::DestroyWindow(window_);
}

std::uint32_t MessageWindow::Handle() const { return win32::Handle32(window_); }

}  // namespace tvl::platform::windows
