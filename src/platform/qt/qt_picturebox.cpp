/*
 * Implements picture boxes and image lists on Qt widgets, and the conversions between the
 * platform's Bitmap and QImage. Each picture box enters itself in two process-wide maps, under a
 * window handle and a device-context handle taken from one counter, so code that holds only a
 * handle can find the box; the destructor removes both entries and detaches the widget. A box
 * keeps a persistent image and a screen copy: drawing goes into one of them depending on
 * AutoRedraw, and the widget paints the one Shown returns. Icons made from image lists and from
 * form icons go into the process's icon table.
 */
#include "platform/qt/qt_picturebox.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <map>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_toolkit.h"

namespace tvl::platform::qt {

namespace {

// Boxes by window handle, as a function-local static so the map is built on first use, whatever
// order other statics start in.
std::map<std::uint32_t, QtPictureBox*>& Windows() {
  static std::map<std::uint32_t, QtPictureBox*> boxes;
  return boxes;
}

std::map<std::uint32_t, QtPictureBox*>& DeviceContexts() {
  static std::map<std::uint32_t, QtPictureBox*> boxes;
  return boxes;
}

// Window handles, device contexts and picture handles of the toolkit share one counter.
std::uint32_t NextHandle() {
  // Incremented before it is returned, so the first handle is 0x101, then 0x102. Image() also
  // draws from this counter, so each of its calls gives a new handle.
  static std::uint32_t next = 0x100;
  return ++next;
}

toolkit::ControlSpec RunTimeSpec(std::string_view name) {
  toolkit::ControlSpec spec;
  spec.name = name;
  spec.kind = toolkit::ControlKind::PictureBox;
  return spec;
}

// Qt's button flags become the toolkit's constants, combined by OR: left and right held together
// give vbLeftButton | vbRightButton.
int ButtonsOf(Qt::MouseButtons buttons) {
  int button = 0;
  if (buttons & Qt::LeftButton) button |= toolkit::vbLeftButton;
  if (buttons & Qt::RightButton) button |= toolkit::vbRightButton;
  if (buttons & Qt::MiddleButton) button |= toolkit::vbMiddleButton;
  return button;
}

// Shift state as a bit mask (Shift 1, Control 2, Alt 4); Control with Alt held gives 6.
int ShiftOf(Qt::KeyboardModifiers modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::ControlModifier) shift |= 2;
  if (modifiers & Qt::AltModifier) shift |= 4;
  return shift;
}

}  // namespace

platform::IconTable& ProcessIcons() {
  static platform::IconTable table;
  return table;
}

// The pixels are indexed by y * width, one 32-bit value per pixel, so each row copies width * 4
// bytes into the matching ARGB32 scan line. An empty bitmap gives a null QImage.
QImage ToQImage(const platform::Bitmap& bitmap) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    std::memcpy(image.scanLine(y),
                bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width,
                static_cast<std::size_t>(bitmap.width) * 4);
  }
  return image;
}

// Null images and images with a side over kMaxBitmapSide give an empty Bitmap, which callers must
// test (Icon does). Converting to ARGB32 first gives each row the layout that ToQImage writes.
platform::Bitmap FromQImage(const QImage& source) {
  if (source.isNull() || source.width() > platform::kMaxBitmapSide ||
      source.height() > platform::kMaxBitmapSide) {
    return {};
  }
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  platform::Bitmap bitmap(image.width(), image.height());
  for (int y = 0; y < bitmap.height; ++y) {
    std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width,
                image.constScanLine(y), static_cast<std::size_t>(bitmap.width) * 4);
  }
  return bitmap;
}

// --- picture boxes ---------------------------------------------------------------------------

PictureWidget::PictureWidget(QtPictureBox* owner, QWidget* parent)
    : QWidget(parent), owner_(owner) {
  // Tracking makes Qt report moves with no button held. Qt does not fill the background first,
  // since paintEvent draws the box's image over it.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
}

void PictureWidget::paintEvent(QPaintEvent* /*event*/) {
  // Null once the box has been destroyed while the widget lives on.
  if (owner_ == nullptr) return;
  QPainter painter(this);
  painter.drawImage(0, 0, ToQImage(owner_->Shown()));
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event) {
  if (owner_ == nullptr) return;
  const QPoint at = event->position().toPoint();
  owner_->RaiseMouseMove(ButtonsOf(event->buttons()), ShiftOf(event->modifiers()), at.x(), at.y());
}

// The widget is made with `this` before the box is fully built; it only stores the pointer. It
// stays hidden, and Restart builds blank images at the default 32 by 32.
QtPictureBox::QtPictureBox(std::string_view name, QtToolkit& toolkit, QWidget* parent)
    : QtControl(RunTimeSpec(name), new PictureWidget(this, parent)),
      toolkit_(toolkit),
      widget_(static_cast<PictureWidget*>(Widget())),
      hWnd_(NextHandle()),
      hdc_(NextHandle()) {
  widget_->setObjectName(ToQString(name));
  widget_->resize(width_, height_);
  widget_->hide();
  Windows()[hWnd_] = this;
  DeviceContexts()[hdc_] = this;
  Restart();
}

// Erasing both handles makes FromWindow and FromDeviceContext give null for them from now on;
// detaching stops paint and mouse events from reaching the freed box.
QtPictureBox::~QtPictureBox() {
  Windows().erase(hWnd_);
  DeviceContexts().erase(hdc_);
  if (Widget() != nullptr) widget_->Detach();
}

QtPictureBox* QtPictureBox::FromWindow(std::uint32_t hWnd) {
  const auto it = Windows().find(hWnd);
  return it == Windows().end() ? nullptr : it->second;
}

