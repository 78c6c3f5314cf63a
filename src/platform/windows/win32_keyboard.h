// The keys a form takes for itself before its controls see them: Tab and Shift+Tab through the
// table's tab order, the arrow keys through a group of option buttons, Enter on a command button.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <cstdint>

namespace tvl::platform::windows {

class Win32Form;

// A key pressed with the focus on a window of the form (focus) or on the form itself.
struct KeyPress {
  void* focus;
  std::uintptr_t key;  // the virtual key (VK_TAB...)
  bool shift;          // Shift held down
};

// Carries out what the key does in the form and returns true, or returns false for a key the form
// leaves to the control with the focus. Enter presses a focused command button as Space does (the
// button's click may discard the form).
bool HandleFormKey(Win32Form& form, const KeyPress& press);

}  // namespace tvl::platform::windows
