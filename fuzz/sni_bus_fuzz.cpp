// Hostile calls against the status notifier item and its exported menu: messages built from the
// input (object, interface, member and arguments of any of many shapes, nested in variants,
// dictionaries and structures), marshalled by libdbus as a caller's would be, and handed to the
// item's dispatch in this process (what its bus connection does with each call it reads). Every
// call to one of the item's methods must be answered, with a reply or an error, and what it asks
// of the program is then run on this thread; nothing may crash.
//
// Input: byte 0 picks the object, byte 1 the interface, byte 2 the member; then each argument
// starts with a byte that picks its shape, followed by what that shape reads.
#include <dbus/dbus.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_status_notifier.h"

namespace {

using namespace tvl::platform::qt;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The item and its menu, made once. Its connection goes to a bus that is not there: calls come
// only from the input.
struct World {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QMenu> menu;
  std::unique_ptr<StatusNotifierItem> item;
};

World& TheWorld() {
  static World* world = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sni_bus_fuzz";
    static char* argv[] = {name, nullptr};
    auto* w = new World;
    w->app = std::make_unique<QApplication>(argc, argv);
    w->menu = std::make_unique<QMenu>();
    w->menu->addSeparator();
    w->menu->addAction(QStringLiteral("&Restore Window"));
    w->menu->addAction(QStringLiteral("&Exit"));
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [] {};
    handlers.secondaryActivate = [] {};
    handlers.contextMenu = [](int, int) {};
    handlers.menuShown = [] {};
    handlers.activationToken = [](const QString&) {};
    w->item = std::make_unique<StatusNotifierItem>(QStringLiteral("unix:path=/nonexistent/bus"),
                                                   w->menu.get(), std::move(handlers));
    return w;
  }();
  return *world;
}

// An argument: its signature and what appends it.
struct Value {
  std::string signature;
  std::function<void(DBusMessageIter*)> write;
};

template <int Type, typename T>
Value Basic(const char* signature, T value) {
  return {signature,
          [value](DBusMessageIter* it) { dbus_message_iter_append_basic(it, Type, &value); }};
}

Value Container(int type, std::string signature, std::string inner, std::vector<Value> elements) {
  return {std::move(signature), [type, inner, elements](DBusMessageIter* it) {
            DBusMessageIter sub;
            dbus_message_iter_open_container(it, type, inner.empty() ? nullptr : inner.c_str(),
                                             &sub);
            for (const Value& e : elements) e.write(&sub);
            dbus_message_iter_close_container(it, &sub);
          }};
}

std::string Text(FuzzedDataProvider& in) {
  static const char* const kWords[] = {"clicked", "opened",  "closed", "hovered",          "label",
                                       "enabled", "visible", "type",   "children-display", ""};
  std::string text =
      in.ConsumeBool() ? in.PickValueInArray(kWords) : in.ConsumeRandomLengthString(64);
  // A caller's libdbus sends only UTF-8 without NUL.
  text = text.substr(0, text.find('\0'));
  if (!dbus_validate_utf8(text.c_str(), nullptr)) {
    for (char& c : text) c &= 0x7f;
    if (text.find('\0') != std::string::npos) text = text.substr(0, text.find('\0'));
  }
  return text;
}

Value String(FuzzedDataProvider& in) {
  auto text = std::make_shared<std::string>(Text(in));
  return {"s", [text](DBusMessageIter* it) {
            const char* v = text->c_str();
            dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &v);
          }};
}

Value Id(FuzzedDataProvider& in) {
  return Basic<DBUS_TYPE_INT32>("i", in.ConsumeBool()
                                         ? in.ConsumeIntegralInRange<dbus_int32_t>(-1, 5)
                                         : in.ConsumeIntegral<dbus_int32_t>());
}

Value Argument(FuzzedDataProvider& in, int depth);

Value Nested(FuzzedDataProvider& in, int depth) {
  return depth > 0 ? Argument(in, depth - 1) : Id(in);
}

Value Variant(Value inner) { return Container(DBUS_TYPE_VARIANT, "v", inner.signature, {inner}); }

Value Struct(std::vector<Value> fields) {
  std::string signature = "(";
  for (const Value& f : fields) signature += f.signature;
  return Container(DBUS_TYPE_STRUCT, signature + ")", {}, std::move(fields));
}

Value DictEntry(Value key, Value value) {
  const std::string signature = "{" + key.signature + value.signature + "}";
  return Container(DBUS_TYPE_DICT_ENTRY, signature, {}, {std::move(key), std::move(value)});
}

// An array of elements made by element; its element signature is that of an element made once
// for it (elements of one array share their shape).
Value Array(FuzzedDataProvider& in, const std::string& elementSignature,
            const std::function<Value()>& element) {
  std::vector<Value> elements;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) elements.push_back(element());
  return Container(DBUS_TYPE_ARRAY, "a" + elementSignature, elementSignature, std::move(elements));
}

