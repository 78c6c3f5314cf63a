#include "platform/qt/qt_sni_menu.h"

#include <QActionEvent>
#include <QDBusArgument>
#include <QDBusError>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSet>

namespace tvl::platform::qt::sni {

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

namespace {

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kChildrenDisplay = QStringLiteral("children-display");

// The ids of an "ai" argument, at most `limit` of them, each once, in the order first given.
QList<int> ReadIds(const QVariant& argument, int limit) {
  const QDBusArgument in = argument.value<QDBusArgument>();
  QList<int> ids;
  QSet<int> seen;
  in.beginArray();
  for (int read = 0; read < limit && !in.atEnd(); ++read) {
    int id = 0;
    in >> id;
    if (!seen.contains(id)) {
      seen.insert(id);
      ids.push_back(id);
    }
  }
  in.endArray();
  return ids;
}

}  // namespace

// The property names a host asks for: the known ones among them (every one when it asks for
// none).
struct MenuExporter::Wanted {
  bool all = true;
  QSet<QString> names;

  static Wanted Of(const QStringList& asked) {
    static const QSet<QString> kKnown{QStringLiteral("type"), QStringLiteral("label"),
                                      QStringLiteral("enabled"), QStringLiteral("visible"),
                                      kChildrenDisplay};
    Wanted wanted;
    wanted.all = asked.isEmpty();
    const qsizetype count = std::min<qsizetype>(asked.size(), kMaxNames);
    for (qsizetype i = 0; i < count && wanted.names.size() < kKnown.size(); ++i) {
      if (kKnown.contains(asked[i])) wanted.names.insert(asked[i]);
    }
    return wanted;
  }
  bool Has(const QString& name) const { return all || names.contains(name); }
};

// Changes of the menu's list of entries.
class MenuExporter::Watch : public QObject {
 public:
  explicit Watch(MenuExporter* owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) {
      QAction* action = static_cast<QActionEvent*>(event)->action();
      if (event->type() == QEvent::ActionAdded) {
        owner_->Follow(action);
      } else {
        owner_->Forget(action);
      }
      ++owner_->revision_;
      owner_->signal_(QStringLiteral("LayoutUpdated"), {QVariant::fromValue(owner_->revision_), 0});
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  MenuExporter* owner_;
};

MenuExporter::MenuExporter(QMenu* menu, std::function<void()> shown,
                           std::function<void(const QString&, const QVariantList&)> signal)
    : menu_(menu),
      shown_(std::move(shown)),
      signal_(std::move(signal)),
      watch_(std::make_unique<Watch>(this)) {
  if (menu_ == nullptr) return;
  menu_->installEventFilter(watch_.get());
  for (QAction* action : menu_->actions()) Follow(action);
}

MenuExporter::~MenuExporter() {
  if (menu_ != nullptr) menu_->removeEventFilter(watch_.get());
  for (const QMetaObject::Connection& c : std::as_const(follows_)) QObject::disconnect(c);
}

void MenuExporter::Follow(QAction* action) {
  if (ids_.contains(action)) return;
  const int id = nextId_++;
  ids_.insert(action, id);
  entries_.insert(id, action);
  follows_.insert(action, QObject::connect(action, &QAction::changed, watch_.get(),
                                           [this, a = QPointer<QAction>(action)] {
                                             if (a) Changed(a);
                                           }));
}

void MenuExporter::Forget(QAction* action) {
  const auto it = ids_.find(action);
  if (it == ids_.end()) return;
  entries_.remove(it.value());
  ids_.erase(it);
  QObject::disconnect(follows_.take(action));
}

int MenuExporter::IdOf(QAction* action) const { return ids_.value(action, 0); }

QAction* MenuExporter::Entry(int id) const {
  if (menu_ == nullptr || id < 1) return nullptr;
  return entries_.value(id);
}

QVariantMap MenuExporter::PropertiesOf(int id, const Wanted& wanted) const {
  QVariantMap properties;
  if (id == 0) {
    if (wanted.Has(kChildrenDisplay)) {
      properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
    }
    return properties;
  }
  const QAction* action = Entry(id);
  if (action == nullptr) return properties;
  if (action->isSeparator()) {
    if (wanted.Has(QStringLiteral("type"))) {
      properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    }
  } else if (wanted.Has(QStringLiteral("label"))) {
    properties.insert(QStringLiteral("label"), MenuLabel(action->text()));
  }
  if (wanted.Has(QStringLiteral("enabled"))) {
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
  }
  if (wanted.Has(QStringLiteral("visible"))) {
    properties.insert(QStringLiteral("visible"), action->isVisible());
  }
  return properties;
}

Layout MenuExporter::LayoutOf(int id, int depth, const Wanted& wanted) const {
  Layout layout{id, PropertiesOf(id, wanted), {}};
  if (id != 0 || depth == 0 || menu_ == nullptr) return layout;
  for (QAction* action : menu_->actions()) {
    const int entry = IdOf(action);
    if (entry != 0) layout.children.push_back({entry, PropertiesOf(entry, wanted), {}});
  }
  return layout;
}

void MenuExporter::Changed(QAction* action) {
  const int id = IdOf(action);
  if (id < 1) return;
  const EntryPropertiesList updated{{id, PropertiesOf(id, Wanted{})}};
  signal_(QStringLiteral("ItemsPropertiesUpdated"),
          {QVariant::fromValue(updated), QVariant::fromValue(EntryKeysList{})});
}

bool MenuExporter::HandleEvent(int id, const QString& eventId) {
  if (id != 0 && Entry(id) == nullptr) return false;
  if (eventId == u"clicked") {
    QAction* action = Entry(id);
    // The entry's own handler runs once the host has had its answer.
    if (action != nullptr && !action->isSeparator() && action->isEnabled()) {
      QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    }
  } else if (eventId == u"opened" && id == 0) {
    if (shown_) shown_();
  }
  return true;
}

QDBusMessage MenuExporter::GetLayout(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const int parent = args[0].toInt();
  if (parent != 0 && Entry(parent) == nullptr) {
    return call.createErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("no entry %1").arg(parent));
  }
  const Layout layout = LayoutOf(parent, args[1].toInt(), Wanted::Of(args[2].toStringList()));
  return call.createReply({QVariant::fromValue(revision_), QVariant::fromValue(layout)});
}

QDBusMessage MenuExporter::GetGroupProperties(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  QList<int> ids = ReadIds(args[0], kMaxIds);
  if (ids.isEmpty() && menu_ != nullptr) {
    for (QAction* action : menu_->actions()) {
      if (const int id = IdOf(action)) ids.push_back(id);
    }
  }
  const Wanted wanted = Wanted::Of(args[1].toStringList());
  EntryPropertiesList result;
  for (const int id : ids) {
    if (id == 0 || Entry(id) != nullptr) result.push_back({id, PropertiesOf(id, wanted)});
  }
  return call.createReply(QVariant::fromValue(result));
}

QDBusMessage MenuExporter::GetProperty(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  const QVariantMap all = PropertiesOf(args[0].toInt(), Wanted{});
  const QString name = args[1].toString();
  if (!all.contains(name)) {
    return call.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("no property %1 of entry %2").arg(name).arg(args[0].toInt()));
  }
  return call.createReply(QVariant::fromValue(QDBusVariant(all.value(name))));
}

