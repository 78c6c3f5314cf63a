// Pictures of the Win32 toolkit: the program's resources decoded, icons and bitmaps made from
// images, picture boxes that keep what is drawn on them, and image lists.
#include <algorithm>
#include <cstring>

#include "platform/common/cursor_file.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform::windows {

namespace {

constexpr wchar_t kPictureClass[] = L"TarvolinkPicture";

std::span<const std::uint8_t> ResourceBytes(std::string_view name) {
  win32::HMODULE module = win32::GetModuleHandleW(nullptr);
  const std::wstring wide = WideFromUtf8(name);
  win32::HRSRC found = win32::FindResourceW(module, wide.c_str(), win32::RT_RCDATA);
  if (found == nullptr) return {};
  win32::HGLOBAL loaded = win32::LoadResource(module, found);
  const void* data = loaded != nullptr ? win32::LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), win32::SizeofResource(module, found)};
}

void Release(void* object) {
  if (object != nullptr) static_cast<win32::ComObject*>(object)->table->Release(object);
}

// A 32-bit section of the image's size, its pixels copied in; bits points at them.
win32::HBITMAP MakeSection(const Bitmap& image, std::uint32_t** bits) {
  const win32::BITMAPINFO info = win32::TopDownBitmapInfo(image.width, image.height);
  void* pixels = nullptr;
  win32::HBITMAP section =
      win32::CreateDIBSection(nullptr, &info, win32::DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (section == nullptr || pixels == nullptr) return nullptr;
  std::memcpy(pixels, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  if (bits != nullptr) *bits = static_cast<std::uint32_t*>(pixels);
  return section;
}

}  // namespace

std::optional<Bitmap> DecodePicture(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > (64u << 20)) return std::nullopt;
  win32::HGLOBAL memory = win32::GlobalAlloc(win32::GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr) return std::nullopt;
  void* target = win32::GlobalLock(memory);
  if (target == nullptr) {
    win32::GlobalFree(memory);
    return std::nullopt;
  }
  std::memcpy(target, bytes.data(), bytes.size());
  win32::GlobalUnlock(memory);
  void* stream = nullptr;
  if (win32::CreateStreamOnHGlobal(memory, 1, &stream) < 0 || stream == nullptr) {
    win32::GlobalFree(memory);
    return std::nullopt;
  }
  // COM may already run on this thread; then this only counts one more user.
  const win32::HRESULT com = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED);
  void* picture = nullptr;
  std::optional<Bitmap> result;
  if (win32::OleLoadPicture(stream, static_cast<win32::LONG>(bytes.size()), 0, &win32::IID_IPicture,
                            &picture) >= 0 &&
      picture != nullptr) {
    win32::UINT handle = 0;
    auto* object = static_cast<win32::ComObject*>(picture);
    win32::BITMAP header{};
    if (object->table->get_Handle(picture, &handle) >= 0 && handle != 0) {
      auto* bitmap = win32::HandleFrom32(handle);
      if (win32::GetObjectW(bitmap, sizeof header, &header) != 0 && header.bmWidth > 0 &&
          header.bmHeight > 0 && header.bmWidth <= kMaxBitmapSide &&
          header.bmHeight <= kMaxBitmapSide) {
        Bitmap image(header.bmWidth, header.bmHeight);
        win32::BITMAPINFO info = win32::TopDownBitmapInfo(image.width, image.height);
        win32::HDC screen = win32::GetDC(nullptr);
        const int rows = win32::GetDIBits(screen, bitmap, 0, static_cast<win32::UINT>(image.height),
                                          image.pixels.data(), &info, win32::DIB_RGB_COLORS);
        win32::ReleaseDC(nullptr, screen);
        if (rows == image.height) {
          for (std::uint32_t& pixel : image.pixels) pixel |= 0xFF000000u;  // a photo is opaque
          result = std::move(image);
        }
      }
    }
    Release(picture);
  }
  Release(stream);  // frees the memory with it
  if (com >= 0) win32::CoUninitialize();
  return result;
}

std::optional<Bitmap> ResourcePicture(std::string_view name) {
  return DecodePicture(ResourceBytes(name));
}

std::optional<Bitmap> ResourceIcon(std::string_view name, int size) {
  if (name.empty()) return std::nullopt;
  const Result<IconFile> file = ParseIconFile(ResourceBytes(name));
  if (!file) return std::nullopt;
  const IconImage* image = ChooseIconImage(*file, size, size);
  if (image == nullptr) return std::nullopt;
  Result<Bitmap> bitmap = DecodeIconImage(*image, {});
  if (!bitmap) return std::nullopt;
  return std::move(bitmap).Value();
}

