/*
 * Turns a QMenu's actions into a flat dbusmenu tree and serves it on the bus. On the window
 * thread, Watch's event filter and each action's changed connection call Follow, Forget or
 * Changed. These keep the two id maps, call Publish to swap in a fresh immutable State under
 * mutex_, and send LayoutUpdated or ItemsPropertiesUpdated through signal_. The bus handlers bound
 * in Interface each take one State through Published and answer from it alone. Clicks and the
 * menu's showing go back through toWindow_, where Click looks the id up again in entries_. The
 * constructor publishes before it returns, so every handler finds a State.
 */
#include "platform/qt/qt_sni_menu.h"

#include <QActionEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <set>
#include <utility>

namespace tvl::platform::qt::sni {

// Walks the text once. Traced: "&File && _x" gives "_File & __x", and "Save&" gives "Save", since
// a final & has no letter to mark.
QString MenuLabel(const QString& text) {
  QString label;
  label.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'&') {
      // A doubled & is one literal ampersand; the index skips the second so it is not read again
      // as a mark.
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        label += u'&';
        ++i;
      } else if (i + 1 < text.size()) {
        label += u'_';
      }
    } else if (c == u'_') {
      // Doubled so that the protocol does not read a plain underscore as a mark.
      label += QStringLiteral("__");
    } else {
      label += c;
    }
  }
  return label;
}

namespace {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kChildrenDisplay = "children-display";
// An entry's layout: its id, its properties, and its children each wrapped in a variant; also the
// element signature of every children array GetLayout writes.
constexpr const char* kLayoutSignature = "(ia{sv}av)";

// The ids of an "ai" argument at the reader, at most `limit` of them, each once, in the order
// first given.
std::vector<int> ReadIds(bus::Reader& args, int limit) {
  std::vector<int> ids;
  std::set<int> seen;
  bus::Reader array;
  // A missing or non-array argument gives no ids; GetGroupProperties then answers every entry, and
  // AboutToShowGroup answers nothing.
  if (!args.Enter(DBUS_TYPE_ARRAY, array)) return ids;
  std::int32_t id = 0;
  // The limit counts elements read, duplicates included: with a limit of 3, "5,5,5,7" yields only
  // [5].
  for (int read = 0; read < limit && array.Int32(id); ++read) {
    if (seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

void WriteIds(bus::Writer& out, const std::vector<int>& ids) {
  // An empty list still writes an empty "ai", so the reply keeps its signature.
  out.Container(DBUS_TYPE_ARRAY, DBUS_TYPE_INT32_AS_STRING, [&](bus::Writer& array) {
    for (const int id : ids) array.Int32(id);
  });
}

}  // namespace

// The property names a host asks for: the known ones among them (every one when it asks for
// none).
struct MenuExporter::Wanted {
  // Stays true when the argument is not an array, so such a call gets every property.
  bool all = true;
  std::set<std::string, std::less<>> names;

  // Reads the "as" at the reader: at most kMaxNames names are looked at.
  static Wanted Read(bus::Reader& args) {
    static const std::set<std::string_view> kKnown{"type", "label", "enabled", "visible",
                                                   kChildrenDisplay};
    Wanted wanted;
    bus::Reader array;
    if (!args.Enter(DBUS_TYPE_ARRAY, array)) return wanted;
    // Only an empty list means all. A list of nothing but unknown names leaves all false and names
    // empty, so Has refuses every name and the replies carry empty dictionaries.
    wanted.all = array.AtEnd();
    std::string name;
    // Reading stops early once all five known names are in, so a long list of repeats costs no
    // more than needed.
    for (int read = 0;
         read < kMaxNames && wanted.names.size() < kKnown.size() && array.String(name); ++read) {
      if (kKnown.contains(name)) wanted.names.insert(name);
    }
    return wanted;
  }
  bool Has(std::string_view name) const { return all || names.contains(name); }
};

namespace {

// The properties of the entry (null: the menu itself) that are wanted, as an "a{sv}".
void WriteProperties(bus::Writer& out, const MenuExporter::Entry* entry,
                     const std::function<bool(std::string_view)>& wanted) {
  // Each property goes in as a dict entry of its name and a variant of the given type; put skips
  // every name the predicate rejects.
  out.Container(DBUS_TYPE_ARRAY, "{sv}", [&](bus::Writer& map) {
    const auto put = [&](const char* name, const char* type,
                         const std::function<void(bus::Writer&)>& value) {
      if (!wanted(name)) return;
      map.Container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](bus::Writer& pair) {
        pair.String(name).Container(DBUS_TYPE_VARIANT, type, value);
      });
    };
    // The menu itself, id 0, has one property only, shown as a submenu.
    if (entry == nullptr) {
      put(kChildrenDisplay, "s", [](bus::Writer& v) { v.String("submenu"); });
      return;
    }
    // A separator carries "type" and no "label"; any other entry carries "label" and no "type".
    // GetProperty accepts the same names per entry.
    if (entry->separator) {
      put("type", "s", [](bus::Writer& v) { v.String("separator"); });
    } else {
      put("label", "s", [&](bus::Writer& v) { v.String(entry->label); });
    }
    put("enabled", "b", [&](bus::Writer& v) { v.Bool(entry->enabled); });
    put("visible", "b", [&](bus::Writer& v) { v.Bool(entry->visible); });
  });
}

}  // namespace

// A linear search. The pointer points into the State's vector and stays valid only while the
// caller keeps the State's shared_ptr.
const MenuExporter::Entry* MenuExporter::State::Find(int id) const {
  const auto it =
      std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  return it == entries.end() ? nullptr : &*it;
}

// Changes of the menu's list of entries.
class MenuExporter::Watch : public QObject {
 public:
  explicit Watch(MenuExporter* owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only changes to the list of actions are handled here; an action's own changes come through
    // the changed connection set up in Follow.
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) {
      QAction* action = static_cast<QActionEvent*>(event)->action();
      if (event->type() == QEvent::ActionAdded) {
        owner_->Follow(action);
      } else {
        owner_->Forget(action);
      }
      // Publish runs before the signal, so a host that refetches on LayoutUpdated finds the new
      // revision and entries; the signal's parent 0 says the whole menu changed.
      ++owner_->revision_;
      owner_->Publish();
      owner_->signal_("LayoutUpdated", [revision = owner_->revision_](bus::Writer& out) {
        out.Uint32(revision).Int32(0);
      });
    }
    // The event is passed on, so the menu still handles it itself.
    return QObject::eventFilter(watched, event);
  }

