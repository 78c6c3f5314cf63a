// Pictures of the Win32 toolkit: the program's resources decoded, and icons and bitmaps of the
// system made from images. For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/common/bitmap.h"

namespace tvl::platform::windows {

// Pictures built into the program (its resources), decoded: JPEG pictures through OLE's picture
// loader, icons through the program's own reader. Nothing when the resource is missing or damaged.
std::optional<Bitmap> DecodePicture(std::span<const std::uint8_t> bytes);
std::optional<Bitmap> ResourcePicture(std::string_view name);
std::optional<Bitmap> ResourceIcon(std::string_view name, int size);
// An icon made from an image: its colours, and a mask that is see-through where the image is.
// Returns the icon's handle (0 on failure); the caller destroys it.
void* IconFromBitmap(const Bitmap& image);
// A device-independent bitmap of the system holding the image; the caller deletes it.
void* BitmapHandle(const Bitmap& image);
// A 32-bit section of the image's size with its pixels copied in; bits, when given, points at the
// section's pixels. The caller deletes it.
void* MakeSection(const Bitmap& image, std::uint32_t** bits);

}  // namespace tvl::platform::windows