QDBusMessage MenuExporter::OneEvent(const QDBusMessage& call) {
  const QVariantList args = call.arguments();
  if (!HandleEvent(args[0].toInt(), args[1].toString())) {
    return call.createErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("no entry %1").arg(args[0].toInt()));
  }
  return call.createReply();
}

QDBusMessage MenuExporter::EventGroup(const QDBusMessage& call) {
  const QDBusArgument in = call.arguments()[0].value<QDBusArgument>();
  QList<int> errors;
  QSet<QPair<int, QString>> seen;
  in.beginArray();
  for (int read = 0; read < kMaxEvents && !in.atEnd(); ++read) {
    Event event;
    in >> event;
    // The same event twice in one group happens once.
    if (seen.contains({event.id, event.eventId})) continue;
    seen.insert({event.id, event.eventId});
    if (!HandleEvent(event.id, event.eventId)) errors.push_back(event.id);
  }
  in.endArray();
  return call.createReply(QVariant::fromValue(errors));
}

QDBusMessage MenuExporter::AboutToShow(const QDBusMessage& call) {
  if (call.arguments()[0].toInt() == 0 && shown_) shown_();
  return call.createReply(false);
}

QDBusMessage MenuExporter::AboutToShowGroup(const QDBusMessage& call) {
  QList<int> errors;
  for (const int id : ReadIds(call.arguments()[0], kMaxIds)) {
    if (id == 0) {
      if (shown_) shown_();
    } else if (Entry(id) == nullptr) {
      errors.push_back(id);
    }
  }
  return call.createReply({QVariant::fromValue(QList<int>{}), QVariant::fromValue(errors)});
}

