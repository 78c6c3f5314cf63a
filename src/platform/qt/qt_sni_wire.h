// The wire forms of the status notifier item (org.kde.StatusNotifierItem) and of its exported
// menu (com.canonical.dbusmenu): the pictures the item offers (PixmapsOf), and the structures'
// marshalling for Qt's bus layer, for the other side of the item written with it (a host, as the
// tests and scripts/reliability/sni_caller.cpp have it; the item itself writes them with libdbus,
// qt_status_notifier.cpp).
//
// A reader here is called only on an argument whose signature was checked first: a structure read
// from an argument of another shape is undefined in Qt's bus layer.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tvl::platform::qt::sni {

// A picture: width, height, and the pixels as ARGB32 in network byte order, row by row.
struct Pixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
};
using Pixmaps = QList<Pixmap>;

// A tip: an icon name, pictures, a title and a text.
struct ToolTip {
  QString iconName;
  Pixmaps pixmaps;
  QString title;
  QString text;
};

// An entry of the exported menu with its entries below it.
struct Layout {
  int id = 0;
  QVariantMap properties;
  QList<Layout> children;
};

struct EntryProperties {
  int id = 0;
  QVariantMap properties;
};
using EntryPropertiesList = QList<EntryProperties>;

struct EntryKeys {
  int id = 0;
  QStringList keys;
};
using EntryKeysList = QList<EntryKeys>;

// A host's event on an entry: the entry, what happened ("clicked", "opened", ...), data, time.
struct Event {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using EventList = QList<Event>;

// Makes the types known to Qt's bus layer; once per process, any thread.
void RegisterTypes();

// The sides of the pictures that panels draw an item's icon at.
inline constexpr int kPanelIconSides[] = {16, 22, 24, 32, 48, 64};

// The picture as the item offers it. A square picture comes at each side of kPanelIconSides
// (scaled smoothly, each pixel the alpha-weighted average of what it covers; its own side as it
// is), so that no panel scales it; any other picture comes only at its own size. A null picture
// gives none.
Pixmaps PixmapsOf(const QImage& image);

QDBusArgument& operator<<(QDBusArgument& out, const Pixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& in, Pixmap& p);
QDBusArgument& operator<<(QDBusArgument& out, const ToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& in, ToolTip& t);
QDBusArgument& operator<<(QDBusArgument& out, const Layout& l);
const QDBusArgument& operator>>(const QDBusArgument& in, Layout& l);
QDBusArgument& operator<<(QDBusArgument& out, const EntryProperties& e);
const QDBusArgument& operator>>(const QDBusArgument& in, EntryProperties& e);
QDBusArgument& operator<<(QDBusArgument& out, const EntryKeys& e);
const QDBusArgument& operator>>(const QDBusArgument& in, EntryKeys& e);
QDBusArgument& operator<<(QDBusArgument& out, const Event& e);
const QDBusArgument& operator>>(const QDBusArgument& in, Event& e);

}  // namespace tvl::platform::qt::sni

Q_DECLARE_METATYPE(tvl::platform::qt::sni::Pixmap)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::ToolTip)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::Layout)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::EntryProperties)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::EntryKeys)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::Event)
