/*
 * Implements picture boxes that keep their drawing in a persistent 32-bit image, and image lists
 * that store pictures scaled to one square size. A box owns a memory device context with a section
 * selected into it. Restart rebuilds that section from the back colour and the picture whenever
 * the picture or size changes. The window procedure paints by copying the section and turns mouse
 * moves into twips for the box's handler. Image lists hand out icons made from their stored
 * bitmaps.
 */
#include "platform/windows/win32_picturebox.h"

#include <algorithm>
#include <cstring>

#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_toolkit.h"
#include "platform/windows/win32_window.h"

namespace tvl::platform::windows {

namespace {

// A colour of the system (0x00BBGGRR) as an opaque pixel of an image (0xAARRGGBB).
std::uint32_t ArgbOf(toolkit::Colour colour) {
  // The red and blue bytes swap places and alpha is set: 0x00332211 becomes 0xFF000000 | 0x110000
  // | 0x2200 | 0x33 = 0xFF112233.
  return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

// The shift keys of a mouse event as the program reports them.
constexpr int kShiftKey = 1;
// The two flags are ORed, so Shift and Ctrl together give 3.
constexpr int kCtrlKey = 2;

}  // namespace

win32::LRESULT __stdcall PictureProcedure(win32::HWND window, win32::UINT message,
                                          win32::WPARAM wParam, win32::LPARAM lParam) {
  // Messages sent while CreateWindowExW runs come before the constructor's SetWindow links the
  // window, so box can be null and each case checks it.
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
      // Reporting the background as erased skips the default erase, since Paint fills the whole
      // client area itself.
      return 1;
    case win32::WM_MOUSEMOVE: {
      if (box == nullptr) return 0;
      int button = 0;
      if ((wParam & win32::MK_LBUTTON) != 0) button |= toolkit::vbLeftButton;
      if ((wParam & win32::MK_RBUTTON) != 0) button |= toolkit::vbRightButton;
      if ((wParam & win32::MK_MBUTTON) != 0) button |= toolkit::vbMiddleButton;
      int shift = 0;
      if ((wParam & win32::MK_SHIFT) != 0) shift |= kShiftKey;
      if ((wParam & win32::MK_CONTROL) != 0) shift |= kCtrlKey;
      // The low and high words are read as signed shorts so positions left of or above the window
      // come out negative: 0xFFFF becomes -1.
      box->RaiseMouseMove(button, shift, static_cast<short>(lParam & 0xFFFF),
                          static_cast<short>(lParam >> 16 & 0xFFFF));
      return 0;
    }
    case win32::WM_GETOBJECT: {
      // A picture box is read as a picture.
      win32::LRESULT answer = 0;
      if (AnswerAccessibleObject(window, L"Static", wParam, lParam, answer)) return answer;
      return win32::DefWindowProcW(window, message, wParam, lParam);
    }
    default: {
      bool handled = false;
      // Messages that ChildNotification does not take get the default processing.
      const win32::LRESULT result = ChildNotification(message, wParam, lParam, handled);
      if (handled) return result;
      return win32::DefWindowProcW(window, message, wParam, lParam);
    }
  }
}

Win32PictureBox::Win32PictureBox(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit,
                                 void* parent, int width, int height,
                                 std::optional<toolkit::Colour> back)
    : Win32Control(spec, nullptr),
      toolkit_(toolkit),
      back_(back),
      width_(std::clamp(width, 1, kMaxBitmapSide)),
      height_(std::clamp(height, 1, kMaxBitmapSide)) {
  const win32::DWORD style = win32::WS_CHILD | win32::WS_CLIPSIBLINGS | win32::WS_CLIPCHILDREN |
                             (spec.singleBorder ? win32::WS_BORDER : 0) |
                             (spec.tabIndex >= 0 ? win32::WS_TABSTOP : 0);
  auto* window = win32::CreateWindowExW(0, kPictureClass, L"", style, 0, 0, width_, height_,
                                        static_cast<win32::HWND>(parent), nullptr,
                                        win32::GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) throw toolkit::ToolkitError("cannot make the picture box");
  // SetWindow must come before Restart, which resizes and invalidates the window only when
  // Window() is set. If the memory DC cannot be made, Restart keeps no section, HDC() returns 0
  // and Paint draws nothing.
  SetWindow(window);
  dc_ = win32::CreateCompatibleDC(nullptr);
  Restart();
}

Win32PictureBox::~Win32PictureBox() {
  // The DC's original object goes back in first, so the section is no longer selected when it is
  // deleted.
  if (dc_ != nullptr && previous_ != nullptr) win32::SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) win32::DeleteObject(bitmap_);
  if (dc_ != nullptr) win32::DeleteDC(dc_);
}

std::uint32_t Win32PictureBox::HWnd() const { return win32::Handle32(Window()); }

// Returns 0 until a section exists, since the DC has no image to draw on before that.
std::uint32_t Win32PictureBox::HDC() const { return bits_ != nullptr ? win32::Handle32(dc_) : 0; }

