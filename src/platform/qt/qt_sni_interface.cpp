/*
 * Answers D-Bus method calls on an object from interface tables and builds its introspection XML
 * from the same tables. Answer sends Properties calls to AnswerProperties, answers Introspect with
 * the generated XML, and passes any other call to the handler of the method matching its interface
 * and member, but only when the call's signature equals the method's input signature. The XML
 * always puts the doctype first, then the three standard interfaces, then the object's own
 * interfaces, then the child nodes.
 */
#include "platform/qt/qt_sni_interface.h"

namespace tvl::platform::qt::sni {

namespace {

constexpr std::string_view kPropertiesInterface = DBUS_INTERFACE_PROPERTIES;
constexpr std::string_view kIntrospectableInterface = DBUS_INTERFACE_INTROSPECTABLE;

// Every introspection document begins with this doctype.
constexpr const char* kDoctype =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

// The standard interfaces every object of the program has.
constexpr const char* kStandardInterfaces =
    "<interface name=\"org.freedesktop.DBus.Introspectable\">"
    "<method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Peer\">"
    "<method name=\"Ping\"/>"
    "<method name=\"GetMachineId\">"
    "<arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/></method>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Properties\">"
    "<method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
    "<method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>"
    "<method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>"
    "<signal name=\"PropertiesChanged\"><arg name=\"interface_name\" type=\"s\"/>"
    "<arg name=\"changed_properties\" type=\"a{sv}\"/>"
    "<arg name=\"invalidated_properties\" type=\"as\"/></signal>"
    "</interface>";

// A null direction leaves the attribute out, as signal arguments have none. Arguments ("x", "i")
// and ("y", "s") with "in" give two arg elements with direction="in".
std::string ArgumentsXml(const std::vector<BusArgument>& arguments, const char* direction) {
  std::string xml;
  for (const BusArgument& a : arguments) {
    xml += "<arg name=\"" + a.name + "\" type=\"" + a.type + "\"";
    if (direction != nullptr) xml += std::string(" direction=\"") + direction + "\"";
    xml += "/>";
  }
  return xml;
}

std::string Children(const std::vector<std::string>& children) {
  std::string xml;
  for (const std::string& child : children) xml += "<node name=\"" + child + "\"/>";
  return xml;
}

}  // namespace

// The input types concatenated: "s" and "i" give "si"; a method with no input gives "", which only
// a call without arguments matches.
std::string BusMethod::InSignature() const {
  std::string signature;
  for (const BusArgument& a : in) signature += a.type;
  return signature;
}

// Every property is listed with read access, to match the refusal of Set.
std::string BusInterface::Introspection() const {
  std::string xml = "<interface name=\"" + name + "\">";
  for (const BusProperty& p : properties) {
    xml += "<property name=\"" + p.name + "\" type=\"" + p.type + "\" access=\"read\"/>";
  }
  for (const BusMethod& m : methods) {
    xml += "<method name=\"" + m.member + "\">" + ArgumentsXml(m.in, "in") +
           ArgumentsXml(m.out, "out") + "</method>";
  }
  for (const BusSignal& s : signalList) {
    xml += "<signal name=\"" + s.name + "\">" + ArgumentsXml(s.arguments, nullptr) + "</signal>";
  }
  return xml + "</interface>";
}

// An InvalidArgs error naming the member, the expected and the actual signature, such as: Get
// takes arguments of type "ss", not "s".
bus::Message WrongSignature(DBusMessage* call, const std::string& expected) {
  return bus::ErrorReply(call, bus::kInvalidArgs,
                         std::string(bus::Member(call)) + " takes arguments of type \"" + expected +
                             "\", not \"" + std::string(bus::Signature(call)) + "\"");
}

// The same XML as a BusObject without interfaces of its own.
std::string NodeIntrospection(const std::vector<std::string>& children) {
  return std::string(kDoctype) + "<node>" + kStandardInterfaces + Children(children) + "</node>";
}

const BusInterface* BusObject::Find(std::string_view name) const {
  for (const BusInterface& interface : interfaces_) {
    if (interface.name == name) return &interface;
  }
  return nullptr;
}

// Properties calls are taken before the tables are searched, so a table interface with that name
// never receives calls. Introspect is accepted with no interface or with Introspectable and must
// carry no arguments; a null reply is returned as it is, and the XML lists no children.
std::optional<bus::Message> BusObject::Answer(DBusMessage* call) const {
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return std::nullopt;
  const std::string_view interfaceName = bus::Interface(call);
  const std::string_view member = bus::Member(call);
  if (interfaceName == kPropertiesInterface) return AnswerProperties(call);
  if ((interfaceName.empty() || interfaceName == kIntrospectableInterface) &&
      member == "Introspect") {
    if (!bus::Signature(call).empty()) return WrongSignature(call, "");
    bus::Message reply = bus::Reply(call);
    if (reply) bus::Writer(reply.get()).String(Introspection());
    return reply;
  }
  // Without an interface, the first one with a method of that name.
  for (const BusInterface& interface : interfaces_) {
    if (!interfaceName.empty() && interface.name != interfaceName) continue;
    for (const BusMethod& method : interface.methods) {
      if (method.member != member) continue;
      const std::string expected = method.InSignature();
      if (bus::Signature(call) != expected) return WrongSignature(call, expected);
      return method.handle(call);
    }
  }
  return std::nullopt;
}

// Members other than Get, GetAll and Set get UnknownMethod here instead of null. The signature is
// checked before anything is read, so the reads below find strings.
bus::Message BusObject::AnswerProperties(DBusMessage* call) const {
  const std::string_view member = bus::Member(call);
  const char* expected = member == "Get"      ? "ss"
                         : member == "GetAll" ? "s"
                         : member == "Set"    ? "ssv"
                                              : nullptr;
  if (expected == nullptr) {
    return bus::ErrorReply(call, bus::kUnknownMethod, "no method " + std::string(member));
  }
  if (bus::Signature(call) != expected) return WrongSignature(call, expected);
  bus::Reader args(call);
  std::string asked;
  args.String(asked);
  // An empty interface name means any of the object's interfaces.
  std::vector<const BusInterface*> interfaces;
  // An empty name makes GetAll gather the properties of every interface, and makes Get and Set
  // look through all of them in order.
  if (asked.empty()) {
    for (const BusInterface& interface : interfaces_) interfaces.push_back(&interface);
  } else if (const BusInterface* interface = Find(asked)) {
    interfaces.push_back(interface);
  } else {
    return bus::ErrorReply(call, bus::kUnknownInterface, "no interface " + asked);
  }
  bus::Message reply = bus::Reply(call);
  if (!reply) return reply;
  // Each value is wrapped in a variant of the property's declared type, and its writer appends the
  // value.
  if (member == "GetAll") {
    bus::Writer(reply.get()).Container(DBUS_TYPE_ARRAY, "{sv}", [&](bus::Writer& all) {
      for (const BusInterface* interface : interfaces) {
        for (const BusProperty& p : interface->properties) {
          all.Container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](bus::Writer& entry) {
            entry.String(p.name).Container(DBUS_TYPE_VARIANT, p.type.c_str(), p.write);
          });
        }
      }
    });
    return reply;
  }
  // The second string is the property name. Set on a property that exists gives PropertyReadOnly;
  // Set or Get on an unknown name gives UnknownProperty, and the reply made above is dropped.
  std::string name;
  args.String(name);
  for (const BusInterface* interface : interfaces) {
    for (const BusProperty& p : interface->properties) {
      if (p.name != name) continue;
      if (member == "Set") return bus::ErrorReply(call, bus::kPropertyReadOnly, name);
      bus::Writer(reply.get()).Container(DBUS_TYPE_VARIANT, p.type.c_str(), p.write);
      return reply;
    }
  }
  return bus::ErrorReply(call, bus::kUnknownProperty, "no property " + name);
}

std::string BusObject::Introspection(const std::vector<std::string>& children) const {
  std::string xml = std::string(kDoctype) + "<node>" + kStandardInterfaces;
  for (const BusInterface& interface : interfaces_) xml += interface.Introspection();
  return xml + Children(children) + "</node>";
}

}  // namespace tvl::platform::qt::sni
