/*
 * Turns program resources and images into pictures and GDI objects. Raw resource bytes are decoded
 * through OLE's picture loader or the icon-file reader into 32-bit Bitmaps. Bitmaps go back to the
 * system as top-down DIB sections, or as icons whose mask marks the fully transparent pixels. Each
 * maker returns null or nothing on failure and leaves the handle to the caller.
 */
#include "platform/windows/win32_pictures.h"

#include <cstring>
#include <vector>

#include "platform/common/cursor_file.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

namespace {

// Looks up an RT_RCDATA resource of the program by name; the span points into the loaded module
// and is empty when the resource is missing or cannot be loaded.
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

}  // namespace

void* MakeSection(const Bitmap& image, std::uint32_t** bits) {
  // A top-down 32-bit layout matches Bitmap's rows, so the pixels copy in one block.
  const win32::BITMAPINFO info = win32::TopDownBitmapInfo(image.width, image.height);
  void* pixels = nullptr;
  win32::HBITMAP section =
      win32::CreateDIBSection(nullptr, &info, win32::DIB_RGB_COLORS, &pixels, nullptr, 0);
  // On failure null is returned and bits is left untouched.
  if (section == nullptr || pixels == nullptr) return nullptr;
  std::memcpy(pixels, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  if (bits != nullptr) *bits = static_cast<std::uint32_t*>(pixels);
  return section;
}

std::optional<Bitmap> DecodePicture(std::span<const std::uint8_t> bytes) {
  // Input that is empty or over 64 << 20 = 67,108,864 bytes is refused before any memory is
  // allocated.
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
  // The 1 hands the memory to the stream, which frees it on release; only if the stream is not
  // made is it freed here.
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
    // The picture's bitmap handle is read through its interface table, as a 32-bit value.
    if (object->table->get_Handle(picture, &handle) >= 0 && handle != 0) {
      auto* bitmap = win32::HandleFrom32(handle);
      // Bitmaps with a side outside 1..kMaxBitmapSide are refused.
      if (win32::GetObjectW(bitmap, sizeof header, &header) != 0 && header.bmWidth > 0 &&
          header.bmHeight > 0 && header.bmWidth <= kMaxBitmapSide &&
          header.bmHeight <= kMaxBitmapSide) {
        Bitmap image(header.bmWidth, header.bmHeight);
        win32::BITMAPINFO info = win32::TopDownBitmapInfo(image.width, image.height);
        win32::HDC screen = win32::GetDC(nullptr);
        // GetDIBits converts the bitmap into the 32-bit top-down layout; the result is kept only
        // when every row was copied.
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
  // Any success of CoInitializeEx, including an earlier start on this thread, is balanced by one
  // CoUninitialize.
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
  // The icon file's image closest to size is chosen, then decoded.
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
      // Only fully transparent pixels (alpha 0) are masked; at x = 10 the bit is 0x80 >> 2 = 0x20
      // in byte 1 of the row.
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
  // CreateIconIndirect copies both bitmaps, so they are deleted whether the icon was made or not.
  if (info.hbmMask != nullptr) win32::DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) win32::DeleteObject(info.hbmColor);
  return icon;
}

void* BitmapHandle(const Bitmap& image) {
  // An empty image gives null rather than a zero-sized section.
  if (image.Empty()) return nullptr;
  return MakeSection(image, nullptr);
}

}  // namespace tvl::platform::windows
