// A menu of the program exported on the bus for hosts that show menus themselves
// (com.canonical.dbusmenu): one level of entries below the menu itself (id 0).
//
// Each entry keeps one id for as long as it is in the menu, and no id is given twice: an entry
// taken out takes its id with it, and an event for that id is refused, so a host holding an older
// layout never clicks a neighbour. The entries there at the start are numbered 1, 2, ... in
// order.
//
// Two threads: the menu and its entries are followed on the window thread, which publishes the
// entries as they are after each change; the bus's calls are answered on the bus connection's
// thread from the entries last published, without waiting for the window thread. What a call asks
// of the program (a click, the menu about to show) is handed to the window thread, which checks
// the entry again before it acts.
//
// The work of each call is bounded whatever its size: of a list of ids at most kMaxIds are read,
// each id counts once and only the menu's own are answered; of a list of property names at most
// kMaxNames are looked at; of a group of events at most kMaxEvents are read. Nothing else of a
// call's arguments is read.
#pragma once

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/qt/qt_sni_interface.h"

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

  // Sends one of the interface's signals: its name and what appends its arguments (called on the
  // bus connection's thread).
  using Signaller = std::function<void(const char* name, std::function<void(bus::Writer&)>)>;
  // Runs a task on the window thread; any thread.
  using Poster = std::function<void(std::function<void()>)>;

  // On the window thread. shown: the host is about to show the menu (window thread). signal: on
  // changes of the menu's entries (window thread).
  MenuExporter(QMenu* menu, std::function<void()> shown, Signaller signal, Poster toWindow);
  ~MenuExporter();
  MenuExporter(const MenuExporter&) = delete;
  MenuExporter& operator=(const MenuExporter&) = delete;

  // The menu's interface (com.canonical.dbusmenu) and its properties; its handlers run on the bus
  // connection's thread.
  BusInterface Interface();

  // The entry's id; 0 when it is not in the menu. Window thread.
  int IdOf(QAction* action) const;

  // An entry as the bus sees it.
  struct Entry {
    int id = 0;
    bool separator = false;
    std::string label;
    bool enabled = true;
    bool visible = true;
  };
  // The entries in the menu's order and the layout's revision, as last published.
  struct State {
    std::vector<Entry> entries;
    std::uint32_t revision = 1;
    const Entry* Find(int id) const;
  };

 private:
  class Watch;
  struct Wanted;

  // Window thread.
  void Follow(QAction* action);
  void Forget(QAction* action);
  void Changed(QAction* action);
  void Publish();
  void Click(int id);
  Entry EntryOf(QAction* action, int id) const;

  // Bus thread.
  std::shared_ptr<const State> Published() const;
  bool HandleEvent(const State& state, int id, const std::string& eventId);
  bus::Message GetLayout(DBusMessage* call);
  bus::Message GetGroupProperties(DBusMessage* call);
  bus::Message GetProperty(DBusMessage* call);
  bus::Message OneEvent(DBusMessage* call);
  bus::Message EventGroup(DBusMessage* call);
  bus::Message AboutToShow(DBusMessage* call);
  bus::Message AboutToShowGroup(DBusMessage* call);

  QPointer<QMenu> menu_;
  std::function<void()> shown_;
  Signaller signal_;
  Poster toWindow_;
  std::string textDirection_;
  QHash<QAction*, int> ids_;
  QHash<int, QPointer<QAction>> entries_;
  QHash<QAction*, QMetaObject::Connection> follows_;
  int nextId_ = 1;
  std::uint32_t revision_ = 1;
  std::unique_ptr<Watch> watch_;

  mutable std::mutex mutex_;
  std::shared_ptr<const State> published_;
};

}  // namespace tvl::platform::qt::sni
