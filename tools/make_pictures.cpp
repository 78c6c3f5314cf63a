// Draws the two pictures of the main window and writes them as JPEG files:
//   banner.jpg   287 x 130  the banner at the top left of the window
//   product.jpg  205 x 101  the picture on the product page button
// Usage: make_pictures [output directory]   (default: the current directory)
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>

namespace {

QFont Font(int pixel_size, int weight) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// A small globe: a shaded disc with meridians and parallels.
void DrawGlobe(QPainter& p, QPointF centre, qreal radius, QColor light, QColor dark) {
  QRadialGradient shade(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
  shade.setColorAt(0.0, light);
  shade.setColorAt(1.0, dark);
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(centre, radius, radius);

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 150), std::max<qreal>(1.0, radius / 14)));
  p.drawEllipse(centre, radius, radius);
  for (qreal f : {0.35, 0.72}) p.drawEllipse(centre, radius * f, radius);  // meridians
  p.drawLine(centre - QPointF(0, radius), centre + QPointF(0, radius));
  for (qreal y : {-0.5, 0.0, 0.5}) {  // parallels
    const qreal half = radius * std::sqrt(1.0 - y * y);
    p.drawLine(centre + QPointF(-half, y * radius), centre + QPointF(half, y * radius));
  }
}

// Rising signal bars standing on a base line at bottom-left.
void DrawSignalBars(QPainter& p, QPointF bottom_left, qreal bar_width, qreal gap, qreal tallest,
                    QColor colour) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    const qreal height = tallest * (i + 1) / 4.0;
    QColor c = colour;
    c.setAlphaF(0.55 + 0.15 * i);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(bottom_left.x() + i * (bar_width + gap), bottom_left.y() - height,
                             bar_width, height),
                      1.5, 1.5);
  }
}

QImage Banner() {
  QImage image(287, 130, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient sky(0, 0, 287, 130);
  sky.setColorAt(0.0, QColor(0x0b, 0x2a, 0x5b));
  sky.setColorAt(0.6, QColor(0x13, 0x5e, 0x96));
  sky.setColorAt(1.0, QColor(0x1c, 0x9a, 0xa8));
  p.fillRect(image.rect(), sky);

  // Faint waves spreading from the globe.
  // The window shows only the left 265 x 129 pixels of the banner: keep the globe inside them.
  const QPointF globe(222, 56);
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 4; ++i) {
    p.setPen(QPen(QColor(255, 255, 255, 70 - i * 12), 2));
    const qreal r = 30 + i * 13;
    p.drawArc(QRectF(globe.x() - r, globe.y() - r, 2 * r, 2 * r), 100 * 16, 140 * 16);
  }
  DrawGlobe(p, globe, 30, QColor(0x7f, 0xd8, 0xf0), QColor(0x0d, 0x4f, 0x86));

  // Name and motto.
  p.setFont(Font(32, QFont::Bold));
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QPointF(16, 60), QStringLiteral("Tarvolink"));
  p.setPen(Qt::white);
  p.drawText(QPointF(14, 58), QStringLiteral("Tarvolink"));

  p.setPen(QColor(0xd6, 0xf1, 0xff));
  p.setFont(Font(12, QFont::Normal));
  p.drawText(QPointF(16, 80), QStringLiteral("keeps your connection alive"));

  DrawSignalBars(p, QPointF(16, 116), 7, 4, 20, QColor(0x9c, 0xf2, 0x6b));
  p.setFont(Font(10, QFont::DemiBold));
  p.setPen(QColor(0xe8, 0xf8, 0xff));
  p.drawText(QPointF(64, 115), QStringLiteral("fast \u00b7 steady \u00b7 cellular"));

  // A thin light rule along the bottom edge.
  p.fillRect(QRectF(0, 126, 287, 4), QColor(0x9c, 0xf2, 0x6b, 160));
  return image;
}

QImage ProductCard() {
  QImage image(205, 101, QImage::Format_RGB32);
  image.fill(QColor(0xc0, 0xc0, 0xc0));  // the window's grey around the card
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const QRectF card(3.5, 3.5, 198, 94);
  QLinearGradient paper(0, 0, 0, 101);
  paper.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
  paper.setColorAt(1.0, QColor(0xe4, 0xee, 0xf7));
  p.setPen(QPen(QColor(0x5a, 0x7d, 0xa6), 1));
  p.setBrush(paper);
  p.drawRoundedRect(card, 8, 8);

  // Header strip in the banner's colours.
  QPainterPath header;
  header.addRoundedRect(card, 8, 8);
  QPainterPath strip;
  strip.addRect(QRectF(card.left(), card.top(), card.width(), 30));
  QLinearGradient band(0, 0, 205, 0);
  band.setColorAt(0.0, QColor(0x0b, 0x2a, 0x5b));
  band.setColorAt(1.0, QColor(0x1c, 0x9a, 0xa8));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  p.drawPath(header.intersected(strip));

  DrawGlobe(p, QPointF(22, 18.5), 10, QColor(0x7f, 0xd8, 0xf0), QColor(0x0d, 0x4f, 0x86));
  p.setPen(Qt::white);
  p.setFont(Font(17, QFont::Bold));
  p.drawText(QPointF(39, 25), QStringLiteral("Tarvolink"));
  DrawSignalBars(p, QPointF(166, 27), 5, 3, 16, QColor(0x9c, 0xf2, 0x6b));

  p.setPen(QColor(0x1d, 0x3b, 0x5e));
  p.setFont(Font(11, QFont::Normal));
  p.drawText(QRectF(12, 38, 182, 28), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("News, updates and help on the product page."));

  // The call to action, drawn as a button.
  const QRectF button(12, 70, 181, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2e, 0x8b, 0x57));
  p.drawRoundedRect(button, 5, 5);
  p.setPen(Qt::white);
  p.setFont(Font(11, QFont::Bold));
  p.drawText(button, Qt::AlignCenter, QStringLiteral("Visit the product page \u203a"));
  return image;
}

bool Save(const QImage& image, const QString& path) {
  const bool ok = image.save(path, "JPG", 92);
  QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << " (" << image.width() << " x "
                      << image.height() << ")\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  if (!out.mkpath(QStringLiteral("."))) {
    QTextStream(stderr) << "cannot create " << out.path() << "\n";
    return 1;
  }
  const bool ok = Save(Banner(), out.filePath(QStringLiteral("banner.jpg"))) &
                  Save(ProductCard(), out.filePath(QStringLiteral("product.jpg")));
  return ok ? 0 : 1;
}
