/*
 * Gives the program a memory device context drawing into a bitmap it can read back, one 32-bit
 * word per pixel. The constructor builds the context and bitmap, zeroes them and selects the
 * bitmap; the destructor undoes this in reverse.
 */
#include "platform/windows/offscreen_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/windows/win32.h"

namespace tvl::platform::windows {

OffscreenSurface::OffscreenSurface(int w, int h)
    : width_(std::clamp(w, 0, kMaxBitmapSide)), height_(std::clamp(h, 0, kMaxBitmapSide)) {
  if (width_ == 0 || height_ == 0) return;
  dc_ = win32::CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) return;
  const win32::BITMAPINFO info = win32::TopDownBitmapInfo(width_, height_);
  void* bits = nullptr;
  bitmap_ = win32::CreateDIBSection(dc_, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
  // On failure bits_ stays null, so DeviceContext returns 0 and Pixels an empty Bitmap.
  if (bitmap_ == nullptr || bits == nullptr) return;
  bits_ = static_cast<std::uint32_t*>(bits);
  std::memset(bits_, 0, static_cast<std::size_t>(width_) * height_ * sizeof *bits_);
  previous_ = win32::SelectObject(dc_, bitmap_);
}

OffscreenSurface::~OffscreenSurface() {
  // The original object goes back first, since GDI will not delete a bitmap still selected into a
  // context.
  if (dc_ != nullptr && previous_ != nullptr) win32::SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) win32::DeleteObject(bitmap_);
  if (dc_ != nullptr) win32::DeleteDC(dc_);
}

std::uint32_t OffscreenSurface::DeviceContext() const {
  return bits_ != nullptr ? win32::Handle32(dc_) : 0;
}

Bitmap OffscreenSurface::Pixels() const {
  if (bits_ == nullptr) return {};
  // Finishes pending GDI drawing so the copy sees it.
  win32::GdiFlush();
  Bitmap image(width_, height_);
  std::memcpy(image.pixels.data(), bits_, image.pixels.size() * sizeof(std::uint32_t));
  return image;
}

}  // namespace tvl::platform::windows
