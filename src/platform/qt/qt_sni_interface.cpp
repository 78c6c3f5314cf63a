#include "platform/qt/qt_sni_interface.h"

#include <QDBusError>
#include <QDBusVariant>
#include <QVariantMap>

namespace tvl::platform::qt::sni {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString ArgumentsXml(const QList<BusArgument>& arguments, const QString& direction) {
  QString xml;
  for (const BusArgument& a : arguments) {
    xml += QStringLiteral("<arg name=\"%1\" type=\"%2\"").arg(a.name, a.type);
    if (!direction.isEmpty()) xml += QStringLiteral(" direction=\"%1\"").arg(direction);
    xml += QStringLiteral("/>");
  }
  return xml;
}

}  // namespace

QString BusMethod::InSignature() const {
  QString signature;
  for (const BusArgument& a : in) signature += a.type;
  return signature;
}

QString BusInterface::Introspection() const {
  QString xml = QStringLiteral("<interface name=\"%1\">").arg(name);
  for (const BusProperty& p : properties) {
    xml +=
        QStringLiteral("<property name=\"%1\" type=\"%2\" access=\"read\"/>").arg(p.name, p.type);
  }
  for (const BusMethod& m : methods) {
    xml += QStringLiteral("<method name=\"%1\">").arg(m.member) +
           ArgumentsXml(m.in, QStringLiteral("in")) + ArgumentsXml(m.out, QStringLiteral("out")) +
           QStringLiteral("</method>");
  }
  for (const BusSignal& s : signalList) {
    xml += QStringLiteral("<signal name=\"%1\">").arg(s.name) + ArgumentsXml(s.arguments, {}) +
           QStringLiteral("</signal>");
  }
  return xml + QStringLiteral("</interface>");
}

QDBusMessage WrongSignature(const QDBusMessage& call, const QString& expected) {
  return call.createErrorReply(QDBusError::InvalidArgs,
                               QStringLiteral("%1 takes arguments of type \"%2\", not \"%3\"")
                                   .arg(call.member(), expected, call.signature()));
}

const BusInterface* BusObject::Find(const QString& name) const {
  for (const BusInterface& interface : interfaces_) {
    if (interface.name == name) return &interface;
  }
  return nullptr;
}

std::optional<QDBusMessage> BusObject::Answer(const QDBusMessage& call) const {
  if (call.type() != QDBusMessage::MethodCallMessage) return std::nullopt;
  const QString interfaceName = call.interface();
  if (interfaceName == kPropertiesInterface) return AnswerProperties(call);
  // Without an interface, the first one with a method of that name.
  for (const BusInterface& interface : interfaces_) {
    if (!interfaceName.isEmpty() && interface.name != interfaceName) continue;
    for (const BusMethod& method : interface.methods) {
      if (method.member != call.member()) continue;
      const QString expected = method.InSignature();
      if (call.signature() != expected) return WrongSignature(call, expected);
      return method.handle(call);
    }
  }
  // Another interface (the bus layer's own: Introspectable, Peer) or no such method: the bus
  // layer answers.
  return std::nullopt;
}

QDBusMessage BusObject::AnswerProperties(const QDBusMessage& call) const {
  const QString member = call.member();
  const QString expected = member == u"Get"      ? QStringLiteral("ss")
                           : member == u"GetAll" ? QStringLiteral("s")
                           : member == u"Set"    ? QStringLiteral("ssv")
                                                 : QString();
  if (expected.isNull()) return call.createErrorReply(QDBusError::UnknownMethod, member);
  if (call.signature() != expected) return WrongSignature(call, expected);
  const QVariantList args = call.arguments();
  const QString asked = args[0].toString();
  // An empty interface name means any of the object's interfaces.
  QList<const BusInterface*> interfaces;
  if (asked.isEmpty()) {
    for (const BusInterface& interface : interfaces_) interfaces.push_back(&interface);
  } else if (const BusInterface* interface = Find(asked)) {
    interfaces.push_back(interface);
  } else {
    return call.createErrorReply(QDBusError::UnknownInterface, asked);
  }
  if (member == u"GetAll") {
    QVariantMap all;
    for (const BusInterface* interface : interfaces) {
      for (const BusProperty& p : interface->properties) all.insert(p.name, p.read());
    }
    return call.createReply(QVariant::fromValue(all));
  }
  const QString name = args[1].toString();
  for (const BusInterface* interface : interfaces) {
    for (const BusProperty& p : interface->properties) {
      if (p.name != name) continue;
      if (member == u"Set") return call.createErrorReply(QDBusError::PropertyReadOnly, name);
      return call.createReply(QVariant::fromValue(QDBusVariant(p.read())));
    }
  }
  return call.createErrorReply(QDBusError::UnknownProperty, name);
}

QString BusObject::Introspection() const {
  QString xml;
  for (const BusInterface& interface : interfaces_) xml += interface.Introspection();
  return xml;
}

}  // namespace tvl::platform::qt::sni
