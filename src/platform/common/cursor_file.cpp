/*
 * Reads icon and cursor files (a directory of images) and RIFF animated cursors (an "anih" header,
 * a "fram" list of such files, and optional "seq " and "rate" chunks) from byte spans, checking
 * every size and offset before it reads. It decodes a plain DIB image into a Bitmap, hands PNG
 * images to a caller's decoder, and picks the image closest to a wanted size.
 * CheckIconOrCursorFile is the whole path: the file is parsed as an animated cursor or as a plain
 * file, then each image is checked. Every failure comes back as a Failure with a short reason.
 */
#include "platform/common/cursor_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/common/byte_order.h"

namespace tvl::platform {

namespace {

using Bytes = std::span<const std::uint8_t>;

// These helpers check no bounds; every caller first checks that the bytes are there.
std::uint16_t U16(Bytes b, std::size_t at) { return GetLittle16(b.data() + at); }

std::uint32_t U32(Bytes b, std::size_t at) { return GetLittle32(b.data() + at); }

std::int32_t I32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

bool Tag(Bytes b, std::size_t at, std::string_view tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag.data(), 4) == 0;
}

// One chunk of a RIFF container: its four-character id and its body.
struct Chunk {
  Bytes id;
  Bytes body;
};

// Walks the chunks in bytes, one after the other; each step moves on by at least eight bytes.
// Returns false at a chunk whose size runs past the end.
template <class Visit>
bool WalkChunks(Bytes bytes, Visit&& visit) {
  std::size_t pos = 0;
  // The step check below keeps pos within the span, so this subtraction cannot wrap.
  while (bytes.size() - pos >= 8) {
    const std::uint32_t size = U32(bytes, pos + 4);
    // The size is compared with what is left rather than added to pos, so a huge size cannot
    // overflow.
    if (size > bytes.size() - pos - 8) return false;
    // A visitor that returns false stops the walk, yet the walk still counts as whole; callers
    // carry the reason in their own string.
    if (!visit(Chunk{bytes.subspan(pos, 4), bytes.subspan(pos + 8, size)})) return true;
    // RIFF chunks are padded to an even length: a size of 5 gives a step of 14.
    const std::size_t step = std::size_t{8} + size + (size & 1u);
    if (step > bytes.size() - pos) break;  // the pad byte of the last chunk may be missing
    pos += step;
  }
  return true;
}

bool IdIs(const Chunk& chunk, std::string_view tag) { return Tag(chunk.id, 0, tag); }

}  // namespace

bool IsPng(Bytes bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// Needs "RIFF" at byte 0 and "ACON" at byte 8, so at least 12 bytes.
bool IsAnimatedCursor(Bytes bytes) { return Tag(bytes, 0, "RIFF") && Tag(bytes, 8, "ACON"); }

Result<IconFile> ParseIconFile(Bytes bytes) {
  // The size limit comes before anything else is read, which bounds all the copies made below.
  if (bytes.size() > kMaxCursorFileBytes) return Failure{"file too large"};
  if (bytes.size() < 6) return Failure{"truncated header"};
  const std::uint16_t type = U16(bytes, 2);
  // The first field must be 0; type 1 marks an icon, type 2 a cursor.
  if (U16(bytes, 0) != 0 || (type != 1 && type != 2)) return Failure{"not an icon file"};
  const std::size_t count = U16(bytes, 4);
  if (count == 0) return Failure{"no images"};
  if (count > kMaxIconImages) return Failure{"too many images"};
  // count is at most kMaxIconImages and the size is at least 6, so neither side can overflow or
  // wrap.
  if (bytes.size() - 6 < count * 16) return Failure{"truncated directory"};

  IconFile file;
  file.cursor = type == 2;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes entry = bytes.subspan(6 + 16 * i, 16);
    const std::uint32_t size = U32(entry, 8);
    const std::uint32_t offset = U32(entry, 12);
    // offset is tested first so that bytes.size() - offset cannot wrap.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      return Failure{"image outside the file"};
    }
    total += size;
    // Entries may not share bytes beyond the file's own size, so copying them out stays bounded.
    if (total > bytes.size()) return Failure{"images overlap"};
    IconImage image;
    // A size byte of 0 stands for 256.
    image.width = entry[0] == 0 ? 256 : entry[0];
    image.height = entry[1] == 0 ? 256 : entry[1];
    // In a cursor's entry, bytes 4 and 6 hold the hotspot; in an icon's entry, byte 6 holds the
    // bit count.
    if (file.cursor) {
      image.hotspotX = U16(entry, 4);
      image.hotspotY = U16(entry, 6);
    } else {
      image.bitCount = U16(entry, 6);
    }
    const Bytes data = bytes.subspan(offset, size);
    image.png = IsPng(data);
    // A header size of 40 or more marks a BITMAPINFOHEADER-style DIB, which keeps its bit count at
    // byte 14.
    if (!image.png && data.size() >= 16 && U32(data, 0) >= 40) {
      image.bitCount = U16(data, 14);  // the DIB's own figure beats the directory's
    }
    image.data.assign(data.begin(), data.end());
    file.images.push_back(std::move(image));
  }
  return file;
}

