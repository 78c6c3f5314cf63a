/*
 * Keeps decoded icons and cursors in a handle table and implements the Images calls over it.
 * LoadImageA reads a bounded file, and Load parses it as an animated cursor or an icon file,
 * decodes one chosen image per frame and scales it to the requested size. The result goes into
 * IconTable under a new handle. DrawIconEx maps a step to its frame, scales it to the drawing size
 * and draws it into the bitmap that the toolkit's DeviceContextTarget gives for the device
 * context.
 */
#include "platform/emulated/image_store.h"

#include "platform/codepage.h"
#include "platform/files.h"

namespace tvl::platform {

std::uint32_t IconTable::Add(LoadedImage image) {
  // The image is stored as a shared, const object, so Find can hand it out while the table still
  // holds it.
  auto shared = std::make_shared<const LoadedImage>(std::move(image));
  // Finds a free handle; the table never holds anywhere near 2^32 entries.
  while (next_ == 0 || images_.contains(next_)) ++next_;
  // Handle 0 is skipped because LoadImageA returns 0 to mean failure.
  const std::uint32_t handle = next_++;
  images_.emplace(handle, std::move(shared));
  return handle;
}

std::shared_ptr<const LoadedImage> IconTable::Find(std::uint32_t handle) const {
  const auto it = images_.find(handle);
  return it == images_.end() ? nullptr : it->second;
}

// erase returns the number of entries removed, so an unknown handle gives false.
bool IconTable::Remove(std::uint32_t handle) { return images_.erase(handle) == 1; }

ImageStore::ImageStore(IconTable& table, DeviceContextTarget target, PngDecoder png)
    : table_(table), target_(std::move(target)), png_(std::move(png)) {}

namespace {

Result<Bitmap> DecodeChosen(const IconFile& file, int cx, int cy, const PngDecoder& png) {
  const IconImage* image = ChooseIconImage(file, cx, cy);
  // ChooseIconImage gives nullptr here, for example for a file with no images.
  if (image == nullptr) return Failure{"no images"};
  Result<Bitmap> bitmap = DecodeIconImage(*image, png);
  // Scaling happens only when both sizes are given; with 0 in either, the image keeps its own
  // size, even though ChooseIconImage took 0 as 32 x 32 when it chose the image.
  if (bitmap && cx > 0 && cy > 0) *bitmap = ScaleNearest(*bitmap, cx, cy);
  return bitmap;
}

}  // namespace

Result<LoadedImage> ImageStore::Load(std::span<const std::uint8_t> bytes, std::uint32_t type,
                                     int cx, int cy) const {
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) return Failure{"not an icon or cursor type"};
  LoadedImage loaded;
  loaded.cursor = type == IMAGE_CURSOR;
  if (IsAnimatedCursor(bytes)) {
    if (type != IMAGE_CURSOR) return Failure{"an animation is only a cursor"};
    Result<AnimatedCursor> ani = ParseAnimatedCursor(bytes);
    if (!ani) return Failure{ani.Error()};
    for (const IconFile& frame : ani->frames) {
      Result<Bitmap> bitmap = DecodeChosen(frame, cx, cy, png_);
      // A single frame that fails to decode fails the whole load; no partial animation is
      // returned.
      if (!bitmap) return Failure{bitmap.Error()};
      loaded.frames.push_back(std::move(bitmap).Value());
    }
    // The sequence gives the frame for each step; the per-step rates are not kept.
    loaded.steps = std::move(ani->sequence);
    return loaded;
  }
  Result<IconFile> file = ParseIconFile(bytes);
  if (!file) return Failure{file.Error()};
  Result<Bitmap> bitmap = DecodeChosen(*file, cx, cy, png_);
  if (!bitmap) return Failure{bitmap.Error()};
  loaded.frames.push_back(std::move(bitmap).Value());
  // A single image still gets one step, so step index 0 in DrawIconEx finds it.
  loaded.steps.push_back(0);
  return loaded;
}

std::uint32_t ImageStore::LoadImageA(std::uint32_t /*instance*/, const std::string& path,
                                     std::uint32_t type, int cx, int cy, std::uint32_t flags) {
  // There are no resources inside the program to load by name: files only.
  if ((flags & LR_LOADFROMFILE) == 0 || cx < 0 || cy < 0 || cx > kMaxIconSide ||
      cy > kMaxIconSide) {
    // The call is refused when the load is not from a file or when a size is negative or above
    // kMaxIconSide (256).
    return 0;
  }
  // A file longer than kMaxCursorFileBytes (8 MiB) fails here, so the parsers never see more bytes
  // than that.
  const std::optional<std::vector<std::uint8_t>> bytes = ReadFileUpTo(path, kMaxCursorFileBytes);
  if (!bytes) return 0;
  Result<LoadedImage> loaded = Load(*bytes, type, cx, cy);
  if (!loaded) return 0;
  return table_.Add(std::move(loaded).Value());
}

int ImageStore::DrawIconEx(std::uint32_t hdc, int x, int y, std::uint32_t icon, int cx, int cy,
                           std::uint32_t frameIndex, std::uint32_t /*brush*/, std::uint32_t flags) {
  const std::shared_ptr<const LoadedImage> image = table_.Find(icon);
  // frameIndex counts steps, not frames; for example, with steps {0, 0, 1}, indexes 0 and 1 both
  // show frame 0.
  if (!image || frameIndex >= image->steps.size()) return 0;
  const std::uint32_t frameNumber = image->steps[frameIndex];
  // Step entries are not assumed to be in range, so each one is checked against the frame count.
  if (frameNumber >= image->frames.size()) return 0;
  // With no target function, or with an hdc the target does not know, nothing is drawn and the
  // call returns 0.
  Bitmap* target = target_ ? target_(hdc) : nullptr;
  if (target == nullptr) return 0;
  const Bitmap& frame = image->frames[frameNumber];
  int w = cx;
  int h = cy;
  // A size of 0 or less means the default icon size when DI_DEFAULTSIZE is set, and the frame's
  // own size otherwise.
  if (w <= 0) w = (flags & DI_DEFAULTSIZE) != 0 ? kDefaultIconSize : frame.width;
  if (h <= 0) h = (flags & DI_DEFAULTSIZE) != 0 ? kDefaultIconSize : frame.height;
  // This bound keeps ScaleNearest from building a bitmap wider or taller than kMaxBitmapSide.
  if (w > kMaxBitmapSide || h > kMaxBitmapSide) return 0;
  const Bitmap scaled = ScaleNearest(frame, w, h);
  if ((flags & DI_NORMAL) == DI_IMAGE) {
    DrawOver(*target, scaled, x, y, /*useAlpha=*/false);
  } else if ((flags & DI_NORMAL) == DI_MASK) {
    // The mask alone: black where the image shows, white where it is transparent.
    Bitmap mask = scaled;
    // Any non-zero alpha counts as shown, so a half-transparent pixel comes out black in the mask.
    for (auto& pixel : mask.pixels) pixel = (pixel >> 24) != 0 ? 0xFF000000u : 0xFFFFFFFFu;
    DrawOver(*target, mask, x, y, false);
  } else {
    // Every other flag combination draws the image with its alpha.
    DrawOver(*target, scaled, x, y, /*useAlpha=*/true);
  }
  return 1;
}

// Only the table entry is removed; a frame that is still being drawn keeps its image through the
// shared_ptr.
int ImageStore::DestroyIcon(std::uint32_t icon) { return table_.Remove(icon) ? 1 : 0; }

}  // namespace tvl::platform
