// Picture boxes and image lists made with Qt, and the pictures they share with the notification
// area: images under icon handles, and picture boxes found by window handle or device context.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/emulated/image_store.h"
#include "platform/qt/qt_form.h"

namespace tvl::platform::qt {

// The icons and cursors of the process, under their handles.
platform::IconTable& ProcessIcons();

QImage ToQImage(const platform::Bitmap& bitmap);
platform::Bitmap FromQImage(const QImage& image);

class QtPictureBox;

// The widget of a picture box: shows the box's image and reports mouse moves over it.
class PictureWidget : public QWidget {
 public:
  PictureWidget(QtPictureBox* owner, QWidget* parent);
  void Detach() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QtPictureBox* owner_;
};

class QtPictureBox : public QtControl, public toolkit::PictureBox {
 public:
  QtPictureBox(std::string_view name, QtToolkit& toolkit, QWidget* parent);
  ~QtPictureBox() override;

  toolkit::Picture GetPicture() const override { return picture_; }
  void SetPicture(const toolkit::Picture& picture) override;
  toolkit::Picture Image() const override;
  bool AutoRedraw() const override { return autoRedraw_; }
  void SetAutoRedraw(bool on) override { autoRedraw_ = on; }
  bool AutoSize() const override { return autoSize_; }
  void SetAutoSize(bool on) override;
  std::uint32_t HWnd() const override { return hWnd_; }
  std::uint32_t HDC() const override { return hdc_; }
  void OnMouseMove(std::function<void(int, int, float, float)> handler) override {
    mouseMove_ = std::move(handler);
  }

  // A message posted to the box's window. A mouse move carries the position in pixels in lParam
  // (X in the low 16 bits, Y in the high ones) and is reported in twips.
  void Deliver(std::uint32_t message, std::uint32_t lParam);
  void RaiseMouseMove(int button, int shift, int xPixels, int yPixels);

  // The image that drawing through the device context changes (the persistent image with
  // AutoRedraw on, else the screen's copy, which keeps nothing).
  platform::Bitmap* DrawingTarget();
  const platform::Bitmap& Shown() const { return autoRedraw_ ? image_ : screen_; }

  static QtPictureBox* FromWindow(std::uint32_t hWnd);
  static QtPictureBox* FromDeviceContext(std::uint32_t hdc);

 private:
  void Restart();

  QtToolkit& toolkit_;
  PictureWidget* widget_;
  toolkit::Picture picture_;
  platform::Bitmap image_;
  platform::Bitmap screen_;
  bool autoRedraw_ = false;
  bool autoSize_ = false;
  int width_ = 32;
  int height_ = 32;
  std::uint32_t hWnd_;
  std::uint32_t hdc_;
  std::function<void(int, int, float, float)> mouseMove_;
};

// An image list: pictures of one square size; its icons go into the process's icon table.
class QtImageList : public QtControl, public toolkit::ImageList {
 public:
  explicit QtImageList(const toolkit::ControlSpec& spec)
      : QtControl(spec, nullptr), size_(spec.imageSize > 0 ? spec.imageSize : 32) {}
  void Add(int index, std::string_view key, const toolkit::Picture& picture) override;
  toolkit::Picture ExtractIcon(std::string_view key) override;
  void Clear() override { images_.clear(); }
  int Count() const override { return static_cast<int>(images_.size()); }

 private:
  int size_;
  std::vector<std::pair<std::string, platform::Bitmap>> images_;
};

}  // namespace tvl::platform::qt