Result<AnimatedCursor> ParseAnimatedCursor(Bytes bytes) {
  if (bytes.size() > kMaxCursorFileBytes) return Failure{"file too large"};
  if (!IsAnimatedCursor(bytes)) return Failure{"not an animated cursor"};
  const std::uint32_t riffSize = U32(bytes, 4);
  // A riffSize under 4 would make riffSize - 4 wrap; one past the file's end is cut off.
  if (riffSize < 4 || riffSize > bytes.size() - 8) return Failure{"truncated file"};
  // The body starts after "RIFF", the size and "ACON", which take 12 bytes.
  const Bytes body = bytes.subspan(12, riffSize - 4);

  AnimatedCursor cursor;
  bool haveHeader = false;
  bool haveFrames = false;
  std::optional<Bytes> seq;
  std::optional<Bytes> rate;
  std::string why;

  const bool whole = WalkChunks(body, [&](const Chunk& chunk) {
    if (IdIs(chunk, "anih")) {
      // The comma expression records the reason and returns false, which stops the walk; each "two
      // ..." check rejects a repeated chunk.
      if (haveHeader) return why = "two headers", false;
      if (chunk.body.size() < 36) return why = "truncated header", false;
      const Bytes h = chunk.body;
      // Eight fields are read from offsets 4 to 32; the first four bytes are skipped.
      cursor.header = {U32(h, 4),  U32(h, 8),  U32(h, 12), U32(h, 16),
                       U32(h, 20), U32(h, 24), U32(h, 28), U32(h, 32)};
      haveHeader = true;
    } else if (IdIs(chunk, "LIST") && chunk.body.size() >= 4 && Tag(chunk.body, 0, "fram")) {
      if (haveFrames) return why = "two frame lists", false;
      haveFrames = true;
      const bool listWhole = WalkChunks(chunk.body.subspan(4), [&](const Chunk& frame) {
        // Chunks in the list other than "icon" are passed over.
        if (!IdIs(frame, "icon")) return true;
        if (cursor.frames.size() >= kMaxCursorFrames) return why = "too many frames", false;
        Result<IconFile> icon = ParseIconFile(frame.body);
        if (!icon) {
          // The reason names the frame by its index, counting from 0.
          return why = "frame " + std::to_string(cursor.frames.size()) + ": " + icon.Error(), false;
        }
        cursor.frames.push_back(std::move(icon).Value());
        return true;
      });
      if (!listWhole) return why = "truncated frame", false;
      // The list was whole but a frame failed; the reason is already in why.
      if (!why.empty()) return false;
    } else if (IdIs(chunk, "seq ")) {
      if (seq) return why = "two sequences", false;
      seq = chunk.body;
    } else if (IdIs(chunk, "rate")) {
      if (rate) return why = "two rate chunks", false;
      rate = chunk.body;
    }
    return true;
  });
  if (!whole) return Failure{"truncated chunk"};
  if (!why.empty()) return Failure{why};
  if (!haveHeader) return Failure{"no header"};
  if (cursor.frames.empty()) return Failure{"no frames"};
  // The frame count in the header must equal the number of "icon" frames parsed.
  if (cursor.header.frames != cursor.frames.size()) {
    return Failure{"frame count does not match the frames present"};
  }

  if (seq) {
    const std::uint32_t steps = cursor.header.steps;
    // A sequence needs a step count from 1 to kMaxCursorSteps and four bytes for each step, each
    // naming a frame that exists.
    if (steps == 0 || steps > kMaxCursorSteps) return Failure{"bad step count"};
    if (seq->size() / 4 < steps) return Failure{"truncated sequence"};
    for (std::uint32_t i = 0; i < steps; ++i) {
      const std::uint32_t frame = U32(*seq, 4 * std::size_t{i});
      if (frame >= cursor.frames.size()) return Failure{"sequence names a missing frame"};
      cursor.sequence.push_back(frame);
    }
  } else {
    // Without a sequence, the frames play once each, in order.
    for (std::uint32_t i = 0; i < cursor.frames.size(); ++i) cursor.sequence.push_back(i);
  }
  // A rate chunk with fewer entries than steps is ignored and leaves rates empty.
  if (rate && rate->size() / 4 >= cursor.sequence.size()) {
    for (std::size_t i = 0; i < cursor.sequence.size(); ++i)
      cursor.rates.push_back(U32(*rate, 4 * i));
  }
  return cursor;
}

