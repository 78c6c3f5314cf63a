/*
 * Gives the form first say over a key pressed in it: Tab goes to the form's tab order, the four
 * arrow keys to the form's Arrow with a direction, and Enter clicks a focused command button; any
 * other key returns false and stays with the control.
 */
#include "platform/windows/win32_keyboard.h"

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"

namespace tvl::platform::windows {

bool HandleFormKey(Win32Form& form, const KeyPress& press) {
  switch (press.key) {
    case win32::VK_TAB:
      return form.Tab(press.focus, press.shift);
    case win32::VK_LEFT:
    case win32::VK_UP:
    case win32::VK_RIGHT:
    case win32::VK_DOWN:
      // Right and Down count as forward, Left and Up as backward.
      return form.Arrow(press.focus, press.key == win32::VK_RIGHT || press.key == win32::VK_DOWN);
    case win32::VK_RETURN:
      // Enter on any other control, or on the form itself, is left to that window.
      if (dynamic_cast<Win32CommandButton*>(Win32Control::FromWindow(press.focus)) == nullptr) {
        return false;
      }
      // As a click: the button shows itself pressed, and its form hears of it.
      win32::SendMessageW(static_cast<win32::HWND>(press.focus), win32::BM_CLICK, 0, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace tvl::platform::windows
