/*
 * Marshals the item's and the menu's structures for Qt's bus layer and turns an image into the
 * pixmaps the item offers. RegisterTypes makes the types known once. PixmapsOf converts the image
 * to a Bitmap, scales a square one to each panel side, and packs each into big-endian ARGB bytes.
 * Each operator pair writes and reads the fields in the same order, so a value written can be read
 * back.
 */
#include "platform/qt/qt_sni_wire.h"

#include <QDBusMetaType>
#include <QtEndian>

#include "platform/common/bitmap.h"
#include "platform/qt/qt_picturebox.h"

namespace tvl::platform::qt::sni {

void RegisterTypes() {
  // A function-local static is initialised once even when several threads call at the same time,
  // so the registrations run once per process.
  static const bool done = [] {
    qDBusRegisterMetaType<Pixmap>();
    qDBusRegisterMetaType<Pixmaps>();
    qDBusRegisterMetaType<ToolTip>();
    qDBusRegisterMetaType<Layout>();
    qDBusRegisterMetaType<EntryProperties>();
    qDBusRegisterMetaType<EntryPropertiesList>();
    qDBusRegisterMetaType<EntryKeys>();
    qDBusRegisterMetaType<EntryKeysList>();
    qDBusRegisterMetaType<Event>();
    qDBusRegisterMetaType<EventList>();
    return true;
  }();
  (void)done;
}

namespace {

Pixmap PixmapOf(const Bitmap& bitmap) {
  Pixmap p{bitmap.width, bitmap.height, QByteArray()};
  // Four bytes per pixel. qToBigEndian puts each pixel's most significant byte first, so
  // 0xAARRGGBB is stored as A, R, G, B.
  p.argb.resize(static_cast<qsizetype>(bitmap.pixels.size()) * 4);
  auto* out = reinterpret_cast<uchar*>(p.argb.data());
  for (const std::uint32_t pixel : bitmap.pixels) {
    qToBigEndian(pixel, out);
    out += 4;
  }
  return p;
}

}  // namespace

Pixmaps PixmapsOf(const QImage& image) {
  if (image.isNull()) return {};
  const Bitmap bitmap = FromQImage(image);
  // An image that converts to nothing gives no pixmaps rather than one of zero size.
  if (bitmap.Empty()) return {};
  if (bitmap.width != bitmap.height) return {PixmapOf(bitmap)};
  Pixmaps all;
  for (const int side : kPanelIconSides) {
    // Traced: a 32×32 image gives six pixmaps, with 16 through 64 scaled and the 32 one taken as
    // it is.
    all.push_back(PixmapOf(side == bitmap.width ? bitmap : ScaleSmooth(bitmap, side, side)));
  }
  return all;
}

QDBusArgument& operator<<(QDBusArgument& out, const Pixmap& p) {
  out.beginStructure();
  out << p.width << p.height << p.argb;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Pixmap& p) {
  in.beginStructure();
  in >> p.width >> p.height >> p.argb;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const ToolTip& t) {
  out.beginStructure();
  out << t.iconName << t.pixmaps << t.title << t.text;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, ToolTip& t) {
  in.beginStructure();
  in >> t.iconName >> t.pixmaps >> t.title >> t.text;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const Layout& l) {
  out.beginStructure();
  out << l.id << l.properties;
  // Children go as an array of variants, each holding a Layout, which is the "av" of the layout's
  // signature.
  out.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const Layout& child : l.children) out << QDBusVariant(QVariant::fromValue(child));
  out.endArray();
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Layout& l) {
  in.beginStructure();
  in >> l.id >> l.properties;
  in.beginArray();
  l.children.clear();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    // Each child is unpacked from its variant by qdbus_cast, recursing through this same reader.
    l.children.push_back(qdbus_cast<Layout>(child.variant()));
  }
  in.endArray();
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const EntryProperties& e) {
  out.beginStructure();
  out << e.id << e.properties;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, EntryProperties& e) {
  in.beginStructure();
  in >> e.id >> e.properties;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const EntryKeys& e) {
  out.beginStructure();
  out << e.id << e.keys;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, EntryKeys& e) {
  in.beginStructure();
  in >> e.id >> e.keys;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const Event& e) {
  out.beginStructure();
  out << e.id << e.eventId << e.data << e.timestamp;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Event& e) {
  in.beginStructure();
  in >> e.id >> e.eventId >> e.data >> e.timestamp;
  in.endStructure();
  return in;
}

}  // namespace tvl::platform::qt::sni
