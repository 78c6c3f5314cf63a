// A menu of the program exported on the bus for hosts that show menus themselves
// (com.canonical.dbusmenu): one level of entries below the menu itself (id 0), read from the menu
// as it is whenever a host asks.
//
// Each entry keeps one id for as long as it is in the menu, and no id is given twice: an entry
// taken out takes its id with it, and an event for that id is refused, so a host holding an older
// layout never clicks a neighbour. The entries there at the start are numbered 1, 2, ... in
// order.
//
// The work of each call is bounded whatever its size: of a list of ids at most kMaxIds are read,
// each id counts once and only the menu's own are answered; of a list of property names at most
// kMaxNames are looked at; of a group of events at most kMaxEvents are read.
#pragma once

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "platform/qt/qt_sni_interface.h"
#include "platform/qt/qt_sni_wire.h"

namespace tvl::platform::qt::sni {

// A caption with the toolkit's mnemonic mark (& before the letter, && for an ampersand) in the
// menu protocol's form (_ before the letter, __ for an underscore). A lone & at the end marks
// nothing and goes.
QString MenuLabel(const QString& text);

class MenuExporter {
 public:
  static constexpr int kMaxIds = 1024;
  static constexpr int kMaxNames = 1024;
  static constexpr int kMaxEvents = 256;

  // shown: the host is about to show the menu. signal: sends one of the interface's signals
  // (name, arguments); called on changes of the menu's entries.
  MenuExporter(QMenu* menu, std::function<void()> shown,
               std::function<void(const QString&, const QVariantList&)> signal);
  ~MenuExporter();
  MenuExporter(const MenuExporter&) = delete;
  MenuExporter& operator=(const MenuExporter&) = delete;

  // The menu's interface (com.canonical.dbusmenu) and its properties.
  BusInterface Interface();

  // The entry's id; 0 when it is not in the menu.
  int IdOf(QAction* action) const;

 private:
  class Watch;
  struct Wanted;

  void Follow(QAction* action);
  void Forget(QAction* action);
  QAction* Entry(int id) const;
  QVariantMap PropertiesOf(int id, const Wanted& wanted) const;
  Layout LayoutOf(int id, int depth, const Wanted& wanted) const;
  bool HandleEvent(int id, const QString& eventId);
  void Changed(QAction* action);

  QDBusMessage GetLayout(const QDBusMessage& call);
  QDBusMessage GetGroupProperties(const QDBusMessage& call);
  QDBusMessage GetProperty(const QDBusMessage& call);
  QDBusMessage OneEvent(const QDBusMessage& call);
  QDBusMessage EventGroup(const QDBusMessage& call);
  QDBusMessage AboutToShow(const QDBusMessage& call);
  QDBusMessage AboutToShowGroup(const QDBusMessage& call);

  QPointer<QMenu> menu_;
  std::function<void()> shown_;
  std::function<void(const QString&, const QVariantList&)> signal_;
  QHash<QAction*, int> ids_;
  QHash<int, QPointer<QAction>> entries_;
  QHash<QAction*, QMetaObject::Connection> follows_;
  int nextId_ = 1;
  uint revision_ = 1;
  std::unique_ptr<Watch> watch_;
};

}  // namespace tvl::platform::qt::sni
