// Feeds arbitrary bytes to the icon, cursor and animated-cursor readers and to the image loader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/common/cursor_file.h"
#include "platform/emulated/image_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tvl::platform;
  const std::span<const std::uint8_t> bytes(data, size);

  if (auto ani = ParseAnimatedCursor(bytes)) {
    for (const IconFile& frame : ani->frames) {
      for (const IconImage& image : frame.images) (void)DecodeIconImage(image, {});
    }
  }
  if (auto icon = ParseIconFile(bytes)) {
    for (const IconImage& image : icon->images) (void)DecodeIconImage(image, {});
  }
  (void)DecodeIconDib(bytes);

  // Loading and drawing every step, as the tray does.
  IconTable table;
  Bitmap target(32, 32);
  ImageStore store(table, [&](std::uint32_t) { return &target; });
  for (std::uint32_t type : {IMAGE_CURSOR, IMAGE_ICON}) {
    if (auto loaded = store.Load(bytes, type, 0, 0)) {
      const std::uint32_t handle = table.Add(std::move(*loaded));
      for (std::uint32_t step = 0; store.DrawIconEx(1, 0, 0, handle, 0, 0, step, 0, 11) != 0;
           ++step) {
      }
      store.DestroyIcon(handle);
    }
  }
  return 0;
}
