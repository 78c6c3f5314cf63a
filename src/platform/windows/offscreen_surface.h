// An image in memory that the system draws into through a device context of its own: what a
// picture box keeps of what was drawn on it.
#pragma once

#include <cstdint>

#include "platform/common/bitmap.h"

namespace tvl::platform::windows {

class OffscreenSurface {
 public:
  // A w x h image, every pixel transparent black.
  OffscreenSurface(int w, int h);
  ~OffscreenSurface();
  OffscreenSurface(const OffscreenSurface&) = delete;
  OffscreenSurface& operator=(const OffscreenSurface&) = delete;

  // The device context that draws into the image; 0 when the system gave none.
  std::uint32_t DeviceContext() const;
  // What the image holds now, as 0xAARRGGBB pixels.
  Bitmap Pixels() const;

 private:
  int width_;
  int height_;
  void* dc_ = nullptr;
  void* bitmap_ = nullptr;
  void* previous_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

}  // namespace tvl::platform::windows