Result<Bitmap> DecodeIconDib(Bytes bytes) {
  if (bytes.size() < 40) return Failure{"truncated image header"};
  const std::uint32_t headerSize = U32(bytes, 0);
  // The palette starts right after the header, so the header must lie within the bytes.
  if (headerSize < 40 || headerSize > bytes.size()) return Failure{"bad image header"};
  const std::int32_t width = I32(bytes, 4);
  // The stored height covers the colour rows and the mask together, so it is halved: 64 gives 32
  // and 65 gives 32. A value under 2, which includes any negative one, is rejected.
  const std::int32_t doubleHeight = I32(bytes, 8);
  const std::uint16_t bitCount = U16(bytes, 14);
  const std::uint32_t compression = U32(bytes, 16);
  const std::uint32_t coloursUsed = U32(bytes, 32);
  if (width < 1 || width > kMaxIconSide) return Failure{"bad width"};
  if (doubleHeight < 2 || doubleHeight / 2 > kMaxIconSide) return Failure{"bad height"};
  const int height = doubleHeight / 2;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return Failure{"unsupported bit count"};
  }
  if (compression != 0) return Failure{"compressed image"};

  std::size_t colours = 0;
  if (bitCount <= 8) {
    // most is 2 to the power of bitCount, so a 4-bit image may have up to 16 palette entries.
    const std::size_t most = std::size_t{1} << bitCount;
    colours = coloursUsed == 0 ? most : coloursUsed;
    if (colours > most) return Failure{"too many colours"};
  } else if (coloursUsed > 256) {
    return Failure{"too many colours"};
  } else {
    colours = coloursUsed;  // an optional palette that precedes true-colour rows
  }
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Rows are padded to four bytes: a width of 10 at 24 bits takes 240 bits, so (240 + 31) / 32 * 4
  // = 32 bytes, and its mask row takes 4.
  const std::size_t colourStride = (w * bitCount + 31) / 32 * 4;
  const std::size_t maskStride = (w + 31) / 32 * 4;
  const std::size_t paletteAt = headerSize;
  const std::size_t rowsAt = paletteAt + colours * 4;
  const std::size_t maskAt = rowsAt + colourStride * h;
  const std::size_t end = maskAt + maskStride * h;
  // The colour rows must fit in full; only the mask may be missing.
  if (maskAt > bytes.size()) return Failure{"truncated image"};
  // A 32-bit image may leave its mask out; every other one needs it.
  const bool haveMask = end <= bytes.size();
  if (!haveMask && bitCount != 32) return Failure{"truncated mask"};

  Bitmap out(width, height);
  bool anyAlpha = false;
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t y = h - 1 - row;  // rows are stored bottom-up
    const Bytes line = bytes.subspan(rowsAt + row * colourStride, colourStride);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t argb = 0;
      if (bitCount == 32) {
        const std::uint8_t* p = line.data() + 4 * x;
        // Pixels are stored in blue, green, red, alpha byte order.
        argb = static_cast<std::uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
        anyAlpha = anyAlpha || p[3] != 0;
      } else if (bitCount == 24) {
        const std::uint8_t* p = line.data() + 3 * x;
        argb = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
      } else {
        const std::size_t bit = x * bitCount;
        // Pixels are packed from the high bits: at 4 bits, x = 0 shifts by 4 and takes the high
        // nibble, while x = 1 shifts by 0 and takes the low one.
        const unsigned shift = 8 - bitCount - bit % 8;
        const std::size_t index = (line[bit / 8] >> shift) & ((1u << bitCount) - 1);
        argb = 0xFF000000u;  // an index past the palette shows black
        if (index < colours) {
          const std::uint8_t* p = bytes.data() + paletteAt + 4 * index;
          argb |= p[2] << 16 | p[1] << 8 | p[0];
        }
      }
      out.At(static_cast<int>(x), static_cast<int>(y)) = argb;
    }
  }
  // A 32-bit image keeps its own alpha and ignores the mask; if every alpha is 0, the mask decides
  // instead, or the pixels turn opaque when there is no mask.
  if (bitCount == 32 && anyAlpha) return out;
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t y = h - 1 - row;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t& pixel = out.At(static_cast<int>(x), static_cast<int>(y));
      bool transparent = false;
      if (haveMask) {
        const std::uint8_t maskByte = bytes[maskAt + row * maskStride + x / 8];
        // Mask bits run from the high bit down, and a set bit marks a transparent pixel.
        transparent = (maskByte >> (7 - x % 8)) & 1u;
      }
      // A masked pixel is see-through; one that would invert the screen is taken as such too.
      pixel = transparent ? 0u : (pixel | 0xFF000000u);
    }
  }
  return out;
}

