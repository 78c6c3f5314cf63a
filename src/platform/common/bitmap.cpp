/*
 * Holds the ARGB image type and what is done to it: a size-checked constructor, nearest-pixel and
 * area-averaged scaling, and "source over" drawing of one image onto another with clipping. A size
 * that is out of range gives an empty bitmap. Each scaler and DrawOver gives back or leaves an
 * empty result when either side is empty.
 */
#include "platform/common/bitmap.h"

#include <algorithm>
#include <cmath>

namespace tvl::platform {

Bitmap::Bitmap(int w, int h, std::uint32_t fill) {
  // A side of zero, a negative side or a side over the limit leaves width, height and pixels
  // empty.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return;
  width = w;
  height = h;
  pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

Bitmap ScaleNearest(const Bitmap& source, int w, int h) {
  Bitmap out(w, h);
  if (out.Empty() || source.Empty()) return out;
  // The same size returns a copy of the source.
  if (source.width == w && source.height == h) return source;
  for (int y = 0; y < out.height; ++y) {
    // Integer mapping done in long long so the product cannot overflow int: scaling a height of 4
    // to 8, y = 5 reads source row 5 * 4 / 8 = 2.
    const int sy = static_cast<int>(static_cast<long long>(y) * source.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * source.width / out.width);
      out.At(x, y) = source.At(sx, sy);
    }
  }
  return out;
}

namespace {

// The source pixels that one pixel of a line scaled from `from` to `to` pixels covers, each with
// the share of the pixel's area that it makes.
struct Tap {
  int index;
  double weight;
};
// Example with from 3 and to 2, so scale is 1.5: pixel 0 covers [0, 1.5), taking source 0 at
// weight 2/3 and source 1 at 1/3; pixel 1 takes source 1 at 1/3 and source 2 at 2/3. Each pixel's
// weights add up to 1.
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int t = 0; t < to; ++t) {
    const double start = t * scale;
    const double end = (t + 1) * scale;
    // The s < from test keeps rounding in end from reaching past the last source pixel.
    for (int s = static_cast<int>(start); s < from && s < end; ++s) {
      const double covered = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
      // A source pixel that only touches the edge covers nothing and gets no tap.
      if (covered > 0) taps[static_cast<std::size_t>(t)].push_back({s, covered / scale});
    }
  }
  return taps;
}

}  // namespace

Bitmap ScaleSmooth(const Bitmap& source, int w, int h) {
  Bitmap out(w, h);
  if (out.Empty() || source.Empty()) return out;
  if (source.width == w && source.height == h) return source;
  const auto columns = AreaTaps(source.width, out.width);
  const auto rows = AreaTaps(source.height, out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      double alpha = 0;
      double channel[3] = {0, 0, 0};
      for (const Tap& row : rows[static_cast<std::size_t>(y)]) {
        for (const Tap& column : columns[static_cast<std::size_t>(x)]) {
          const std::uint32_t pixel = source.At(column.index, row.index);
          const double weight = row.weight * column.weight * static_cast<double>(pixel >> 24);
          alpha += weight;
          for (int c = 0; c < 3; ++c)
            channel[c] += weight * static_cast<double>(pixel >> (8 * c) & 0xFF);
        }
      }
      // An area that is fully transparent leaves the output pixel at 0, its fill from the
      // constructor.
      if (alpha <= 0) continue;
      std::uint32_t pixel = static_cast<std::uint32_t>(std::clamp(std::lround(alpha), 0L, 255L))
                            << 24;
      for (int c = 0; c < 3; ++c) {
        pixel |= static_cast<std::uint32_t>(std::clamp(std::lround(channel[c] / alpha), 0L, 255L))
                 << (8 * c);
      }
      out.At(x, y) = pixel;
    }
  }
  return out;
}

namespace {

std::uint32_t Blend(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const std::uint32_t da = dst >> 24;
  // "source over": result alpha and the colour channels weighted by alpha.
  const std::uint32_t outA = a + da * (255 - a) / 255;
  if (outA == 0) return 0;
  std::uint32_t out = outA << 24;
  // Shifts 0, 8 and 16 cover the three colour channels; alpha was set on its own above.
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t s = (src >> shift) & 0xFF;
    const std::uint32_t d = (dst >> shift) & 0xFF;
    // The min below catches a value over 255 left by rounding.
    const std::uint32_t c = (s * a + d * da * (255 - a) / 255) / outA;
    out |= std::min<std::uint32_t>(c, 255) << shift;
  }
  return out;
}

}  // namespace

void DrawOver(Bitmap& target, const Bitmap& source, int x, int y, bool useAlpha) {
  if (target.Empty() || source.Empty()) return;
  const int x0 = std::max(0, x);
  const int y0 = std::max(0, y);
  // The far edges are worked out in long long so x + width cannot overflow; with a negative x,
  // drawing starts at source column -x.
  const long long x1 = std::min<long long>(target.width, static_cast<long long>(x) + source.width);
  const long long y1 =
      std::min<long long>(target.height, static_cast<long long>(y) + source.height);
  for (int ty = y0; ty < y1; ++ty) {
    for (int tx = x0; tx < x1; ++tx) {
      const std::uint32_t s = source.At(tx - x, ty - y);
      // With useAlpha false the source's alpha is ignored and forced to 255.
      target.At(tx, ty) = useAlpha ? Blend(target.At(tx, ty), s) : (s | 0xFF000000u);
    }
  }
}

}  // namespace tvl::platform
