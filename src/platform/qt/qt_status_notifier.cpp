#include "platform/qt/qt_status_notifier.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtEndian>
#include <atomic>

namespace tvl::platform::qt::sni {

// The wire forms of the two protocols.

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

struct Event {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using EventList = QList<Event>;

}  // namespace tvl::platform::qt::sni

Q_DECLARE_METATYPE(tvl::platform::qt::sni::Pixmap)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::ToolTip)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::Layout)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::EntryProperties)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::EntryKeys)
Q_DECLARE_METATYPE(tvl::platform::qt::sni::Event)

namespace tvl::platform::qt::sni {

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

namespace tvl::platform::qt {

namespace {

using namespace sni;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// RequestName's flag: fail rather than wait in line for a name someone else owns.
constexpr uint kDoNotQueue = 4;

void RegisterTypes() {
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

Pixmaps PixmapsOf(const QImage& image) {
  if (image.isNull()) return {};
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Pixmap p{argb.width(), argb.height(), QByteArray()};
  p.argb.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
  auto* out = reinterpret_cast<uchar*>(p.argb.data());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(row[x], out);
  }
  return {p};
}

// A caption with the toolkit's mnemonic mark (&) in the menu protocol's form (_).
QString MenuLabel(const QString& text) {
  QString label;
  label.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        label += u'&';
        ++i;
      } else if (i + 1 < text.size()) {
        label += u'_';
      }
    } else if (c == u'_') {
      label += QStringLiteral("__");
    } else {
      label += c;
    }
  }
  return label;
}

QString IntrospectionOf(const QString& name, const QString& body) {
  return QStringLiteral("<interface name=\"%1\">%2</interface>").arg(name, body);
}

}  // namespace

