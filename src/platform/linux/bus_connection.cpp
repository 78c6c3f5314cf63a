#include "platform/linux/bus_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tvl::platform::bus {

namespace {

std::string_view Field(const char* value) { return value == nullptr ? std::string_view() : value; }

}  // namespace

std::string_view Path(DBusMessage* message) { return Field(dbus_message_get_path(message)); }
std::string_view Interface(DBusMessage* message) {
  return Field(dbus_message_get_interface(message));
}
std::string_view Member(DBusMessage* message) { return Field(dbus_message_get_member(message)); }
std::string_view Signature(DBusMessage* message) {
  return Field(dbus_message_get_signature(message));
}

Message Reply(DBusMessage* call) { return Message(dbus_message_new_method_return(call)); }

namespace {

// The text up to its first NUL (libdbus takes no more), with every byte of a text that is not
// UTF-8 outside ASCII as '?' (libdbus refuses such a text).
std::string Sendable(std::string_view text) {
  std::string valid(text.substr(0, text.find('\0')));
  if (!dbus_validate_utf8(valid.c_str(), nullptr)) {
    for (char& c : valid) {
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
  }
  return valid;
}

}  // namespace

Message ErrorReply(DBusMessage* call, const char* name, const std::string& text) {
  return Message(dbus_message_new_error(call, name, Sendable(text).c_str()));
}

// --- Writer ------------------------------------------------------------------------------------

Writer& Writer::Int32(std::int32_t value) {
  const dbus_int32_t v = value;
  dbus_message_iter_append_basic(&iter_, DBUS_TYPE_INT32, &v);
  return *this;
}

Writer& Writer::Uint32(std::uint32_t value) {
  const dbus_uint32_t v = value;
  dbus_message_iter_append_basic(&iter_, DBUS_TYPE_UINT32, &v);
  return *this;
}

Writer& Writer::Bool(bool value) {
  const dbus_bool_t v = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(&iter_, DBUS_TYPE_BOOLEAN, &v);
  return *this;
}

Writer& Writer::String(std::string_view text) {
  const std::string valid = Sendable(text);
  const char* v = valid.c_str();
  dbus_message_iter_append_basic(&iter_, DBUS_TYPE_STRING, &v);
  return *this;
}

Writer& Writer::ObjectPath(const std::string& path) {
  const char* v = path.c_str();
  dbus_message_iter_append_basic(&iter_, DBUS_TYPE_OBJECT_PATH, &v);
  return *this;
}

Writer& Writer::Bytes(const void* data, int size) {
  return Container(DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, [&](Writer& array) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    dbus_message_iter_append_fixed_array(&array.iter_, DBUS_TYPE_BYTE, &bytes, size);
  });
}

Writer& Writer::Container(int type, const char* signature,
                          const std::function<void(Writer&)>& fill) {
  Writer inner;
  if (!dbus_message_iter_open_container(&iter_, type, signature, &inner.iter_)) return *this;
  fill(inner);
  dbus_message_iter_close_container(&iter_, &inner.iter_);
  return *this;
}

// --- Reader ------------------------------------------------------------------------------------

Reader::Reader(DBusMessage* message) { valid_ = dbus_message_iter_init(message, &iter_) == TRUE; }

int Reader::Type() const {
  if (!valid_) return DBUS_TYPE_INVALID;
  return dbus_message_iter_get_arg_type(const_cast<DBusMessageIter*>(&iter_));
}

bool Reader::AtEnd() const { return Type() == DBUS_TYPE_INVALID; }

bool Reader::Basic(int type, void* value) {
  if (Type() != type) return false;
  dbus_message_iter_get_basic(&iter_, value);
  dbus_message_iter_next(&iter_);
  return true;
}

bool Reader::Int32(std::int32_t& value) {
  dbus_int32_t v = 0;
  if (!Basic(DBUS_TYPE_INT32, &v)) return false;
  value = v;
  return true;
}

bool Reader::String(std::string& text) {
  const char* v = nullptr;
  if (!Basic(DBUS_TYPE_STRING, &v)) return false;
  text = v;
  return true;
}

bool Reader::Enter(int type, Reader& inner) {
  if (Type() != type) return false;
  dbus_message_iter_recurse(&iter_, &inner.iter_);
  inner.valid_ = true;
  dbus_message_iter_next(&iter_);
  return true;
}

// --- Link --------------------------------------------------------------------------------------

void Link::Send(Message message) {
  if (connection_ == nullptr || !message) return;
  dbus_connection_send(connection_, message.get(), nullptr);
}

void Link::Call(Message call, std::function<void(DBusMessage*)> answered) {
  dbus_uint32_t serial = 0;
  if (connection_ == nullptr || !call || !dbus_connection_send(connection_, call.get(), &serial)) {
    if (answered) answered(nullptr);
    return;
  }
  pending_.push_back({serial, std::move(answered)});
}

// The session bus's address as libdbus's own clients find it: the session's variable, else the
// socket the user's bus listens on in the user's runtime folder.
std::string SessionAddress() {
  if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address) {
    return address;
  }
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string socket = std::string(runtime) + "/bus";
  if (access(socket.c_str(), F_OK) != 0) return {};
  char* escaped = dbus_address_escape_value(socket.c_str());
  if (escaped == nullptr) return {};
  std::string address = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return address;
}

// --- Connection --------------------------------------------------------------------------------