const IconImage* ChooseIconImage(const IconFile& file, int wantWidth, int wantHeight) {
  // A size of zero or below falls back to 32.
  if (wantWidth <= 0) wantWidth = 32;
  if (wantHeight <= 0) wantHeight = 32;
  const IconImage* best = nullptr;
  long bestScore = 0;
  for (const IconImage& image : file.images) {
    // The score is the sum of both size differences. Example: wanting 32, both 48x48 and 16x16
    // score 32; the tie goes to the higher bit count, and a further tie keeps the first image. An
    // empty file gives nullptr.
    const long score = std::labs(image.width - wantWidth) + std::labs(image.height - wantHeight);
    if (best == nullptr || score < bestScore ||
        (score == bestScore && image.bitCount > best->bitCount)) {
      best = &image;
      bestScore = score;
    }
  }
  return best;
}

Result<Bitmap> DecodeIconImage(const IconImage& image, const PngDecoder& png) {
  if (!image.png) return DecodeIconDib(image.data);
  // An empty decoder cannot read PNG images, so the call fails.
  if (!png) return Failure{"no PNG decoder"};
  Result<Bitmap> decoded = png(image.data);
  if (!decoded) return decoded;
  // The decoder's output must be within the side limit and have exactly width * height pixels, so
  // that At() stays inside pixels.
  if (decoded->Empty() || decoded->width > kMaxIconSide || decoded->height > kMaxIconSide ||
      decoded->pixels.size() != static_cast<std::size_t>(decoded->width) * decoded->height) {
    return Failure{"bad PNG image size"};
  }
  return decoded;
}

namespace {

// A PNG image is only checked for its signature, while a DIB image is decoded in full; the first
// failure is returned.
Status CheckImages(const IconFile& file) {
  for (const IconImage& image : file.images) {
    if (image.png) {
      if (!IsPng(image.data)) return Failure{"a PNG image without its signature"};
    } else if (Result<Bitmap> decoded = DecodeIconDib(image.data); !decoded) {
      return Failure{decoded.Error()};
    }
  }
  return {};
}

}  // namespace

// An animated cursor is checked through each of its frames; any other input is read as an icon or
// cursor file.
Status CheckIconOrCursorFile(Bytes bytes) {
  if (IsAnimatedCursor(bytes)) {
    Result<AnimatedCursor> cursor = ParseAnimatedCursor(bytes);
    if (!cursor) return Failure{cursor.Error()};
    for (const IconFile& frame : cursor->frames) {
      if (Status checked = CheckImages(frame); !checked) return checked;
    }
    return {};
  }
  Result<IconFile> file = ParseIconFile(bytes);
  if (!file) return Failure{file.Error()};
  return CheckImages(*file);
}

}  // namespace tvl::platform
