/*
 * Builds icon, cursor and animated-cursor files as little-endian bytes in memory. IconDib lays out
 * one image; IconFileBytes puts a directory of entries in front of one IconDib per bitmap. Chunk
 * wraps bytes in a RIFF chunk, and AniBytes nests those chunks, with icon files as frames, into a
 * RIFF file. Square and SolidFrames make the bitmaps and frames, and WriteTempFile puts any of
 * these bytes on disk.
 */
#include "support/cursor_builder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>

namespace tvl::test {

namespace {

// Writes the low 16 bits of `v`, low byte first; Put32(0x12345678) therefore yields 78 56 34 12.
void Put16(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(ByteVector& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// The room is made first: GCC 12 at -O3 otherwise loses track of a vector's size across the
// inlined growth of a range insert and warns of an overflow that cannot happen
// (-Wstringop-overflow).
void Append(ByteVector& out, std::span<const std::uint8_t> bytes) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}
void Append(ByteVector& out, std::string_view text) {
  Append(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

ByteVector IconDib(const platform::Bitmap& image) {
  ByteVector out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width));
  // The height is written doubled because the colour rows and the mask rows that follow are both
  // counted.
  Put32(out, static_cast<std::uint32_t>(image.height * 2));
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  // Rows go bottom to top, each pixel's four bytes low byte first.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      out.push_back(static_cast<std::uint8_t>(p));
      out.push_back(static_cast<std::uint8_t>(p >> 8));
      out.push_back(static_cast<std::uint8_t>(p >> 16));
      out.push_back(static_cast<std::uint8_t>(p >> 24));
    }
  }
  // Mask rows are padded to whole 4-byte words: width 32 gives 4 bytes, width 33 gives 8.
  const int stride = (image.width + 31) / 32 * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    ByteVector line(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < image.width; ++x) {
      // Bits run most significant first: x = 9 sets 0x40 in byte 1. A bit is set only where alpha
      // is 0.
      if ((image.At(x, y) >> 24) == 0) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    Append(out, line);
  }
  return out;
}

ByteVector IconFileBytes(const std::vector<platform::Bitmap>& images, bool cursor) {
  ByteVector out;
  Put16(out, 0);
  Put16(out, cursor ? 2 : 1);
  Put16(out, static_cast<std::uint32_t>(images.size()));
  std::vector<ByteVector> blobs;
  // The header is 6 bytes and each entry 16, so with 2 images the first image starts at byte 38.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& image : images) {
    blobs.push_back(IconDib(image));
    // The entry's width and height are single bytes, so 256 is written as 0.
    out.push_back(static_cast<std::uint8_t>(image.width == 256 ? 0 : image.width));
    out.push_back(static_cast<std::uint8_t>(image.height == 256 ? 0 : image.height));
    out.push_back(0);
    out.push_back(0);
    // Cursor entries carry zeros in these two fields; icon entries carry 1 and 32.
    Put16(out, cursor ? 0 : 1);
    Put16(out, cursor ? 0 : 32);
    Put32(out, static_cast<std::uint32_t>(blobs.back().size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(blobs.back().size());
  }
  for (const auto& blob : blobs) Append(out, blob);
  return out;
}

ByteVector Chunk(std::string_view tag, const ByteVector& body) {
  ByteVector out;
  Append(out, tag);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  Append(out, body);
  // The size field keeps the body's true length, and odd bodies get one pad byte: a 3-byte body
  // makes a 12-byte chunk.
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}

ByteVector AniBytes(const std::vector<ByteVector>& frames, const AniOptions& options) {
  const auto count = static_cast<std::uint32_t>(frames.size());
  // The step count is headerSteps if given, else the length of seq, else the frame count.
  const std::uint32_t steps = options.headerSteps.value_or(
      options.seq.empty() ? count : static_cast<std::uint32_t>(options.seq.size()));
  ByteVector anih;
  // Nine 32-bit values, 36 bytes in all. headerFrames may override the frame count so tests can
  // make it disagree with the real frames, and the last value is 3 when a seq chunk follows, else
  // 1.
  for (std::uint32_t v : {36u, options.headerFrames.value_or(count), steps, 0u, 0u, 0u, 0u, 8u,
                          options.seq.empty() ? 1u : 3u}) {
    Put32(anih, v);
  }
  ByteVector fram;
  Append(fram, "fram");
  for (const auto& frame : frames) Append(fram, Chunk("icon", frame));
  ByteVector body;
  Append(body, "ACON");
  Append(body, Chunk("anih", anih));
  Append(body, Chunk("LIST", fram));
  if (!options.seq.empty()) {
    ByteVector seq;
    for (std::uint32_t v : options.seq) Put32(seq, v);
    Append(body, Chunk("seq ", seq));
  }
  if (options.rate) {
    ByteVector rate;
    // One entry of 8 per step, capped at 4096, so a huge headerSteps cannot grow the chunk without
    // bound.
    for (std::uint32_t i = 0; i < steps && i < 4096; ++i) Put32(rate, 8);
    Append(body, Chunk("rate", rate));
  }
  ByteVector out;
  Append(out, "RIFF");
  // The RIFF size covers everything after the size field, starting with "ACON".
  Put32(out, static_cast<std::uint32_t>(body.size()));
  Append(out, body);
  return out;
}

platform::Bitmap Square(int size, std::uint32_t argb) {
  platform::Bitmap image(size, size, argb);
  // A zero pixel has alpha 0, so the top-left pixel becomes transparent and gets its mask bit set.
  image.At(0, 0) = 0;
  return image;
}

std::string WriteTempFile(std::string_view name, const ByteVector& bytes) {
  namespace fs = std::filesystem;
  // Static, so one randomly named directory is chosen per test process and shared by every call.
  static const fs::path dir =
      fs::temp_directory_path() / ("tvl_test_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path path = dir / std::string(name);
  // Truncates, so writing a name twice leaves only the latest bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::vector<ByteVector> SolidFrames(int n) {
  std::vector<ByteVector> frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back(
        IconFileBytes({Square(32, 0xFF000000u | static_cast<std::uint32_t>(i))}, true));
  }
  return frames;
}

}  // namespace tvl::test