 private:
  MenuExporter* owner_;
};

// The text direction is read once here; later changes of the application's direction do not reach
// the TextDirection property.
MenuExporter::MenuExporter(QMenu* menu, std::function<void()> shown, Signaller signal,
                           Poster toWindow)
    : menu_(menu),
      shown_(std::move(shown)),
      signal_(std::move(signal)),
      toWindow_(std::move(toWindow)),
      textDirection_(QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr"),
      watch_(std::make_unique<Watch>(this)) {
  // A null menu is accepted. The state then has no entries, but Publish still runs, so published_
  // is never null for the bus handlers.
  if (menu_ != nullptr) {
    menu_->installEventFilter(watch_.get());
    for (QAction* action : menu_->actions()) Follow(action);
  }
  Publish();
}

MenuExporter::~MenuExporter() {
  // menu_ is a QPointer, so a menu already destroyed is skipped. Each changed connection is cut so
  // that no lambda holding this runs afterwards.
  if (menu_ != nullptr) menu_->removeEventFilter(watch_.get());
  for (const QMetaObject::Connection& c : std::as_const(follows_)) QObject::disconnect(c);
}

void MenuExporter::Follow(QAction* action) {
  // A second ActionAdded for the same action keeps its id. Ids come from nextId_ and are never
  // reused, so the actions present at construction are numbered 1, 2, ... in the menu's order.
  if (ids_.contains(action)) return;
  const int id = nextId_++;
  ids_.insert(action, id);
  entries_.insert(id, action);
  // The connection's context is watch_. The QPointer turns an action destroyed before the signal
  // is delivered into a no-op.
  follows_.insert(action, QObject::connect(action, &QAction::changed, watch_.get(),
                                           [this, a = QPointer<QAction>(action)] {
                                             if (a) Changed(a);
                                           }));
}

void MenuExporter::Forget(QAction* action) {
  const auto it = ids_.find(action);
  // An action never followed is ignored. Both maps drop a followed one, so its id is gone for good
  // and Click finds nothing for it.
  if (it == ids_.end()) return;
  entries_.remove(it.value());
  ids_.erase(it);
  QObject::disconnect(follows_.take(action));
}

// Ids start at 1, so 0 can only mean that the action is not followed.
int MenuExporter::IdOf(QAction* action) const { return ids_.value(action, 0); }

MenuExporter::Entry MenuExporter::EntryOf(QAction* action, int id) const {
  // The caption is converted with MenuLabel and then to UTF-8 for the bus.
  return {id, action->isSeparator(), MenuLabel(action->text()).toStdString(), action->isEnabled(),
          action->isVisible()};
}

void MenuExporter::Publish() {
  // The new State is built without the lock, in the menu's current order, skipping any action that
  // has no id. The lock covers only the pointer swap, so bus-thread readers holding the old State
  // are untouched.
  auto state = std::make_shared<State>();
  state->revision = revision_;
  if (menu_ != nullptr) {
    for (QAction* action : menu_->actions()) {
      if (const int id = IdOf(action)) state->entries.push_back(EntryOf(action, id));
    }
  }
  std::lock_guard lock(mutex_);
  published_ = std::move(state);
}

std::shared_ptr<const MenuExporter::State> MenuExporter::Published() const {
  // Returns a copy of the pointer, which keeps that State alive for the whole call even if Publish
  // replaces it meanwhile.
  std::lock_guard lock(mutex_);
  return published_;
}

void MenuExporter::Changed(QAction* action) {
  const int id = IdOf(action);
  // Ids are at least 1, so this rejects an action that is no longer followed.
  if (id < 1) return;
  Publish();
  // The entry is captured by value because the argument writer may run later on another thread.
  // All four properties are sent, with an empty list of removed properties.
  signal_("ItemsPropertiesUpdated", [entry = EntryOf(action, id)](bus::Writer& out) {
    out.Container(DBUS_TYPE_ARRAY, "(ia{sv})", [&](bus::Writer& updated) {
      updated.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& one) {
        one.Int32(entry.id);
        WriteProperties(one, &entry, [](std::string_view) { return true; });
      });
    });
    out.Container(DBUS_TYPE_ARRAY, "(ias)", [](bus::Writer&) {});
  });
}

