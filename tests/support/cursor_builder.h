// Makes icon, cursor and animated-cursor files in memory for tests, well-formed or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/bitmap.h"

namespace tvl::test {

using ByteVector = std::vector<std::uint8_t>;

// A 32-bit DIB with its AND mask (set where the pixel's alpha is 0).
ByteVector IconDib(const platform::Bitmap& image);
// An .ico (or .cur) file with one DIB image per bitmap.
ByteVector IconFileBytes(const std::vector<platform::Bitmap>& images, bool cursor = false);
// A RIFF chunk: tag, size, body and the pad byte.
ByteVector Chunk(std::string_view tag, const ByteVector& body);

struct AniOptions {
  std::optional<std::uint32_t> headerFrames;  // else the number of frames given
  std::optional<std::uint32_t> headerSteps;   // else the length of seq, or the frames
  std::vector<std::uint32_t> seq;             // no "seq " chunk when empty
  bool rate = true;

  AniOptions Frames(std::uint32_t n) const {
    auto o = *this;
    o.headerFrames = n;
    return o;
  }
  AniOptions Steps(std::uint32_t n) const {
    auto o = *this;
    o.headerSteps = n;
    return o;
  }
  AniOptions Seq(std::vector<std::uint32_t> s) const {
    auto o = *this;
    o.seq = std::move(s);
    return o;
  }
  AniOptions NoRate() const {
    auto o = *this;
    o.rate = false;
    return o;
  }
};
// An animated cursor whose frames are the given icon files.
ByteVector AniBytes(const std::vector<ByteVector>& frames, const AniOptions& options = {});

// A square picture of one colour, with the top-left pixel transparent.
platform::Bitmap Square(int size, std::uint32_t argb);

// n cursor files of one opaque 32 x 32 square each, frame i in the colour 0xFF00000i.
std::vector<ByteVector> SolidFrames(int n);

// Writes bytes to a new file in the test's temporary directory and returns its path.
std::string WriteTempFile(std::string_view name, const ByteVector& bytes);

}  // namespace tvl::test
