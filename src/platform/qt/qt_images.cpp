// The icon functions over the program's own reader, with PNG pictures decoded by Qt, for the
// Linux build.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <span>

#include "platform/qt/qt_picturebox.h"
#include "platform/system_shell.h"

namespace tvl::platform::qt {

namespace {

Result<platform::Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  // Only the sizes an icon can have: the header is checked before anything is decoded.
  if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
      size.width() > platform::kMaxIconSide || size.height() > platform::kMaxIconSide) {
    return Failure{"bad PNG image size"};
  }
  const QImage image = reader.read();
  if (image.isNull()) return Failure{"PNG image cannot be decoded"};
  return FromQImage(image);
}

}  // namespace

}  // namespace tvl::platform::qt

namespace tvl::platform {

std::unique_ptr<Images> MakeSystemImages() {
  return std::make_unique<ImageStore>(
      qt::ProcessIcons(),
      [](std::uint32_t hdc) -> Bitmap* {
        qt::QtPictureBox* box = qt::QtPictureBox::FromDeviceContext(hdc);
        return box != nullptr ? box->DrawingTarget() : nullptr;
      },
      qt::DecodePng);
}

}  // namespace tvl::platform
