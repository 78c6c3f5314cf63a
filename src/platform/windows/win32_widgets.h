// The windows the Win32 toolkit draws itself where the system has none that behaves as a form's
// control does: the form's own window, the label with its wrapping text, the light.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/toolkit.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

class Win32Toolkit;

inline constexpr wchar_t kFormClass[] = L"TarvolinkForm";
// The toolkit's hidden window, which owns every window of a running copy: its close ends the copy
// as a whole. The installer finds running copies by it.
inline constexpr wchar_t kOwnerClass[] = L"TarvolinkOwner";
inline constexpr wchar_t kLabelClass[] = L"TarvolinkLabel";

// The window procedure of every form: its messages go to the form's Handle.
win32::LRESULT __stdcall FormProcedure(win32::HWND window, win32::UINT message,
                                       win32::WPARAM wParam, win32::LPARAM lParam);
// The window procedure of labels: painted by their control, clicks go to what lies beneath.
win32::LRESULT __stdcall LabelProcedure(win32::HWND window, win32::UINT message,
                                        win32::WPARAM wParam, win32::LPARAM lParam);

// A label's text broken into lines for a width: a line ends before the word that would pass the
// width, the blanks after a word stay at the end of its line (they may pass the width), a word
// wider than the width stands alone on its line, and line ends in the text are kept.
std::vector<std::wstring_view> WrapLines(std::wstring_view text, int width,
                                         const std::function<int(std::wstring_view)>& measure);

// Paints a label's window: text at the top-left corner, wrapped at the window's width, cut off
// at the right and bottom edges, on its background (back, or the default face) inside an optional
// single black line.
void PaintLabel(Win32Toolkit& toolkit, win32::HWND window, win32::HDC dc,
                std::optional<toolkit::Colour> back, bool border, std::wstring_view text);

// Paints a light: a coloured square with a raised edge, sunken while pressed, with the focus
// rectangle inside while it has the focus.
void PaintLight(Win32Toolkit& toolkit, win32::HWND window, win32::HDC dc, toolkit::Colour colour,
                bool pressed, bool focus);

}  // namespace tvl::platform::windows