// The connection's thread and all it holds. The thread keeps it (shared) until it ends; the
// owner's code (handler, opened, ended, tasks, answers to calls) runs only while the owner has not
// let go of it (Serving).
class Connection::Thread : public Link {
 public:
  Thread(std::string address, Handler handler, Opened opened, Ended ended)
      : address_(std::move(address)),
        handler_(std::move(handler)),
        opened_(std::move(opened)),
        ended_(std::move(ended)) {}

  ~Thread() {
    if (wake_ >= 0) close(wake_);
  }

  static void Start(const std::shared_ptr<Thread>& self) {
    // libdbus's locks, for a program whose other threads (Qt's bus layer) use it too.
    dbus_threads_init_default();
    self->wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread([self] { self->Run(); }).detach();
  }

  // The owner lets go: none of its code runs after this returns.
  void Release() {
    {
      std::lock_guard serving(serving_);
      released_ = true;
    }
    std::lock_guard lock(mutex_);
    stop_ = true;
    Wake();
  }

  void Post(std::function<void(Link&)> task) {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    tasks_.push_back(std::move(task));
    Wake();
  }

 private:
  // With mutex_ held: the wake descriptor is closed only once stop_ is set.
  void Wake() {
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }

  // Runs the owner's code, unless the owner has let go.
  template <class F>
  void Serving(F&& f) {
    std::lock_guard serving(serving_);
    if (!released_) f();
  }

  bool Open() {
    const std::string address = address_.empty() ? SessionAddress() : address_;
    if (address.empty()) return false;
    DBusError error;
    dbus_error_init(&error);
    // Connecting does not wait for the bus: the bus's side of the handshake comes with the first
    // reads and writes.
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection_ == nullptr) return false;
    // A lost bus ends this connection, never the program.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    dbus_connection_set_max_received_size(connection_, kMaxUnfreedBytes);
    if (!dbus_connection_add_filter(connection_, &Thread::Filter, this, nullptr)) return false;
    // The bus's greeting: its answer is the connection's unique name.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                               DBUS_INTERFACE_DBUS, "Hello"));
    return hello && dbus_connection_send(connection_, hello.get(), &helloSerial_);
  }

  void Greeted(DBusMessage* reply) {
    const char* name = nullptr;
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
        !dbus_bus_set_unique_name(connection_, name)) {
      dbus_connection_close(connection_);
      return;
    }
    unique_ = name;
    greeted_ = true;
    Serving([&] {
      if (opened_) opened_(*this);
    });
  }

  void Run() {
    if (wake_ >= 0 && Open()) Serve();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      tasks_.clear();
    }
    std::vector<Pending> pending;
    pending.swap(pending_);
    Serving([&] {
      for (Pending& p : pending) {
        if (p.answered) p.answered(nullptr);
      }
    });
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
      connection_ = nullptr;
    }
    Serving([&] {
      if (ended_) ended_();
    });
  }

  void Serve() {
    int fd = -1;
    if (!dbus_connection_get_unix_fd(connection_, &fd)) return;
    for (;;) {
      RunTasks();
      // Whatever libdbus already holds is handled before waiting.
      while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      if (!dbus_connection_get_is_connected(connection_)) return;
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      const short events =
          POLLIN | (dbus_connection_has_messages_to_send(connection_) ? POLLOUT : 0);
      pollfd fds[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(wake_, &count, sizeof count);
      }
      if (fds[0].revents != 0 && !dbus_connection_read_write(connection_, 0)) return;
    }
  }

  void RunTasks() {
    // Tasks wait for the bus's greeting: until then the connection has no name to send under.
    if (!greeted_) return;
    std::vector<std::function<void(Link&)>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    Serving([&] {
      for (auto& task : tasks) task(*this);
    });
  }

  bool Dispatch(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
      const dbus_uint32_t serial = dbus_message_get_reply_serial(message);
      if (!greeted_ && serial == helloSerial_) {
        Greeted(message);
        return true;
      }
      const auto it = std::find_if(pending_.begin(), pending_.end(),
                                   [serial](const Pending& p) { return p.serial == serial; });
      if (it != pending_.end()) {
        std::function<void(DBusMessage*)> answered = std::move(it->answered);
        pending_.erase(it);
        Serving([&] {
          if (answered) answered(message);
        });
        return true;
      }
    }
    bool handled = false;
    Serving([&] { handled = handler_ && handler_(*this, message); });
    return handled;
  }

  static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<Thread*>(self)->Dispatch(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                         : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  const std::string address_;
  const Handler handler_;
  const Opened opened_;
  const Ended ended_;
  dbus_uint32_t helloSerial_ = 0;
  bool greeted_ = false;
  int wake_ = -1;
  // Guards the tasks and the stop.
  std::mutex mutex_;
  std::vector<std::function<void(Link&)>> tasks_;
  bool stop_ = false;
  // Held while the owner's code runs.
  std::mutex serving_;
  bool released_ = false;
};

Connection::Connection(std::string address, Handler handler, Opened opened, Ended ended)
    : thread_(std::make_shared<Thread>(std::move(address), std::move(handler), std::move(opened),
                                       std::move(ended))) {
  Thread::Start(thread_);
}

Connection::~Connection() { thread_->Release(); }

void Connection::Post(std::function<void(Link&)> task) { thread_->Post(std::move(task)); }

}  // namespace tvl::platform::bus