void* IconFromBitmap(const Bitmap& image) {
  if (image.Empty()) return nullptr;
  // The mask: one bit a pixel, rows padded to 16 bits; a set bit is see-through.
  const int stride = (image.width + 15) / 16 * 2;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(stride) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((image.At(x, y) >> 24) == 0) {
        mask[static_cast<std::size_t>(y) * stride + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  win32::ICONINFO info{};
  info.fIcon = 1;
  info.hbmMask = win32::CreateBitmap(image.width, image.height, 1, 1, mask.data());
  info.hbmColor = MakeSection(image, nullptr);
  void* icon = nullptr;
  if (info.hbmMask != nullptr && info.hbmColor != nullptr) icon = win32::CreateIconIndirect(&info);
  if (info.hbmMask != nullptr) win32::DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) win32::DeleteObject(info.hbmColor);
  return icon;
}

void* BitmapHandle(const Bitmap& image) {
  if (image.Empty()) return nullptr;
  return MakeSection(image, nullptr);
}

// --- picture boxes ---------------------------------------------------------------------------

Win32PictureBox::Win32PictureBox(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit,
                                 void* parent, int width, int height)
    : Win32Control(spec, nullptr),
      toolkit_(toolkit),
      width_(std::clamp(width, 1, kMaxBitmapSide)),
      height_(std::clamp(height, 1, kMaxBitmapSide)) {
  const win32::DWORD style = win32::WS_CHILD | win32::WS_CLIPSIBLINGS | win32::WS_CLIPCHILDREN |
                             (spec.singleBorder ? win32::WS_BORDER : 0) |
                             (spec.tabIndex >= 0 ? win32::WS_TABSTOP : 0);
  auto* window = win32::CreateWindowExW(0, kPictureClass, L"", style, 0, 0, width_, height_,
                                        static_cast<win32::HWND>(parent), nullptr,
                                        win32::GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) throw toolkit::ToolkitError("cannot make the picture box");
  SetWindow(window);
  dc_ = win32::CreateCompatibleDC(nullptr);
  Restart();
}

Win32PictureBox::~Win32PictureBox() {
  if (dc_ != nullptr && previous_ != nullptr) win32::SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) win32::DeleteObject(bitmap_);
  if (dc_ != nullptr) win32::DeleteDC(dc_);
}

std::uint32_t Win32PictureBox::HWnd() const { return win32::Handle32(Window()); }

std::uint32_t Win32PictureBox::HDC() const { return bits_ != nullptr ? win32::Handle32(dc_) : 0; }

void Win32PictureBox::Restart() {
  // The box's image starts anew from its picture; the device context stays the same.
  Bitmap start(width_, height_);
  if (picture_.image) DrawOver(start, *picture_.image, 0, 0);
  std::uint32_t* bits = nullptr;
  win32::HBITMAP section = MakeSection(start, &bits);
  if (section == nullptr || dc_ == nullptr) return;
  win32::HGDIOBJ old = win32::SelectObject(dc_, section);
  if (previous_ == nullptr) previous_ = old;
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
  if (autoSize_ && !picture_.Empty()) {
    width_ = std::min(picture_.image->width, kMaxBitmapSide);
    height_ = std::min(picture_.image->height, kMaxBitmapSide);
  }
  Restart();
}

void Win32PictureBox::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on && !picture_.Empty()) SetPicture(picture_);
}

toolkit::Picture Win32PictureBox::Image() const {
  Bitmap image(width_, height_);
  if (bits_ != nullptr) {
    win32::GdiFlush();
    std::memcpy(image.pixels.data(), bits_, image.pixels.size() * sizeof(std::uint32_t));
  }
  return {0, std::make_shared<const Bitmap>(std::move(image))};
}

void Win32PictureBox::Paint(void* dc) const {
  if (dc_ == nullptr || bits_ == nullptr) return;
  win32::RECT area{};
  win32::GetClientRect(static_cast<win32::HWND>(Window()), &area);
  win32::FillRect(static_cast<win32::HDC>(dc), &area,
                  win32::GetSysColorBrush(win32::COLOR_BTNFACE));
  win32::BitBlt(static_cast<win32::HDC>(dc), 0, 0, width_, height_, dc_, 0, 0, win32::SRCCOPY);
}

void Win32PictureBox::RaiseMouseMove(int button, int shift, int xPixels, int yPixels) {
  if (!mouseMove_) return;
  // A copy: the handler may replace itself.
  const auto handler = mouseMove_;
  handler(button, shift, static_cast<float>(xPixels) * toolkit_.TwipsPerPixelX(),
          static_cast<float>(yPixels) * toolkit_.TwipsPerPixelY());
}

// --- image lists -----------------------------------------------------------------------------

Win32ImageList::Win32ImageList(const toolkit::ControlSpec& spec)
    : Win32Control(spec, nullptr), size_(spec.imageSize > 0 ? spec.imageSize : 32) {}

Win32ImageList::~Win32ImageList() = default;

void Win32ImageList::Add(int index, std::string_view key, const toolkit::Picture& picture) {
  if (index < 1 || index > Count() + 1) throw toolkit::ToolkitError("index out of bounds");
  if (picture.Empty()) throw toolkit::ToolkitError("invalid picture");
  for (const auto& entry : images_) {
    if (entry.first == key) throw toolkit::ToolkitError("key is not unique");
  }
  images_.insert(images_.begin() + (index - 1),
                 {std::string(key), ScaleNearest(*picture.image, size_, size_)});
}

toolkit::Picture Win32ImageList::ExtractIcon(std::string_view key) {
  for (const auto& entry : images_) {
    if (entry.first != key) continue;
    void* icon = IconFromBitmap(entry.second);
    if (icon == nullptr) throw toolkit::ToolkitError("cannot make the icon");
    return {win32::Handle32(icon), std::make_shared<const Bitmap>(entry.second)};
  }
  throw toolkit::ToolkitError("element not found");
}

}  // namespace tvl::platform::windows
