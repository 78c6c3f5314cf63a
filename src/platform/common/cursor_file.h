// Reader of icon and cursor files (.ico, .cur) and of animated cursors (RIFF "ACON" files).
// Every file is taken as untrusted: each size, offset and count is checked against the bytes
// actually present before it is used, and the number of images and frames is bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/common/bitmap.h"

namespace tvl::platform {

// Bounds on what a file may contain.
constexpr std::size_t kMaxCursorFileBytes = 8u << 20;
constexpr std::size_t kMaxIconImages = 64;
constexpr std::size_t kMaxCursorFrames = 256;
constexpr std::size_t kMaxCursorSteps = 1024;
constexpr int kMaxIconSide = 256;

// One image of an icon or cursor file, its bytes copied out: either a PNG stream or a DIB
// (BITMAPINFOHEADER, colours, colour rows and the AND mask rows).
struct IconImage {
  int width = 0;  // from the directory; 256 where the directory says 0
  int height = 0;
  int bitCount = 0;
  std::uint16_t hotspotX = 0;  // cursors only
  std::uint16_t hotspotY = 0;
  bool png = false;
  std::vector<std::uint8_t> data;
};

struct IconFile {
  bool cursor = false;  // type 2 in the header; 1 is an icon
  std::vector<IconImage> images;
};

struct AnimatedCursorHeader {
  std::uint32_t frames = 0;
  std::uint32_t steps = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitCount = 0;
  std::uint32_t planes = 0;
  std::uint32_t displayRate = 0;  // jiffies (1/60 s) per step
  std::uint32_t flags = 0;        // 1: frames are icon files, 2: a "seq " chunk is present
};

struct AnimatedCursor {
  AnimatedCursorHeader header;
  std::vector<IconFile> frames;
  // The frame shown at each step: from the "seq " chunk, else 0, 1, 2... one step per frame.
  std::vector<std::uint32_t> sequence;
  std::vector<std::uint32_t> rates;  // from the "rate" chunk, one per step; empty without one
};

// Each reader fails, saying why, when the bytes are not a valid file.
Result<IconFile> ParseIconFile(std::span<const std::uint8_t> bytes);
Result<AnimatedCursor> ParseAnimatedCursor(std::span<const std::uint8_t> bytes);
bool IsAnimatedCursor(std::span<const std::uint8_t> bytes);
bool IsPng(std::span<const std::uint8_t> bytes);

// Decodes a DIB image of an icon or cursor: 1, 4, 8, 24 or 32 bits per pixel without
// compression. Pixels whose AND-mask bit is set become transparent; a 32-bit image that carries
// alpha values keeps them.
Result<Bitmap> DecodeIconDib(std::span<const std::uint8_t> bytes);

// Decodes a PNG stream; handed in by the toolkit (the program has no PNG decoder of its own).
using PngDecoder = std::function<Result<Bitmap>(std::span<const std::uint8_t>)>;

// The image of the file closest to the wanted size (0: 32 x 32), more colours first.
const IconImage* ChooseIconImage(const IconFile& file, int wantWidth, int wantHeight);

// Decodes one image, PNG images through png (which may be empty: then they fail).
Result<Bitmap> DecodeIconImage(const IconImage& image, const PngDecoder& png);

// Whether the bytes are a whole icon or cursor file, or animated cursor, as this reader reads it:
// every DIB image decodes and every PNG image starts with the PNG signature. A file that fails is
// kept from loaders that trust what they read (the system's own among them).
Status CheckIconOrCursorFile(std::span<const std::uint8_t> bytes);

}  // namespace tvl::platform