void MenuExporter::Click(int id) {
  // The id is looked up again on the window thread. An entry removed after the host's event was
  // checked gives null here, as does a destroyed action through its QPointer. Separators and
  // disabled entries are not triggered.
  QAction* action = menu_ == nullptr || id < 1 ? nullptr : entries_.value(id).data();
  if (action != nullptr && !action->isSeparator() && action->isEnabled()) action->trigger();
}

bool MenuExporter::HandleEvent(const State& state, int id, const std::string& eventId) {
  // An unknown nonzero id is an error, while id 0 is always accepted. Any other event id on a
  // known entry is accepted and does nothing.
  if (id != 0 && state.Find(id) == nullptr) return false;
  if (eventId == "clicked") {
    // The entry's own handler runs on the window thread once the host has had its answer.
    if (id != 0) toWindow_([this, id] { Click(id); });
  } else if (eventId == "opened" && id == 0) {
    // shown_ is copied into the posted task.
    if (shown_) toWindow_(shown_);
  }
  return true;
}

bus::Message MenuExporter::GetLayout(DBusMessage* call) {
  const std::shared_ptr<const State> state = Published();
  bus::Reader args(call);
  std::int32_t parent = 0;
  std::int32_t depth = 0;
  // An argument that cannot be read leaves its value at 0, so a call with no arguments asks for
  // the menu with no children.
  args.Int32(parent);
  args.Int32(depth);
  // A parent absent from this snapshot is refused, including the id of an entry already removed.
  const Entry* entry = parent == 0 ? nullptr : state->Find(parent);
  if (parent != 0 && entry == nullptr) {
    return bus::ErrorReply(call, bus::kInvalidArgs, "no entry " + std::to_string(parent));
  }
  const Wanted wanted = Wanted::Read(args);
  const auto has = [&wanted](std::string_view name) { return wanted.Has(name); };
  bus::Message reply = bus::Reply(call);
  if (!reply) return reply;
  bus::Writer out(reply.get());
  // The revision comes from the same snapshot as the entries, so a host can compare it with the
  // one in LayoutUpdated.
  out.Uint32(state->revision);
  out.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& layout) {
    layout.Int32(parent);
    WriteProperties(layout, entry, has);
    layout.Container(DBUS_TYPE_ARRAY, "v", [&](bus::Writer& children) {
      // Only the menu has children. A depth of 0 asks for none, while any other depth, -1
      // included, gets the one level of entries, each with an empty children array. Traced: parent
      // 0 and depth -1 with three entries writes the menu and three child layouts.
      if (parent != 0 || depth == 0) return;
      for (const Entry& child : state->entries) {
        children.Container(DBUS_TYPE_VARIANT, kLayoutSignature, [&](bus::Writer& variant) {
          variant.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& one) {
            one.Int32(child.id);
            WriteProperties(one, &child, has);
            one.Container(DBUS_TYPE_ARRAY, "v", [](bus::Writer&) {});
          });
        });
      }
    });
  });
  return reply;
}

