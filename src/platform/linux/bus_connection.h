// A connection of the program's own to a message bus (libdbus), read and written on a thread of
// its own, and what it takes to build and read messages on it.
//
// The thread reads each message as libdbus loads it and hands it to the connection's handler
// before anything decodes its arguments: a handler looks at the header (path, interface, member,
// signature) first and reads of the arguments only what it needs, so the work for a call does not
// grow with its size. A message is freed as soon as its handler returns. Nothing outside the
// thread ever touches the libdbus connection: other threads hand it tasks (Post), which it runs
// between messages, so no other thread waits on the bus.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::platform::bus {

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
// A message the holder owns.
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The standard errors (org.freedesktop.DBus.Error.*) the program answers with.
inline constexpr const char* kInvalidArgs = DBUS_ERROR_INVALID_ARGS;
inline constexpr const char* kUnknownMethod = DBUS_ERROR_UNKNOWN_METHOD;
inline constexpr const char* kUnknownInterface = DBUS_ERROR_UNKNOWN_INTERFACE;
inline constexpr const char* kUnknownProperty = DBUS_ERROR_UNKNOWN_PROPERTY;
inline constexpr const char* kPropertyReadOnly = DBUS_ERROR_PROPERTY_READ_ONLY;

// A header field of the message; empty when it has none.
std::string_view Path(DBusMessage* message);
std::string_view Interface(DBusMessage* message);
std::string_view Member(DBusMessage* message);
std::string_view Signature(DBusMessage* message);

// The session bus's address (empty when none is found).
std::string SessionAddress();

// The reply to a call, empty or with arguments appended through Writer; an error reply. Null only
// when memory runs out.
Message Reply(DBusMessage* call);
Message ErrorReply(DBusMessage* call, const char* name, const std::string& text);

// Appends to a message, or into a container of it. A text that is not UTF-8 is sent with every
// byte outside ASCII as '?' (a message with it would not go out); a NUL ends a text.
class Writer {
 public:
  explicit Writer(DBusMessage* message) { dbus_message_iter_init_append(message, &iter_); }

  Writer& Int32(std::int32_t value);
  Writer& Uint32(std::uint32_t value);
  Writer& Bool(bool value);
  Writer& String(std::string_view text);
  Writer& ObjectPath(const std::string& path);
  Writer& Bytes(const void* data, int size);

  // A container: type is DBUS_TYPE_ARRAY (signature: the element's), DBUS_TYPE_VARIANT
  // (signature: the value's), DBUS_TYPE_STRUCT or DBUS_TYPE_DICT_ENTRY (no signature). fill
  // appends its contents.
  Writer& Container(int type, const char* signature, const std::function<void(Writer&)>& fill);

 private:
  Writer() = default;
  DBusMessageIter iter_;
};

// Reads a message's arguments one after the other. Each read checks the argument's type: a read of
// another type, or past the end, returns false and leaves the value as it was.
class Reader {
 public:
  explicit Reader(DBusMessage* message);
  // Reads nothing until Enter fills it.
  Reader() = default;

  bool Int32(std::int32_t& value);
  bool String(std::string& text);
  // Enters the array (or structure, or variant) at the reader: reads its elements with inner.
  bool Enter(int type, Reader& inner);
  bool AtEnd() const;
  // The type of the argument at the reader (DBUS_TYPE_INVALID at the end).
  int Type() const;

 private:
  bool Basic(int type, void* value);
  DBusMessageIter iter_{};
  bool valid_ = false;
};

// The connection as the code it serves sees it, on the connection's thread: in the handler, in
// what Call answers and in posted tasks.
class Link {
 public:
  // The connection's unique name (":1.42").
  const std::string& UniqueName() const { return unique_; }
  // Sends the message (a reply, a signal, a call whose answer does not matter).
  void Send(Message message);
  // Sends the call; answered gets its reply or error (null when the connection ends first).
  void Call(Message call, std::function<void(DBusMessage* reply)> answered);

 protected:
  Link() = default;
  ~Link() = default;

  struct Pending {
    std::uint32_t serial;
    std::function<void(DBusMessage*)> answered;
  };
  DBusConnection* connection_ = nullptr;
  std::string unique_;
  std::vector<Pending> pending_;
};

// A connection of its own to a bus, served on a thread of its own; see the top of this file.
class Connection {
 public:
  // What comes in: every message (calls, signals, replies to calls made through Call). Returns
  // whether it answered the message; a call no handler answers gets
  // org.freedesktop.DBus.Error.UnknownMethod.
  using Handler = std::function<bool(Link&, DBusMessage*)>;
  // The connection is open: the bus has given it its unique name.
  using Opened = std::function<void(Link&)>;
  // The connection could not be had, or is lost.
  using Ended = std::function<void()>;

  // Opens a connection to the bus at address (empty: the session bus) on a new thread, which runs
  // handler, opened and ended. Nothing here waits for the bus.
  Connection(std::string address, Handler handler, Opened opened, Ended ended);
  // From here on, nothing of the caller's runs on the connection's thread: waits only for what of
  // it runs now (a handler's bounded work), never for the bus. The thread closes the connection
  // and ends by itself, after the read of the bus it may be in.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs task on the connection's thread, after the messages being handled; any thread. Tasks
  // posted before the connection is open wait for it; they are dropped if it never opens.
  void Post(std::function<void(Link&)> task);

  // libdbus keeps a connection from reading on while the messages it has read and not yet freed
  // take more than this. Each message is freed as soon as it is handled, so only one message,
  // up to the largest the protocol allows (128 MiB), is ever held; the limit leaves room for it.
  static constexpr long kMaxUnfreedBytes = 2L * DBUS_MAXIMUM_MESSAGE_LENGTH;

 private:
  class Thread;
  std::shared_ptr<Thread> thread_;
};

}  // namespace tvl::platform::bus
