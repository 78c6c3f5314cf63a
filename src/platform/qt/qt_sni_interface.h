// An interface of an object on the bus as one table: its methods (member, input arguments,
// output arguments, handler), its read-only properties and its signals. The same table answers
// the calls and describes the interface for introspection, so the two cannot differ.
//
// A call is handed to its handler only when the message's signature is exactly the method's
// input signature; any other is answered with org.freedesktop.DBus.Error.InvalidArgs. So a
// handler may read its arguments in the shapes its table entry declares.
#pragma once

#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace tvl::platform::qt::sni {

// One argument as introspection shows it: its name and its D-Bus type.
struct BusArgument {
  QString name;
  QString type;
};

struct BusMethod {
  QString member;
  QList<BusArgument> in;
  QList<BusArgument> out;
  // The answer to a call whose signature is that of `in` (a reply or an error reply).
  std::function<QDBusMessage(const QDBusMessage& call)> handle;

  // The input arguments' types one after the other: the signature a call must have.
  QString InSignature() const;
};

struct BusProperty {
  QString name;
  QString type;
  std::function<QVariant()> read;
};

struct BusSignal {
  QString name;
  QList<BusArgument> arguments;
};

struct BusInterface {
  QString name;
  QList<BusMethod> methods;
  QList<BusProperty> properties;
  QList<BusSignal> signalList;

  // The <interface> element of the introspection XML.
  QString Introspection() const;
};

// The interfaces of one object, and the standard properties interface over their properties
// (Get, GetAll; Set is refused: every property is read-only).
class BusObject {
 public:
  explicit BusObject(QList<BusInterface> interfaces) : interfaces_(std::move(interfaces)) {}

  // The answer to a call to the object: the handler's, or the standard error for a wrong
  // signature or an unknown property. Null for a call that is not the object's (another interface,
  // such as the bus layer's own Introspectable and Peer, or an unknown method: the bus layer
  // answers those) and for any message that is not a call.
  std::optional<QDBusMessage> Answer(const QDBusMessage& call) const;

  // The object's own interfaces for introspection (the bus layer adds the standard ones).
  QString Introspection() const;

  const QList<BusInterface>& Interfaces() const { return interfaces_; }

 private:
  QDBusMessage AnswerProperties(const QDBusMessage& call) const;
  const BusInterface* Find(const QString& name) const;

  QList<BusInterface> interfaces_;
};

// The standard error for a call whose signature is not the method's.
QDBusMessage WrongSignature(const QDBusMessage& call, const QString& expected);

}  // namespace tvl::platform::qt::sni