bus::Message MenuExporter::GetGroupProperties(DBusMessage* call) {
  const std::shared_ptr<const State> state = Published();
  bus::Reader args(call);
  // Ids are read before names because that is the order of the arguments.
  std::vector<int> ids = ReadIds(args, kMaxIds);
  if (ids.empty()) {
    // No ids, or an argument that is not an array, means every entry in the snapshot, in the
    // menu's order.
    for (const Entry& entry : state->entries) ids.push_back(entry.id);
  }
  const Wanted wanted = Wanted::Read(args);
  bus::Message reply = bus::Reply(call);
  if (!reply) return reply;
  bus::Writer(reply.get()).Container(DBUS_TYPE_ARRAY, "(ia{sv})", [&](bus::Writer& list) {
    for (const int id : ids) {
      const Entry* entry = state->Find(id);
      // Unknown ids are left out silently; id 0 is answered with the menu's own property.
      if (id != 0 && entry == nullptr) continue;
      list.Container(DBUS_TYPE_STRUCT, nullptr, [&](bus::Writer& one) {
        one.Int32(id);
        WriteProperties(one, entry, [&wanted](std::string_view name) { return wanted.Has(name); });
      });
    }
  });
  return reply;
}

bus::Message MenuExporter::GetProperty(DBusMessage* call) {
  const std::shared_ptr<const State> state = Published();
  bus::Reader args(call);
  std::int32_t id = 0;
  std::string name;
  args.Int32(id);
  args.String(name);
  const Entry* entry = id == 0 ? nullptr : state->Find(id);
  // Which property exists: for id 0, only children-display; for an entry, enabled and visible,
  // plus type for a separator or label otherwise. Traced: id 3 is a separator and the name is
  // "label", so has is false and the reply is InvalidArgs.
  const bool has = id == 0            ? name == kChildrenDisplay
                   : entry == nullptr ? false
                                      : name == "enabled" || name == "visible" ||
                                            name == (entry->separator ? "type" : "label");
  if (!has) {
    return bus::ErrorReply(call, bus::kInvalidArgs,
                           "no property " + name + " of entry " + std::to_string(id));
  }
  bus::Message reply = bus::Reply(call);
  if (!reply) return reply;
  // The one property, written as the entry's properties would be, taken out of its dictionary.
  bus::Writer out(reply.get());
  if (id == 0) {
    out.Container(DBUS_TYPE_VARIANT, "s", [](bus::Writer& v) { v.String("submenu"); });
  } else if (name == "enabled" || name == "visible") {
    const bool value = name == "enabled" ? entry->enabled : entry->visible;
    out.Container(DBUS_TYPE_VARIANT, "b", [value](bus::Writer& v) { v.Bool(value); });
  } else {
    // A separator's only string property is type, whose value is "separator"; the name was already
    // matched above.
    const std::string text = entry->separator ? "separator" : entry->label;
    out.Container(DBUS_TYPE_VARIANT, "s", [&text](bus::Writer& v) { v.String(text); });
  }
  return reply;
}

bus::Message MenuExporter::OneEvent(DBusMessage* call) {
  bus::Reader args(call);
  std::int32_t id = 0;
  std::string eventId;
  args.Int32(id);
  // The event's data and timestamp are not read.
  args.String(eventId);
  // The event is checked against the latest snapshot; the action it asks for still runs later on
  // the window thread.
  if (!HandleEvent(*Published(), id, eventId)) {
    return bus::ErrorReply(call, bus::kInvalidArgs, "no entry " + std::to_string(id));
  }
  return bus::Reply(call);
}

bus::Message MenuExporter::EventGroup(DBusMessage* call) {
  const std::shared_ptr<const State> state = Published();
  bus::Reader args(call);
  bus::Reader events;
  // If the argument is not an array, events has nothing to enter, the loop reads nothing, and the
  // reply is an empty idErrors.
  args.Enter(DBUS_TYPE_ARRAY, events);
  std::vector<int> errors;
  std::set<std::pair<int, std::string>> seen;
  bus::Reader event;
  // One snapshot serves every event of the group, so all of them are checked against the same
  // entries.
  for (int read = 0; read < kMaxEvents && events.Enter(DBUS_TYPE_STRUCT, event); ++read) {
    std::int32_t id = 0;
    std::string eventId;
    event.Int32(id);
    event.String(eventId);
    // The same event twice in one group happens once.
    if (!seen.insert({id, eventId}).second) continue;
    // An unknown id is listed once for each distinct event id naming it.
    if (!HandleEvent(*state, id, eventId)) errors.push_back(id);
  }
  bus::Message reply = bus::Reply(call);
  if (reply) {
    bus::Writer out(reply.get());
    WriteIds(out, errors);
  }
  return reply;
}