// One argument of a shape the input picks.
Value Argument(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return Id(in);
    case 1:
      return Basic<DBUS_TYPE_UINT32>("u", in.ConsumeIntegral<dbus_uint32_t>());
    case 2:
      return Basic<DBUS_TYPE_BOOLEAN>("b", static_cast<dbus_bool_t>(in.ConsumeBool()));
    case 3:
      return Basic<DBUS_TYPE_DOUBLE>("d", in.ConsumeFloatingPoint<double>());
    case 4:
      return String(in);
    case 5:
      return Array(in, "s", [&] { return String(in); });
    case 6:
      return Array(in, "y",
                   [&] { return Basic<DBUS_TYPE_BYTE>("y", in.ConsumeIntegral<unsigned char>()); });
    case 7:
      return Array(in, "i", [&] { return Id(in); });
    case 8:
      return Array(in, "{sv}", [&] { return DictEntry(String(in), Variant(Nested(in, depth))); });
    case 9:
      return Variant(Nested(in, depth));
    case 10:
      return Array(in, "(isvu)", [&] {
        return Struct({Id(in), String(in), Variant(Nested(in, depth)),
                       Basic<DBUS_TYPE_UINT32>("u", in.ConsumeIntegral<dbus_uint32_t>())});
      });
    case 11:
      return Array(in, "(ia{sv})", [&] {
        return Struct({Id(in), Array(in, "{sv}", [&] {
                         return DictEntry(String(in), Variant(Nested(in, depth)));
                       })});
      });
    case 12:
      return Array(in, "{is}", [&] { return DictEntry(Id(in), String(in)); });
    case 13:
      return Array(in, "v", [&] { return Variant(Nested(in, depth)); });
    case 14:
      return Basic<DBUS_TYPE_INT64>("x", in.ConsumeIntegral<dbus_int64_t>());
    default:
      return Struct(
          {Id(in),
           Array(in, "{sv}", [&] { return DictEntry(String(in), Variant(Nested(in, depth))); }),
           Array(in, "v", [&] { return Variant(Id(in)); })});
  }
}

// Whether the object at path has a method member in interface (empty: in any of its interfaces).
bool Owns(std::string_view path, std::string_view interface, std::string_view member) {
  struct Methods {
    std::string_view interface;
    std::vector<std::string_view> members;
  };
  static const std::vector<Methods> kItem{
      {"org.kde.StatusNotifierItem",
       {"ContextMenu", "Activate", "SecondaryActivate", "Scroll", "ProvideXdgActivationToken"}}};
  static const std::vector<Methods> kMenu{
      {"com.canonical.dbusmenu",
       {"GetLayout", "GetGroupProperties", "GetProperty", "Event", "EventGroup", "AboutToShow",
        "AboutToShowGroup"}}};
  static const Methods kProperties{"org.freedesktop.DBus.Properties", {"Get", "GetAll", "Set"}};
  static const Methods kIntrospectable{"org.freedesktop.DBus.Introspectable", {"Introspect"}};
  std::vector<Methods> own = path == "/StatusNotifierItem" ? kItem
                             : path == "/MenuBar"          ? kMenu
                                                           : std::vector<Methods>{};
  if (own.empty()) return false;
  own.push_back(kIntrospectable);
  // Properties are asked for by their interface's name.
  if (interface == kProperties.interface) own.push_back(kProperties);
  for (const Methods& m : own) {
    if (!interface.empty() && interface != m.interface) continue;
    for (std::string_view name : m.members) {
      if (name == member) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  FuzzedDataProvider in(data, size);
  static const char* const kInterfaces[] = {"org.kde.StatusNotifierItem", "com.canonical.dbusmenu",
                                            "org.freedesktop.DBus.Properties",
                                            "org.freedesktop.DBus.Introspectable", "org.x.Other"};
  static const char* const kMembers[] = {"ContextMenu",
                                         "Activate",
                                         "SecondaryActivate",
                                         "Scroll",
                                         "ProvideXdgActivationToken",
                                         "GetLayout",
                                         "GetGroupProperties",
                                         "GetProperty",
                                         "Event",
                                         "EventGroup",
                                         "AboutToShow",
                                         "AboutToShowGroup",
                                         "Get",
                                         "GetAll",
                                         "Set",
                                         "Introspect",
                                         "Nothing"};
  static const char* const kPaths[] = {"/StatusNotifierItem", "/MenuBar", "/"};
  const char* path = in.PickValueInArray(kPaths);
  const char* interface =
      in.ConsumeIntegralInRange(0, 5) == 5 ? nullptr : in.PickValueInArray(kInterfaces);
  const std::string member = in.PickValueInArray(kMembers);
  DBusMessage* call = dbus_message_new_method_call(nullptr, path, interface, member.c_str());
  Check(call != nullptr);
  DBusMessageIter args;
  dbus_message_iter_init_append(call, &args);
  for (int i = in.ConsumeIntegralInRange(0, 5); i > 0 && in.remaining_bytes() > 0; --i) {
    Argument(in, 3).write(&args);
  }
  // As the item's connection has it: read back from the wire, with the serial and sender a bus
  // gives it.
  dbus_message_set_serial(call, 7);
  Check(dbus_message_set_sender(call, ":1.7") == TRUE);
  char* wire = nullptr;
  int length = 0;
  Check(dbus_message_marshal(call, &wire, &length) == TRUE);
  dbus_message_unref(call);
  DBusMessage* received = dbus_message_demarshal(wire, length, nullptr);
  dbus_free(wire);
  Check(received != nullptr);

  const std::optional<tvl::platform::bus::Message> answer = world.item->Answer(received);
  // A call of a method of the object's own interfaces is answered, with a reply or an error.
  if (Owns(path, interface == nullptr ? "" : interface, member)) {
    Check(answer.has_value() && *answer != nullptr);
  }
  if (answer && *answer) {
    const int type = dbus_message_get_type(answer->get());
    Check(type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR);
  }
  dbus_message_unref(received);
  // What the call asked of the program.
  QCoreApplication::processEvents();
  return 0;
}