class StatusNotifierItem::Objects {
 public:
  Objects(QDBusConnection bus, QMenu* menu, Handlers handlers)
      : bus_(std::move(bus)), menu_(menu), handlers_(std::move(handlers)) {
    RegisterTypes();
    static std::atomic<int> counter{0};
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++counter);
    if (!bus_.isConnected()) return;
    if (!bus_.registerVirtualObject(ItemPath(), &item_) ||
        !bus_.registerVirtualObject(MenuPath(), &menuObject_)) {
      bus_.unregisterObject(ItemPath());
      return;
    }
    objects_ = true;
    // The name is asked for and given back without waiting: a host may be calling the item at
    // that moment, and its calls are answered on this thread. The bus handles a connection's
    // messages in order, so the name is the item's before the watcher hears of it.
    BusCall(QStringLiteral("RequestName"), {service_, kDoNotQueue});
    published_ = true;
    if (menu_ != nullptr) {
      menuWatch_.owner = this;
      menu_->installEventFilter(&menuWatch_);
      for (QAction* action : menu_->actions()) Follow(action);
    }
  }

  ~Objects() {
    if (menu_ != nullptr) menu_->removeEventFilter(&menuWatch_);
    if (published_) BusCall(QStringLiteral("ReleaseName"), {service_});
    if (objects_) {
      bus_.unregisterObject(MenuPath());
      bus_.unregisterObject(ItemPath());
    }
  }

  void Register() {
    if (!published_) return;
    registered_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    bus_.asyncCall(call);
  }

  void SetIcon(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb == icon_) return;
    icon_ = argb;
    Signal(ItemPath(), kItemInterface, QStringLiteral("NewIcon"), {});
  }

  void SetToolTip(const QString& tip) {
    if (tip == tip_) return;
    tip_ = tip;
    Signal(ItemPath(), kItemInterface, QStringLiteral("NewToolTip"), {});
  }

  bool published_ = false;
  QString service_;

 private:
  // The objects on the bus hand each call back to their owner.
  class Object : public QDBusVirtualObject {
   public:
    using Handle = bool (Objects::*)(const QDBusMessage&, const QDBusConnection&);
    using Describe = QString (Objects::*)() const;
    Object(Objects* owner, Handle handle, Describe describe)
        : owner_(owner), handle_(handle), describe_(describe) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      return (owner_->*handle_)(message, connection);
    }
    QString introspect(const QString& /*path*/) const override { return (owner_->*describe_)(); }

   private:
    Objects* owner_;
    Handle handle_;
    Describe describe_;
  };

  // Changes of the menu's list of entries.
  class MenuWatch : public QObject {
   public:
    Objects* owner = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (owner != nullptr &&
          (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) {
        if (event->type() == QEvent::ActionAdded) {
          owner->Follow(static_cast<QActionEvent*>(event)->action());
        }
        owner->LayoutChanged();
      }
      return QObject::eventFilter(watched, event);
    }
  };

  void Follow(QAction* action) {
    QObject::connect(action, &QAction::changed, &menuWatch_, [this, a = QPointer<QAction>(action)] {
      if (a) EntryChanged(a);
    });
  }

  void BusCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    bus_.asyncCall(call);
  }

  void Signal(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments) {
    // Until the item is registered no host has read it.
    if (!published_ || !registered_) return;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
  }

  // --- the item ----------------------------------------------------------------------------

  QVariant ItemProperty(const QString& name) const {
    static const QString kNone;
    if (name == u"Category") return QStringLiteral("ApplicationStatus");
    if (name == u"Id" || name == u"Title") return QCoreApplication::applicationName();
    if (name == u"Status") return QStringLiteral("Active");
    if (name == u"WindowId") return 0;
    if (name == u"IconName" || name == u"OverlayIconName" || name == u"AttentionIconName" ||
        name == u"AttentionMovieName" || name == u"IconThemePath") {
      return kNone;
    }
    if (name == u"IconPixmap") return QVariant::fromValue(PixmapsOf(icon_));
    if (name == u"OverlayIconPixmap" || name == u"AttentionIconPixmap") {
      return QVariant::fromValue(Pixmaps{});
    }
    if (name == u"ToolTip") return QVariant::fromValue(ToolTip{{}, {}, tip_, {}});
    if (name == u"ItemIsMenu") return false;
    if (name == u"Menu") {
      return QVariant::fromValue(
          QDBusObjectPath(menu_ != nullptr ? MenuPath() : QStringLiteral("/NO_DBUSMENU")));
    }
    return {};
  }

  static QStringList ItemPropertyNames() {
    return {QStringLiteral("Category"),
            QStringLiteral("Id"),
            QStringLiteral("Title"),
            QStringLiteral("Status"),
            QStringLiteral("WindowId"),
            QStringLiteral("IconName"),
            QStringLiteral("IconPixmap"),
            QStringLiteral("OverlayIconName"),
            QStringLiteral("OverlayIconPixmap"),
            QStringLiteral("AttentionIconName"),
            QStringLiteral("AttentionIconPixmap"),
            QStringLiteral("AttentionMovieName"),
            QStringLiteral("ToolTip"),
            QStringLiteral("ItemIsMenu"),
            QStringLiteral("Menu"),
            QStringLiteral("IconThemePath")};
  }

  bool HandleItem(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (interface == kPropertiesInterface) {
      return HandleProperties(
          message, connection, kItemInterface,
          [this](const QString& name) { return ItemProperty(name); }, ItemPropertyNames());
    }
    if (!interface.isEmpty() && interface != kItemInterface) return false;
    auto point = [&args](int i) { return args.size() > i ? args[i].toInt() : 0; };
    if (member == u"Activate") {
      if (handlers_.activate) handlers_.activate();
    } else if (member == u"SecondaryActivate") {
      if (handlers_.secondaryActivate) handlers_.secondaryActivate();
    } else if (member == u"ContextMenu") {
      if (handlers_.contextMenu) handlers_.contextMenu(point(0), point(1));
    } else if (member != u"Scroll" && member != u"ProvideXdgActivationToken") {
      return false;
    }
    connection.send(message.createReply());
    return true;
  }

  QString DescribeItem() const {
    return IntrospectionOf(
        kItemInterface,
        QStringLiteral(
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/>"
            "<signal name=\"NewAttentionIcon\"/><signal name=\"NewOverlayIcon\"/>"
            "<signal name=\"NewToolTip\"/>"
            "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"));
  }

  // Get and GetAll of the standard properties interface; the properties cannot be set.
  template <class Read>
  bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection,
                        const QString& ownInterface, Read read, const QStringList& names) {
    const QVariantList args = message.arguments();
    const QString member = message.member();
    const QString asked = args.isEmpty() ? QString() : args[0].toString();
    if (!asked.isEmpty() && asked != ownInterface) {
      connection.send(message.createErrorReply(QDBusError::UnknownInterface, asked));
      return true;
    }
    if (member == u"Get" && args.size() == 2) {
      const QVariant value = read(args[1].toString());
      connection.send(
          value.isValid()
              ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
              : message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
      return true;
    }
    if (member == u"GetAll") {
      QVariantMap all;
      for (const QString& name : names) all.insert(name, read(name));
      connection.send(message.createReply(QVariant::fromValue(all)));
      return true;
    }
    if (member == u"Set") {
      connection.send(message.createErrorReply(QDBusError::PropertyReadOnly,
                                               args.size() > 1 ? args[1].toString() : QString()));
      return true;
    }
    return false;
  }

  // --- the menu ----------------------------------------------------------------------------

  // Entries are numbered by their place in the menu, from 1; 0 is the menu itself.
  QAction* Entry(int id) const {
    if (menu_ == nullptr || id < 1) return nullptr;
    const QList<QAction*> actions = menu_->actions();
    return id <= actions.size() ? actions[id - 1] : nullptr;
  }
  int IdOf(QAction* action) const {
    return menu_ != nullptr ? static_cast<int>(menu_->actions().indexOf(action)) + 1 : 0;
  }

  static QVariantMap PropertiesOf(const QAction* action, const QStringList& wanted) {
    QVariantMap all;
    if (action->isSeparator()) {
      all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
      all.insert(QStringLiteral("label"), MenuLabel(action->text()));
    }
    all.insert(QStringLiteral("enabled"), action->isEnabled());
    all.insert(QStringLiteral("visible"), action->isVisible());
    if (wanted.isEmpty()) return all;
    QVariantMap some;
    for (const QString& key : wanted) {
      if (all.contains(key)) some.insert(key, all.value(key));
    }
    return some;
  }

  QVariantMap MenuPropertiesOf(int id, const QStringList& wanted) const {
    if (id == 0) {
      QVariantMap root{{QStringLiteral("children-display"), QStringLiteral("submenu")}};
      if (!wanted.isEmpty() && !wanted.contains(QStringLiteral("children-display"))) return {};
      return root;
    }
    const QAction* action = Entry(id);
    return action != nullptr ? PropertiesOf(action, wanted) : QVariantMap();
  }

  Layout LayoutOf(int id, int depth, const QStringList& wanted) const {
    Layout layout{id, MenuPropertiesOf(id, wanted), {}};
    if (id != 0 || depth == 0 || menu_ == nullptr) return layout;
    const QList<QAction*> actions = menu_->actions();
    for (int i = 0; i < actions.size(); ++i) {
      layout.children.push_back({i + 1, PropertiesOf(actions[i], wanted), {}});
    }
    return layout;
  }

  void LayoutChanged() {
    ++revision_;
    Signal(MenuPath(), kMenuInterface, QStringLiteral("LayoutUpdated"),
           {QVariant::fromValue(revision_), 0});
  }

  void EntryChanged(QAction* action) {
    const int id = IdOf(action);
    if (id < 1) return;
    const EntryPropertiesList updated{{id, PropertiesOf(action, {})}};
    Signal(MenuPath(), kMenuInterface, QStringLiteral("ItemsPropertiesUpdated"),
           {QVariant::fromValue(updated), QVariant::fromValue(EntryKeysList{})});
  }

  // A host event on an entry; false when there is no such entry.
  bool MenuEvent(int id, const QString& eventId) {
    if (id != 0 && Entry(id) == nullptr) return false;
    if (eventId == u"clicked") {
      QAction* action = Entry(id);
      // The entry's own handler runs once the host has had its answer.
      if (action != nullptr && !action->isSeparator() && action->isEnabled()) {
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
      }
    } else if (eventId == u"opened" && id == 0) {
      MenuShown();
    }
    return true;
  }

  void MenuShown() {
    if (handlers_.menuShown) handlers_.menuShown();
  }

  QVariant MenuObjectProperty(const QString& name) const {
    if (name == u"Version") return QVariant::fromValue(3U);
    if (name == u"TextDirection") {
      return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                   : QStringLiteral("ltr");
    }
    if (name == u"Status") return QStringLiteral("normal");
    if (name == u"IconThemePath") return QStringList();
    return {};
  }

  bool HandleMenu(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (interface == kPropertiesInterface) {
      return HandleProperties(message, connection, kMenuInterface,
                              [this](const QString& name) { return MenuObjectProperty(name); },
                              {QStringLiteral("Version"), QStringLiteral("TextDirection"),
                               QStringLiteral("Status"), QStringLiteral("IconThemePath")});
    }
    if (!interface.isEmpty() && interface != kMenuInterface) return false;
    auto bad = [&] {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, member));
      return true;
    };
    auto intList = [](const QVariant& v) { return qdbus_cast<QList<int>>(v); };
    auto stringList = [](const QVariant& v) { return qdbus_cast<QStringList>(v); };

    if (member == u"GetLayout") {
      if (args.size() != 3) return bad();
      const int parent = args[0].toInt();
      if (parent != 0 && Entry(parent) == nullptr) return bad();
      connection.send(message.createReply(
          {QVariant::fromValue(revision_),
           QVariant::fromValue(LayoutOf(parent, args[1].toInt(), stringList(args[2])))}));
      return true;
    }
    if (member == u"GetGroupProperties") {
      if (args.size() != 2) return bad();
      QList<int> ids = intList(args[0]);
      if (ids.isEmpty() && menu_ != nullptr) {
        for (int i = 1; i <= menu_->actions().size(); ++i) ids.push_back(i);
      }
      const QStringList wanted = stringList(args[1]);
      EntryPropertiesList result;
      for (int id : ids) {
        if (id == 0 || Entry(id) != nullptr) result.push_back({id, MenuPropertiesOf(id, wanted)});
      }
      connection.send(message.createReply(QVariant::fromValue(result)));
      return true;
    }
    if (member == u"GetProperty") {
      if (args.size() != 2) return bad();
      const QVariantMap all = MenuPropertiesOf(args[0].toInt(), {});
      const QString name = args[1].toString();
      if (!all.contains(name)) return bad();
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
      return true;
    }
    if (member == u"Event") {
      if (args.size() != 4) return bad();
      if (!MenuEvent(args[0].toInt(), args[1].toString())) return bad();
      connection.send(message.createReply());
      return true;
    }
    if (member == u"EventGroup") {
      if (args.size() != 1) return bad();
      QList<int> errors;
      for (const Event& event : qdbus_cast<EventList>(args[0])) {
        if (!MenuEvent(event.id, event.eventId)) errors.push_back(event.id);
      }
      connection.send(message.createReply(QVariant::fromValue(errors)));
      return true;
    }
    if (member == u"AboutToShow") {
      if (args.size() != 1) return bad();
      if (args[0].toInt() == 0) MenuShown();
      connection.send(message.createReply(false));
      return true;
    }
    if (member == u"AboutToShowGroup") {
      if (args.size() != 1) return bad();
      QList<int> errors;
      for (int id : intList(args[0])) {
        if (id == 0) MenuShown();
        if (id != 0 && Entry(id) == nullptr) errors.push_back(id);
      }
      connection.send(
          message.createReply({QVariant::fromValue(QList<int>{}), QVariant::fromValue(errors)}));
      return true;
    }
    return false;
  }

  QString DescribeMenu() const {
    return IntrospectionOf(
        kMenuInterface,
        QStringLiteral(
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
            "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
            "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"name\" direction=\"in\"/>"
            "<arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"eventId\" direction=\"in\"/>"
            "<arg type=\"v\" name=\"data\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
            "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
            "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<signal name=\"ItemsPropertiesUpdated\">"
            "<arg type=\"a(ia{sv})\" name=\"updatedProps\" direction=\"out\"/>"
            "<arg type=\"a(ias)\" name=\"removedProps\" direction=\"out\"/></signal>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\" direction=\"out\"/>"
            "<arg type=\"i\" name=\"parent\" direction=\"out\"/></signal>"
            "<signal name=\"ItemActivationRequested\">"
            "<arg type=\"i\" name=\"id\" direction=\"out\"/>"
            "<arg type=\"u\" name=\"timestamp\" direction=\"out\"/></signal>"));
  }

  QDBusConnection bus_;
  QPointer<QMenu> menu_;
  Handlers handlers_;
  QImage icon_;
  QString tip_;
  uint revision_ = 1;
  bool objects_ = false;
  bool registered_ = false;
  MenuWatch menuWatch_;
  Object item_{this, &Objects::HandleItem, &Objects::DescribeItem};
  Object menuObject_{this, &Objects::HandleMenu, &Objects::DescribeMenu};
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QMenu* menu, Handlers handlers)
    : objects_(std::make_unique<Objects>(std::move(bus), menu, std::move(handlers))) {}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::Register() { objects_->Register(); }
void StatusNotifierItem::SetIcon(const QImage& image) { objects_->SetIcon(image); }
void StatusNotifierItem::SetToolTip(const QString& tip) { objects_->SetToolTip(tip); }
bool StatusNotifierItem::Published() const { return objects_->published_; }
QString StatusNotifierItem::ServiceName() const { return objects_->service_; }
QString StatusNotifierItem::ItemPath() { return QStringLiteral("/StatusNotifierItem"); }
QString StatusNotifierItem::MenuPath() { return QStringLiteral("/MenuBar"); }

}  // namespace tvl::platform::qt
