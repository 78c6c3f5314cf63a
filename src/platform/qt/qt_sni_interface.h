// An interface of an object on the bus as one table: its methods (member, input arguments,
// output arguments, handler), its read-only properties and its signals. The same table answers
// the calls and describes the interface for introspection, so the two cannot differ.
//
// A call is handed to its handler only when the message's signature is exactly the method's
// input signature; any other is answered with org.freedesktop.DBus.Error.InvalidArgs. So a
// handler may read its arguments in the shapes its table entry declares. Nothing here decodes an
// argument that no handler reads.
//
// The tables answer on the thread of the bus connection (platform/linux/bus_connection.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/bus_connection.h"

namespace tvl::platform::qt::sni {

// One argument as introspection shows it: its name and its D-Bus type.
struct BusArgument {
  std::string name;
  std::string type;
};

struct BusMethod {
  std::string member;
  std::vector<BusArgument> in;
  std::vector<BusArgument> out;
  // The answer to a call whose signature is that of `in` (a reply or an error reply).
  std::function<bus::Message(DBusMessage* call)> handle;

  // The input arguments' types one after the other: the signature a call must have.
  std::string InSignature() const;
};

struct BusProperty {
  std::string name;
  std::string type;
  // Appends the value, of the property's type.
  std::function<void(bus::Writer&)> write;
};

struct BusSignal {
  std::string name;
  std::vector<BusArgument> arguments;
};

struct BusInterface {
  std::string name;
  std::vector<BusMethod> methods;
  std::vector<BusProperty> properties;
  std::vector<BusSignal> signalList;

  // The <interface> element of the introspection XML.
  std::string Introspection() const;
};

// The interfaces of one object, with the standard ones over them: properties (Get, GetAll; Set is
// refused: every property is read-only) and introspection. (libdbus answers
// org.freedesktop.DBus.Peer itself.)
class BusObject {
 public:
  explicit BusObject(std::vector<BusInterface> interfaces) : interfaces_(std::move(interfaces)) {}

  // The answer to a call to the object: the handler's, or the standard error for a wrong
  // signature, an unknown property or interface. Null for a message that is not a call and for a
  // call of no method the object has (the connection answers it with UnknownMethod).
  std::optional<bus::Message> Answer(DBusMessage* call) const;

  // The introspection XML of the object, with children (names of objects below it) listed.
  std::string Introspection(const std::vector<std::string>& children = {}) const;

 private:
  bus::Message AnswerProperties(DBusMessage* call) const;
  const BusInterface* Find(std::string_view name) const;

  std::vector<BusInterface> interfaces_;
};

// The standard error for a call whose signature is not the method's.
bus::Message WrongSignature(DBusMessage* call, const std::string& expected);

// The introspection XML of a node that holds nothing but the named children (the root of the
// program's objects).
std::string NodeIntrospection(const std::vector<std::string>& children);

}  // namespace tvl::platform::qt::sni