BusInterface MenuExporter::Interface() {
  using M = QDBusMessage (MenuExporter::*)(const QDBusMessage&);
  const auto to = [this](M handler) {
    return [this, handler](const QDBusMessage& call) { return (this->*handler)(call); };
  };
  BusInterface menu;
  menu.name = kMenuInterface;
  menu.methods = {
      {QStringLiteral("GetLayout"),
       {{QStringLiteral("parentId"), QStringLiteral("i")},
        {QStringLiteral("recursionDepth"), QStringLiteral("i")},
        {QStringLiteral("propertyNames"), QStringLiteral("as")}},
       {{QStringLiteral("revision"), QStringLiteral("u")},
        {QStringLiteral("layout"), QStringLiteral("(ia{sv}av)")}},
       to(&MenuExporter::GetLayout)},
      {QStringLiteral("GetGroupProperties"),
       {{QStringLiteral("ids"), QStringLiteral("ai")},
        {QStringLiteral("propertyNames"), QStringLiteral("as")}},
       {{QStringLiteral("properties"), QStringLiteral("a(ia{sv})")}},
       to(&MenuExporter::GetGroupProperties)},
      {QStringLiteral("GetProperty"),
       {{QStringLiteral("id"), QStringLiteral("i")}, {QStringLiteral("name"), QStringLiteral("s")}},
       {{QStringLiteral("value"), QStringLiteral("v")}},
       to(&MenuExporter::GetProperty)},
      {QStringLiteral("Event"),
       {{QStringLiteral("id"), QStringLiteral("i")},
        {QStringLiteral("eventId"), QStringLiteral("s")},
        {QStringLiteral("data"), QStringLiteral("v")},
        {QStringLiteral("timestamp"), QStringLiteral("u")}},
       {},
       to(&MenuExporter::OneEvent)},
      {QStringLiteral("EventGroup"),
       {{QStringLiteral("events"), QStringLiteral("a(isvu)")}},
       {{QStringLiteral("idErrors"), QStringLiteral("ai")}},
       to(&MenuExporter::EventGroup)},
      {QStringLiteral("AboutToShow"),
       {{QStringLiteral("id"), QStringLiteral("i")}},
       {{QStringLiteral("needUpdate"), QStringLiteral("b")}},
       to(&MenuExporter::AboutToShow)},
      {QStringLiteral("AboutToShowGroup"),
       {{QStringLiteral("ids"), QStringLiteral("ai")}},
       {{QStringLiteral("updatesNeeded"), QStringLiteral("ai")},
        {QStringLiteral("idErrors"), QStringLiteral("ai")}},
       to(&MenuExporter::AboutToShowGroup)},
  };
  menu.properties = {
      {QStringLiteral("Version"), QStringLiteral("u"), [] { return QVariant::fromValue(3U); }},
      {QStringLiteral("TextDirection"), QStringLiteral("s"),
       [] {
         return QVariant(QGuiApplication::layoutDirection() == Qt::RightToLeft
                             ? QStringLiteral("rtl")
                             : QStringLiteral("ltr"));
       }},
      {QStringLiteral("Status"), QStringLiteral("s"),
       [] { return QVariant(QStringLiteral("normal")); }},
      {QStringLiteral("IconThemePath"), QStringLiteral("as"),
       [] { return QVariant(QStringList()); }},
  };
  menu.signalList = {
      {QStringLiteral("ItemsPropertiesUpdated"),
       {{QStringLiteral("updatedProps"), QStringLiteral("a(ia{sv})")},
        {QStringLiteral("removedProps"), QStringLiteral("a(ias)")}}},
      {QStringLiteral("LayoutUpdated"),
       {{QStringLiteral("revision"), QStringLiteral("u")},
        {QStringLiteral("parent"), QStringLiteral("i")}}},
      {QStringLiteral("ItemActivationRequested"),
       {{QStringLiteral("id"), QStringLiteral("i")},
        {QStringLiteral("timestamp"), QStringLiteral("u")}}},
  };
  return menu;
}

}  // namespace tvl::platform::qt::sni
