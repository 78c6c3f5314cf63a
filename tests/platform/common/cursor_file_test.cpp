#include "platform/common/cursor_file.h"

#include <gtest/gtest.h>

#include "platform/common/byte_order.h"
#include "support/cursor_builder.h"

namespace tvl::platform {
namespace {

using namespace tvl::test;

void Put32At(ByteVector& bytes, std::size_t at, std::uint32_t v) {
  platform::PutLittle32(bytes.data() + at, v);
}

TEST(CursorFile, ReadsFramesSequenceAndRates) {
  const auto ani = ParseAnimatedCursor(AniBytes(SolidFrames(3), AniOptions{}.Seq({2, 0, 1, 1})));
  ASSERT_TRUE(ani);
  EXPECT_EQ(ani->frames.size(), 3u);
  EXPECT_EQ(ani->sequence, (std::vector<std::uint32_t>{2, 0, 1, 1}));
  EXPECT_EQ(ani->rates, (std::vector<std::uint32_t>{8, 8, 8, 8}));
  EXPECT_TRUE(ani->frames[0].cursor);

  const auto plain = ParseAnimatedCursor(AniBytes(SolidFrames(2), AniOptions{}.NoRate()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->sequence, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(plain->rates.empty());
}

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
  EXPECT_EQ(one->pixels, (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0xFF000000, 0xFFFFFFFF}));
}

// Every way a hostile file is built must be refused cleanly.
TEST(CursorFile, RefusesBrokenAnimatedCursors) {
  const ByteVector good = AniBytes(SolidFrames(3), AniOptions{}.Seq({0, 1, 2}));
  ASSERT_TRUE(ParseAnimatedCursor(good));

  ByteVector riffTooLong = good;
  Put32At(riffTooLong, 4, 0xFFFFFFF0u);
  ByteVector chunkTooLong = good;
  Put32At(chunkTooLong, 16, 0x7FFFFFFFu);  // the "anih" chunk
  ByteVector zeroSizes = good;             // a chunk of size 0 must still move the walk on
  Put32At(zeroSizes, 16, 0);

  // An icon frame whose directory says 65535 images, and one whose image lies past its end.
  ByteVector manyImages = IconFileBytes({Square(32, 0xFF0000FF)}, true);
  manyImages[4] = 0xFF;
  manyImages[5] = 0xFF;
  ByteVector imageOutside = IconFileBytes({Square(32, 0xFF0000FF)}, true);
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
      {"header claims a billion frames",
       AniBytes(SolidFrames(3), AniOptions{}.Frames(1000000000u))},
      {"header claims fewer frames", AniBytes(SolidFrames(3), AniOptions{}.Frames(2))},
      {"sequence longer than its chunk",
       AniBytes(SolidFrames(3), AniOptions{}.Steps(100000).Seq({0, 1}))},
      {"sequence names a missing frame", AniBytes(SolidFrames(3), AniOptions{}.Seq({0, 3}))},
      {"too many frames", AniBytes(SolidFrames(300))},
      {"no frames", AniBytes({})},
      {"frame with 65535 images", AniBytes({manyImages})},
      {"frame image outside", AniBytes({imageOutside})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseAnimatedCursor(c.bytes);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(parsed.Error().empty()) << "no reason";
  }
}

TEST(CursorFile, RefusesBrokenImages) {
  const ByteVector good = IconDib(Square(32, 0xFF00FF00));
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
  ByteVector eightBit = with(14, 8);
  Put32At(eightBit, 32, 300);  // more colours than 8 bits can name
  EXPECT_FALSE(platform::DecodeIconDib(eightBit));
}

TEST(CursorFile, WholeFilesPassTheCheckAndDamagedOnesDoNot) {
  const ByteVector ani = AniBytes(SolidFrames(8), AniOptions{}.Seq({0, 1, 2, 3, 4, 5, 6, 7}));
  const ByteVector ico = IconFileBytes({Square(32, 0xFF00FF00), Square(16, 0xFF0000FF)});
  EXPECT_TRUE(platform::CheckIconOrCursorFile(ani));
  EXPECT_TRUE(platform::CheckIconOrCursorFile(ico));

  // A frame that the directory places well but whose image cannot be decoded: the reader takes
  // the file apart, the check decodes each image.
  ByteVector badDib = IconFileBytes({Square(32, 0xFF0000FF)}, true);
  Put32At(badDib, 6 + 16 + 16, 1);  // a compressed image
  ASSERT_TRUE(ParseAnimatedCursor(AniBytes({badDib})));
  ByteVector fakePng = IconFileBytes({Square(32, 0xFF0000FF)});
  fakePng[6 + 16] = 0x89;  // starts like a PNG stream, but only so far
  fakePng[6 + 16 + 1] = 'P';

  struct Case {
    std::string name;
    ByteVector bytes;
  } cases[] = {
      {"animated cursor cut after 1000 bytes", ByteVector(ani.begin(), ani.begin() + 1000)},
      {"icon cut short", ByteVector(ico.begin(), ico.end() - 40)},
      {"frame image that does not decode", AniBytes({badDib})},
      {"image that starts like a PNG stream and is none", fakePng},
      {"not an image at all", ByteVector(64, 'x')},
  };
  ASSERT_GT(ani.size(), 1000u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status checked = platform::CheckIconOrCursorFile(c.bytes);
    EXPECT_FALSE(checked);
    EXPECT_FALSE(checked.Error().empty()) << "no reason";
  }
}

}  // namespace
}  // namespace tvl::platform
