/*
 * Tests the animated-cursor and icon readers and the image store built on them, using files
 * assembled by the cursor builder. Well-formed files must yield their frames, sequence, rates and
 * masked pixels. Damaged ones are made by overwriting one field of a good file, and each must be
 * refused with a reason. The last tests draw animation steps through the store and load paths in a
 * forked child, so a load that blocks on a FIFO or device is killed after ten seconds instead of
 * hanging the suite.
 */
#include "platform/cursor_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/image_store.h"
#include "support/cursor_builder.h"

namespace tvl::test {
namespace {

using platform::ParseAnimatedCursor;
using platform::ParseIconFile;

// Writes v little-endian. operator[] is unchecked, so at plus four must lie inside bytes.
void Put32At(ByteVector& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Frame i is a 32x32 square of colour 0xFF000000 | i, so frames differ; for Frames(300) the index
// spills into the next colour byte from i = 256 on.
std::vector<ByteVector> Frames(int n) {
  std::vector<ByteVector> frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back(
        IconFileBytes({Square(32, 0xFF000000u | static_cast<std::uint32_t>(i))}, true));
  }
  return frames;
}

// An explicit sequence keeps its order and repeats. Without a rate chunk, rates stay empty and the
// sequence defaults to 0..n-1.
TEST(CursorFile, ReadsFramesSequenceAndRates) {
  const auto ani = ParseAnimatedCursor(AniBytes(Frames(3), AniOptions{}.Seq({2, 0, 1, 1})));
  ASSERT_TRUE(ani);
  EXPECT_EQ(ani->frames.size(), 3u);
  EXPECT_EQ(ani->sequence, (std::vector<std::uint32_t>{2, 0, 1, 1}));
  EXPECT_EQ(ani->rates, (std::vector<std::uint32_t>{8, 8, 8, 8}));
  EXPECT_TRUE(ani->frames[0].cursor);

  const auto plain = ParseAnimatedCursor(AniBytes(Frames(2), AniOptions{}.NoRate()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->sequence, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(plain->rates.empty());
}

// The pixel set to 0 must come back as 0, so the decoder rebuilds transparency from the mask.
TEST(CursorFile, DecodesImagesWithTheirMask) {
  platform::Bitmap image(3, 2, 0xFF102030);
  image.At(2, 1) = 0;
  const auto file = ParseIconFile(IconFileBytes({image}));
  ASSERT_TRUE(file);
  const auto decoded = platform::DecodeIconImage(file->images.at(0), {});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, image);

  // A 1-bit image: palette black and white, the mask alone makes pixels see-through.
  ByteVector dib(40 + 8 + 4 * 2 * 2, 0);
  // Header of 40 bytes with width 2 and height 4. The height counts the colour rows and mask rows
  // together. Bytes 12 and 14 set one plane and one bit per pixel. Palette entry 0 stays zero.
  // Each 1-bit row is padded to 4 bytes, rows are stored bottom up, and the first pixel is the
  // high bit.
  Put32At(dib, 0, 40);
  Put32At(dib, 4, 2);
  Put32At(dib, 8, 4);
  dib[12] = 1;
  dib[14] = 1;
  Put32At(dib, 44, 0x00FFFFFF);  // colour 1 white
  dib[48] = 0x40;                // bottom row: black, white
  dib[52] = 0x80;                // top row: black, black
  dib[56] = 0x00;                // bottom row mask: both shown
  dib[60] = 0x40;                // top row mask: the second see-through
  const auto one = platform::DecodeIconDib(dib);
  ASSERT_TRUE(one);
  // Pixels are listed top row first. A pixel the mask hides comes out as 0, and a shown one gets
  // alpha 0xFF.
  EXPECT_EQ(one->pixels, (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0xFF000000, 0xFFFFFFFF}));
}

// Every way a hostile file is built must be refused cleanly.
TEST(CursorFile, RefusesBrokenAnimatedCursors) {
  // The unchanged file must parse, so each refusal below comes from its one overwritten field.
  const ByteVector good = AniBytes(Frames(3), AniOptions{}.Seq({0, 1, 2}));
  ASSERT_TRUE(ParseAnimatedCursor(good));

  ByteVector riffTooLong = good;
  // Offset 4 is the RIFF size field, which here claims far more bytes than the buffer holds.
  Put32At(riffTooLong, 4, 0xFFFFFFF0u);
  ByteVector chunkTooLong = good;
  Put32At(chunkTooLong, 16, 0x7FFFFFFFu);  // the "anih" chunk
  ByteVector zeroSizes = good;             // a chunk of size 0 must still move the walk on
  Put32At(zeroSizes, 16, 0);

  // An icon frame whose directory says 65535 images, and one whose image lies past its end.
  ByteVector manyImages = IconFileBytes({Square(32, 0xFF0000FF)}, true);
  // Bytes 4 and 5 of an icon directory hold its image count.
  manyImages[4] = 0xFF;
  manyImages[5] = 0xFF;
  ByteVector imageOutside = IconFileBytes({Square(32, 0xFF0000FF)}, true);
  // Offset 6 + 12 is the image-offset field of the first directory entry.
  Put32At(imageOutside, 6 + 12, 0xFFFFFF00u);

  struct Case {
    std::string name;
    ByteVector bytes;
  } cases[] = {
      {"empty", {}},
      {"riff size past the end", riffTooLong},
      {"chunk size past the end", chunkTooLong},
      {"header of size 0", zeroSizes},
      {"cut in the middle", ByteVector(good.begin(), good.begin() + good.size() / 2)},
      {"header claims a billion frames", AniBytes(Frames(3), AniOptions{}.Frames(1000000000u))},
      {"header claims fewer frames", AniBytes(Frames(3), AniOptions{}.Frames(2))},
      {"sequence longer than its chunk",
       AniBytes(Frames(3), AniOptions{}.Steps(100000).Seq({0, 1}))},
      {"sequence names a missing frame", AniBytes(Frames(3), AniOptions{}.Seq({0, 3}))},
      {"too many frames", AniBytes(Frames(300))},
      {"no frames", AniBytes({})},
      {"frame with 65535 images", AniBytes({manyImages})},
      {"frame image outside", AniBytes({imageOutside})},
  };
  // Refusal alone is not enough: the reader must also fill why.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ParseAnimatedCursor(c.bytes, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(CursorFile, RefusesBrokenImages) {
  const ByteVector good = IconDib(Square(32, 0xFF00FF00));
  // Overwrites one header field of a copy: offset 0 is the header size, 4 the width, 8 the height,
  // 16 the compression. 0xFFFFFFC0 read as signed is -64.
  auto with = [&](std::size_t at, std::uint32_t v) {
    ByteVector bytes = good;
    Put32At(bytes, at, v);
    return bytes;
  };
  struct Case {
    std::string name;
    ByteVector bytes;
  } cases[] = {
      {"header size past the end", with(0, 0x10000)},
      {"width 0", with(4, 0)},
      {"width 100000", with(4, 100000)},
      {"negative height", with(8, 0xFFFFFFC0u)},
      {"huge height", with(8, 0x7FFFFFFF)},
      {"compressed", with(16, 1)},
      {"rows cut short", ByteVector(good.begin(), good.begin() + 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::DecodeIconDib(c.bytes));
  }
  // Offset 14 is the bit count and offset 32 the colours-used field; 300 exceeds the 256 entries
  // an 8-bit index can reach.
  ByteVector eightBit = with(14, 8);
  Put32At(eightBit, 32, 300);  // more colours than 8 bits can name
  EXPECT_FALSE(platform::DecodeIconDib(eightBit));
}

// The lambda resolves device context 7 to target and any other to nullptr. The sequence {1, 1, 0}
// has three steps, so step 3 fails. Frame 0's colour is 0xFF000000 | 0, which step 2 leaves at (5,
// 5). A destroyed handle no longer draws, and handle 0 is refused.
TEST(ImageStore, DrawingPastTheLastStepFails) {
  platform::IconTable table;
  platform::Bitmap target(32, 32);
  platform::ImageStore store(table,
                             [&](std::uint32_t hdc) { return hdc == 7 ? &target : nullptr; });
  const auto ani =
      store.Load(AniBytes(Frames(2), AniOptions{}.Seq({1, 1, 0})), platform::IMAGE_CURSOR, 0, 0);
  ASSERT_TRUE(ani);
  const std::uint32_t handle = table.Add(*ani);
  for (std::uint32_t step : {0u, 1u, 2u}) {
    EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, step, 0, 11), 1);
  }
  EXPECT_EQ(target.At(5, 5), 0xFF000000u);  // step 2 shows frame 0
  EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, 3, 0, 11), 0);
  EXPECT_EQ(store.DrawIconEx(8, 0, 0, handle, 0, 0, 0, 0, 11), 0);  // unknown device context
  EXPECT_EQ(store.DestroyIcon(handle), 1);
  EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, 0, 0, 11), 0);
  EXPECT_EQ(store.DestroyIcon(0), 0);
  // An animation is a cursor only.
  EXPECT_FALSE(store.Load(AniBytes(Frames(2)), platform::IMAGE_ICON, 0, 0));
}