bus::Message MenuExporter::AboutToShow(DBusMessage* call) {
  bus::Reader args(call);
  // Starts at -1 so that a call without an id does not count as the menu.
  std::int32_t id = -1;
  args.Int32(id);
  if (id == 0 && shown_) toWindow_(shown_);
  bus::Message reply = bus::Reply(call);
  // needUpdate is always false; layout changes are pushed through LayoutUpdated instead.
  if (reply) bus::Writer(reply.get()).Bool(false);
  return reply;
}

bus::Message MenuExporter::AboutToShowGroup(DBusMessage* call) {
  const std::shared_ptr<const State> state = Published();
  bus::Reader args(call);
  std::vector<int> errors;
  bool shown = false;
  // ReadIds has already dropped duplicates, so an unknown id appears in errors once.
  for (const int id : ReadIds(args, kMaxIds)) {
    if (id == 0) {
      shown = true;
    } else if (state->Find(id) == nullptr) {
      errors.push_back(id);
    }
  }
  // shown_ runs at most once however often the menu's id appears; updatesNeeded is always empty.
  if (shown && shown_) toWindow_(shown_);
  bus::Message reply = bus::Reply(call);
  if (reply) {
    bus::Writer out(reply.get());
    WriteIds(out, {});
    WriteIds(out, errors);
  }
  return reply;
}

BusInterface MenuExporter::Interface() {
  using M = bus::Message (MenuExporter::*)(DBusMessage*);
  // Binds a member handler to this. Every handler in the table holds this, so the exporter must
  // outlive any use of the table.
  const auto to = [this](M handler) {
    return [this, handler](DBusMessage* call) { return (this->*handler)(call); };
  };
  const auto text = [](std::string value) {
    // The value is copied into the writer, so later changes of the member do not reach a table
    // already built.
    return [value](bus::Writer& out) { out.String(value); };
  };
  BusInterface menu;
  menu.name = kMenuInterface;
  menu.methods = {
      {"GetLayout",
       {{"parentId", "i"}, {"recursionDepth", "i"}, {"propertyNames", "as"}},
       {{"revision", "u"}, {"layout", kLayoutSignature}},
       to(&MenuExporter::GetLayout)},
      {"GetGroupProperties",
       {{"ids", "ai"}, {"propertyNames", "as"}},
       {{"properties", "a(ia{sv})"}},
       to(&MenuExporter::GetGroupProperties)},
      {"GetProperty",
       {{"id", "i"}, {"name", "s"}},
       {{"value", "v"}},
       to(&MenuExporter::GetProperty)},
      {"Event",
       {{"id", "i"}, {"eventId", "s"}, {"data", "v"}, {"timestamp", "u"}},
       {},
       to(&MenuExporter::OneEvent)},
      {"EventGroup", {{"events", "a(isvu)"}}, {{"idErrors", "ai"}}, to(&MenuExporter::EventGroup)},
      {"AboutToShow", {{"id", "i"}}, {{"needUpdate", "b"}}, to(&MenuExporter::AboutToShow)},
      {"AboutToShowGroup",
       {{"ids", "ai"}},
       {{"updatesNeeded", "ai"}, {"idErrors", "ai"}},
       to(&MenuExporter::AboutToShowGroup)},
  };
  // Version 3 of the protocol is announced; Status is fixed at normal and IconThemePath is an
  // empty list.
  menu.properties = {
      {"Version", "u", [](bus::Writer& out) { out.Uint32(3); }},
      {"TextDirection", "s", text(textDirection_)},
      {"Status", "s", text("normal")},
      {"IconThemePath", "as",
       [](bus::Writer& out) { out.Container(DBUS_TYPE_ARRAY, "s", [](bus::Writer&) {}); }},
  };
  menu.signalList = {
      {"ItemsPropertiesUpdated", {{"updatedProps", "a(ia{sv})"}, {"removedProps", "a(ias)"}}},
      {"LayoutUpdated", {{"revision", "u"}, {"parent", "i"}}},
      {"ItemActivationRequested", {{"id", "i"}, {"timestamp", "u"}}},
  };
  return menu;
}

}  // namespace tvl::platform::qt::sni