QtPictureBox* QtPictureBox::FromDeviceContext(std::uint32_t hdc) {
  const auto it = DeviceContexts().find(hdc);
  return it == DeviceContexts().end() ? nullptr : it->second;
}

// Drawing done so far is discarded: both images start again as a blank bitmap of the box's size
// with the picture drawn over it at the top left corner.
void QtPictureBox::Restart() {
  image_ = platform::Bitmap(width_, height_);
  screen_ = image_;
  if (picture_.image) platform::DrawOver(image_, *picture_.image, 0, 0);
  screen_ = image_;
  if (Widget() != nullptr) {
    widget_->resize(width_, height_);
    widget_->update();
  }
}

// With AutoSize on, the box takes the picture's size: a 48 by 16 picture makes a 48 by 16 box.
// Restart then discards earlier drawing.
void QtPictureBox::SetPicture(const toolkit::Picture& picture) {
  picture_ = picture;
  if (autoSize_ && !picture_.Empty()) {
    width_ = picture_.image->width;
    height_ = picture_.image->height;
  }
  Restart();
}

// Turning AutoSize on resizes at once through SetPicture; turning it off keeps the current size.
void QtPictureBox::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on && !picture_.Empty()) SetPicture(picture_);
}

// The persistent image, never the screen copy, copied under a new handle on each call.
toolkit::Picture QtPictureBox::Image() const {
  return {NextHandle(), std::make_shared<const platform::Bitmap>(image_)};
}

// With AutoRedraw off, drawing goes to screen_, which the next Restart overwrites.
platform::Bitmap* QtPictureBox::DrawingTarget() {
  if (Widget() != nullptr) widget_->update();  // painted once the drawing is done
  return autoRedraw_ ? &image_ : &screen_;
}

// Only mouse moves are handled; every other message is ignored. An lParam of 0x00140028 gives x 40
// and y 20, with no buttons and no shift keys.
void QtPictureBox::Deliver(std::uint32_t message, std::uint32_t lParam) {
  constexpr std::uint32_t kMouseMove = 512;
  if (message != kMouseMove) return;
  RaiseMouseMove(0, 0, static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
}

// A handler set through OnMouseMove while this one runs would destroy the running function object
// without the copy. Pixels become twips: at 15 twips per pixel, x 40 is reported as 600.
void QtPictureBox::RaiseMouseMove(int button, int shift, int xPixels, int yPixels) {
  if (!mouseMove_) return;
  // A copy: the handler may replace itself.
  const auto handler = mouseMove_;
  handler(button, shift, static_cast<float>(xPixels) * toolkit_.TwipsPerPixelX(),
          static_cast<float>(yPixels) * toolkit_.TwipsPerPixelY());
}

// --- image lists -----------------------------------------------------------------------------

void QtImageList::Add(int index, std::string_view key, const toolkit::Picture& picture) {
  // Indexes count from 1; with three images, index 4 appends and index 5 throws. All checks come
  // before the insertion, so a throw leaves the list unchanged. Every picture is scaled, nearest
  // neighbour, to size_ by size_.
  if (index < 1 || index > Count() + 1) throw toolkit::ToolkitError("index out of bounds");
  if (picture.Empty()) throw toolkit::ToolkitError("invalid picture");
  for (const auto& entry : images_) {
    if (entry.first == key) throw toolkit::ToolkitError("key is not unique");
  }
  images_.insert(images_.begin() + (index - 1),
                 {std::string(key), platform::ScaleNearest(*picture.image, size_, size_)});
}

// The first entry with the key becomes a one-frame icon with step 0; each call adds a new entry to
// the icon table and returns a new handle.
toolkit::Picture QtImageList::ExtractIcon(std::string_view key) {
  for (const auto& entry : images_) {
    if (entry.first != key) continue;
    // The icon's mask is the image's alpha: see-through wherever the image is.
    platform::LoadedImage icon;
    icon.frames.push_back(entry.second);
    icon.steps.push_back(0);
    const std::uint32_t handle = ProcessIcons().Add(std::move(icon));
    return {handle, std::make_shared<const platform::Bitmap>(entry.second)};
  }
  throw toolkit::ToolkitError("element not found");
}

// --- what forms add at run time ---------------------------------------------------------------

toolkit::PictureBox& QtForm::AddPictureBox(std::string_view name) {
  // The box needs the form's window as its parent. The reference is taken before the move, because
  // moving empties the unique_ptr.
  if (Window() == nullptr) throw toolkit::ToolkitError("the form has no window");
  auto box = std::make_unique<QtPictureBox>(name, Toolkit(), Window());
  auto& added = *box;
  Add(std::move(box));
  return added;
}

// The window icon rendered at kDefaultIconSize on each side; a null pixmap, or one that FromQImage
// refuses, throws. Each call adds a new icon table entry.
toolkit::Picture QtForm::Icon() const {
  const QIcon icon = window_ != nullptr ? window_->windowIcon() : QIcon();
  const QPixmap pixmap = icon.pixmap(platform::kDefaultIconSize, platform::kDefaultIconSize);
  if (pixmap.isNull()) throw toolkit::ToolkitError("the form has no icon");
  platform::Bitmap bitmap = FromQImage(pixmap.toImage());
  if (bitmap.Empty()) throw toolkit::ToolkitError("the form has no icon");
  platform::LoadedImage loaded;
  loaded.frames.push_back(bitmap);
  loaded.steps.push_back(0);
  const std::uint32_t handle = ProcessIcons().Add(std::move(loaded));
  return {handle, std::make_shared<const platform::Bitmap>(std::move(bitmap))};
}

std::unique_ptr<QtControl> MakeImageList(const toolkit::ControlSpec& spec) {
  return std::make_unique<QtImageList>(spec);
}

}  // namespace tvl::platform::qt
