// Icons and cursors kept in memory under handles, with the program's own file reader: the
// implementation of Images that every toolkit shares. The toolkit hands in where a device
// context draws and how PNG streams are decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/common/bitmap.h"
#include "platform/common/cursor_file.h"
#include "platform/image.h"

namespace tvl::platform {

// A loaded icon (one frame) or cursor (one frame or an animation).
struct LoadedImage {
  std::vector<Bitmap> frames;
  std::vector<std::uint32_t> steps;  // the frame shown at each step
  bool cursor = false;
};

// Images under handles. Handles are never 0 and are not given out twice while in use.
class IconTable {
 public:
  std::uint32_t Add(LoadedImage image);
  // The image under handle, or nullptr.
  std::shared_ptr<const LoadedImage> Find(std::uint32_t handle) const;
  bool Remove(std::uint32_t handle);
  std::size_t Size() const { return images_.size(); }

 private:
  std::map<std::uint32_t, std::shared_ptr<const LoadedImage>> images_;
  std::uint32_t next_ = 0x10000;
};

// The image that drawing through a device context changes, or nullptr for an unknown one.
using DeviceContextTarget = std::function<Bitmap*(std::uint32_t hdc)>;

class ImageStore : public Images {
 public:
  ImageStore(IconTable& table, DeviceContextTarget target, PngDecoder png = {});

  std::uint32_t LoadImageA(std::uint32_t instance, const std::string& path, std::uint32_t type,
                           int cx, int cy, std::uint32_t flags) override;
  int DrawIconEx(std::uint32_t hdc, int x, int y, std::uint32_t icon, int cx, int cy,
                 std::uint32_t frameIndex, std::uint32_t brush, std::uint32_t flags) override;
  int DestroyIcon(std::uint32_t icon) override;

  // The same loading, from bytes already read; a failure says why the bytes are no image.
  Result<LoadedImage> Load(std::span<const std::uint8_t> bytes, std::uint32_t type, int cx,
                           int cy) const;

 private:
  IconTable& table_;
  DeviceContextTarget target_;
  PngDecoder png_;
};

}  // namespace tvl::platform