void Win32PictureBox::Restart() {
  // The box's image starts anew from its picture; the device context stays the same.
  Bitmap start(width_, height_, back_ ? ArgbOf(*back_) : 0);
  // The picture is drawn at the top-left corner; the rest keeps the back colour, or stays fully
  // transparent (0) without one.
  if (picture_.image) DrawOver(start, *picture_.image, 0, 0);
  std::uint32_t* bits = nullptr;
  win32::HBITMAP section = MakeSection(start, &bits);
  // On failure the old section and bits stay in use.
  if (section == nullptr || dc_ == nullptr) return;
  win32::HGDIOBJ old = win32::SelectObject(dc_, section);
  // Only the object the DC held at first is kept, for the destructor to put back.
  if (previous_ == nullptr) previous_ = old;
  // The old section can be deleted now because selecting the new one took it out of the DC.
  if (bitmap_ != nullptr) win32::DeleteObject(bitmap_);
  bitmap_ = section;
  bits_ = bits;
  if (Window() != nullptr) {
    win32::SetWindowPos(static_cast<win32::HWND>(Window()), nullptr, 0, 0, width_, height_,
                        win32::SWP_NOMOVE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
    win32::InvalidateRect(static_cast<win32::HWND>(Window()), nullptr, 0);
  }
}

void Win32PictureBox::SetPicture(const toolkit::Picture& picture) {
  picture_ = picture;
  // With AutoSize the box takes the picture's size, capped at kMaxBitmapSide; otherwise the
  // picture is clipped to the box or padded by it.
  if (autoSize_ && !picture_.Empty()) {
    width_ = std::min(picture_.image->width, kMaxBitmapSide);
    height_ = std::min(picture_.image->height, kMaxBitmapSide);
  }
  Restart();
}

void Win32PictureBox::SetSize(int width, int height) {
  width_ = std::clamp(width, 1, kMaxBitmapSide);
  height_ = std::clamp(height, 1, kMaxBitmapSide);
  Restart();
}

void Win32PictureBox::SetAutoSize(bool on) {
  autoSize_ = on;
  // Turning AutoSize on resizes to the current picture at once; turning it off keeps the present
  // size.
  if (on && !picture_.Empty()) SetPicture(picture_);
}

toolkit::Picture Win32PictureBox::Image() const {
  Bitmap image(width_, height_);
  if (bits_ != nullptr) {
    // Pending GDI drawing into the section is flushed before its pixels are read directly.
    win32::GdiFlush();
    std::memcpy(image.pixels.data(), bits_, image.pixels.size() * sizeof(std::uint32_t));
  }
  // The copy has no system handle (0), only its pixels.
  return {0, std::make_shared<const Bitmap>(std::move(image))};
}

void Win32PictureBox::Paint(void* dc) const {
  if (dc_ == nullptr || bits_ == nullptr) return;
  win32::RECT area{};
  win32::GetClientRect(static_cast<win32::HWND>(Window()), &area);
  // The whole client area is filled first so any part outside the image shows the back colour or
  // the button face.
  win32::FillRect(static_cast<win32::HDC>(dc), &area,
                  back_ ? toolkit_.Brush(*back_) : win32::GetSysColorBrush(win32::COLOR_BTNFACE));
  win32::BitBlt(static_cast<win32::HDC>(dc), 0, 0, width_, height_, dc_, 0, 0, win32::SRCCOPY);
}

void Win32PictureBox::RaiseMouseMove(int button, int shift, int xPixels, int yPixels) {
  if (!mouseMove_) return;
  // A copy: the handler may replace itself.
  const auto handler = mouseMove_;
  // Pixels become twips: x = 10 at 15 twips a pixel gives 150.0.
  handler(button, shift, static_cast<float>(xPixels) * toolkit_.TwipsPerPixelX(),
          static_cast<float>(yPixels) * toolkit_.TwipsPerPixelY());
}

// --- image lists -----------------------------------------------------------------------------

Win32ImageList::Win32ImageList(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit)
    : Win32Control(spec, nullptr), toolkit_(toolkit) {
  // A side of 0 or less means 32; at 144 dots per inch 32 becomes 32 * 144 / 96 = 48 pixels.
  const int side = spec.imageSize > 0 ? spec.imageSize : 32;
  size_ = std::clamp(side * toolkit.Screen().dpiX / 96, 1, kMaxBitmapSide);
}

Win32ImageList::~Win32ImageList() = default;

void Win32ImageList::Add(int index, std::string_view key, const toolkit::Picture& picture) {
  // Indexes count from 1 and Count() + 1 appends, so an empty list takes only index 1.
  if (index < 1 || index > Count() + 1) throw toolkit::ToolkitError("index out of bounds");
  if (picture.Empty()) throw toolkit::ToolkitError("invalid picture");
  for (const auto& entry : images_) {
    if (entry.first == key) throw toolkit::ToolkitError("key is not unique");
  }
  // Each image is stored already scaled to the list's square size.
  images_.insert(images_.begin() + (index - 1),
                 {std::string(key), ScaleSmooth(*picture.image, size_, size_)});
}

toolkit::Picture Win32ImageList::ExtractIcon(std::string_view key) {
  for (const auto& entry : images_) {
    if (entry.first != key) continue;
    // The icon is made at the small icon size, while the returned picture carries the list-size
    // bitmap.
    const int side = toolkit_.Screen().smallIconSize;
    void* icon = IconFromBitmap(ScaleSmooth(entry.second, side, side));
    if (icon == nullptr) throw toolkit::ToolkitError("cannot make the icon");
    return {win32::Handle32(icon), std::make_shared<const Bitmap>(entry.second)};
  }
  throw toolkit::ToolkitError("element not found");
}

}  // namespace tvl::platform::windows