// What LoadImageA makes of the thing at path, in a child process: 1 an icon, 0 nothing, or -1
// when it had not answered within ten seconds (and was stopped).
int LoadsInTime(const std::string& path) {
  // The child reports through its exit code and uses _exit, so it skips the parent's exit
  // handlers. -2 means fork failed, -3 that the child ended by a signal.
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    platform::IconTable table;
    platform::ImageStore store(table, nullptr);
    _exit(store.LoadImageA(0, path, platform::IMAGE_CURSOR, 0, 0, platform::LR_LOADFROMFILE) != 0
              ? 1
              : 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // Polls every 10 ms. On the deadline the child is killed and then reaped, so no zombie remains.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Only the regular file and a link to it may load. Opening a FIFO for reading with no writer
// blocks, and /dev/zero never ends, so a reader that opened them would show up as -1.
TEST(ImageStore, LoadsRegularFilesOnlyAndNeverWaits) {
  namespace fs = std::filesystem;
  const fs::path good = WriteTempFile("globe.ani", AniBytes(Frames(2)));
  const fs::path dir = good.parent_path();
  ASSERT_EQ(mkfifo((dir / "fifo.ani").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.ani");
  fs::create_symlink(dir / "fifo.ani", dir / "link-to-fifo.ani");
  fs::create_symlink(good, dir / "link-to-globe.ani");
  struct Case {
    fs::path path;
    int result;
  };
  const Case cases[] = {
      {good, 1},
      {dir / "link-to-globe.ani", 1},
      {dir / "fifo.ani", 0},
      {dir / "link-to-fifo.ani", 0},
      {dir / "folder.ani", 0},
      {"/dev/zero", 0},
      {"/dev/null", 0},
      {dir / "missing.ani", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadsInTime(c.path.string()), c.result) << c.path;
}

}  // namespace
}  // namespace tvl::test
