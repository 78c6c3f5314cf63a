/*
 * Window procedures and painting for the toolkit's self-drawn windows. FormProcedure hands each
 * form message to the Win32Form kept in the window's user data, and the toolkit marks that form as
 * acting while it runs. LabelProcedure hands painting to the Win32Label found for the window.
 * PaintLabel draws a label's text, which WrapLines breaks into lines with a GDI width measure.
 * Brushes and the font come from the toolkit.
 */
#include "platform/windows/win32_widgets.h"

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_toolkit.h"
#include "platform/windows/win32_window.h"

namespace tvl::platform::windows {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WPARAM;

LRESULT __stdcall FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until the form is stored in the window's user data, which is during the first messages of its
  // creation, this is nullptr and the message gets the default handling.
  if (auto* form = UserData<Win32Form>(window)) {
    bool handled = false;
    Win32Toolkit* toolkit = CurrentToolkit();
    // With a toolkit, this form is the acting one while Handle runs. The previous acting form is
    // restored afterwards, even when Handle throws, so nested messages keep their own form.
    const LRESULT result =
        toolkit != nullptr
            ? toolkit->ActingFor(form,
                                 [&] { return form->Handle(message, wParam, lParam, handled); })
            : form->Handle(message, wParam, lParam, handled);
    // A message that Handle leaves unhandled still gets the default handling, whatever Handle
    // returned.
    if (handled) return result;
  }
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT __stdcall LabelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == win32::WM_PAINT) {
    win32::PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even when the window has no Win32Label, so the update region is
    // validated and WM_PAINT does not keep coming.
    win32::HDC dc = win32::BeginPaint(window, &paint);
    if (auto* label = dynamic_cast<Win32Label*>(Win32Control::FromWindow(window))) {
      label->Paint(dc);
    }
    win32::EndPaint(window, &paint);
    return 0;
  }
  if (message == win32::WM_ERASEBKGND) return 1;  // the painting covers every pixel
  // Clicks and the cursor pass through the label to the window beneath it in the same thread.
  if (message == win32::WM_NCHITTEST) return win32::HTTRANSPARENT;
  // Screen readers get the system's object for a static control, so the label reads as static
  // text.
  if (LRESULT answer = 0; message == win32::WM_GETOBJECT &&
                          AnswerAccessibleObject(window, L"Static", wParam, lParam, answer)) {
    return answer;
  }
  return win32::DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::wstring_view> WrapLines(std::wstring_view text, int width,
                                         const std::function<int(std::wstring_view)>& measure) {
  std::vector<std::wstring_view> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(L'\n', at);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view paragraph = text.substr(at, end - at);
    // A line ended by CR LF loses its CR. A text ending in a line end gives a last empty line, and
    // an empty text gives one empty line.
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    std::size_t start = 0;
    // The first word of a line is taken whatever its width, so start moves forward on every pass
    // and the loop ends.
    do {
      // Words with the blanks that follow them, as long as the words fit. Blanks at the start of
      // a paragraph are a word of no letters.
      std::size_t taken = start;
      while (taken < paragraph.size()) {
        std::size_t wordEnd = paragraph.find(L' ', taken);
        if (wordEnd == std::wstring_view::npos) wordEnd = paragraph.size();
        const bool first = taken == start;
        // The width is measured from the line's start to the word's end, leaving the following
        // blanks out. With 10 pixels a letter and width 50, "ab cd ef" gives "ab cd " (50 fits)
        // and "ef" (80 would not).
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

void PaintLabel(Win32Toolkit& toolkit, HWND window, win32::HDC dc,
                std::optional<toolkit::Colour> back, bool border, std::wstring_view text) {
  win32::RECT area{};
  win32::GetClientRect(window, &area);
  if (back) {
    win32::FillRect(dc, &area, toolkit.Brush(*back));
  } else {
    win32::FillRect(dc, &area, win32::GetSysColorBrush(win32::COLOR_BTNFACE));
  }
  if (border) {
    // A single black line around the label; the text starts inside it.
    win32::FrameRect(dc, &area, toolkit.Brush(0));
    // Colour 0 is black. The text area shrinks by one pixel on each side so the text stays inside
    // the line.
    area = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  }
  win32::SetBkMode(dc, win32::TRANSPARENT);
  win32::SetTextColor(dc, win32::GetSysColor(win32::COLOR_BTNTEXT));
  win32::HGDIOBJ old = win32::SelectObject(dc, toolkit.Font());
  const auto measure = [dc](std::wstring_view part) {
    win32::SIZE size{};
    win32::GetTextExtentPoint32W(dc, part.data(), static_cast<int>(part.size()), &size);
    return static_cast<int>(size.cx);
  };
  win32::SIZE line{};
  // The height of "Ag" in the selected font gives the line spacing.
  win32::GetTextExtentPoint32W(dc, L"Ag", 2, &line);
  win32::RECT place = area;
  for (std::wstring_view part : WrapLines(text, area.right - area.left, measure)) {
    // Lines that would start below the area are not drawn, and DrawTextW clips a partly shown line
    // to place.
    if (place.top >= area.bottom) break;
    win32::DrawTextW(dc, part.data(), static_cast<int>(part.size()), &place,
                     win32::DT_LEFT | win32::DT_SINGLELINE | win32::DT_NOPREFIX);
    place.top += line.cy;
  }
  // The previous font goes back into the device context before painting ends.
  win32::SelectObject(dc, old);
}

void PaintLight(Win32Toolkit& toolkit, HWND window, win32::HDC dc, toolkit::Colour colour,
                bool pressed, bool focus) {
  win32::RECT face{};
  win32::GetClientRect(window, &face);
  win32::FillRect(dc, &face, toolkit.Brush(colour));
  win32::DrawEdge(dc, &face, pressed ? win32::EDGE_SUNKEN : win32::EDGE_RAISED, win32::BF_RECT);
  if (focus) {
    // The focus rectangle is inset by three pixels, so it lies inside the edge that DrawEdge drew.
    win32::RECT inside{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
    win32::DrawFocusRect(dc, &inside);
  }
}

}  // namespace tvl::platform::windows
