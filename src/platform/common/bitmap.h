// A plain pixel image: 32-bit ARGB values (0xAARRGGBB), rows from top to bottom. Alpha 0 is a
// transparent pixel, 255 an opaque one. The toolkits convert it to and from their own images.
#pragma once

#include <cstdint>
#include <vector>

namespace tvl::platform {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height values

  Bitmap() = default;
  Bitmap(int w, int h, std::uint32_t fill = 0);

  bool Empty() const { return width <= 0 || height <= 0; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Bitmap&) const = default;
};

// The largest width or height that any image of the program may have.
constexpr int kMaxBitmapSide = 4096;

// The image scaled to w x h by taking the nearest source pixel.
Bitmap ScaleNearest(const Bitmap& source, int w, int h);

// The image scaled to w x h smoothly: each pixel is the average of the source area it covers,
// weighted by how much of each source pixel it covers and by alpha.
Bitmap ScaleSmooth(const Bitmap& source, int w, int h);

// Draws source over target with its top-left corner at (x, y), blending by the source's alpha;
// what falls outside target is cut off. With useAlpha false every source pixel is copied opaque.
void DrawOver(Bitmap& target, const Bitmap& source, int x, int y, bool useAlpha = true);

}  // namespace tvl::platform
