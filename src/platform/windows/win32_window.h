// What every window of the Win32 toolkit shares: the program's module, the object kept with a
// window, its text, class registration, its accessible object, and the notifications child windows
// send their parent.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <string>

#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

win32::HINSTANCE Instance();

// The object kept with a window (GWLP_USERDATA), or nullptr.
template <class T>
T* UserData(win32::HWND window) {
  return reinterpret_cast<T*>(win32::GetWindowLongPtrW(window, win32::GWLP_USERDATA));
}

std::wstring WindowText(win32::HWND window);

// Registers a window class of the program with the arrow cursor.
void RegisterWindowClass(const wchar_t* name, win32::WNDPROC procedure);

// Answers WM_GETOBJECT for a window of one of the program's own classes that behaves like a
// standard control: for its client area, the system's accessible object of that control's class
// (standardClass: "Static", "Button"), so that a screen reader reads its name, role and states.
// False, with nothing answered, for any other object or when the system has none to give.
bool AnswerAccessibleObject(win32::HWND window, const wchar_t* standardClass, win32::WPARAM wParam,
                            win32::LPARAM lParam, win32::LRESULT& answer);

// What the child windows of a form or of a container tell their parent: clicks, owner-drawn
// painting and background colours. handled is false for any other message.
win32::LRESULT ChildNotification(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam,
                                 bool& handled);

}  // namespace tvl::platform::windows
