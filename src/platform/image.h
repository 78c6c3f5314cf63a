// Icons and cursors as the program sees them: loaded from files, drawn through a device context,
// released. Handles are opaque nonzero numbers; 0 stands for none or for a failure.
#pragma once

#include <cstdint>
#include <string>

namespace tvl::platform {

// Kinds of image for LoadImageA.
constexpr std::uint32_t IMAGE_ICON = 1;
constexpr std::uint32_t IMAGE_CURSOR = 2;
// LoadImageA flags.
constexpr std::uint32_t LR_LOADFROMFILE = 16;
// DrawIconEx flags.
constexpr std::uint32_t DI_MASK = 1;
constexpr std::uint32_t DI_IMAGE = 2;
constexpr std::uint32_t DI_NORMAL = 3;
constexpr std::uint32_t DI_DEFAULTSIZE = 8;

// The size at which an icon is drawn when no size is given.
constexpr int kDefaultIconSize = 32;

class Images {
 public:
  virtual ~Images() = default;
  // Loads an icon or a cursor (an animated one too) from the file at path, given whole in UTF-8
  // (a folder's name may hold letters that no ANSI code page has). cx and cy of 0 take the size
  // stored in the file. Returns 0 on failure.
  virtual std::uint32_t LoadImageA(std::uint32_t instance, const std::string& path,
                                   std::uint32_t type, int cx, int cy, std::uint32_t flags) = 0;
  // Draws step frameIndex of an icon or cursor onto the image behind the device context hdc.
  // Returns 0 on failure, among others when frameIndex lies past the last step.
  virtual int DrawIconEx(std::uint32_t hdc, int x, int y, std::uint32_t icon, int cx, int cy,
                         std::uint32_t frameIndex, std::uint32_t brush, std::uint32_t flags) = 0;
  virtual int DestroyIcon(std::uint32_t icon) = 0;
};

}  // namespace tvl::platform
